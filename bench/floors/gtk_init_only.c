// The floor of a second launch: a program that only initialises GTK and ends.
#include <gtk/gtk.h>

int main(int argc, char** argv) { return gtk_init_check(&argc, &argv) ? 0 : 1; }
