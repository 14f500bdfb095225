/*
 * Keeps a fixed table of files for remove_live_files() to delete. A slot's path and fd are written
 * before its flag is set, so a handler that interrupts enter_live_file() finds a whole entry or
 * none.
 */
#include "live_files.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "config.h"
#include "nimbrel/file_services.h"
#include "nimbrel/signals.h"

namespace nimbrel {
namespace {

// One entry; `live` tells a handler which slots to read. Only the main
// thread enters and takes out.
struct LiveSlot {
  std::atomic<bool> live{false};
  int fd = -1;
  char path[PATH_MAX] = {};
};
using config::kLiveSlots;
LiveSlot g_live[kLiveSlots];
// An atomic built on a lock could hang a handler that interrupted the lock's holder.
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

int enter_live_file(const std::string& path, int fd) noexcept {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kLiveSlots; ++i) {
    LiveSlot& slot = g_live[i];
    if (slot.live.load(std::memory_order_acquire)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.fd = fd;
    slot.live.store(true, std::memory_order_release);
    return i;
  }
  return -1;
}

void leave_live_file(int slot, int fd) noexcept {
  if (slot < 0) return;
  if (g_live[slot].fd == fd) g_live[slot].live.store(false, std::memory_order_release);
}

bool names_file(const char* path, int fd) noexcept {
  struct stat by_name {};
  struct stat by_fd {};
  return ::lstat(path, &by_name) == 0 && ::fstat(fd, &by_fd) == 0 && same_file(by_name, by_fd);
}

void remove_live_files() noexcept {
  for (LiveSlot& slot : g_live) {
    // The exchange claims the slot, so when two calls overlap only one goes on to unlink.
    if (!slot.live.exchange(false, std::memory_order_acq_rel)) continue;
    // The name may belong to another file by now, which must stay.
    if (names_file(slot.path, slot.fd)) ::unlink(slot.path);
  }
}

}  // namespace nimbrel
