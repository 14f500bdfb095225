// A small tmpfs mounted for one test, for the faults a full disk or a
// read-only folder makes. Plain C++, for the engine's tests and the pages'.
#ifndef NIMBREL_TESTS_SCOPED_TMPFS_H_
#define NIMBREL_TESTS_SCOPED_TMPFS_H_

#include <string>

namespace nimbrel::testing {

// A tmpfs mounted at `where` (created if missing) for the lifetime of the
// object, when the test may mount one; options as for mount(8), e.g.
// "size=16k". Use a mount point of the test's own: other tests run at the
// same time.
class ScopedTmpfs {
 public:
  ScopedTmpfs(std::string where, const char* options);
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& where() const { return where_; }

  // Makes the mounted file system read-only. Returns true iff it is now.
  bool make_read_only();

 private:
  std::string where_;
  bool mounted_ = false;
};

}  // namespace nimbrel::testing

#endif  // NIMBREL_TESTS_SCOPED_TMPFS_H_
