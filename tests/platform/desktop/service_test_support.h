// Shared pieces of the service tests: a GTK main loop to pump, calls made
// the way the bridge makes them, and what the X server says about a window.
#pragma once

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/bridge/call.h"
#include "platform/bridge/permissions.h"
#include "platform/bridge/reply.h"
#include "tests/support/main_loop.h"
#include "tests/support/reply_capture.h"

namespace wstest {

using test_support::pump_for;
using test_support::pump_until;

// Arguments left out become JSON null. The origin is marked as local content, in the window "main"
// unless another label is given.
inline platform::bridge::Call call(std::string service, std::string command, nlohmann::json args = nullptr,
                                   std::string window = "main") {
  platform::bridge::Call c;
  c.service = std::move(service);
  c.command = std::move(command);
  c.args = platform::bridge::CallArgs::json(std::move(args));
  c.origin.web_view = 7;
  c.origin.window_label = std::move(window);
  c.origin.local_content = true;
  return c;
}

using Handler = std::function<void(const platform::bridge::Call&, const platform::bridge::Scope&,
                                   const platform::bridge::Responder&)>;

// Makes the call and waits (pumping the loop) for its one answer.
inline platform::bridge::Reply ask(const Handler& handler, const platform::bridge::Call& c, int max_ms = 30000) {
  // The handler gets an empty scope and may answer at once or later from the main loop. If nothing
  // comes within max_ms, the result is a rejection saying "no answer", so a silent handler fails a
  // test instead of hanging it.
  test_support::ReplyCapture capture;
  handler(c, {}, capture.responder());
  if (!pump_until([&] { return capture.answered(); }, max_ms)) return platform::bridge::Reply::reject("no answer");
  return capture.reply();
}

// --- what the X server says ----------------------------------------------------

inline Display* xdisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

inline Window xid_of(GtkWindow* window) {
  // A widget that is not realized has no GdkWindow yet; 0 stands for that.
  GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window));
  return w ? gdk_x11_window_get_xid(w) : 0;
}

inline bool x_viewable(GtkWindow* window) {
  // Waits until the server has handled the requests sent so far, so the reply reflects them.
  XSync(xdisplay(), False);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(xdisplay(), xid_of(window), &attributes)) return false;
  // Viewable is stricter than mapped: the ancestors must be mapped too.
  return attributes.map_state == IsViewable;
}

inline std::pair<int, int> x_size(GtkWindow* window) {
  XSync(xdisplay(), False);
  // Zeroed, so a failed query gives a size of 0 by 0.
  XWindowAttributes attributes{};
  XGetWindowAttributes(xdisplay(), xid_of(window), &attributes);
  return {attributes.width, attributes.height};
}

inline Window x_active_window() {
  Display* d = xdisplay();
  XSync(d, False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  Window active = 0;
  // Asks for one item of type WINDOW on the root window. Xlib hands 32-bit items back as longs,
  // which is why the data can be read as a Window. A missing property or another type leaves the
  // result 0.
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data && count == 1)
    active = *reinterpret_cast<Window*>(data);
  // Xlib may allocate the buffer even when it holds no items.
  if (data) XFree(data);
  return active;
}

}  // namespace wstest
