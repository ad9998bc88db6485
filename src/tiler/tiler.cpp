/*
 * Handles a request by taking the application's record out of the list, or making one, letting it
 * tile the window, and appending it again. This keeps the list in order of use. takeRecord() and
 * putBack() take no lock and rely on toggleWindowTile() holding it.
 */
#include "src/tiler/tiler.h"

#include <algorithm>

namespace vormix::tiler {

Tiler::Tiler(std::shared_ptr<const TilerEnvironment> environment) : environment_(std::move(environment)) {}

bool Tiler::toggleWindowTile(const std::string& target, int32_t target_pid) {
  std::lock_guard lock(requestMutex_);
  environment_->print("[tiler] --------> target_pid: " + std::to_string(target_pid));
  // Resolved before the search, so with application 412 in front, requests for -1 and 412 share
  // one record.
  auto record = takeRecord(environment_->resolvePid(target_pid));
  record = record->toggle(target);
  putBack(std::move(record));
  return true;
}

// The listed record for `pid`, taken out of the list with any duplicate; a
// new record when none is listed.
std::shared_ptr<TileableWindow> Tiler::takeRecord(int32_t pid) {
  auto& elements = tileQueue_.elements;
  auto found = std::find_if(elements.begin(), elements.end(), [pid](const auto& r) { return r->pid == pid; });
  if (found == elements.end()) return TileableWindow::create(pid, environment_);
  // Copied before the erase, which invalidates the iterator and drops the list's own reference.
  auto record = *found;
  std::erase_if(elements, [pid](const auto& r) { return r->pid == pid; });
  return record;
}

void Tiler::putBack(std::shared_ptr<TileableWindow> record) {
  tileQueue_.elements.push_back(std::move(record));
  if (tileQueue_.elements.size() > kTileQueueCapacity) tileQueue_.dequeue();
}

std::vector<std::shared_ptr<TileableWindow>> Tiler::records() const {
  std::lock_guard lock(requestMutex_);
  return tileQueue_.elements;
}

}  // namespace vormix::tiler
