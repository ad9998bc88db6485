/*
 * Answers a page's calls about windows. Commands about the window list, the monitors or the
 * pointer are answered directly; the others look up a window by label and, except for closing, run
 * a function from a table. Window geometry is read from GTK and GDK in logical pixels and
 * multiplied by the window's scale factor, while sizes and positions to set are brought to logical
 * pixels first. Failures travel as exceptions up to the handler, which turns them into rejections.
 * A close is answered first and done later from the main queue, so the window manager must still
 * exist when that work runs.
 */
#include "platform/desktop/window_service/window_service.h"

#include <gtk/gtk.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "platform/core/main_queue.h"
#include "platform/bridge/call_arguments.h"
#include "platform/desktop/window/window_manager.h"
#include "platform/desktop/window_service/monitors.h"
#include "platform/desktop/window_service/window_drag.h"

namespace platform {
namespace {

using nlohmann::json;
using Command = std::function<json(Window&, const bridge::Call&)>;

// Largest window side GTK accepts on X11.
constexpr double kMaxSide = 32767;

int scale_of(Window& w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window())); }

// A window that is not realized has no GDK window and yields no flags, so it counts as neither
// minimized nor fullscreen.
GdkWindowState state_of(Window& w) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
  return gdk_window ? gdk_window_get_state(gdk_window) : static_cast<GdkWindowState>(0);
}

// {"width", "height"} or {"x", "y"} under `key`, in logical pixels: a
// "type" of "Physical" divides by the window's scale factor.
struct Pair {
  double a = 0, b = 0;
};
// Throws ArgumentError when the key is missing, its value is not an object, or one of the two
// names is absent. A size of 1600 by 900 with type "Physical" in a window of scale 2 comes back as
// 800 and 450. Without a type, or with another one, the numbers are taken as logical already.
Pair logical_pair(Window& w, const bridge::Call& call, const std::string& key, const char* first, const char* second,
                  double min, double max) {
  const json* v = args::find(call, key);
  if (!v || !v->is_object()) throw args::ArgumentError(args::describe(call, key, "expected an object"));
  auto part = [&](const char* name) {
    auto it = v->find(name);
    if (it == v->end()) throw args::ArgumentError(args::describe(call, key, std::string("missing ") + name));
    return args::number_in(*it, call, key + "." + name, min, max);
  };
  Pair p{part(first), part(second)};
  auto type = v->find("type");
  if (type != v->end() && type->is_string() && *type == "Physical") {
    const int scale = scale_of(w);
    // The division keeps fractions, and the callers round: 801 at scale 2 is 400.5, which lround
    // makes 401.
    p.a /= scale;
    p.b /= scale;
  }
  return p;
}

json size_json(int width, int height) { return {{"width", width}, {"height", height}}; }
json position_json(int x, int y) { return {{"x", x}, {"y", y}}; }

// The size GTK holds for the window, without the window manager's frame. It needs no GDK window,
// which is why outer_size can fall back on it before the window is shown.
json inner_size(Window& w, const bridge::Call&) {
  int width = 0, height = 0;
  gtk_window_get_size(w.gtk_window(), &width, &height);
  const int s = scale_of(w);
  return size_json(width * s, height * s);
}

json outer_size(Window& w, const bridge::Call& call) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
  // Until the window is mapped no frame has been put around it, so the inner size is the best
  // answer there is.
  if (!gdk_window || !gtk_widget_get_mapped(GTK_WIDGET(w.gtk_window()))) return inner_size(w, call);
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  const int s = scale_of(w);
  return size_json(frame.width * s, frame.height * s);
}

// Takes the origin of the window's own area on the screen, inside the window manager's frame.
// Before the window is realized there is no origin to ask for, and the answer is 0, 0.
json inner_position(Window& w, const bridge::Call&) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
  int x = 0, y = 0;
  if (gdk_window) gdk_window_get_origin(gdk_window, &x, &y);
  const int s = scale_of(w);
  return position_json(x * s, y * s);
}

// The corner of the frame, not of the content: with a title bar, its y is smaller than that of
// inner_position. The zeroed rectangle makes an unrealized window answer 0, 0.
json outer_position(Window& w, const bridge::Call&) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
  GdkRectangle frame{};
  if (gdk_window) gdk_window_get_frame_extents(gdk_window, &frame);
  const int s = scale_of(w);
  return position_json(frame.x * s, frame.y * s);
}

// Both sides must be between 1 and kMaxSide as sent. The reply is null and does not tell the size
// reached, since the window manager may grant the request later or differently.
json set_size(Window& w, const bridge::Call& call) {
  const Pair p = logical_pair(w, call, "size", "width", "height", 1, kMaxSide);
  const int width = static_cast<int>(std::lround(p.a)), height = static_cast<int>(std::lround(p.b));
  // A window the user cannot resize keeps its size through its content's
  // size request (see the window manager), so that request moves with it.
  if (!gtk_window_get_resizable(w.gtk_window()))
    gtk_widget_set_size_request(GTK_WIDGET(w.web_view()), width, height);
  gtk_window_resize(w.gtk_window(), width, height);
  return nullptr;
}

// Negative coordinates are allowed, because a window may lie partly beyond the left or top edge of
// the screen.
json set_position(Window& w, const bridge::Call& call) {
  const Pair p = logical_pair(w, call, "position", "x", "y", -kMaxSide, kMaxSide);
  gtk_window_move(w.gtk_window(), static_cast<int>(std::lround(p.a)), static_cast<int>(std::lround(p.b)));
  return nullptr;
}

// Places the window in the middle of its monitor's work area, which leaves out panels and docks.
// All values here are logical pixels, as gtk_window_move takes them, so no scale factor comes in.
json center(Window& w, const bridge::Call&) {
  GtkWindow* window = w.gtk_window();
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // A window without a GDK window is on no monitor yet, so the primary one is used, then the first
  // one when none is primary. With no monitor at all the window stays where it is and the call
  // still succeeds.
  GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                   : gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return nullptr;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  // Once the window is shown the frame counts too; centring by the inner size alone would leave it
  // too low by half the title bar.
  if (gdk_window && gtk_widget_get_mapped(GTK_WIDGET(window))) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk_window, &frame);
    width = frame.width;
    height = frame.height;
  }
  // A frame of 800 by 600 in a work area of 1920 by 1040 starting at 0, 40 goes to x = 0 + 1120 /
  // 2 = 560 and y = 40 + 440 / 2 = 260.
  gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  return nullptr;
}

// Dark when the application prefers a dark theme, whatever the theme's name, or when the name ends
// in "-dark": "Adwaita-dark" is dark, and "Adwaita" without the preference is light.
json theme(Window& w, const bridge::Call&) {
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(w.gtk_window()));
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  const bool dark = prefer_dark || (name && g_str_has_suffix(name, "-dark"));
  // g_object_get hands out a copy of the string, which the caller must free; g_free accepts null.
  g_free(name);
  return dark ? "dark" : "light";
}

// The commands that act on one window, each given a window already found by its label. The table
// is built on the first call and lives until the process ends, so iterators and references into it
// stay valid. "close" is not in it because its answer has to go out before the work is done.
const std::map<std::string, Command, std::less<>>& labelled_commands() {
  static const std::map<std::string, Command, std::less<>> table = {
      {"show", [](Window& w, const bridge::Call&) { w.show(); return json(nullptr); }},
      {"hide", [](Window& w, const bridge::Call&) { w.hide(); return json(nullptr); }},
      {"set_focus", [](Window& w, const bridge::Call&) { w.set_focus(); return json(nullptr); }},
      {"minimize", [](Window& w, const bridge::Call&) { gtk_window_iconify(w.gtk_window()); return json(nullptr); }},
      {"unminimize", [](Window& w, const bridge::Call&) { gtk_window_deiconify(w.gtk_window()); return json(nullptr); }},
      {"toggle_maximize",
       [](Window& w, const bridge::Call&) {
         // Reads GTK's present state rather than a flag kept here, so the toggle stays right after
         // the user maximizes the window by hand.
         if (gtk_window_is_maximized(w.gtk_window())) gtk_window_unmaximize(w.gtk_window());
         else gtk_window_maximize(w.gtk_window());
         return json(nullptr);
       }},
      {"center", center},
      {"set_size", set_size},
      {"set_position", set_position},
      {"set_title",
       [](Window& w, const bridge::Call& call) {
         w.set_title(args::text(call, "title"));
         return json(nullptr);
       }},
      {"start_dragging",
       [](Window& w, const bridge::Call&) {
         // start_dragging only returns false on failure; the exception turns that into a rejection
         // the page can see.
         if (!start_dragging(w.gtk_window())) throw std::runtime_error("the window is not shown");
         return json(nullptr);
       }},
      {"title", [](Window& w, const bridge::Call&) { return json(w.title()); }},
      {"inner_size", inner_size},
      {"outer_size", outer_size},
      {"inner_position", inner_position},
      {"outer_position", outer_position},
      {"scale_factor", [](Window& w, const bridge::Call&) { return json(scale_of(w)); }},
      {"theme", theme},
      {"current_monitor", [](Window& w, const bridge::Call&) { return current_monitor_json(w.gtk_window()); }},
      {"is_visible", [](Window& w, const bridge::Call&) { return json(w.is_visible()); }},
      {"is_focused", [](Window& w, const bridge::Call&) { return json(w.is_focused()); }},
      {"is_resizable", [](Window& w, const bridge::Call&) { return json(bool(gtk_window_get_resizable(w.gtk_window()))); }},
      {"is_decorated", [](Window& w, const bridge::Call&) { return json(bool(gtk_window_get_decorated(w.gtk_window()))); }},
      {"is_closable", [](Window& w, const bridge::Call&) { return json(bool(gtk_window_get_deletable(w.gtk_window()))); }},
      {"is_enabled", [](Window& w, const bridge::Call&) { return json(bool(gtk_widget_get_sensitive(GTK_WIDGET(w.gtk_window())))); }},
      {"is_maximized", [](Window& w, const bridge::Call&) { return json(bool(gtk_window_is_maximized(w.gtk_window()))); }},
      {"is_minimized", [](Window& w, const bridge::Call&) { return json(bool(state_of(w) & GDK_WINDOW_STATE_ICONIFIED)); }},
      {"is_fullscreen", [](Window& w, const bridge::Call&) { return json(bool(state_of(w) & GDK_WINDOW_STATE_FULLSCREEN)); }},
      // A window that cannot be resized cannot be maximized either; GTK
      // keeps no other record of the two buttons once the window exists.
      {"is_maximizable", [](Window& w, const bridge::Call&) { return json(bool(gtk_window_get_resizable(w.gtk_window()))); }},
      {"is_minimizable", [](Window&, const bridge::Call&) { return json(true); }},
  };
  return table;
}

json cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  int x = 0, y = 0;
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
  return position_json(x, y);
}

}  // namespace

WindowService::WindowService(WindowManager& windows, MainQueue& main_queue)
    : windows_(windows), main_queue_(main_queue) {}

// Tries the commands that need no label first, then checks the command's name, then finds the
// window. Each path answers through respond and returns.
void WindowService::handle(const bridge::Call& call, const bridge::Scope&, const bridge::Responder& respond) {
  try {
    const std::string& command = call.command;
    if (command == "list") return respond.resolve(windows_.labels());
    if (command == "available_monitors") return respond.resolve(all_monitors_json(gdk_display_get_default()));
    if (command == "primary_monitor") return respond.resolve(primary_monitor_json(gdk_display_get_default()));
    if (command == "cursor_position") return respond.resolve(cursor_position());
    if (command == "monitor_from_point") {
      const json* x = args::find(call, "x");
      const json* y = args::find(call, "y");
      if (!x || !y) throw args::ArgumentError(args::describe(call, "x", "expected the numbers x and y"));
      // The range of a million either way keeps both numbers within an int. The cast drops
      // fractions, so 10.9 is looked up as 10.
      return respond.resolve(monitor_at_json(gdk_display_get_default(),
                                             static_cast<int>(args::number_in(*x, call, "x", -1e6, 1e6)),
                                             static_cast<int>(args::number_in(*y, call, "y", -1e6, 1e6))));
    }
    // The name is checked before the label is read, so an unknown command is reported as such even
    // when the call has no label.
    const bool closing = command == "close";
    auto it = labelled_commands().find(command);
    if (!closing && it == labelled_commands().end())
      return respond.reject("unknown command `" + command + "` of the window service");

    const std::string label = args::text(call, "label");
    Window* window = windows_.get(label);
    if (!window) return respond.reject("window not found: " + label);
    if (closing) {
      // Answer first: the page asking may be the one that goes with it.
      respond.resolve(nullptr);
      // Kept for comparison only and not dereferenced in the queued work, since the window may be
      // gone by then.
      GtkWindow* target = window->gtk_window();
      WindowManager& windows = windows_;
      // The label is looked up again when the work runs. If the window was closed meanwhile
      // nothing is found, and if another one took its label the GTK window differs, so that
      // newcomer is not closed by mistake.
      main_queue_.async([&windows, label, target] {
        Window* still = windows.get(label);
        if (still && still->gtk_window() == target) still->close();
      });
      return;
    }
    // The table's function runs to its end before resolve is called, so one that throws gets only
    // the rejection below.
    respond.resolve(it->second(*window, call));
  } catch (const std::exception& e) {
    respond.reject(e.what());
  }
}

}  // namespace platform
