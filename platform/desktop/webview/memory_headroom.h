#pragma once
// Back-pressure for the file bodies of custom-scheme responses. WebKit hands
// every piece it reads from a body stream on to the page's process without
// waiting for that process to take it, so when the page's process is slower
// than the disk the pieces pile up in this one: four large files at once
// could queue up gigabytes. WebKit offers no signal of its own, so the
// streams watch this process's resident memory instead: before each read,
// while the process has grown by more than kMaxGrowthBytes since the first
// of the open streams began, the read waits (on a GIO worker, never on the
// main thread) until the queue has drained by half.
#include <atomic>
#include <cstddef>

namespace platform {

class MemoryHeadroom {
 public:
  static constexpr std::size_t kMaxGrowthBytes = 8u << 20;
  // Growth that does not go away within this long is not the streams' own
  // (something else of the process grew): it becomes the new starting point.
  static constexpr int kMaxPauseMs = 2000;

  static MemoryHeadroom& shared();

  void stream_opened();
  void stream_closed();
  // Called before each read of a stream, on the thread that reads.
  void wait_for_room();

 private:
  std::atomic<int> open_streams_{0};
  std::atomic<long> baseline_kib_{0};
};

}  // namespace platform
