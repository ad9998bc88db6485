// One connection to an X server, the X11 window system's. xcb reports
// errors per request, so a window that vanishes mid-call is an ordinary
// failure and never reaches a process-wide error handler. Calls are
// serialised by the connection's own lock.
//
// Round trips are what a call costs, so the connection keeps what it read
// (the active window, the stacking order, the monitors, the window
// manager's features, and of each window it was asked about: its process,
// geometry, frame extents, state, size hints and whether it is viewable)
// until the server's notices say it changed; the notices that arrived are
// read each time the lock is taken. Only a read that follows a write waits,
// for the window manager to have handled it.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/windowing/geometry.h"
#include "platform/windowing/x11/x11_size_hints.h"
#include "platform/windowing/x11/x11_window_facts.h"

namespace platform::x11 {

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

  // Every method below expects the caller to hold this lock. Taking it reads
  // the notices that arrived since.
  std::unique_lock<std::mutex> lock();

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
  // Monitors in list order: the primary one first, then the others.
  std::vector<Monitor> monitors();

  // Asks the window manager (or, without one, the server) to move or resize
  // the client so that its frame takes these values. Absent parts stay and
  // are sent as they are: some window managers resize a window asked only
  // to move. The size respects the client's own size hints.
  bool request_frame(xcb_window_t window, std::optional<CGPoint> root_origin, std::optional<CGSize> frame_size);
  // Between these two, the last request is held back while the next one
  // to the same window may take it in (a move carries the size), so that a
  // resize followed by a move reaches the window manager as one request.
  // A request to another window, a settle, or the end sends it. The caller
  // holds the lock from begin to end.
  void begin_requests();
  void end_requests();
  // Makes later reads see the effect of every request sent so far: a round
  // trip through the window manager when it answers one, else through the
  // server and the window's own configure notices.
  void settle_pending_requests();

 private:
  // A move or resize as sent: the frame's place when it moves, and the
  // client's size, which every request carries.
  struct SentRequest {
    std::optional<std::pair<int32_t, int32_t>> origin;
    ClientSize size;
    // Asks nothing that this one did not: the same size, and no other place.
    bool covers(const SentRequest& later) const {
      return size == later.size && (!later.origin || later.origin == origin);
    }
  };

  X11Connection(xcb_connection_t* connection, int screen_number);
  bool init();
  void read_window_manager();
  FrameExtents frame_extents_reply(xcb_get_property_cookie_t cookie);
  std::optional<int32_t> client_pid(xcb_window_t window);
  SizeHints size_hints_reply(xcb_get_property_cookie_t cookie);
  void send_request(xcb_window_t window, const SentRequest& request);
  void send_held_request();
  bool leave_maximised_states(xcb_window_t window, const std::vector<xcb_atom_t>& state);
  std::vector<Monitor> read_monitors();

  // The kept facts of `window` with every part named in `parts` read (those
  // not kept, in one round trip); null when the window is gone.
  enum Part : unsigned { kPid = 1, kGeometry = 2, kExtents = 4, kState = 8, kHints = 16, kViewable = 32 };
  WindowFacts* facts(xcb_window_t window, unsigned parts);
  bool learn_ancestors(xcb_window_t window, WindowFacts& facts);
  bool read_parts(xcb_window_t window, WindowFacts& facts, unsigned parts);
  // Notices: each one forgets what it says changed.
  void read_notices();
  void note(const xcb_generic_event_t& event);
  void note_property(const xcb_property_notify_event_t& notice);
  void note_configure(const xcb_configure_notify_event_t& notice);
  void forget_geometry_around(xcb_window_t window, bool ancestry);
  void forget_viewable_around(xcb_window_t window);
  void ask_for_probe_frame_extents();
  bool probe_has_frame_extents();
  bool wm_round_trip();
  void server_round_trip();
  void wait_for_configure_notices(int timeout_ms);
  bool wait_for_frame_extents_notify(int timeout_ms);
  bool wait_for_notice(const std::chrono::steady_clock::time_point& deadline);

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
  uint8_t randr_first_event_ = 0;
  bool res_ = false;
  bool pending_requests_ = false;
  // Windows whose geometry a request sent since the last settle will change.
  std::set<xcb_window_t> expected_changes_;
  // The client size last asked for each window since the last settle: a move
  // sent right after a resize carries the size asked, not the one still shown.
  std::map<xcb_window_t, ClientSize> requested_sizes_;
  // Windows of expected_changes_ whose configure notice showed the size asked.
  std::set<xcb_window_t> configured_;
  // The last request sent to each window since the last settle and since the
  // window's last configure notice.
  std::map<xcb_window_t, SentRequest> last_requests_;
  // Whether requests are held back, and the one held.
  bool holding_requests_ = false;
  std::optional<std::pair<xcb_window_t, SentRequest>> held_request_;
  // The probe window's frame extents arrived since the last request for them.
  bool probe_answered_ = false;

  // What was read, kept until a notice says it changed.
  std::optional<std::optional<xcb_window_t>> active_window_;
  std::optional<std::vector<xcb_window_t>> client_list_stacking_;
  std::optional<std::vector<Monitor>> monitors_;
  std::map<xcb_window_t, WindowFacts> facts_;
};

}  // namespace platform::x11
