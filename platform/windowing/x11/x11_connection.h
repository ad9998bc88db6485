// One connection to an X server, the X11 window system's. xcb reports
// errors per request, so a window that vanishes mid-call is an ordinary
// failure and never reaches a process-wide error handler. Calls are
// serialised by the connection's own lock.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/windowing/geometry.h"
#include "platform/windowing/x11/x11_size_hints.h"

namespace platform::x11 {

// Decoration widths that the window manager draws around a client window.
struct FrameExtents {
  uint32_t left = 0, right = 0, top = 0, bottom = 0;
};

// A monitor in root-window coordinates (y downward).
struct Monitor {
  std::string name;
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
};

class X11Connection {
 public:
  // Opens `display_name` (empty: $DISPLAY). Null when it cannot be reached.
  static std::shared_ptr<X11Connection> open(const std::string& display_name = "");
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  // Every method below expects the caller to hold this lock.
  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

  xcb_window_t root() const { return root_; }
  bool window_manager_moves_windows() const { return wm_moveresize_; }

  std::optional<xcb_window_t> active_window();
  std::vector<xcb_window_t> client_list_stacking();  // bottom to top
  // The process that owns the window: its _NET_WM_PID, else what the
  // server knows of the client's connection (X-Resource), for programs
  // that do not announce their process id.
  std::optional<int32_t> window_pid(xcb_window_t window);
  // Minimised, or not on screen for another reason.
  bool window_hidden(xcb_window_t window);
  // The window's title; an empty text when it has none; none when the
  // window does not exist.
  std::optional<std::string> window_title(xcb_window_t window);
  // The outer frame (decorations included) in root coordinates.
  std::optional<CGRect> frame_geometry(xcb_window_t window);
  FrameExtents frame_extents(xcb_window_t window);
  // Monitors in list order: the primary one first, then the others.
  std::vector<Monitor> monitors();

  // Asks the window manager (or, without one, the server) to move or resize
  // the client so that its frame takes these values. Absent parts stay and
  // are sent as they are: some window managers resize a window asked only
  // to move. The size respects the client's own size hints.
  bool request_frame(xcb_window_t window, std::optional<CGPoint> root_origin, std::optional<CGSize> frame_size);
  // Makes later reads see the effect of every request sent so far: a round
  // trip through the window manager when it answers one, else through the
  // server and the window's own configure notices.
  void settle_pending_requests();

 private:
  X11Connection(xcb_connection_t* connection, int screen_number);
  bool init();
  void read_window_manager();
  void note_window_manager(xcb_get_property_cookie_t wm_check_cookie);
  FrameExtents frame_extents_reply(xcb_get_property_cookie_t cookie);
  std::optional<int32_t> client_pid(xcb_window_t window);
  SizeHints size_hints_reply(xcb_get_property_cookie_t cookie);
  bool leave_maximised_states(xcb_window_t window, xcb_get_property_cookie_t state_cookie);
  void ask_for_probe_frame_extents();
  bool probe_has_frame_extents();
  bool wm_round_trip();
  void server_round_trip();
  void wait_for_configure_notices(int timeout_ms);
  bool wait_for_frame_extents_notify(int timeout_ms);

  std::mutex mutex_;
  xcb_connection_t* connection_;
  int screen_number_;
  xcb_ewmh_connection_t ewmh_{};
  bool ewmh_ready_ = false;
  xcb_window_t root_ = 0;
  xcb_window_t probe_window_ = 0;  // unmapped window used for round trips through the WM
  bool wm_moveresize_ = false;
  bool wm_frame_extents_requests_ = false;
  // Whether the running window manager was seen answering a frame-extents
  // request; one that advertises them may still never answer.
  xcb_window_t wm_check_ = XCB_NONE;
  bool wm_known_ = false;
  bool wm_answers_ = false;
  bool randr_ = false;
  bool res_ = false;
  bool pending_requests_ = false;
  // Windows whose geometry a request sent since the last settle will change.
  std::set<xcb_window_t> expected_changes_;
  // The client size last asked for each window since the last settle: a move
  // sent right after a resize carries the size asked, not the one still shown.
  std::map<xcb_window_t, ClientSize> requested_sizes_;
};

}  // namespace platform::x11
