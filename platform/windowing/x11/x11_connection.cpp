#include "platform/windowing/x11/x11_connection.h"

#include <poll.h>
#include <xcb/randr.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace platform::x11 {

namespace {

// How long a round trip through the window manager may take before we stop
// waiting for it; a wedged window manager must not hang the caller.
constexpr int kWindowManagerTimeoutMs = 500;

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

  auto version = own(xcb_randr_query_version_reply(connection_, xcb_randr_query_version(connection_, 1, 5), nullptr));
  randr_ = version && (version->major_version > 1 || version->minor_version >= 5);
  xcb_flush(connection_);
  return true;
}

std::optional<xcb_window_t> X11Connection::active_window() {
  xcb_window_t window = XCB_NONE;
  if (!xcb_ewmh_get_active_window_reply(&ewmh_, xcb_ewmh_get_active_window(&ewmh_, screen_number_), &window,
                                        nullptr) ||
      window == XCB_NONE) {
    return std::nullopt;
  }
  return window;
}

std::vector<xcb_window_t> X11Connection::client_list_stacking() {
  xcb_ewmh_get_windows_reply_t list;
  if (!xcb_ewmh_get_client_list_stacking_reply(&ewmh_, xcb_ewmh_get_client_list_stacking(&ewmh_, screen_number_),
                                               &list, nullptr)) {
    return {};
  }
  std::vector<xcb_window_t> windows(list.windows, list.windows + list.windows_len);
  xcb_ewmh_get_windows_reply_wipe(&list);
  return windows;
}

std::optional<int32_t> X11Connection::window_pid(xcb_window_t window) {
  uint32_t pid = 0;
  if (!xcb_ewmh_get_wm_pid_reply(&ewmh_, xcb_ewmh_get_wm_pid(&ewmh_, window), &pid, nullptr)) return std::nullopt;
  return static_cast<int32_t>(pid);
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

FrameExtents X11Connection::frame_extents(xcb_window_t window) {
  xcb_ewmh_get_extents_reply_t extents;
  if (!xcb_ewmh_get_frame_extents_reply(&ewmh_, xcb_ewmh_get_frame_extents(&ewmh_, window), &extents, nullptr)) {
    return {};
  }
  return {extents.left, extents.right, extents.top, extents.bottom};
}

std::optional<CGRect> X11Connection::frame_geometry(xcb_window_t window) {
  auto geometry_cookie = xcb_get_geometry(connection_, window);
  auto origin_cookie = xcb_translate_coordinates(connection_, window, root_, 0, 0);
  auto geometry = own(xcb_get_geometry_reply(connection_, geometry_cookie, nullptr));
  auto origin = own(xcb_translate_coordinates_reply(connection_, origin_cookie, nullptr));
  if (!geometry || !origin) return std::nullopt;
  const FrameExtents e = frame_extents(window);
  const double border = geometry->border_width;
  return CGRect{{origin->dst_x - border - e.left, origin->dst_y - border - e.top},
                {geometry->width + 2 * border + e.left + e.right, geometry->height + 2 * border + e.top + e.bottom}};
}

std::vector<Monitor> X11Connection::monitors() {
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
  auto geometry = own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  if (!geometry) return false;
  const FrameExtents e = frame_extents(window);
  const uint32_t border = geometry->border_width;
  const uint32_t width = frame_size ? whole_pixels(frame_size->width - e.left - e.right - 2.0 * border) : 0;
  const uint32_t height = frame_size ? whole_pixels(frame_size->height - e.top - e.bottom - 2.0 * border) : 0;
  const int32_t x = root_origin ? whole_coordinate(root_origin->x) : 0;
  const int32_t y = root_origin ? whole_coordinate(root_origin->y) : 0;

  xcb_ewmh_get_atoms_reply_t supported;
  wm_moveresize_ = false;
  wm_frame_extents_requests_ = false;
  xcb_window_t wm_check = XCB_NONE;
  if (xcb_ewmh_get_supporting_wm_check_reply(&ewmh_, xcb_ewmh_get_supporting_wm_check(&ewmh_, root_), &wm_check,
                                             nullptr) &&
      wm_check != XCB_NONE &&
      xcb_ewmh_get_supported_reply(&ewmh_, xcb_ewmh_get_supported(&ewmh_, screen_number_), &supported, nullptr)) {
    wm_moveresize_ = contains_atom(supported, ewmh_._NET_MOVERESIZE_WINDOW);
    wm_frame_extents_requests_ = contains_atom(supported, ewmh_._NET_REQUEST_FRAME_EXTENTS);
    xcb_ewmh_get_atoms_reply_wipe(&supported);
  }

  if (wm_moveresize_) {
    leave_maximised_states(window);
    // The frame's top-left corner is the reference point of north-west
    // gravity; the source "pager" marks the request as the user's own.
    uint32_t flags = 0;
    if (root_origin) flags |= XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y;
    if (frame_size) flags |= XCB_EWMH_MOVERESIZE_WINDOW_WIDTH | XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT;
    xcb_ewmh_request_moveresize_window(&ewmh_, screen_number_, window, XCB_GRAVITY_NORTH_WEST,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                       static_cast<xcb_ewmh_moveresize_window_opt_flags_t>(flags), x, y, width, height);
  } else {
    // No window manager: the window is ours to configure, without frame.
    uint16_t mask = 0;
    std::vector<uint32_t> values;
    if (root_origin) {
      mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
      values.push_back(static_cast<uint32_t>(x));
      values.push_back(static_cast<uint32_t>(y));
    }
    if (frame_size) {
      mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
      values.push_back(width);
      values.push_back(height);
    }
    xcb_configure_window(connection_, window, mask, values.data());
  }
  xcb_flush(connection_);
  pending_requests_ = true;
  return true;
}

// A maximised or full-screen window keeps its size whatever it is asked; it
// leaves those states first, as a window the user drags out of them does.
void X11Connection::leave_maximised_states(xcb_window_t window) {
  xcb_ewmh_get_atoms_reply_t state;
  if (!xcb_ewmh_get_wm_state_reply(&ewmh_, xcb_ewmh_get_wm_state(&ewmh_, window), &state, nullptr)) return;
  const bool maximised = contains_atom(state, ewmh_._NET_WM_STATE_MAXIMIZED_VERT) ||
                         contains_atom(state, ewmh_._NET_WM_STATE_MAXIMIZED_HORZ);
  const bool fullscreen = contains_atom(state, ewmh_._NET_WM_STATE_FULLSCREEN);
  xcb_ewmh_get_atoms_reply_wipe(&state);
  if (maximised) {
    xcb_ewmh_request_change_wm_state(&ewmh_, screen_number_, window, XCB_EWMH_WM_STATE_REMOVE,
                                     ewmh_._NET_WM_STATE_MAXIMIZED_VERT, ewmh_._NET_WM_STATE_MAXIMIZED_HORZ,
                                     XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
  }
  if (fullscreen) {
    xcb_ewmh_request_change_wm_state(&ewmh_, screen_number_, window, XCB_EWMH_WM_STATE_REMOVE,
                                     ewmh_._NET_WM_STATE_FULLSCREEN, XCB_NONE, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
  }
}

void X11Connection::settle_pending_requests() {
  if (!pending_requests_) return;
  pending_requests_ = false;
  if (wm_moveresize_ && wm_frame_extents_requests_) {
    wm_round_trip();
  } else {
    own(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }
}

// The window manager handles client messages in the order they arrive. Once
// it has answered a frame-extents request sent after our move and resize
// requests, it has handled those too, and the server holds their result.
void X11Connection::wm_round_trip() {
  xcb_delete_property(connection_, probe_window_, ewmh_._NET_FRAME_EXTENTS);
  xcb_ewmh_request_frame_extents(&ewmh_, screen_number_, probe_window_);
  xcb_flush(connection_);
  wait_for_frame_extents_notify(kWindowManagerTimeoutMs);
}

bool X11Connection::wait_for_frame_extents_notify(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    while (auto event = own(xcb_poll_for_event(connection_))) {
      if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
      auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
      if (notify->window == probe_window_ && notify->atom == ewmh_._NET_FRAME_EXTENTS &&
          notify->state == XCB_PROPERTY_NEW_VALUE) {
        return true;
      }
    }
    if (xcb_connection_has_error(connection_)) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(left.count()));
  }
}

}  // namespace platform::x11
