// The record's secret-store entry through libsecret.
#include <libsecret/secret.h>

#include <memory>

#include "shared_signin/record.hpp"
#include "shared_signin/vault.hpp"

namespace shared_signin {
namespace {

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct PasswordFree {
    void operator()(gchar* p) const { secret_password_free(p); }
};
using PasswordPtr = std::unique_ptr<gchar, PasswordFree>;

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
struct ItemListFree {
    void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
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

// An entry names one item by its ids; libsecret opens nothing ahead of a call.
class VaultEntry {
public:
    static std::expected<VaultEntry, std::string> open(const VaultEntryIds& ids) {
        if (ids.service.empty() || ids.user.empty()) return std::unexpected(std::string("empty entry name"));
        return VaultEntry(ids);
    }

    // The password, none when there is no entry, or the store's error text.
    std::expected<std::optional<std::string>, std::string> get() const {
        GError* raw = nullptr;
        PasswordPtr password(secret_password_lookup_sync(entry_schema(), nullptr, &raw, "service", ids_.service.c_str(),
                                                         "username", ids_.user.c_str(), nullptr));
        ErrorPtr error(raw);
        if (error) return std::unexpected(std::string(error->message));
        if (!password) {
            // A locked collection hides its items from a lookup just as if there were none.
            if (auto locked = has_unreadable_item(); !locked)
                return std::unexpected(locked.error());
            else if (*locked)
                return std::unexpected(std::string(LOCKED));
            return std::optional<std::string>();
        }
        return std::optional<std::string>(password.get());
    }

    // Stores ours first, then removes every other item with the same "service" and "username":
    // the store replaces only an item with exactly our attributes, and another client's item
    // beside ours could answer a later lookup. At no moment is there no record.
    std::expected<void, std::string> set(std::string_view text) const {
        const std::string password(text);
        const std::string label = ids_.service + " (" + ids_.user + ")";
        GError* raw = nullptr;
        ObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
        ErrorPtr error(raw);
        if (error) return std::unexpected(std::string(error->message));
        ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
            service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
        error.reset(raw);
        if (error) return std::unexpected(std::string(error->message));
        if (!collection) return std::unexpected(std::string("the secret store has no default collection"));
        const std::unique_ptr<GHashTable, TableUnref> attributes(secret_attributes_build(
            entry_schema(), "service", ids_.service.c_str(), "username", ids_.user.c_str(), nullptr));
        const std::unique_ptr<SecretValue, ValueUnref> value(secret_value_new(password.c_str(), -1, "text/plain"));
        ObjectPtr<SecretItem> ours(secret_item_create_sync(collection.get(), entry_schema(), attributes.get(),
                                                           label.c_str(), value.get(), SECRET_ITEM_CREATE_REPLACE,
                                                           nullptr, &raw));
        error.reset(raw);
        if (error) return std::unexpected(std::string(error->message));
        if (!ours) return std::unexpected(std::string("the secret store did not keep the entry"));
        return remove_others(service.get(), attributes.get(), g_dbus_proxy_get_object_path(G_DBUS_PROXY(ours.get())));
    }

    // Removes every matching item; no item is no failure.
    std::expected<void, std::string> remove() const {
        GError* raw = nullptr;
        (void)secret_password_clear_sync(entry_schema(), nullptr, &raw, "service", ids_.service.c_str(), "username",
                                         ids_.user.c_str(), nullptr);
        ErrorPtr error(raw);
        if (error) return std::unexpected(std::string(error->message));
        // Items in a locked collection survive a clear without an error.
        if (auto locked = has_unreadable_item(); !locked)
            return std::unexpected(locked.error());
        else if (*locked)
            return std::unexpected(std::string(LOCKED));
        return {};
    }

private:
    static constexpr const char* LOCKED = "the secret store is locked";

    // Deletes every item matching attributes, in any collection and whoever wrote it, except the
    // one at ours. An item in a locked collection cannot be deleted: that is a failure.
    static std::expected<void, std::string> remove_others(SecretService* service, GHashTable* attributes,
                                                          std::string_view ours) {
        GError* raw = nullptr;
        const std::unique_ptr<GList, ItemListFree> found(
            secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &raw));
        ErrorPtr error(raw);
        if (error) return std::unexpected(std::string(error->message));
        for (GList* l = found.get(); l != nullptr; l = l->next) {
            auto* item = static_cast<SecretItem*>(l->data);
            if (ours == g_dbus_proxy_get_object_path(G_DBUS_PROXY(item))) continue;
            (void)secret_item_delete_sync(item, nullptr, &raw);
            error.reset(raw);
            if (error) return std::unexpected(std::string(error->message));
        }
        return {};
    }

    // Whether a matching item sits in a locked collection, where the password calls cannot reach
    // it. Asks the service directly, which lists locked items without creating item objects.
    std::expected<bool, std::string> has_unreadable_item() const {
        GError* raw = nullptr;
        std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> bus(
            g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw), &g_object_unref);
        ErrorPtr error(raw);
        if (error) return std::unexpected(std::string(error->message));
        GVariantBuilder attributes;
        g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
        g_variant_builder_add(&attributes, "{ss}", "service", ids_.service.c_str());
        g_variant_builder_add(&attributes, "{ss}", "username", ids_.user.c_str());
        std::unique_ptr<GVariant, decltype(&g_variant_unref)> reply(
            g_dbus_connection_call_sync(bus.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                        "org.freedesktop.Secret.Service", "SearchItems",
                                        g_variant_new("(a{ss})", &attributes), G_VARIANT_TYPE("(aoao)"),
                                        G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &raw),
            &g_variant_unref);
        error.reset(raw);
        if (error) return std::unexpected(std::string(error->message));
        std::unique_ptr<GVariant, decltype(&g_variant_unref)> locked(g_variant_get_child_value(reply.get(), 1),
                                                                     &g_variant_unref);
        return g_variant_n_children(locked.get()) > 0;
    }

    explicit VaultEntry(const VaultEntryIds& ids) : ids_(ids) {}
    VaultEntryIds ids_;
};

}  // namespace

std::expected<std::optional<SharedRecord>, std::string> load_shared_record(const VaultEntryIds& ids) {
    auto entry = VaultEntry::open(ids);
    if (!entry) return std::unexpected(entry.error());
    auto password = entry->get();
    if (!password) return std::unexpected(password.error());
    if (!*password) return std::optional<SharedRecord>();
    return parse_shared_record(**password);
}

std::expected<void, std::string> store_shared_record(const VaultEntryIds& ids, std::string_view text) {
    auto entry = VaultEntry::open(ids);
    if (!entry) return std::unexpected(entry.error());
    return entry->set(text);
}

std::expected<void, std::string> delete_shared_record(const VaultEntryIds& ids) {
    auto entry = VaultEntry::open(ids);
    if (!entry) return std::unexpected(entry.error());
    return entry->remove();
}

}  // namespace shared_signin
