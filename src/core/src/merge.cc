#include "nimbrel/merge.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "file_io.h"
#include "list_format.h"
#include "nimbrel/error.h"
#include "nimbrel/list_reader.h"

namespace nimbrel {
namespace {

// Paths of the work files that exist right now. One thread only.
std::vector<std::string>& live_work_files() {
  static std::vector<std::string> files;
  return files;
}

void forget(const std::string& path) {
  auto& files = live_work_files();
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
}

// Follows the item structure of a list without storing anything, to learn
// whether a list ends inside a quoted item.
class BoundarySink {
 public:
  static constexpr bool kStoresBytes = false;
  char* grow(std::size_t, std::size_t) { return nullptr; }
  void item(std::size_t) {}
};

// Scales a position and a length that may pass 32 bits down to a pair that
// fits, keeping their ratio.
void report(ProgressSink& progress, std::int64_t position, std::int64_t length) {
  while (length > kMaxCount) {
    position >>= 1;
    length >>= 1;
  }
  progress.show_progress(static_cast<std::int32_t>(position), static_cast<std::int32_t>(length));
}

// Copies one chosen list into out; see build_work_file() for what is written.
void copy_list(const std::string& path, OutputFile& out, ProgressSink& progress,
               EventPump& pump, std::vector<char>& chunk) {
  InputFile in(path);
  // The length taken once, for the reports; the copy itself runs to the end
  // of the list, so a list that holds more than its size says (a kernel
  // attribute, a file still growing) is copied whole, as reading it alone
  // would read it.
  std::int64_t length = in.size();
  std::int64_t done = 0;
  bool stopped = false;  // a Ctrl-Z ended the list; the rest is read, not copied
  bool wrote_any = false;
  char last = 0;
  BoundarySink boundary_sink;
  ListSplitter splitter;
  static const unsigned char* const kIdentity = [] {
    static unsigned char table[256];
    for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c);
    return table;
  }();

  for (;;) {
    // Up to the announced length in chunks of kChunkBytes; past it, in
    // whole chunks until the end.
    const std::int64_t left = length - done;
    const auto want = static_cast<std::size_t>(left > 0 ? std::min<std::int64_t>(kChunkBytes, left) : kChunkBytes);
    const std::size_t got = in.read(chunk.data(), want);
    if (got == 0) break;  // the end, possibly before the announced length
    std::string_view data(chunk.data(), got);
    if (done == 0) {
      switch (detect_bom(data)) {
        case ByteOrderMark::kUtf8:
          data.remove_prefix(kUtf8Bom.size());
          break;
        case ByteOrderMark::kUtf16:
          throw utf16_refused(path);
        case ByteOrderMark::kNone:
          break;
      }
    }
    done += static_cast<std::int64_t>(got);
    if (!stopped) {
      if (const auto end = data.find(kCtrlZ); end != std::string_view::npos) {
        data = data.substr(0, end);
        stopped = true;
      }
      if (!data.empty()) {
        splitter.feed(data, kIdentity, boundary_sink);
        out.write(data.data(), data.size());
        wrote_any = true;
        last = data.back();
      }
    }
    length = std::max(length, done);
    report(progress, done, length);
    pump.pump();
  }
  const bool ends_at_delimiter = last == ',' || last == '\r' || last == '\n';
  if (wrote_any && !(ends_at_delimiter && splitter.at_item_boundary())) out.write("\n", 1);
}

}  // namespace

std::string temp_folder() {
  const char* env = std::getenv("TMPDIR");
  std::string folder = (env != nullptr && *env != '\0') ? env : "/tmp";
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) throw io_error(folder, "temporary folder", errno);
  if (!S_ISDIR(st.st_mode)) {
    throw Error(ErrorKind::kIo, folder, "temporary folder: not a folder");
  }
  if (folder.back() != '/') folder.push_back('/');
  return folder;
}

WorkFile::WorkFile(std::string path) : path_(std::move(path)) {
  if (!path_.empty()) live_work_files().push_back(path_);
}

WorkFile::~WorkFile() {
  if (!path_.empty()) {
    ::unlink(path_.c_str());
    forget(path_);
  }
}

WorkFile::WorkFile(WorkFile&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

WorkFile& WorkFile::operator=(WorkFile&& other) noexcept {
  if (this != &other) {
    WorkFile old(std::move(*this));
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

void WorkFile::remove() {
  if (path_.empty()) return;
  const std::string path = std::move(path_);
  path_.clear();
  forget(path);
  // A file that is already gone is what removal wants.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw io_error(path, "cannot remove", errno);
}

WorkFile temp_file_name() {
  int fd = -1;
  WorkFile file(create_unique_file(temp_folder(), "nbl", &fd));
  ::close(fd);
  return file;
}

void remove_live_work_files() noexcept {
  for (const std::string& path : live_work_files()) ::unlink(path.c_str());
  live_work_files().clear();
}

WorkFile build_work_file(const EntryList& merge_files, ProgressSink& progress, EventPump& pump) {
  int fd = -1;
  WorkFile work(create_unique_file(temp_folder(), "nbl", &fd));
  OutputFile out(work.path(), fd);
  // The work file opens with its own UTF-8 mark, which the reader drops:
  // copied bytes that look like a byte-order mark are then read as they are,
  // exactly as when their list is read alone.
  out.write(kUtf8Bom.data(), kUtf8Bom.size());
  std::vector<char> chunk(static_cast<std::size_t>(kChunkBytes));
  const std::int32_t last = merge_files.upper_bound() - 1;  // the spare slot is never opened
  for (std::int32_t i = 0; i <= last; ++i) {
    copy_list(std::string(merge_files.read(i)), out, progress, pump, chunk);
  }
  out.close();
  return work;
}

}  // namespace nimbrel
