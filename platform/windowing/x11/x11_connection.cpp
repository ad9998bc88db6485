#include "platform/windowing/x11/x11_connection.h"

#include <poll.h>
#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace platform::x11 {

namespace {

// How long a round trip through the window manager may take before we stop
// waiting for it; a wedged window manager must not hang the caller. A busy
// machine can hold a healthy one back for a second or more, and a window read
// before its manager has acted shows its old size (the minimum-size probe
// then takes the old size for the minimum): the bound is generous. A window
// manager that never answers costs it once.
constexpr int kWindowManagerTimeoutMs = 3000;
// How long we wait for a window manager that does not answer round trips to
// configure the windows we asked it to change. The wait ends at the notice
// that shows the size asked for, so only a window manager that changes the
// request (or ignores it) costs the whole bound.
constexpr int kConfigureNoticeTimeoutMs = 3000;

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> own(Reply* reply) {
  return ReplyPtr<Reply>(reply, &std::free);
}

bool contains_atom(const xcb_ewmh_get_atoms_reply_t& atoms, xcb_atom_t atom) {
  return std::find(atoms.atoms, atoms.atoms + atoms.atoms_len, atom) != atoms.atoms + atoms.atoms_len;
}

// Frame sizes are whole pixels on X; the nearest one, and at least one.
uint32_t whole_pixels(double length) {
  if (!(length >= 1)) return 1;  // also NaN
  if (length > 32767) return 32767;
  return static_cast<uint32_t>(std::lround(length));
}

int32_t whole_coordinate(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
}

}  // namespace

std::shared_ptr<X11Connection> X11Connection::open(const std::string& display_name) {
  int screen_number = 0;
  xcb_connection_t* connection = xcb_connect(display_name.empty() ? nullptr : display_name.c_str(), &screen_number);
  if (!connection || xcb_connection_has_error(connection)) {
    if (connection) xcb_disconnect(connection);
    return nullptr;
  }
  std::shared_ptr<X11Connection> self(new X11Connection(connection, screen_number));
  if (!self->init()) return nullptr;
  return self;
}

X11Connection::X11Connection(xcb_connection_t* connection, int screen_number)
    : connection_(connection), screen_number_(screen_number) {}

X11Connection::~X11Connection() {
  if (ewmh_ready_) xcb_ewmh_connection_wipe(&ewmh_);
  xcb_disconnect(connection_);
}

bool X11Connection::init() {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screen_number_ && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return false;
  root_ = it.data->root;

  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
  if (!cookies || !xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr)) return false;
  ewmh_ready_ = true;

  probe_window_ = xcb_generate_id(connection_);
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(connection_, 0, probe_window_, root_, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);

  // The root's notices: its properties (the active window, the window
  // manager's), and its configure notices, which the server also sends when
  // the monitors change.
  const uint32_t root_mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &root_mask);

  auto version = own(xcb_randr_query_version_reply(connection_, xcb_randr_query_version(connection_, 1, 5), nullptr));
  randr_ = version && (version->major_version > 1 || version->minor_version >= 5);
  if (randr_) {
    randr_first_event_ = xcb_get_extension_data(connection_, &xcb_randr_id)->first_event;
    xcb_randr_select_input(connection_, root_,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
  }
  auto res = own(xcb_res_query_version_reply(connection_, xcb_res_query_version(connection_, 1, 2), nullptr));
  res_ = res && (res->server_major > 1 || res->server_minor >= 2);
  // Learn early whether the window manager answers frame-extents requests,
  // so that the first tiling request does not have to wait to find out.
  read_window_manager();
  xcb_flush(connection_);
  return true;
}

std::unique_lock<std::mutex> X11Connection::lock() {
  std::unique_lock lock(mutex_);
  read_notices();
  return lock;
}

// What the running window manager offers; looked at again whenever another
// one has taken over (a notice of the root's properties says so).
void X11Connection::read_window_manager() {
  xcb_window_t wm_check = XCB_NONE;
  if (!xcb_ewmh_get_supporting_wm_check_reply(&ewmh_, xcb_ewmh_get_supporting_wm_check(&ewmh_, root_), &wm_check,
                                              nullptr)) {
    wm_check = XCB_NONE;
  }
  if (wm_check == wm_check_ && wm_known_) return;
  wm_known_ = true;
  wm_check_ = wm_check;
  wm_answers_ = false;
  xcb_ewmh_get_atoms_reply_t supported;
  bool moveresize = false, frame_extents = false;
  if (wm_check != XCB_NONE &&
      xcb_ewmh_get_supported_reply(&ewmh_, xcb_ewmh_get_supported(&ewmh_, screen_number_), &supported, nullptr)) {
    moveresize = contains_atom(supported, ewmh_._NET_MOVERESIZE_WINDOW);
    frame_extents = contains_atom(supported, ewmh_._NET_REQUEST_FRAME_EXTENTS);
    xcb_ewmh_get_atoms_reply_wipe(&supported);
  }
  wm_moveresize_ = moveresize;
  wm_frame_extents_requests_ = moveresize && frame_extents;
  if (wm_frame_extents_requests_) ask_for_probe_frame_extents();
}

std::optional<xcb_window_t> X11Connection::active_window() {
  if (!active_window_) {
    xcb_window_t window = XCB_NONE;
    if (!xcb_ewmh_get_active_window_reply(&ewmh_, xcb_ewmh_get_active_window(&ewmh_, screen_number_), &window,
                                          nullptr)) {
      window = XCB_NONE;
    }
    active_window_ = window == XCB_NONE ? std::nullopt : std::optional(window);
  }
  return *active_window_;
}

std::vector<xcb_window_t> X11Connection::client_list_stacking() {
  if (!client_list_stacking_) {
    xcb_ewmh_get_windows_reply_t list;
    client_list_stacking_.emplace();
    if (xcb_ewmh_get_client_list_stacking_reply(&ewmh_, xcb_ewmh_get_client_list_stacking(&ewmh_, screen_number_),
                                                &list, nullptr)) {
      client_list_stacking_->assign(list.windows, list.windows + list.windows_len);
      xcb_ewmh_get_windows_reply_wipe(&list);
    }
  }
  return *client_list_stacking_;
}

std::optional<int32_t> X11Connection::window_pid(xcb_window_t window) {
  WindowFacts* f = facts(window, kPid);
  return f ? *f->pid : std::nullopt;
}

// The server knows the process at the other end of a local client's
// connection; it names the client by any of its resources.
std::optional<int32_t> X11Connection::client_pid(xcb_window_t window) {
  if (!res_) return std::nullopt;
  xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  auto reply = own(xcb_res_query_client_ids_reply(connection_, xcb_res_query_client_ids(connection_, 1, &spec), nullptr));
  if (!reply) return std::nullopt;
  for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
    if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)) continue;
    if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
    const uint32_t pid = *xcb_res_client_id_value_value(it.data);
    if (pid == 0 || pid > static_cast<uint32_t>(INT32_MAX)) continue;
    return static_cast<int32_t>(pid);
  }
  return std::nullopt;
}

bool X11Connection::window_hidden(xcb_window_t window) {
  WindowFacts* f = facts(window, kViewable | kState);
  if (!f || !*f->viewable) return true;
  return std::find(f->state->begin(), f->state->end(), ewmh_._NET_WM_STATE_HIDDEN) != f->state->end();
}

// WM_NORMAL_HINTS as a window manager reads them: a missing base size is the
// minimum and a missing minimum is the base size.
SizeHints X11Connection::size_hints_reply(xcb_get_property_cookie_t cookie) {
  SizeHints result;
  xcb_size_hints_t hints{};
  if (!xcb_icccm_get_wm_normal_hints_reply(connection_, cookie, &hints, nullptr)) return result;
  auto positive = [](int32_t v) { return v > 0 ? static_cast<uint32_t>(v) : 0u; };
  const bool has_min = hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE;
  const bool has_base = hints.flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE;
  if (has_min) result.min_width = positive(hints.min_width), result.min_height = positive(hints.min_height);
  if (has_base) result.base_width = positive(hints.base_width), result.base_height = positive(hints.base_height);
  if (!has_base) result.base_width = result.min_width, result.base_height = result.min_height;
  if (!has_min) result.min_width = result.base_width, result.min_height = result.base_height;
  if (hints.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE) {
    result.max_width = positive(hints.max_width), result.max_height = positive(hints.max_height);
  }
  if (hints.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC) {
    result.width_inc = std::max<uint32_t>(1, positive(hints.width_inc));
    result.height_inc = std::max<uint32_t>(1, positive(hints.height_inc));
  }
  return result;
}

std::optional<std::string> X11Connection::window_title(xcb_window_t window) {
  auto geometry = own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  if (!geometry) return std::nullopt;

  xcb_ewmh_get_utf8_strings_reply_t utf8;
  if (xcb_ewmh_get_wm_name_reply(&ewmh_, xcb_ewmh_get_wm_name(&ewmh_, window), &utf8, nullptr)) {
    std::string title(utf8.strings, utf8.strings_len);
    xcb_ewmh_get_utf8_strings_reply_wipe(&utf8);
    return title;
  }
  xcb_icccm_get_text_property_reply_t text;
  if (xcb_icccm_get_wm_name_reply(connection_, xcb_icccm_get_wm_name(connection_, window), &text, nullptr)) {
    std::string title(text.name, text.name_len);
    xcb_icccm_get_text_property_reply_wipe(&text);
    return title;
  }
  return std::string();
}

FrameExtents X11Connection::frame_extents_reply(xcb_get_property_cookie_t cookie) {
  xcb_ewmh_get_extents_reply_t extents;
  if (!xcb_ewmh_get_frame_extents_reply(&ewmh_, cookie, &extents, nullptr)) return {};
  return {extents.left, extents.right, extents.top, extents.bottom};
}

std::optional<CGRect> X11Connection::frame_geometry(xcb_window_t window) {
  WindowFacts* f = facts(window, kGeometry | kExtents);
  if (!f) return std::nullopt;
  const ClientGeometry& g = *f->geometry;
  const FrameExtents& e = *f->extents;
  const double border = g.border;
  return CGRect{{g.root_x - border - e.left, g.root_y - border - e.top},
                {g.width + 2 * border + e.left + e.right, g.height + 2 * border + e.top + e.bottom}};
}

std::vector<Monitor> X11Connection::monitors() {
  if (!monitors_) monitors_ = read_monitors();
  return *monitors_;
}

std::vector<Monitor> X11Connection::read_monitors() {
  std::vector<Monitor> result;
  if (randr_) {
    auto reply = own(xcb_randr_get_monitors_reply(connection_, xcb_randr_get_monitors(connection_, root_, 1), nullptr));
    if (reply) {
      // Ask for every monitor's name before reading any answer: one round trip.
      std::vector<const xcb_randr_monitor_info_t*> infos;
      std::vector<xcb_get_atom_name_cookie_t> names;
      for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
        infos.push_back(it.data);
        names.push_back(xcb_get_atom_name(connection_, it.data->name));
      }
      for (std::size_t i = 0; i < infos.size(); ++i) {
        const xcb_randr_monitor_info_t* info = infos[i];
        auto name = own(xcb_get_atom_name_reply(connection_, names[i], nullptr));
        Monitor monitor{name ? std::string(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()))
                             : "monitor-" + std::to_string(i),
                        info->x, info->y, info->width, info->height};
        if (info->primary) {
          result.insert(result.begin(), std::move(monitor));
        } else {
          result.push_back(std::move(monitor));
        }
      }
    }
  }
  if (result.empty()) {
    auto geometry = own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr));
    if (geometry) result.push_back({"screen-" + std::to_string(screen_number_), 0, 0, geometry->width, geometry->height});
  }
  return result;
}

bool X11Connection::request_frame(xcb_window_t window, std::optional<CGPoint> root_origin,
                                  std::optional<CGSize> frame_size) {
  if (!wm_known_) read_window_manager();
  // Everything the request depends on, as kept or read in one round trip.
  WindowFacts* f = facts(window, kGeometry | kExtents | kState | kHints);
  if (!f) return false;
  if (wm_moveresize_ && leave_maximised_states(window, *f->state)) {
    // The decorations and the size change with the state: read them after.
    pending_requests_ = true;
    expected_changes_.insert(window);
    settle_pending_requests();
    if (auto kept = facts_.find(window); kept != facts_.end()) {
      kept->second.geometry.reset();
      kept->second.extents.reset();
      kept->second.state.reset();
    }
    f = facts(window, kGeometry | kExtents | kState | kHints);
    if (!f) return false;
  }
  const ClientGeometry geometry = *f->geometry;
  const FrameExtents e = *f->extents;
  const SizeHints hints = *f->hints;
  const uint32_t border = geometry.border;
  ClientSize size{geometry.width, geometry.height};
  if (auto asked = requested_sizes_.find(window); asked != requested_sizes_.end()) size = asked->second;
  if (frame_size) {
    size = constrain_client_size(hints, {whole_pixels(frame_size->width - e.left - e.right - 2.0 * border),
                                         whole_pixels(frame_size->height - e.top - e.bottom - 2.0 * border)});
  }
  const int32_t x = root_origin ? whole_coordinate(root_origin->x) : 0;
  const int32_t y = root_origin ? whole_coordinate(root_origin->y) : 0;
  const int32_t current_x = geometry.root_x - static_cast<int32_t>(border + e.left);
  const int32_t current_y = geometry.root_y - static_cast<int32_t>(border + e.top);
  const bool moves = root_origin && (x != current_x || y != current_y);
  const bool resizes = size.width != geometry.width || size.height != geometry.height;
  if (moves || resizes) expected_changes_.insert(window);
  // A new size asked: only a notice showing it counts.
  if (requested_sizes_[window] != size) configured_.erase(window);
  requested_sizes_[window] = size;

  // A move carries the size, so a resize to that same size right after it
  // asks for nothing new: while the window has sent no notice since, such a
  // request is not sent again.
  const SentRequest request{root_origin ? std::optional(std::pair(x, y)) : std::nullopt, size};
  if (auto last = last_requests_.find(window); last != last_requests_.end() && last->second.covers(request)) {
    return true;
  }
  last_requests_[window] = request;

  if (holding_requests_) {
    // A move carries the size: the request after a held one to the same
    // window takes its place, keeping the held place when it has none.
    if (held_request_ && held_request_->first == window) {
      held_request_->second = {request.origin ? request.origin : held_request_->second.origin, request.size};
      last_requests_[window] = held_request_->second;
    } else {
      send_held_request();
      held_request_.emplace(window, request);
    }
    return true;
  }
  send_request(window, request);
  return true;
}

void X11Connection::begin_requests() { holding_requests_ = true; }

void X11Connection::end_requests() {
  holding_requests_ = false;
  send_held_request();
}

void X11Connection::send_held_request() {
  if (!held_request_) return;
  const auto [window, request] = *held_request_;
  held_request_.reset();
  send_request(window, request);
}

void X11Connection::send_request(xcb_window_t window, const SentRequest& request) {
  const int32_t x = request.origin ? request.origin->first : 0;
  const int32_t y = request.origin ? request.origin->second : 0;
  const ClientSize size = request.size;
  if (wm_moveresize_) {
    // The frame's top-left corner is the reference point of north-west
    // gravity; the source "pager" marks the request as the user's own. A
    // move carries the size too.
    uint32_t flags = XCB_EWMH_MOVERESIZE_WINDOW_WIDTH | XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT;
    if (request.origin) flags |= XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y;
    xcb_ewmh_request_moveresize_window(&ewmh_, screen_number_, window, XCB_GRAVITY_NORTH_WEST,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                       static_cast<xcb_ewmh_moveresize_window_opt_flags_t>(flags), x, y, size.width,
                                       size.height);
  } else {
    // No window manager: the window is ours to configure, without frame.
    uint16_t config_mask = XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    std::vector<uint32_t> values;
    if (request.origin) {
      config_mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
      values.push_back(static_cast<uint32_t>(x));
      values.push_back(static_cast<uint32_t>(y));
    }
    values.push_back(size.width);
    values.push_back(size.height);
    xcb_configure_window(connection_, window, config_mask, values.data());
  }
  xcb_flush(connection_);
  pending_requests_ = true;
}

// A maximised or full-screen window keeps its size whatever it is asked; it
// leaves those states first, as a window the user drags out of them does.
bool X11Connection::leave_maximised_states(xcb_window_t window, const std::vector<xcb_atom_t>& state) {
  auto has = [&](xcb_atom_t atom) { return std::find(state.begin(), state.end(), atom) != state.end(); };
  const bool maximised = has(ewmh_._NET_WM_STATE_MAXIMIZED_VERT) || has(ewmh_._NET_WM_STATE_MAXIMIZED_HORZ);
  const bool fullscreen = has(ewmh_._NET_WM_STATE_FULLSCREEN);
  // A request held back for this window was asked first, so it goes first.
  if (maximised || fullscreen) send_held_request();
  // Both maximised states in one message: a window manager that reads them
  // one at a time may keep the other.
  if (maximised) {
    xcb_ewmh_request_change_wm_state(&ewmh_, screen_number_, window, XCB_EWMH_WM_STATE_REMOVE,
                                     ewmh_._NET_WM_STATE_MAXIMIZED_VERT, ewmh_._NET_WM_STATE_MAXIMIZED_HORZ,
                                     XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
  }
  if (fullscreen) {
    xcb_ewmh_request_change_wm_state(&ewmh_, screen_number_, window, XCB_EWMH_WM_STATE_REMOVE,
                                     ewmh_._NET_WM_STATE_FULLSCREEN, XCB_NONE, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
  }
  return maximised || fullscreen;
}

void X11Connection::settle_pending_requests() {
  send_held_request();
  if (!pending_requests_) return;
  pending_requests_ = false;
  if (wm_frame_extents_requests_ && (wm_answers_ || probe_has_frame_extents())) {
    wm_answers_ = wm_round_trip();
    if (wm_answers_) {
      expected_changes_.clear();
      requested_sizes_.clear();
      configured_.clear();
      last_requests_.clear();
      return;
    }
  }
  // A window manager that does not answer (or has not yet) is not waited
  // for: the server's round trip, then the windows' own notices, briefly.
  server_round_trip();
  if (wm_moveresize_) wait_for_configure_notices(kConfigureNoticeTimeoutMs);
  expected_changes_.clear();
  requested_sizes_.clear();
  configured_.clear();
  last_requests_.clear();
  if (wm_frame_extents_requests_ && !wm_answers_) ask_for_probe_frame_extents();
}

// The window manager handles client messages in the order they arrive. Once
// it has answered a frame-extents request sent after our move and resize
// requests, it has handled those too, and the server holds their result.
bool X11Connection::wm_round_trip() {
  // An answer to an earlier request may still wait in the event queue: the
  // property goes, a round trip brings every notice sent so far, and those
  // are read before the new request.
  xcb_delete_property(connection_, probe_window_, ewmh_._NET_FRAME_EXTENTS);
  server_round_trip();
  read_notices();
  ask_for_probe_frame_extents();
  return wait_for_frame_extents_notify(kWindowManagerTimeoutMs);
}

void X11Connection::ask_for_probe_frame_extents() {
  probe_answered_ = false;
  xcb_delete_property(connection_, probe_window_, ewmh_._NET_FRAME_EXTENTS);
  xcb_ewmh_request_frame_extents(&ewmh_, screen_number_, probe_window_);
  xcb_flush(connection_);
}

// An answer to an earlier request, arrived while nobody waited for it.
bool X11Connection::probe_has_frame_extents() {
  xcb_ewmh_get_extents_reply_t extents;
  return xcb_ewmh_get_frame_extents_reply(&ewmh_, xcb_ewmh_get_frame_extents(&ewmh_, probe_window_), &extents,
                                          nullptr) != 0;
}

void X11Connection::server_round_trip() {
  own(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void X11Connection::wait_for_configure_notices(int timeout_ms) {
  // A notice counts when it shows the size asked for: notices of an earlier
  // change (a state left, a restore) may still be on their way.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  auto all_configured = [&] {
    return std::includes(configured_.begin(), configured_.end(), expected_changes_.begin(), expected_changes_.end());
  };
  while (!all_configured()) {
    if (!wait_for_notice(deadline)) return;
  }
  // A last round trip: the window manager's own requests that produced the
  // notices have reached the server by now.
  server_round_trip();
}

bool X11Connection::wait_for_frame_extents_notify(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!probe_answered_) {
    if (!wait_for_notice(deadline)) return false;
  }
  return true;
}

// Reads the notices that arrive until the deadline, or until one has; false
// when none came in time or the connection broke.
bool X11Connection::wait_for_notice(const std::chrono::steady_clock::time_point& deadline) {
  if (auto event = own(xcb_poll_for_event(connection_))) {
    note(*event);
    return true;
  }
  if (xcb_connection_has_error(connection_)) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
  ::poll(&fd, 1, static_cast<int>(left.count()));
  return true;
}

}  // namespace platform::x11
