/*
 * Builds the engine's errors, putting the path in front of the reason when there is one.
 */
#include "nimbrel/error.h"

#include <cstring>

namespace nimbrel {
namespace {

std::string compose(const std::string& path, const std::string& reason) {
  return path.empty() ? reason : path + ": " + reason;
}

}  // namespace

// The base class is initialized first, so compose() reads path and reason before the moves empty
// them.
Error::Error(ErrorKind kind, std::string path, std::string reason)
    : std::runtime_error(compose(path, reason)),
      kind_(kind),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

Error io_error(const std::string& path, const char* action, int errno_value) {
  return Error(ErrorKind::kIo, path, std::string(action) + ": " + std::strerror(errno_value));
}

}  // namespace nimbrel
