// A window's frame writes on a real X server without a window manager, where
// every move or resize request is one configure of the window: what the
// window's own configure notices show is what was sent. A resize followed by
// a move goes as one request when the writes come as one sequence, and lands
// where the writes one by one land.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/windowing/x11/x11_window_system.h"

namespace platform {
namespace {

struct Configure {
  int x, y, width, height;
  bool operator==(const Configure&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Configure& c) {
  return out << c.width << "x" << c.height << "+" << c.x << "+" << c.y;
}

class X11WriteFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    connection_ = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection_)) << "no X display";
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 10, 10, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    xcb_map_window(connection_, window_);
    notices();  // the map's own
    system_ = x11::open_x11_window_system();
    ASSERT_TRUE(system_);
  }
  void TearDown() override { xcb_disconnect(connection_); }

  // The configure notices the window got since the last call, once a read
  // through the window system has waited for its writes to be handled.
  std::vector<Configure> notices() {
    if (system_) system_->size(window_);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    std::vector<Configure> seen;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
        const auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(event);
        if (c->window == window_) seen.push_back({c->x, c->y, c->width, c->height});
      }
      std::free(event);
    }
    return seen;
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  std::shared_ptr<x11::X11WindowSystem> system_;
};

TEST_F(X11WriteFrame, AResizeAndAMoveAsOneSequenceAreOneRequest) {
  struct Case {
    std::string name;
    bool one_sequence;
    std::vector<WindowSystem::FrameWrite> writes;
    std::vector<Configure> expected;
  };
  const CGSize half{960, 1080};
  const Case cases[] = {
      {"size, position and size again, one sequence", true, {half, CGPoint{0, 0}, half}, {{0, 0, 960, 1080}}},
      {"size and position, one sequence", true, {CGSize{500, 400}, CGPoint{100, 50}}, {{100, 50, 500, 400}}},
      {"position and size: the size keeps the place", true, {CGPoint{100, 50}, CGSize{500, 400}},
       {{100, 50, 500, 400}}},
      {"a position alone", true, {CGPoint{30, 40}}, {{30, 40, 400, 300}}},
      // One by one, the resize goes first where the window is: the notices
      // tell the two ways apart.
      {"size, position and size again, one by one", false, {half, CGPoint{0, 0}, half},
       {{10, 10, 960, 1080}, {0, 0, 960, 1080}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system_->write_frame(window_, {CGPoint{10, 10}, CGSize{400, 300}});
    notices();
    if (c.one_sequence) {
      system_->write_frame(window_, c.writes);
    } else {
      for (const auto& write : c.writes) system_->WindowSystem::write_frame(window_, {write});
    }
    EXPECT_EQ(notices(), c.expected);
  }
}

}  // namespace
}  // namespace platform
