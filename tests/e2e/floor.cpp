// kelto-floor URL: one GtkWindow with one WebKitWebView that loads URL; nothing else.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

struct WidgetDestroy {
    void operator()(GtkWidget* w) const { gtk_widget_destroy(w); }
};

void set_when_unset(const char* name) {
    if (!std::getenv(name) && setenv(name, "1", 1) != 0) {
        std::perror(name);
        std::abort();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    // The same switches the shell sets, so the two compare like for like.
    set_when_unset("WEBKIT_DISABLE_DMABUF_RENDERER");
    set_when_unset("WEBKIT_DISABLE_COMPOSITING_MODE");
    gtk_init(&argc, &argv);

    std::unique_ptr<GtkWidget, WidgetDestroy> window(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(GTK_WINDOW(window.get()), "kelto-floor");
    gtk_window_set_default_size(GTK_WINDOW(window.get()), 1280, 800);
    GtkWidget* view = webkit_web_view_new();  // owned by the window once added
    gtk_container_add(GTK_CONTAINER(window.get()), view);
    g_signal_connect(window.get(), "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         gtk_main_quit();
                         return TRUE;
                     }),
                     nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window.get());
    gtk_main();
    return 0;
}
