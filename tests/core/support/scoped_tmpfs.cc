/*
 * Mounts a tmpfs on construction and unmounts it on destruction; mounted_ records whether there is
 * a mount to change or undo.
 */
#include "scoped_tmpfs.h"

#include <sys/mount.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace nimbrel::testing {

ScopedTmpfs::ScopedTmpfs(std::string where, const char* options) : where_(std::move(where)) {
  std::error_code ec;
  std::filesystem::create_directories(where_, ec);
  mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, options) == 0;
}

ScopedTmpfs::~ScopedTmpfs() {
  if (mounted_) ::umount(where_.c_str());
}

bool ScopedTmpfs::make_read_only() {
  // MS_REMOUNT changes the existing mount in place, so files already written stay readable.
  return mounted_ && ::mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace nimbrel::testing
