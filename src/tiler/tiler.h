// The tiler's record list and its one operation, a tiling request: find or
// create the application's record, apply the target, and put the record
// back at the end of a most-recently-used list of at most 64.
//
// Overlapping requests are serialised here: each request holds the tiler's
// request lock from its first line to its return, so the list and the
// records are only ever changed by one request at a time. The lock covers
// the window reads of the request too, which keeps a request's
// console lines together.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "src/tiler/tile_queue.h"
#include "src/tiler/tileable_window.h"
#include "src/tiler/tiler_environment.h"

namespace vormix::tiler {

inline constexpr std::size_t kTileQueueCapacity = 64;

class Tiler {
 public:
  explicit Tiler(std::shared_ptr<const TilerEnvironment> environment);

  // One tiling request. `target_pid` -1 means the frontmost application.
  // Always true; what went wrong is told on the console.
  bool toggleWindowTile(const std::string& target, int32_t target_pid);

  // A copy of the list, least recently tiled first.
  std::vector<std::shared_ptr<TileableWindow>> records() const;

 private:
  std::shared_ptr<TileableWindow> takeRecord(int32_t pid);
  void putBack(std::shared_ptr<TileableWindow> record);

  std::shared_ptr<const TilerEnvironment> environment_;
  mutable std::mutex requestMutex_;
  TileQueue<std::shared_ptr<TileableWindow>> tileQueue_;
};

}  // namespace vormix::tiler
