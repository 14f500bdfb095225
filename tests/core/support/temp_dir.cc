/*
 * Gives a test its own uniquely named folder, with helpers to fill and inspect it, and deletes it
 * on destruction. A default TempDir asks the system for the temporary path, which on POSIX follows
 * TMPDIR, so a ScopedTmpdir alive at that moment redirects it. Failures noticed while creating,
 * writing or reading are recorded as non-fatal, so the test carries on.
 */
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace nimbrel::testing {

TempDir::TempDir() : TempDir(fs::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent) {
  std::string pattern = (fs::path(parent) / "nimbrel-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside the string's own buffer, so pattern then holds the real
  // name.
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make read-only folders removable again before removing them.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // Must come before the increment that opens this folder: listing it and deleting its entries
    // need the owner's permissions.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string TempDir::write(std::string_view name, std::string_view bytes) const {
  const std::string path = file(name);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write fixture " << path;
  return path;
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> result;
  for (const auto& entry : fs::directory_iterator(path_)) {
    result.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no particular order; sorting lets tests compare against a fixed list.
  std::sort(result.begin(), result.end());
  return result;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) ADD_FAILURE() << "cannot read " << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ScopedTmpdir::ScopedTmpdir(const std::string& folder) {
  if (const char* old = ::getenv("TMPDIR")) {
    had_ = true;
    // Copied because the setenv below may invalidate the pointer from getenv.
    old_ = old;
  }
  ::setenv("TMPDIR", folder.c_str(), 1);
}

ScopedTmpdir::~ScopedTmpdir() {
  if (had_) {
    ::setenv("TMPDIR", old_.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

}  // namespace nimbrel::testing
