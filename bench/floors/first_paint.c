// Watches the X server for the first frame of a window that is not all one
// colour and prints the CLOCK_MONOTONIC time (seconds) it was seen, or
// "none" when the time runs out. The window is found by its title among the
// top-level windows and their children (a window manager's frames).
//   first_paint <title> <timeout seconds>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int ignore_errors(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;  // the window may go or not be mapped yet between two looks
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static Window titled(Display* display, Window parent, const char* title, int depth) {
  Window root, up, *children = NULL, found = 0;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; i++) {
    char* name = NULL;
    if (XFetchName(display, children[i], &name) && name) {
      if (strcmp(name, title) == 0) found = children[i];
      XFree(name);
    }
    if (!found && depth > 0) found = titled(display, children[i], title, depth - 1);
  }
  if (children) XFree(children);
  return found;
}

static int more_than_one_colour(Display* display, Window window) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) return 0;
  XImage* image = XGetImage(display, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return 0;
  const unsigned long first = XGetPixel(image, 0, 0);
  int varied = 0;
  for (int y = 0; y < image->height && !varied; y++)
    for (int x = 0; x < image->width; x++)
      if (XGetPixel(image, x, y) != first) {
        varied = 1;
        break;
      }
  XDestroyImage(image);
  return varied;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: first_paint <title> <timeout seconds>\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "first_paint: no X display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  const double deadline = now() + atof(argv[2]);
  const struct timespec pause = {0, 2 * 1000 * 1000};
  Window window = 0;
  while (now() < deadline) {
    if (!window) window = titled(display, DefaultRootWindow(display), argv[1], 1);
    if (window && more_than_one_colour(display, window)) {
      printf("%.6f\n", now());
      return 0;
    }
    nanosleep(&pause, NULL);
  }
  printf("none\n");
  return 0;
}
