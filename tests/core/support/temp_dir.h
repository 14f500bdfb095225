// A temporary folder for one test, removed with everything in it.
#ifndef NIMBREL_TESTS_TEMP_DIR_H_
#define NIMBREL_TESTS_TEMP_DIR_H_

#include <string>
#include <string_view>
#include <vector>

#include "scoped_tmpfs.h"

namespace nimbrel::testing {

class TempDir {
 public:
  TempDir();
  // A folder inside parent instead of the temporary folder.
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Returns path() + "/" + name.
  std::string file(std::string_view name) const;
  // Writes bytes to a file in the folder and returns its path.
  std::string write(std::string_view name, std::string_view bytes) const;
  // Returns the names of the entries of the folder, sorted.
  std::vector<std::string> names() const;

 private:
  std::string path_;
};

// Returns the whole content of the file at path (fails the test when it
// cannot be read).
std::string read_file(const std::string& path);

// Sets TMPDIR for the lifetime of the object and restores it afterwards.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& folder);
  ~ScopedTmpdir();

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace nimbrel::testing

#endif  // NIMBREL_TESTS_TEMP_DIR_H_
