#include "nimbrel/file_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "nimbrel/error.h"

namespace nimbrel {

bool file_exists(const std::string& path) {
  if (path.empty() || path.find_first_of("*?") != std::string::npos) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void delete_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) throw io_error(path, "cannot remove", errno);
}

}  // namespace nimbrel
