// Small file services shared by the engine and the pages.
#ifndef NIMBREL_FILE_SERVICES_H_
#define NIMBREL_FILE_SERVICES_H_

#include <sys/stat.h>

#include <string>

namespace nimbrel {

// Returns true iff a and b describe one file: the same device and inode.
// The one test of the engine and the pages for "the same file", whatever
// names lead to it. Async-signal-safe.
inline bool same_file(const struct stat& a, const struct stat& b) noexcept {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Returns true iff both paths lead to one existing file (links followed).
bool same_file(const std::string& a, const std::string& b);

// Returns true iff path names an existing ordinary file (following links).
// A folder does not pass, and neither does a name holding a wildcard
// character ('*' or '?'), since the run opens the name itself.
bool file_exists(const std::string& path);

}  // namespace nimbrel

#endif  // NIMBREL_FILE_SERVICES_H_
