// The most-recently-used list of tiling records: least recently used first.
#pragma once

#include <optional>
#include <vector>

namespace vormix::tiler {

template <typename T>
struct TileQueue {
  std::vector<T> elements;

  // Removes and returns the first element; none when the list is empty.
  std::optional<T> dequeue() {
    if (elements.empty()) return std::nullopt;
    T first = std::move(elements.front());
    elements.erase(elements.begin());
    return first;
  }
};

}  // namespace vormix::tiler
