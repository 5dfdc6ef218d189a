// The record's secret-store entry through libsecret.
//
// Every client of the platform keeps the record under the same "service" and "username", but
// each with its own item: other attributes, another schema, another collection. They all stay
// one record: a store writes the text into each of those items, a delete removes each. Items in
// a locked collection are never unlocked (that would be a prompt); only a locked default
// collection, where the record lives for every app, makes a read or a removal fail.
#include <libsecret/secret.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "shared_signin/record.hpp"
#include "shared_signin/vault.hpp"

namespace shared_signin {
namespace {

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct TableUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct Free {
    void operator()(gpointer p) const { g_free(p); }
};

// The generic schema with the two attributes every app of the platform uses; other clients'
// items with extra attributes still match.
const SecretSchema* entry_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.freedesktop.Secret.Generic";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

constexpr const char* LOCKED = "the secret store is locked";

// A failed call, and whether it failed because the service we spoke to is gone (the daemon
// restarted: our session and proxies belong to the old one), so that a fresh connection may do.
struct Failure {
    std::string text;
    bool gone = false;
};

bool connection_gone(const GError* error) {
    if (error->domain == G_IO_ERROR) return error->code == G_IO_ERROR_CLOSED || error->code == G_IO_ERROR_BROKEN_PIPE;
    if (error->domain == SECRET_ERROR) return error->code == SECRET_ERROR_NO_SUCH_OBJECT;
    if (error->domain != G_DBUS_ERROR) return false;
    switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_UNKNOWN_METHOD:
    case G_DBUS_ERROR_UNKNOWN_OBJECT:
    case G_DBUS_ERROR_UNKNOWN_INTERFACE: return true;
    default: break;
    }
    // The new daemon does not know the old one's session.
    const std::unique_ptr<gchar, Free> remote(g_dbus_error_get_remote_error(error));
    return remote && std::string_view(static_cast<const char*>(remote.get())).ends_with(".NoSession");
}

Failure failure_of(GError* raw) {
    const ErrorPtr error(raw);
    return Failure{error->message, connection_gone(error.get())};
}

struct ItemListFree {
    void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};

// The matching items as the service lists them: readable ones, and those in locked collections.
struct Matches {
    std::vector<ObjectPtr<SecretItem>> unlocked;
    std::vector<std::string> locked;
};

std::string_view path_of(gpointer proxy) { return g_dbus_proxy_get_object_path(G_DBUS_PROXY(proxy)); }

// Whether an item's path lies directly in a collection's.
bool in_collection(std::string_view item, std::string_view collection) {
    return !collection.empty() && item.size() > collection.size() + 1 && item.starts_with(collection) &&
           item[collection.size()] == '/' && item.find('/', collection.size() + 1) == std::string_view::npos;
}

// One connection to the Secret Service, with a session for secrets.
class Connection {
public:
    // The process's shared one; after secret_service_disconnect, a new one.
    static std::expected<Connection, Failure> get() {
        GError* raw = nullptr;
        ObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
        if (raw != nullptr) return std::unexpected(failure_of(raw));
        return Connection(std::move(service));
    }

    // Without the unlock flag: locked items are listed, never unlocked.
    std::expected<Matches, Failure> search(const VaultEntryIds& ids) const {
        const auto attributes = attributes_of(ids);
        GError* raw = nullptr;
        const std::unique_ptr<GList, ItemListFree> found(secret_service_search_sync(
            service_.get(), entry_schema(), attributes.get(), SECRET_SEARCH_ALL, nullptr, &raw));
        if (raw != nullptr) return std::unexpected(failure_of(raw));
        Matches matches;
        for (GList* l = found.get(); l != nullptr; l = l->next) {
            auto* item = static_cast<SecretItem*>(l->data);
            if (secret_item_get_locked(item)) {
                matches.locked.emplace_back(path_of(item));
            } else {
                matches.unlocked.emplace_back(static_cast<SecretItem*>(g_object_ref(item)));
            }
        }
        return matches;
    }

    // The default collection's path; empty when the store has none.
    std::expected<std::string, Failure> default_path() const {
        GError* raw = nullptr;
        const std::unique_ptr<GVariant, VariantUnref> reply(g_dbus_proxy_call_sync(
            G_DBUS_PROXY(service_.get()), "ReadAlias", g_variant_new("(s)", SECRET_COLLECTION_DEFAULT),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &raw));
        if (raw != nullptr) return std::unexpected(failure_of(raw));
        if (!g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(o)")))
            return std::unexpected(Failure{"unexpected reply to ReadAlias"});
        const char* path = nullptr;
        g_variant_get_child(reply.get(), 0, "&o", &path);
        return std::string_view(path) == "/" ? std::string() : std::string(path);
    }

    std::expected<ObjectPtr<SecretCollection>, Failure> default_collection() const {
        GError* raw = nullptr;
        ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
            service_.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
        if (raw != nullptr) return std::unexpected(failure_of(raw));
        if (!collection) return std::unexpected(Failure{"the secret store has no default collection"});
        return collection;
    }

    // Our own item (replacing one with exactly our attributes).
    static std::expected<void, Failure> create(SecretCollection* collection, const VaultEntryIds& ids,
                                               SecretValue* value) {
        const auto attributes = attributes_of(ids);
        const std::string label = ids.service + " (" + ids.user + ")";
        GError* raw = nullptr;
        ObjectPtr<SecretItem> ours(secret_item_create_sync(collection, entry_schema(), attributes.get(), label.c_str(),
                                                           value, SECRET_ITEM_CREATE_REPLACE, nullptr, &raw));
        if (raw != nullptr) return std::unexpected(failure_of(raw));
        if (!ours) return std::unexpected(Failure{"the secret store did not keep the entry"});
        return {};
    }

private:
    explicit Connection(ObjectPtr<SecretService> service) : service_(std::move(service)) {}

    static std::unique_ptr<GHashTable, TableUnref> attributes_of(const VaultEntryIds& ids) {
        return std::unique_ptr<GHashTable, TableUnref>(secret_attributes_build(
            entry_schema(), "service", ids.service.c_str(), "username", ids.user.c_str(), nullptr));
    }

    ObjectPtr<SecretService> service_;
};

// Runs op on the shared connection; when that connection turns out to be gone, once more on a
// fresh one. The daemon may have restarted since the last call, and libsecret keeps its proxy.
template <class T, class Op>
base::Result<T> with_reconnect(const Op& op) {
    const auto attempt = [&]() -> std::expected<T, Failure> {
        auto connection = Connection::get();
        if (!connection) return std::unexpected(connection.error());
        return op(*connection);
    };
    auto result = attempt();
    if (!result && result.error().gone) {
        secret_service_disconnect();
        result = attempt();
    }
    if (!result) return std::unexpected(std::move(result.error().text));
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

// A locked item in the default collection hides the record every app reads: that is no
// "no entry". Locked items elsewhere are another keyring's business.
std::expected<void, Failure> default_not_locked(const Connection& connection, const Matches& found) {
    if (found.locked.empty()) return {};
    auto collection = connection.default_path();
    if (!collection) return std::unexpected(collection.error());
    for (const auto& path : found.locked)
        if (in_collection(path, *collection)) return std::unexpected(Failure{LOCKED});
    return {};
}

// The text of the newest readable item (they hold the same after our store), none when there is
// no readable one.
std::expected<std::optional<std::string>, Failure> read(const Connection& connection, const VaultEntryIds& ids) {
    auto found = connection.search(ids);
    if (!found) return std::unexpected(found.error());
    if (found->unlocked.empty()) {
        if (auto readable = default_not_locked(connection, *found); !readable) return std::unexpected(readable.error());
        return std::optional<std::string>();
    }
    // The service's order breaks ties, as its own lookup answers the first.
    const auto newest = std::ranges::max_element(found->unlocked, [](const auto& a, const auto& b) {
        return secret_item_get_modified(a.get()) < secret_item_get_modified(b.get());
    });
    SecretItem* item = newest->get();
    GError* raw = nullptr;
    if (!secret_item_load_secret_sync(item, nullptr, &raw)) {
        if (raw != nullptr) return std::unexpected(failure_of(raw));
        return std::unexpected(Failure{"the secret store gave no secret"});
    }
    const ValuePtr value(secret_item_get_secret(item));
    if (!value) return std::optional<std::string>(std::string());
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::optional<std::string>(std::string(bytes, length));
}

// Writes text into every readable matching item, each keeping its attributes and label, and
// creates ours in the default collection unless one of them is there already.
std::expected<void, Failure> write(const Connection& connection, const VaultEntryIds& ids, const std::string& text) {
    auto found = connection.search(ids);
    if (!found) return std::unexpected(found.error());
    auto collection = connection.default_collection();
    if (!collection) return std::unexpected(collection.error());
    const std::string default_path(path_of(collection->get()));
    const ValuePtr value(secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"));
    bool in_default = false;
    for (const auto& item : found->unlocked) {
        GError* raw = nullptr;
        if (!secret_item_set_secret_sync(item.get(), value.get(), nullptr, &raw)) {
            if (raw != nullptr) return std::unexpected(failure_of(raw));
            return std::unexpected(Failure{"the secret store did not take the secret"});
        }
        in_default = in_default || in_collection(path_of(item.get()), default_path);
    }
    if (in_default) return {};
    return Connection::create(collection->get(), ids, value.get());
}

// Deletes every readable matching item; no item is no failure.
std::expected<void, Failure> remove(const Connection& connection, const VaultEntryIds& ids) {
    auto found = connection.search(ids);
    if (!found) return std::unexpected(found.error());
    for (const auto& item : found->unlocked) {
        GError* raw = nullptr;
        if (!secret_item_delete_sync(item.get(), nullptr, &raw) && raw != nullptr)
            return std::unexpected(failure_of(raw));
    }
    return default_not_locked(connection, *found);
}

base::Result<void> check_ids(const VaultEntryIds& ids) {
    if (ids.service.empty() || ids.user.empty()) return std::unexpected(std::string("empty entry name"));
    return {};
}

}  // namespace

base::Result<std::optional<SharedRecord>> load_shared_record(const VaultEntryIds& ids) {
    if (auto valid = check_ids(ids); !valid) return std::unexpected(valid.error());
    auto text = with_reconnect<std::optional<std::string>>([&](const Connection& c) { return read(c, ids); });
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::optional<SharedRecord>();
    return parse_shared_record(**text);
}

base::Result<void> store_shared_record(const VaultEntryIds& ids, std::string_view text) {
    if (auto valid = check_ids(ids); !valid) return valid;
    const std::string password(text);
    return with_reconnect<void>([&](const Connection& c) { return write(c, ids, password); });
}

base::Result<void> delete_shared_record(const VaultEntryIds& ids) {
    if (auto valid = check_ids(ids); !valid) return valid;
    return with_reconnect<void>([&](const Connection& c) { return remove(c, ids); });
}

}  // namespace shared_signin
