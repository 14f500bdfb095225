#include "nimbrel/merge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "file_io.h"
#include "live_files.h"
#include "loader.h"
#include "nimbrel/error.h"
#include "nimbrel/file_services.h"
#include "nimbrel/list_format.h"
#include "nimbrel/signals.h"
#include "record_text.h"

namespace nimbrel {
namespace {

// What the name of a work file leads to now.
enum class Naming {
  kThisFile,  // the file open at the descriptor
  kOther,     // another file, put in its place
  kNothing,   // nothing: the name is gone
  kUnknown,   // cannot tell (the folder cannot be searched): try to remove
};

Naming naming(const std::string& path, int fd) noexcept {
  struct stat by_name {};
  struct stat by_fd {};
  if (::lstat(path.c_str(), &by_name) != 0) return errno == ENOENT ? Naming::kNothing : Naming::kUnknown;
  if (::fstat(fd, &by_fd) != 0) return Naming::kUnknown;
  return same_file(by_name, by_fd) ? Naming::kThisFile : Naming::kOther;
}

// Returns true iff the name of a work file should be removed: it leads to
// that file, or what it leads to cannot be told.
bool removable(const std::string& path, int fd) noexcept {
  const Naming now = naming(path, fd);
  return now == Naming::kThisFile || now == Naming::kUnknown;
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

// Counts the line ends in data (CR LF, LF and CR each one), data being the
// continuation of text that ended in a CR iff *after_cr; updates *after_cr.
// A LF that completes a CR LF begun in the text before is not counted again.
std::int64_t line_ends(std::string_view data, bool* after_cr) noexcept {
  if (data.empty()) return 0;
  const std::int64_t n = count_line_ends(data) - (*after_cr && data.front() == '\n' ? 1 : 0);
  *after_cr = data.back() == '\r';
  return n;
}

// Copies one chosen list into out; see build_work_file() for what is written.
// With lines (not null), its copy always ends with a LF, and *lines is set
// to the number of lines the copy takes in the work file.
void copy_list(const std::string& path, const ListSources& sources, OutputFile& out, ProgressSink& progress,
               EventPump& pump, std::vector<char>& chunk, std::int64_t* lines) {
  InputFile in(path, sources);
  // The length taken once, for the reports; the copy itself runs to the end
  // of the list, so a list that holds more than its size says (a kernel
  // attribute) is copied whole, as reading it alone would read it.
  std::int64_t length = in.size();
  std::int64_t done = 0;
  bool wrote_any = false;
  char last = 0;
  BoundarySink boundary_sink;
  ListSplitter splitter;
  std::int64_t ends = 0;  // line ends copied, counted only with lines
  bool after_cr = false;

  for (;;) {
    // Up to the announced length in chunks of kChunkBytes; past it, in
    // whole chunks until the end.
    const std::int64_t left = length - done;
    const auto want = static_cast<std::size_t>(left > 0 ? std::min<std::int64_t>(kChunkBytes, left) : kChunkBytes);
    const std::size_t got = in.read(chunk.data(), want);
    if (got == 0) break;  // the end, possibly before the announced length
    std::string_view data(chunk.data(), got);
    if (done == 0) data = skip_byte_order_mark(data, path);
    done += static_cast<std::int64_t>(got);
    // A Ctrl-Z ends the list: nothing after it is copied or read, however
    // much the file announces (a sparse file of any size ends there).
    bool ended = false;
    data = before_ctrl_z(data, &ended);
    if (!data.empty()) {
      // With lines the copy always ends with a LF, so where its items end
      // matters only without them.
      if (lines != nullptr) {
        ends += line_ends(data, &after_cr);
      } else {
        splitter.feed(data, Fold::kAsIs, boundary_sink);
      }
      out.write(data.data(), data.size());
      wrote_any = true;
      last = data.back();
    }
    if (ended) done = std::max(length, done);
    length = std::max(length, done);
    report(progress, done, length);
    pump.pump();
    if (ended) break;
  }
  in.check_unchanged();
  const bool ends_at_delimiter = last == ',' || last == '\r' || last == '\n';
  if (lines != nullptr) {
    // A LF after a comma adds an empty item, and after a CR it makes one
    // line end with it: the items are the same, and the next list starts
    // on a line of its own.
    if (wrote_any && last != '\n') {
      out.write("\n", 1);
      if (last != '\r') ++ends;
    }
    *lines = ends;
    return;
  }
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

WorkFile::WorkFile(std::string path, int fd, bool named) noexcept : path_(std::move(path)), fd_(fd), named_(named) {
  if (named_) slot_ = enter_live_file(path_, fd_.get());
}

WorkFile::~WorkFile() {
  if (empty()) return;
  if (named_ && removable(path_, fd_.get())) ::unlink(path_.c_str());
  let_go();
}

WorkFile::WorkFile(WorkFile&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      fd_(std::move(other.fd_)),
      named_(std::exchange(other.named_, false)),
      slot_(std::exchange(other.slot_, -1)) {}

WorkFile& WorkFile::operator=(WorkFile&& other) noexcept {
  if (this != &other) {
    WorkFile old(std::move(*this));
    path_ = std::exchange(other.path_, {});
    fd_ = std::move(other.fd_);
    named_ = std::exchange(other.named_, false);
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

void WorkFile::let_go() noexcept {
  leave_live_file(slot_, fd_.get());
  fd_.reset();
  path_.clear();
  named_ = false;
  slot_ = -1;
}

void WorkFile::remove() {
  if (empty()) return;
  // A name that no longer leads to this file (gone, or another file put in
  // its place) is not this run's to remove; the file itself goes with its
  // descriptor.
  if (named_ && removable(path_, fd_.get()) && ::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    const Error error = io_error(path_, "cannot remove", errno);
    // What cannot be removed need not keep a copy of every address; where
    // the system refuses that too, nothing more can be done.
    [[maybe_unused]] const int emptied = ::ftruncate(fd_.get(), 0);
    let_go();
    throw error;
  }
  let_go();
}

WorkFile temp_file_name(Temporaries temporaries) {
  const std::string folder = temp_folder();
  // Without a name, nothing of it can outlive the program.
  if (temporaries == Temporaries::kNameless) {
    const int nameless = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (nameless >= 0) return WorkFile(folder + "nbl (work file without a name)", nameless, false);
    const int error = errno;
    // Where the file system has no nameless files, a named one serves.
    if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL && error != ENOENT) {
      throw io_error(folder, "cannot create a work file", error);
    }
  }
  // A work file is never created without being in the table.
  const SignalsHeld held(SignalsHeld::Which::kEnding);
  int fd = -1;
  std::string path = create_unique_file(folder, "nbl", &fd);
  return WorkFile(std::move(path), fd, true);
}

WorkFile build_work_file(const std::vector<std::string>& merge_files, ProgressSink& progress, EventPump& pump,
                         const ListSources& sources, std::vector<std::int64_t>* first_lines,
                         Temporaries temporaries) {
  WorkFile work = temp_file_name(temporaries);
  UniqueFd fd(::fcntl(work.descriptor(), F_DUPFD_CLOEXEC, 0));
  if (!fd) throw io_error(work.path(), "cannot write", errno);
  // Closing this second descriptor reports a late write error; the work
  // file stays open through its own.
  OutputFile out(work.path(), std::move(fd));
  // The work file opens with its own UTF-8 mark, which the reader drops:
  // copied bytes that look like a byte-order mark are then read as they are,
  // exactly as when their list is read alone.
  out.write(kUtf8Bom.data(), kUtf8Bom.size());
  std::vector<char> chunk(static_cast<std::size_t>(kChunkBytes));
  if (first_lines != nullptr) first_lines->clear();
  std::int64_t line = 1;
  for (const std::string& list : merge_files) {
    std::int64_t taken = 0;
    copy_list(list, sources, out, progress, pump, chunk, first_lines != nullptr ? &taken : nullptr);
    if (first_lines != nullptr) first_lines->push_back(line);
    line += taken;
  }
  out.close();
  return work;
}

std::int32_t load_entries(RunLists& store, const WorkFile& work, EventPump& pump, const ThreadOptions& threads,
                          LineNumbers* lines) {
  try {
    UniqueFd fd(::fcntl(work.descriptor(), F_DUPFD_CLOEXEC, 0));
    if (!fd) throw io_error(work.path(), "cannot read", errno);
    InputFile file(work.path(), std::move(fd));
    return load_entries(store, file, work.path(), pump, threads, lines);
  } catch (...) {
    store.entries.reset();
    throw;
  }
}

}  // namespace nimbrel
