// The connection's kept facts: how they are read, and how the server's
// notices make the connection forget them.
#include "platform/windowing/x11/x11_window_facts.h"

#include <xcb/randr.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/windowing/x11/x11_connection.h"

namespace platform::x11 {

namespace {

template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> own(Reply* reply) {
  return {reply, &std::free};
}

}  // namespace

bool WindowFacts::surrounds_or_is(xcb_window_t self, xcb_window_t other) const {
  return other == self || std::find(ancestors.begin(), ancestors.end(), other) != ancestors.end();
}

WindowFacts* X11Connection::facts(xcb_window_t window, unsigned parts) {
  WindowFacts& f = facts_[window];
  if (!f.selected) {
    // Before any read: a change after it sends us its notice.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    f.selected = true;
  }
  if (((parts & (kGeometry | kViewable)) && !f.ancestors_known && !learn_ancestors(window, f)) ||
      !read_parts(window, f, parts)) {
    facts_.erase(window);
    return nullptr;
  }
  return &f;
}

// The frames the window manager put around the window: a move of the frame
// moves the window on the screen without a configure notice of its own, and
// an unmapped frame hides it without an unmap notice of its own.
bool X11Connection::learn_ancestors(xcb_window_t window, WindowFacts& f) {
  std::vector<xcb_window_t> ancestors;
  for (xcb_window_t w = window;;) {
    auto tree = own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, w), nullptr));
    if (!tree) return false;
    if (tree->parent == XCB_NONE || tree->parent == root_) break;
    ancestors.push_back(tree->parent);
    w = tree->parent;
  }
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  for (xcb_window_t ancestor : ancestors) {
    xcb_change_window_attributes(connection_, ancestor, XCB_CW_EVENT_MASK, &mask);
  }
  f.ancestors = std::move(ancestors);
  f.ancestors_known = true;
  f.geometry.reset();
  f.viewable.reset();
  return true;
}

// Every part asked for and not kept, asked at once; false when the window
// is gone.
bool X11Connection::read_parts(xcb_window_t window, WindowFacts& f, unsigned parts) {
  const bool pid = (parts & kPid) && !f.pid;
  const bool geometry = (parts & kGeometry) && !f.geometry;
  const bool extents = (parts & kExtents) && !f.extents;
  const bool state = (parts & kState) && !f.state;
  const bool hints = (parts & kHints) && !f.hints;
  const bool viewable = (parts & kViewable) && !f.viewable;
  if (!pid && !geometry && !extents && !state && !hints && !viewable) return true;
  xcb_get_property_cookie_t pid_cookie{}, extents_cookie{}, state_cookie{}, hints_cookie{};
  xcb_get_geometry_cookie_t geometry_cookie{};
  xcb_translate_coordinates_cookie_t origin_cookie{};
  xcb_get_window_attributes_cookie_t attributes_cookie{};
  if (pid) pid_cookie = xcb_ewmh_get_wm_pid(&ewmh_, window);
  if (geometry) {
    geometry_cookie = xcb_get_geometry(connection_, window);
    origin_cookie = xcb_translate_coordinates(connection_, window, root_, 0, 0);
  }
  if (extents) extents_cookie = xcb_ewmh_get_frame_extents(&ewmh_, window);
  if (state) state_cookie = xcb_ewmh_get_wm_state(&ewmh_, window);
  if (hints) hints_cookie = xcb_icccm_get_wm_normal_hints(connection_, window);
  if (viewable) attributes_cookie = xcb_get_window_attributes(connection_, window);

  // Every reply is taken, whatever the window's fate, so none is left behind.
  bool exists = true;
  if (pid) {
    uint32_t value = 0;
    f.pid = xcb_ewmh_get_wm_pid_reply(&ewmh_, pid_cookie, &value, nullptr) ? std::optional(static_cast<int32_t>(value))
                                                                           : client_pid(window);
  }
  if (geometry) {
    auto g = own(xcb_get_geometry_reply(connection_, geometry_cookie, nullptr));
    auto o = own(xcb_translate_coordinates_reply(connection_, origin_cookie, nullptr));
    if (g && o) {
      f.geometry = ClientGeometry{g->width, g->height, g->border_width, o->dst_x, o->dst_y};
    } else {
      exists = false;
    }
  }
  if (extents) f.extents = frame_extents_reply(extents_cookie);
  if (state) {
    xcb_ewmh_get_atoms_reply_t atoms;
    f.state.emplace();
    if (xcb_ewmh_get_wm_state_reply(&ewmh_, state_cookie, &atoms, nullptr)) {
      f.state->assign(atoms.atoms, atoms.atoms + atoms.atoms_len);
      xcb_ewmh_get_atoms_reply_wipe(&atoms);
    }
  }
  if (hints) f.hints = size_hints_reply(hints_cookie);
  if (viewable) {
    auto attributes = own(xcb_get_window_attributes_reply(connection_, attributes_cookie, nullptr));
    if (attributes) {
      f.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    } else {
      exists = false;
    }
  }
  return exists;
}

void X11Connection::read_notices() {
  while (auto event = own(xcb_poll_for_event(connection_))) note(*event);
}

void X11Connection::note(const xcb_generic_event_t& event) {
  const uint8_t type = event.response_type & 0x7f;
  // Screen and output changes of RandR.
  if (randr_ && (type == randr_first_event_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                 type == randr_first_event_ + XCB_RANDR_NOTIFY)) {
    monitors_.reset();
    return;
  }
  switch (type) {
    case XCB_PROPERTY_NOTIFY:
      note_property(reinterpret_cast<const xcb_property_notify_event_t&>(event));
      break;
    case XCB_CONFIGURE_NOTIFY:
      note_configure(reinterpret_cast<const xcb_configure_notify_event_t&>(event));
      break;
    case XCB_MAP_NOTIFY:
      forget_viewable_around(reinterpret_cast<const xcb_map_notify_event_t&>(event).window);
      break;
    case XCB_UNMAP_NOTIFY:
      forget_viewable_around(reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window);
      break;
    case XCB_REPARENT_NOTIFY:
      forget_geometry_around(reinterpret_cast<const xcb_reparent_notify_event_t&>(event).window, true);
      break;
    case XCB_DESTROY_NOTIFY: {
      const xcb_window_t gone = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
      facts_.erase(gone);
      forget_geometry_around(gone, true);
      break;
    }
    default:
      break;
  }
}

void X11Connection::note_property(const xcb_property_notify_event_t& notice) {
  if (notice.window == root_) {
    if (notice.atom == ewmh_._NET_ACTIVE_WINDOW) active_window_.reset();
    if (notice.atom == ewmh_._NET_CLIENT_LIST_STACKING) client_list_stacking_.reset();
    if (notice.atom == ewmh_._NET_SUPPORTING_WM_CHECK || notice.atom == ewmh_._NET_SUPPORTED) wm_known_ = false;
    return;
  }
  if (notice.window == probe_window_) {
    if (notice.atom == ewmh_._NET_FRAME_EXTENTS && notice.state == XCB_PROPERTY_NEW_VALUE) probe_answered_ = true;
    return;
  }
  auto kept = facts_.find(notice.window);
  if (kept == facts_.end()) return;
  WindowFacts& f = kept->second;
  if (notice.atom == ewmh_._NET_WM_PID) f.pid.reset();
  if (notice.atom == ewmh_._NET_FRAME_EXTENTS) f.extents.reset();
  if (notice.atom == ewmh_._NET_WM_STATE) f.state.reset();
  if (notice.atom == XCB_ATOM_WM_NORMAL_HINTS) f.hints.reset();
}

void X11Connection::note_configure(const xcb_configure_notify_event_t& notice) {
  // The server tells of new monitors with a configure notice of the root.
  if (notice.window == root_) {
    monitors_.reset();
    return;
  }
  // A sent notice (a window manager's, telling its client where the frame
  // put it) changes nothing by itself: the move it reports gave the frame,
  // whose notices are ours too, a notice of the server's.
  const bool sent = notice.response_type & 0x80;
  if (!sent) forget_geometry_around(notice.window, false);
  last_requests_.erase(notice.window);
  // A window expected to change counts as configured once a notice shows the
  // size asked (or any notice, when no size was asked).
  if (!expected_changes_.count(notice.window)) return;
  auto asked = requested_sizes_.find(notice.window);
  if (asked == requested_sizes_.end() || asked->second == ClientSize{notice.width, notice.height}) {
    configured_.insert(notice.window);
  }
}

// `ancestry`: the window was reparented or destroyed, so the frames around
// the windows it belongs to are learnt again.
void X11Connection::forget_geometry_around(xcb_window_t window, bool ancestry) {
  for (auto& [client, f] : facts_) {
    if (!f.surrounds_or_is(client, window)) continue;
    f.geometry.reset();
    if (!ancestry) continue;
    f.ancestors_known = false;
    f.viewable.reset();
  }
}

void X11Connection::forget_viewable_around(xcb_window_t window) {
  for (auto& [client, f] : facts_) {
    if (f.surrounds_or_is(client, window)) f.viewable.reset();
  }
}

}  // namespace platform::x11
