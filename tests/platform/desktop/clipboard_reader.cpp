// Another X client: prints the text on the clipboard, as a user's paste
// would get it, and exits.
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  if (text) fputs(text, stdout);
  g_free(text);
  return text ? 0 : 1;
}
