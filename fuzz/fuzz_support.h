// What both fuzz targets share: a check that stops the fuzzer with a message,
// a private scratch folder, and reading a list as the engine stores it.
#ifndef NIMBREL_FUZZ_SUPPORT_H_
#define NIMBREL_FUZZ_SUPPORT_H_

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel/engine.h"
#include "nimbrel/list_format.h"
#include "nimbrel/misc.h"

namespace nimbrel::fuzz {

// Aborts, so that libFuzzer records the input as a crash.
[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(cond) ((cond) ? void() : ::nimbrel::fuzz::fail(#cond, __FILE__, __LINE__))

// A folder of this process alone, made on first use under $TMPDIR (else /tmp)
// and removed with its contents when the process exits normally.
inline const std::string& scratch_folder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/nimbrel-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp for the scratch folder", __FILE__, __LINE__);
    return pattern;
  }();
  static const bool cleanup_registered = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch_folder(), ignored);
    });
    return true;
  }();
  (void)cleanup_registered;
  return folder;
}

// Replaces the file at path with exactly bytes.
inline void write_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    FUZZ_CHECK(n > 0);
    done += static_cast<std::size_t>(n);
  }
  FUZZ_CHECK(::close(fd) == 0);
}

// True iff a list of these bytes is refused as UTF-16 or UTF-32 text (with
// a byte-order mark or without).
inline bool refused_as_wide_text(std::string_view bytes) {
  const ByteOrderMark mark = detect_bom(bytes);
  return mark == ByteOrderMark::kUtf16 || mark == ByteOrderMark::kUtf32;
}

inline std::vector<std::string> stored_entries(const RunLists& store) {
  std::vector<std::string> items;
  for (std::int32_t i = 0; i < store.entries.upper_bound(); ++i) items.emplace_back(store.entries.read(i));
  return items;
}

class CountingPump : public EventPump {
 public:
  void pump() override { ++calls; }
  std::int64_t calls = 0;
};

// Runs one fuzz input through `run`; any exception that escapes it is a
// finding, so it aborts with the exception's text.
inline int run_input(void (*run)(std::string_view), const std::uint8_t* data, std::size_t size) {
  try {
    run(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unexpected exception: %s\n", e.what());
    std::abort();
  } catch (...) {
    std::fprintf(stderr, "unexpected exception of unknown type\n");
    std::abort();
  }
  return 0;
}

}  // namespace nimbrel::fuzz

#endif  // NIMBREL_FUZZ_SUPPORT_H_
