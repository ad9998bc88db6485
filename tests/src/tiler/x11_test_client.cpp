// A small X client for the tiler's X11 tests: one top-level window with a
// title, its process id (_NET_WM_PID) and a minimum size in WM_NORMAL_HINTS.
//   tiler_x11_client TITLE MIN_WIDTH MIN_HEIGHT WIDTH HEIGHT
// Prints "ready <window id>" once mapped; exits when its standard input
// closes, or after two minutes at most.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s TITLE MIN_WIDTH MIN_HEIGHT WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const int min_w = std::atoi(argv[2]), min_h = std::atoi(argv[3]);
  const int w = std::atoi(argv[4]), h = std::atoi(argv[5]);
  const Window root = DefaultRootWindow(display);
  const Window window = XCreateSimpleWindow(display, root, 50, 50, w, h, 0, 0, 0xdddddd);

  XStoreName(display, window, argv[1]);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(argv[1]), static_cast<int>(std::strlen(argv[1])));
  const long pid = getpid();
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = PMinSize | PSize;
  hints->min_width = min_w;
  hints->min_height = min_h;
  hints->width = w;
  hints->height = h;
  XSetWMNormalHints(display, window, hints);
  XFree(hints);

  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (XEvent event;;) {
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  std::printf("ready %lu\n", static_cast<unsigned long>(window));
  std::fflush(stdout);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < deadline) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
    }
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, 1000) < 0) break;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char byte;
      if (read(STDIN_FILENO, &byte, 1) <= 0) break;
    }
    if (fds[0].revents & (POLLHUP | POLLERR)) break;
  }
  XCloseDisplay(display);
  return 0;
}
