// A process's focused window on a real X server without a window manager,
// where the test plays the window manager's part: it maps and unmaps the
// windows, writes the stacking order, the active window and the windows'
// states. The window system keeps what it read between calls; every step
// changes something that the step before read, and the answer must follow.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/windowing/x11/x11_window_system.h"

namespace platform {
namespace {

class X11FocusedWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    connection_ = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection_)) << "no X display";
    ASSERT_TRUE(xcb_ewmh_init_atoms_replies(&ewmh_, xcb_ewmh_init_atoms(connection_, &ewmh_), nullptr));
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    system_ = x11::open_x11_window_system();
    ASSERT_TRUE(system_);
  }
  void TearDown() override {
    xcb_ewmh_connection_wipe(&ewmh_);
    xcb_disconnect(connection_);
  }

  xcb_window_t window(xcb_window_t parent, int32_t pid) {
    const xcb_window_t w = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, w, parent, 10, 10, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
    xcb_ewmh_set_wm_pid(&ewmh_, w, static_cast<uint32_t>(pid));
    return w;
  }

  void stacking(std::vector<xcb_window_t> bottom_to_top) {
    xcb_ewmh_set_client_list_stacking(&ewmh_, 0, static_cast<uint32_t>(bottom_to_top.size()), bottom_to_top.data());
  }

  // Up to ten seconds (a busy machine) for the window system's notices to
  // arrive: a kept read that no notice forgets never comes right.
  std::optional<WindowId> settles_at(std::optional<WindowId> expected) {
    sync();
    std::optional<WindowId> seen;
    for (int i = 0; i < 1000; ++i) {
      if ((seen = system_->focused_window(own_pid_)) == expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seen;
  }

  void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

  xcb_connection_t* connection_ = nullptr;
  xcb_ewmh_connection_t ewmh_{};
  const xcb_screen_t* screen_ = nullptr;
  std::shared_ptr<x11::X11WindowSystem> system_;
  const int32_t own_pid_ = static_cast<int32_t>(getpid());
};

TEST_F(X11FocusedWindow, FollowsEveryChangeAfterAFirstRead) {
  const xcb_window_t root = screen_->root;
  // `framed` sits in a frame of its own, as a window manager reparents it.
  const xcb_window_t frame = window(root, own_pid_ + 1);
  const xcb_window_t framed = window(frame, own_pid_);
  const xcb_window_t plain = window(root, own_pid_);
  const xcb_window_t stranger = window(root, own_pid_ + 1);
  xcb_map_window(connection_, frame);
  xcb_map_window(connection_, stranger);

  struct Step {
    std::string what;
    std::function<void()> change;
    std::optional<WindowId> expected;
  };
  const std::vector<Step> steps = {
      {"the one mapped of two",
       [&] {
         stacking({framed, plain});
         xcb_map_window(connection_, framed);
         xcb_ewmh_set_active_window(&ewmh_, 0, stranger);
       },
       framed},
      {"the other mapped, the first unmapped",
       [&] {
         xcb_map_window(connection_, plain);
         xcb_unmap_window(connection_, framed);
       },
       plain},
      {"both mapped: the topmost", [&] { xcb_map_window(connection_, framed); }, plain},
      {"the stacking order turned", [&] { stacking({plain, framed}); }, framed},
      {"the frame around the topmost unmapped", [&] { xcb_unmap_window(connection_, frame); }, plain},
      {"the frame mapped again", [&] { xcb_map_window(connection_, frame); }, framed},
      {"the topmost minimised",
       [&] {
         xcb_atom_t hidden = ewmh_._NET_WM_STATE_HIDDEN;
         xcb_ewmh_set_wm_state(&ewmh_, framed, 1, &hidden);
       },
       plain},
      {"both hidden: the topmost minimised one", [&] { xcb_unmap_window(connection_, plain); }, framed},
      {"its own window active", [&] { xcb_ewmh_set_active_window(&ewmh_, 0, plain); }, plain},
      {"the active window gone, none other of the process on screen",
       [&] {
         xcb_destroy_window(connection_, plain);
         xcb_ewmh_set_active_window(&ewmh_, 0, stranger);
         stacking({framed, stranger});
       },
       framed},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(settles_at(step.expected), step.expected);
  }
}

}  // namespace
}  // namespace platform
