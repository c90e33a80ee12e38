// The yardstick of the start-up benchmark: the least a WebKitGTK program does to show a page. One
// window of the program's size, centred like it, one web view with the default context, one static
// page given as a string. It stays open until closed or sent SIGTERM / SIGINT.
//
//   ferovanta-bench-minimal-window
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>

namespace {

constexpr const char* kPage = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>Minimal</title>
<style>body{margin:0;font-family:sans-serif;background:#f6f7f9;color:#1b1f24}
main{max-width:60rem;margin:0 auto;padding:2rem}h1{font-size:1.5rem}
.cards{display:grid;grid-template-columns:repeat(3,1fr);gap:1rem}
.card{background:#fff;border:1px solid #d0d5dc;border-radius:.5rem;padding:1rem}</style></head>
<body><main><h1>Dashboard</h1><p>A static page.</p>
<div class="cards"><div class="card">Sales today<br><b>&#8377; 0.00</b></div>
<div class="card">Purchases today<br><b>&#8377; 0.00</b></div>
<div class="card">Receivables<br><b>&#8377; 0.00</b></div></div></main></body></html>)";

gboolean quit(gpointer window) {
    gtk_widget_destroy(GTK_WIDGET(window));
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) return 1;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Minimal window");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_unix_signal_add(SIGTERM, quit, window);
    g_unix_signal_add(SIGINT, quit, window);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
