/*
 * Samples resident memory against a baseline that the first open stream sets, and makes readers
 * sleep while growth is too high.
 */
#include "platform/desktop/webview/memory_headroom.h"

#include <glib.h>
#include <unistd.h>

#include <cstdio>

namespace platform {
namespace {

// Resident memory of this process, from /proc.
long resident_kib() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long pages_total = 0;
  long pages_resident = 0;
  const bool read = std::fscanf(f, "%ld %ld", &pages_total, &pages_resident) == 2;
  std::fclose(f);
  // 1000 pages of 4096 bytes give 4000 KiB. A failed read gives 0, which never makes a reader
  // wait.
  return read ? pages_resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

}  // namespace

MemoryHeadroom& MemoryHeadroom::shared() {
  static MemoryHeadroom headroom;
  return headroom;
}

void MemoryHeadroom::stream_opened() {
  if (open_streams_.fetch_add(1) == 0) baseline_kib_ = resident_kib();
}

void MemoryHeadroom::stream_closed() { open_streams_.fetch_sub(1); }

void MemoryHeadroom::wait_for_room() {
  constexpr long kLimitKib = kMaxGrowthBytes / 1024;
  if (resident_kib() <= baseline_kib_ + kLimitKib) return;
  // Waiting starts above 8192 KiB of growth but ends only at 4096, so readers don't flip between
  // stopping and going at one threshold.
  for (int waited = 0; resident_kib() > baseline_kib_ + kLimitKib / 2; waited += 5) {
    if (waited >= kMaxPauseMs) {
      baseline_kib_ = resident_kib();
      return;
    }
    g_usleep(5000);
  }
}

}  // namespace platform
