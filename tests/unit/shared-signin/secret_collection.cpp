// secret-collection create LABEL PASSWORD: creates a collection in the session's keyring daemon
// without a prompt and prints its object path. secret-collection unlock PATH PASSWORD: unlocks one
// without a prompt. A second collection is what a user gets from a second keyring; the tests lock
// one to see that nothing reaches into it, then unlock it to read what it kept.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct Unref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};

constexpr const char* NAME = "org.freedesktop.secrets";
constexpr const char* PATH = "/org/freedesktop/secrets";

// One call on one connection: the plain session lives only as long as that connection.
std::unique_ptr<GVariant, VariantUnref> call(GDBusConnection* bus, const char* interface, const char* method,
                                             GVariant* args, const char* reply_type) {
    GError* raw = nullptr;
    std::unique_ptr<GVariant, VariantUnref> reply(
        g_dbus_connection_call_sync(bus, NAME, PATH, interface, method, args, G_VARIANT_TYPE(reply_type),
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, &raw));
    const std::unique_ptr<GError, ErrorFree> error(raw);
    if (error) std::fprintf(stderr, "secret-collection: %s: %s\n", method, error->message);
    return reply;
}

}  // namespace

int main(int argc, char** argv) {
    const bool create = argc == 4 && std::strcmp(argv[1], "create") == 0;
    if (argc != 4 || (!create && std::strcmp(argv[1], "unlock") != 0)) {
        std::fprintf(stderr, "usage: secret-collection create LABEL PASSWORD | unlock PATH PASSWORD\n");
        return 2;
    }
    GError* raw = nullptr;
    const std::unique_ptr<GDBusConnection, Unref> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    const std::unique_ptr<GError, ErrorFree> error(raw);
    if (error) {
        std::fprintf(stderr, "secret-collection: %s\n", error->message);
        return 1;
    }
    const auto opened = call(bus.get(), "org.freedesktop.Secret.Service", "OpenSession",
                             g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
    if (!opened) return 1;
    const char* session = nullptr;
    g_variant_get_child(opened.get(), 1, "&o", &session);
    GVariant* secret = g_variant_new("(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                                     g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argv[3], std::strlen(argv[3]), 1),
                                     "text/plain");
    constexpr const char* INTERNAL = "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface";
    if (!create) {
        return call(bus.get(), INTERNAL, "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", argv[2], secret),
                    "()")
                   ? 0
                   : 1;
    }
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                          g_variant_new_string(argv[2]));
    const auto created = call(bus.get(), INTERNAL, "CreateWithMasterPassword",
                              g_variant_new("(a{sv}@(oayays))", &properties, secret), "(o)");
    if (!created) return 1;
    const char* path = nullptr;
    g_variant_get_child(created.get(), 0, "&o", &path);
    std::printf("%s\n", path);
    return 0;
}
