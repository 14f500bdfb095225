/*
 * Answers questions about paths through stat(), which follows symbolic links, so a link counts as
 * the file it leads to.
 */
#include "nimbrel/file_services.h"

#include <sys/stat.h>

namespace nimbrel {

bool file_exists(const std::string& path) {
  if (path.empty() || path.find_first_of("*?") != std::string::npos) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool same_file(const std::string& a, const std::string& b) {
  // A path that stat() cannot reach equals nothing, not even itself.
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && same_file(first, second);
}

}  // namespace nimbrel
