#include "nimbrel/output.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "line_writer.h"
#include "nimbrel/error.h"
#include "nimbrel/signals.h"
#include "nimbrel/text.h"
#include "output_commit.h"
#include "output_target.h"

namespace nimbrel {
namespace {

// Ignores SIGXFSZ for the lifetime of the object, so that a write past the
// file-size limit fails with EFBIG ("File too large") and is reported like a
// full disk, instead of ending the program with its temporaries left.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    restore_ = ::sigaction(SIGXFSZ, &ignore, &old_) == 0;
  }
  ~FileSizeSignalIgnored() {
    if (restore_) ::sigaction(SIGXFSZ, &old_, nullptr);
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction old_ {};
  bool restore_ = false;
};

// Cuts the ordinary file open at fd to where the writing ended, so that no
// tail of its old content stays behind what was written. A file opened for
// appending only grows, and is left as it is.
void cut_after_written(int fd, const std::string& name) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_APPEND) != 0) return;
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end < 0) return;
  if (::ftruncate(fd, end) != 0) throw io_error(name, "cannot write", errno);
}

}  // namespace

struct OutputSet::Output {
  std::string name;  // as messages show it
  OutputTarget given;
  ResolvedTarget target;
  PendingFile file;  // kFile only
  bool written = false;  // holds its list (direct) or is in place (file)
};

OutputSet::OutputSet(const std::vector<OutputTarget>& targets, const std::vector<std::string>& inputs,
                     OutputKinds kinds, Temporaries temporaries)
    : inputs_(inputs) {
  for (const OutputTarget& target : targets) {
    auto out = std::make_unique<Output>();
    out->name = target.name();
    out->given = target;
    out->target = resolve_target(target, kinds == OutputKinds::kAny ? Resolve::kOpen : Resolve::kFilesOnly);
    outputs_.push_back(std::move(out));
  }
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    const Output& out = *outputs_[i];
    if (!out.target.id) continue;
    for (std::size_t j = 0; j < i; ++j) {
      if (outputs_[j]->target.id == out.target.id) {
        throw Error(ErrorKind::kSameFile, out.name, "is the same file as " + escaped_name(outputs_[j]->name));
      }
    }
    for (const std::string& input : inputs) {
      if (input_id(input) == out.target.id) {
        throw Error(ErrorKind::kInputTarget, out.name, "is one of the lists read; refusing to write over it");
      }
    }
  }
  std::vector<const PendingFile*> files;
  for (const auto& out : outputs_) {
    if (out->target.kind != ResolvedTarget::Kind::kFile) continue;
    PendingFile& file = out->file;
    file.name = out->name;
    create_temporary(file, out->target, temporaries == Temporaries::kNameless);
    files.push_back(&file);
  }
  leftovers_ = leftovers_beside(files);
}

OutputSet::~OutputSet() = default;

std::vector<Error> OutputSet::write_and_commit(const std::vector<Lines>& lists, EventPump& pump) {
  const FileSizeSignalIgnored size_limit_is_an_error;
  std::vector<PendingFile*> files;
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    Output& out = *outputs_[i];
    if (out.target.kind != ResolvedTarget::Kind::kFile) continue;
    open_temporary(out.file);
    write_lines(out.file.fd.get(), out.name, lists[i], pump);
    finish_temporary(out.file);
    files.push_back(&out.file);
  }
  pump.pump();  // the last chance to stop before any target changes
  // The same checks as when the set was opened: what a name leads to may
  // have changed while the lists were read (a link planted, a file made).
  for (const auto& out : outputs_) {
    if (out->target.kind != ResolvedTarget::Kind::kFile) continue;
    const ResolvedTarget again = resolve_target(out->given, Resolve::kRecheck);
    if (again.path != out->target.path) {
      throw Error(ErrorKind::kIo, out->name, "cannot replace: the name has led elsewhere since the run began");
    }
    for (const std::string& input : inputs_) {
      if (again.id && input_id(input) == again.id) {
        throw Error(ErrorKind::kInputTarget, out->name, "is one of the lists read; refusing to write over it");
      }
    }
  }
  std::vector<Error> warnings;
  {
    const SignalsHeld held(SignalsHeld::Which::kEndingAndStopping);
    warnings = commit_files(files);
  }
  for (const auto& out : outputs_) {
    if (out->target.kind == ResolvedTarget::Kind::kFile) out->written = true;
  }
  // What is written directly cannot be taken back, so it comes only once
  // every file is in place: a run that fails before leaves it untouched.
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    Output& out = *outputs_[i];
    if (out.target.kind != ResolvedTarget::Kind::kDirect) continue;
    write_lines(out.target.fd.get(), out.name, lists[i], pump);
    if (out.target.id) cut_after_written(out.target.fd.get(), out.name);
    if (const int error = out.target.fd.close(); error != 0) throw io_error(out.name, "cannot write", error);
    out.written = true;
  }
  return warnings;
}

std::vector<std::string> OutputSet::unwritten_files() const {
  std::vector<std::string> names;
  for (const auto& out : outputs_) {
    if (!out->written && (out->target.kind == ResolvedTarget::Kind::kFile || out->target.id)) {
      names.push_back(out->name);
    }
  }
  return names;
}

std::vector<Error> write_lines_to(const std::string& path, const Lines& lines, const std::vector<std::string>& inputs,
                                  OutputKinds kinds, Temporaries temporaries, EventPump& pump) {
  OutputSet set({OutputTarget::file(path)}, inputs, kinds, temporaries);
  return set.write_and_commit({lines}, pump);
}

}  // namespace nimbrel
