// The floor of the program's stack: one GTK window of the palette's size
// holding one WebKit web view with a focused text input and nothing else,
// the smallest page a palette can be. Escape hides the window, as it hides
// the palette.
//   empty_web_view [title]
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static gboolean on_key(GtkWidget* window, GdkEventKey* event, gpointer data) {
  (void)data;
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  gtk_widget_hide(window);
  return TRUE;
}

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 1;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argc > 1 ? argv[1] : "empty web view");
  gtk_window_set_default_size(GTK_WINDOW(window), 720, 424);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<input autofocus placeholder=\"floor\">", NULL);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
