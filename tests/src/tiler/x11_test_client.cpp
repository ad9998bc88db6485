// A small X client for the tiler's X11 tests: one top-level window with a
// title, its process id (_NET_WM_PID) and a minimum size in WM_NORMAL_HINTS.
//   tiler_x11_client TITLE MIN_WIDTH MIN_HEIGHT WIDTH HEIGHT [OPTION...]
// Options:
//   --no-pid            no _NET_WM_PID, as many older X programs
//   --minimised-above   a second window of this process, stacked above the
//                       first and then minimised
// Prints "ready <window id>" (the first window) once mapped; exits when its
// standard input closes, or after two minutes at most.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Options {
  const char* title = "";
  int min_w = 0, min_h = 0, w = 0, h = 0;
  bool pid = true;
  bool minimised_above = false;
};

Window make_window(Display* display, const Options& o, const char* title) {
  const Window root = DefaultRootWindow(display);
  const Window window = XCreateSimpleWindow(display, root, 50, 50, o.w, o.h, 0, 0, 0xdddddd);
  XStoreName(display, window, title);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
  if (o.pid) {
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
  }
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = PMinSize | PSize;
  hints->min_width = o.min_w;
  hints->min_height = o.min_h;
  hints->width = o.w;
  hints->height = o.h;
  XSetWMNormalHints(display, window, hints);
  XFree(hints);
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (XEvent event;;) {
    XWindowEvent(display, window, StructureNotifyMask, &event);
    if (event.type == MapNotify) break;
  }
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s TITLE MIN_WIDTH MIN_HEIGHT WIDTH HEIGHT [--no-pid] [--minimised-above]\n", argv[0]);
    return 2;
  }
  Options o{argv[1], std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])};
  for (int i = 6; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--no-pid") o.pid = false;
    else if (option == "--minimised-above") o.minimised_above = true;
    else return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const Window window = make_window(display, o, o.title);
  if (o.minimised_above) {
    const std::string title = std::string(o.title) + " (minimised)";
    const Window above = make_window(display, o, title.c_str());
    XIconifyWindow(display, above, DefaultScreen(display));
    XSync(display, False);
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
