#include "file_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace nimbrel {
namespace {

// The umask the system gives new files when nothing tells otherwise.
constexpr mode_t kUsualUmask = 022;
std::atomic<int> g_umask{-1};  // -1: not noted yet

// Reads the "Umask:" line of /proc/self/status (Linux 4.7 on), which tells
// the mask without setting it: umask() can only be read by changing it, and
// another thread may create a file in that moment. Returns -1 when the line
// cannot be had.
int read_umask() noexcept {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[4096];
  std::size_t used = 0;
  for (ssize_t got; used + 1 < sizeof text && (got = ::read(fd, text + used, sizeof text - 1 - used)) > 0;) {
    used += static_cast<std::size_t>(got);
  }
  ::close(fd);
  text[used] = '\0';
  const char* line = std::strstr(text, "\nUmask:");
  if (line == nullptr) return -1;
  int mask = 0;
  const char* digit = line + 7;
  while (*digit == ' ' || *digit == '\t') ++digit;
  for (; *digit >= '0' && *digit <= '7'; ++digit) mask = mask * 8 + (*digit - '0');
  return mask & 0777;
}

}  // namespace

void note_umask() noexcept {
  int mask = read_umask();
  if (mask < 0) {
    // Only at start-up, before any other thread exists, may it be read by
    // setting it and back.
    const mode_t old = ::umask(kUsualUmask);
    ::umask(old);
    mask = static_cast<int>(old);
  }
  g_umask.store(mask, std::memory_order_relaxed);
}

mode_t new_file_mode() noexcept {
  int mask = g_umask.load(std::memory_order_relaxed);
  if (mask < 0) {
    mask = read_umask();
    if (mask < 0) mask = kUsualUmask;
  }
  return 0666 & ~static_cast<mode_t>(mask);
}

}  // namespace nimbrel
