/*
 * Records which descriptors are open at start-up and the file behind each, so that a number can
 * later be checked against that record. The table is shared and unlocked, so it has to be filled
 * before other threads consult it.
 */
#include "inherited_descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "config.h"
#include "nimbrel/file_services.h"

namespace nimbrel {
namespace {

struct Inherited {
  int fd;
  struct stat st;  // the file behind it then
};

using config::kMaxInherited;
Inherited g_inherited[kMaxInherited];
int g_count = 0;

void note(int fd) noexcept {
  struct stat st {};
  // Once the table is full, further descriptors go unrecorded and later count as not inherited.
  if (g_count < kMaxInherited && ::fstat(fd, &st) == 0) g_inherited[g_count++] = {fd, st};
}

}  // namespace

int parse_descriptor(const char* text, std::size_t length) noexcept {
  // Nine digits make at most 999999999, so n cannot overflow an int.
  if (length == 0 || length > 9) return -1;
  int n = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

void note_inherited_descriptors() noexcept {
  g_count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd"); dir != nullptr) {
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      const int fd = parse_descriptor(entry->d_name, std::strlen(entry->d_name));
      // Skips the descriptor that opendir() itself opened for this scan.
      if (fd >= 0 && fd != own) note(fd);
    }
    ::closedir(dir);
  } else {
    for (int fd = 0; fd < 1024; ++fd) {
      if (::fcntl(fd, F_GETFD) >= 0) note(fd);
    }
  }
  // Keep 0, 1 and 2 taken, so that no file opened later becomes standard
  // input, output or error by accident. They do not count as inherited.
  for (;;) {
    // open() returns the lowest free number, so the gaps up to 2 fill first and the first number
    // above 2 ends the loop.
    const int fd = ::open("/dev/null", O_RDWR);
    if (fd < 0) break;
    if (fd > 2) {
      ::close(fd);
      break;
    }
  }
}

bool inherited_descriptor(int fd) noexcept {
  for (int i = 0; i < g_count; ++i) {
    if (g_inherited[i].fd != fd) continue;
    struct stat st {};
    return ::fstat(fd, &st) == 0 && same_file(st, g_inherited[i].st);
  }
  return false;
}

}  // namespace nimbrel
