// The start-up benchmark's floor: the least a GTK 3 + WebKitGTK 4.1 program does to show a page of
// text, drawn as the program draws on a machine without a GPU (no compositing). It makes one
// window of the program's size with one web view, loads the page and runs the loop; nothing else
// (no own scheme, no bridge, no tray, no stored data, no page script).
//
//   vorntext_startup_floor PAGE.html
//
// Ends when its window is closed or on SIGTERM.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "runtime/gobject.h"

namespace {

gboolean quit_on_signal(gpointer /*unused*/) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorntext_startup_floor PAGE.html\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    using vorntext::runtime::GCharPtr;
    using vorntext::runtime::GObjectPtr;
    const auto page = GObjectPtr<GFile>::adopt(g_file_new_for_commandline_arg(argv[1]));
    const GCharPtr uri(g_file_get_uri(page.get()));

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "startup floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* view = webkit_web_view_new();
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.get());
    gtk_widget_show_all(window);

    g_unix_signal_add(SIGTERM, quit_on_signal, nullptr);
    gtk_main();
    return 0;
}
