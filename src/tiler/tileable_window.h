// The tiling record of one application: what the tiler last learned about
// its focused window, and the state that makes repeated requests behave as
// a sequence (the fraction of the next half move and the last target).
//
// Threads: a record is read and written by one tiling request at a time on
// a worker thread (the Tiler serialises requests). The screen switch's
// main-queue steps read only `element`, which has a lock of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/windowing/screen.h"
#include "platform/windowing/window_system.h"
#include "src/tiler/tile_instruction.h"
#include "src/tiler/tile_state.h"
#include "src/tiler/tiler_environment.h"

namespace vormix::tiler {

class TileableWindow : public std::enable_shared_from_this<TileableWindow> {
 public:
  using TargetTable = std::unordered_map<std::string, std::function<std::optional<TileInstruction>()>>;

  // A new record for the application `pid` (-1: the frontmost one), filled
  // from its focused window. Probes the window's minimum size by asking it
  // to become 1 x 1, then gives the window back the size it had.
  static std::shared_ptr<TileableWindow> create(int32_t pid, std::shared_ptr<const TilerEnvironment> environment);

  // A record with every window field absent, for callers that fill it
  // themselves. Reads nothing.
  static std::shared_ptr<TileableWindow> blank(int32_t pid, std::shared_ptr<const TilerEnvironment> environment);

  // The seven tile targets, each bound to this record. A new table on every
  // call; building it computes nothing and changes nothing.
  TargetTable methodMap();

  // Applies one target to the application's focused window: refresh, log,
  // compute, and queue the writes on the main queue. Returns this record.
  std::shared_ptr<TileableWindow> toggle(const std::string& target);

  // Prints the state line.
  void dump() const;

  // The first screen of the list whose frame meets the window's rectangle.
  std::optional<platform::NSScreen> getTargetScreen() const;

  // The application's focused window, as the window system names it.
  std::optional<platform::WindowId> element() const;
  void setElement(std::optional<platform::WindowId> element);

  // The record's fields besides `element`.
  const int32_t pid;
  std::optional<std::string> title;
  std::optional<platform::CGPoint> position;
  std::optional<platform::CGSize> size;
  std::optional<platform::CGSize> minSize;
  std::optional<platform::NSScreen> screen;
  TileState tileState = TileState::half;
  std::string lastTarget = "fullscreen";

 private:
  struct Private {};

 public:
  TileableWindow(Private, int32_t pid, std::shared_ptr<const TilerEnvironment> environment);

 private:
  // Window readers; none stores into the record.
  std::optional<platform::WindowId> constructAXUIElement(int32_t pid) const;
  std::optional<std::string> getAXUIElementTitle() const;
  std::optional<platform::CGPoint> getAXUIElementPosition() const;
  std::optional<platform::CGSize> getAXUIElementSize() const;
  std::optional<platform::CGSize> getAXUIElementMinSize() const;

  // Layouts on the record's screen.
  std::optional<TileInstruction> toggleScreen();
  std::optional<TileInstruction> calculateCenter();
  std::optional<TileInstruction> calculateFullscreen();
  std::optional<TileInstruction> calculateTopHalf();
  std::optional<TileInstruction> calculateBottomHalf();
  std::optional<TileInstruction> calculateLeftHalf();
  std::optional<TileInstruction> calculateRightHalf();

  // Shared pieces of the layouts and the toggle step.
  struct ScreenFrames {
    platform::CGRect target;
    double top;  // the target screen's top edge in accessibility coordinates
  };
  std::optional<ScreenFrames> screenFrames() const;
  std::optional<ScreenFrames> layoutFrames() const;
  platform::CGSize clampedToMinSize(platform::CGSize raw) const;
  enum class Side { width, height };
  platform::CGSize takeFraction(const platform::CGRect& screen, Side side);
  void refresh();
  void queueWrites(const TileInstruction& instruction, const std::string& target);
  void queueScreenSwitchSteps(const platform::NSScreen& next, const TileInstruction& instruction);
  void print(std::string_view line) const { environment_->print(line); }

  std::shared_ptr<const TilerEnvironment> environment_;
  mutable std::mutex elementMutex_;
  std::optional<platform::WindowId> element_;
};

}  // namespace vormix::tiler
