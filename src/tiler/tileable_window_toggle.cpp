// The toggle step and the screen switch: the two operations that apply a
// target to the window, with the writes handed to the main queue.
#include <algorithm>

#include "src/tiler/tileable_window.h"

namespace vormix::tiler {

namespace {

constexpr std::string_view kRule = "=====================================";

// The screen switch lays the window out again after its first move.
constexpr double kScreenSwitchDelaySeconds = 0.1;

}  // namespace

void TileableWindow::refresh() {
  setElement(constructAXUIElement(pid));
  position = getAXUIElementPosition();
  size = getAXUIElementSize();
  screen = getTargetScreen();
}

std::shared_ptr<TileableWindow> TileableWindow::toggle(const std::string& target) {
  auto self = shared_from_this();
  refresh();
  print(kRule);
  if (!title) {
    print("Error: Title is nil");
    return self;
  }
  print("Toggling { " + *title + " } to target: " + target);
  print("------");
  print("Current focused window details:");
  dump();
  if (target != lastTarget) tileState = TileState::half;
  if (target != "toggle_screen") lastTarget = target;
  print("Last target: " + target);

  std::optional<TileInstruction> instruction;
  {
    auto table = methodMap();
    auto entry = table.find(target);
    if (entry != table.end()) instruction = entry->second();
  }
  if (!instruction) {
    print("Error: No instruction found for target " + target);
    return self;
  }
  print("Instruction: " + describe(*instruction));
  size = instruction->size;
  position = instruction->position;

  if (!element()) {
    print("Error: Element or AXValues are nil");
    return self;
  }
  queueWrites(*instruction, target);
  print("---");
  print("New focused window details:");
  dump();
  print(kRule);
  return self;
}

// The work item holds the element as it is now and never the record, so a
// later request cannot disturb it. The size goes in twice (except for the
// centre) because an application may refuse a size that does not fit at
// the old position. They go as one sequence, which a window system whose
// move carries the size sends as one request.
void TileableWindow::queueWrites(const TileInstruction& instruction, const std::string& target) {
  if (!environment_->mainQueue) return;
  environment_->mainQueue->async([windows = environment_->windows, window = *element(), instruction, target] {
    std::vector<platform::WindowSystem::FrameWrite> writes{instruction.size, instruction.position};
    if (target != "center") writes.emplace_back(instruction.size);
    windows->write_frame(window, writes);
  });
}

std::optional<TileInstruction> TileableWindow::toggleScreen() {
  if (!screen || !position || !size) return std::nullopt;
  const auto screens = environment_->windows->screens();
  const auto current = std::find(screens.begin(), screens.end(), *screen);
  if (current == screens.end()) return TileInstruction{*size, *position};
  const auto index = static_cast<std::size_t>(current - screens.begin());
  const platform::NSScreen next = screens[(index + 1) % screens.size()];
  screen = next;

  std::optional<TileInstruction> instruction;
  {
    auto table = methodMap();
    auto entry = table.find(lastTarget);
    if (entry != table.end()) instruction = entry->second();
  }
  if (!instruction) return std::nullopt;
  queueScreenSwitchSteps(next, *instruction);
  return instruction;
}

// First step: move the window to the next screen's frame origin, taken as
// the screen list reports it. Delayed step, 0.1 s after that move: the
// layout's size and position again, once the window is on its new screen.
// Both steps write to the element the record holds when they run, and skip
// the write when it holds none.
void TileableWindow::queueScreenSwitchSteps(const platform::NSScreen& next, const TileInstruction& instruction) {
  if (!environment_->mainQueue) return;
  auto windows = environment_->windows;
  // The first step runs on the queue, which is therefore still there.
  platform::MainQueue* queue = environment_->mainQueue;
  auto record = shared_from_this();
  queue->async([windows, queue, record, next, instruction] {
    if (auto window = record->element()) windows->set_position(*window, next.frame().origin);
    queue->async_after(kScreenSwitchDelaySeconds, [windows, record, instruction] {
      if (auto window = record->element()) windows->write_frame(*window, {instruction.size, instruction.position});
    });
  });
}

}  // namespace vormix::tiler
