// Writing result lists to the user's files and devices, the same way for
// every front end: a target is never left half written, a set of targets
// changes together or not at all, and no target is ever a list that was read.
#ifndef NIMBREL_OUTPUT_H_
#define NIMBREL_OUTPUT_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel/engine.h"
#include "nimbrel/error.h"
#include "nimbrel/temporaries.h"

namespace nimbrel {

// Lines to write, each followed by `separator`: line(0) .. line(count - 1).
// A view line(i) gives need only stay valid until the next call of line.
struct Lines {
  std::int64_t count = 0;
  std::function<std::string_view(std::int64_t)> line;
  // One LF; empty for blocks of bytes that carry their own line ends (the
  // records of a list, as written).
  std::string_view separator = "\n";
};

// Returns the stored texts of any address list (anything with upper_bound()
// and read(i)), in index order. The list must outlive the result.
template <class List>
Lines lines_of(const List& list) {
  return Lines{list.upper_bound(),
               [&list](std::int64_t i) { return list.read(static_cast<std::int32_t>(i)); }};
}

// Where one output goes: a path as the user gave it, or standard output.
struct OutputTarget {
  std::string path;
  bool standard_output = false;

  static OutputTarget standard() { return OutputTarget{{}, true}; }
  static OutputTarget file(std::string path) { return OutputTarget{std::move(path), false}; }
  // The name under which messages show the target.
  std::string name() const { return standard_output ? "standard output" : path; }
};

// What a set of outputs may write besides ordinary files named by a path.
enum class OutputKinds {
  kAny,         // devices, pipes, sockets and the caller's descriptors too
  kNamedFiles,  // ordinary files only: anything else is refused unopened, so
                // that opening or writing a target can never wait
};

// A set of outputs written and made final together.
//
// Each target is resolved when the set is opened, before anything is read,
// by what its path leads to, never by how it is spelled: folders and
// symbolic links are followed (a dangling link names the file that is
// written; the link stays), except a link that another user has put in a
// sticky, world-writable folder (/tmp), wherever it stands in the path,
// which is refused; so is another user's file, named pipe or device there.
// An ordinary file,
// existing or not, wherever it lies (/proc/self/cwd/..., /dev/shm/...), is
// written to a temporary file beside it, without a name where the file
// system allows (so that no end of the program leaves it behind), which
// takes the target's permission bits (and owner where the system allows)
// or, for a new file, those of a newly created file; the temporary replaces
// the target only when every output of the set is complete, after the
// targets have been checked again. An existing file is replaced only where
// the user could both write it and rename over it: a writable file in a
// folder the user may not write is refused, since a file replaced whole
// needs a new file in that folder. The running program's own file is never a
// target. A character device, pipe, socket or terminal is written directly.
// /dev/fd/N, /proc/self/fd/N, /dev/stdout and /dev/stderr lead to the
// descriptors the program was started with (as note_start_up() noted them),
// written directly, and an ordinary file there is cut to what was written; a
// descriptor the program's caller did not open is refused. Standard output
// is descriptor 1.
class OutputSet {
 public:
  // Resolves and opens every target. Two targets that are the same ordinary
  // file (the same device and inode, or, for names that do not exist yet,
  // the same folder and name), or a target that is the same file as one of
  // `inputs` (paths of the lists read; compared the same way), are refused
  // before anything is created.
  // Throws Error naming the target concerned:
  //   kSameFile     two targets are one file (reason names the other);
  //   kInputTarget  a target is one of the inputs;
  //   kIo           a folder is missing, the target is a folder, the user
  //                 may not write it, its temporary cannot be created, a
  //                 descriptor is not open, or a device cannot be opened.
  // Nothing is left behind when it throws.
  OutputSet(const std::vector<OutputTarget>& targets, const std::vector<std::string>& inputs,
            OutputKinds kinds = OutputKinds::kAny, Temporaries temporaries = Temporaries::kNameless);
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // Writes lists[i] to target i and makes every output final: first the
  // temporaries of ordinary files (each flushed to disk), then each takes
  // its target's place, and only then are the direct targets written, which
  // cannot be taken back. Either every ordinary-file target holds its new
  // list, or every one is as it was, and the direct targets are untouched:
  // the old file is kept beside its target until every output is in place,
  // and put back when one cannot be. A failure while the direct targets are
  // written leaves the files in place (they hold their lists) and each
  // direct target with what it got. pump.pump() runs after every block
  // written and when a write is interrupted by a signal; what it throws ends
  // the writing as a failure does.
  // REQUIRES: lists.size() equals the number of targets; called once.
  // Returns a warning (Error(kIo) naming the copy) for each old file that
  // was kept beside its target during the commit and could not be removed.
  // Throws Error(kIo) naming the target and the system's reason
  // ("cannot write: No space left on device", "cannot replace: ..."), or
  // Error(kReaderGone) naming a direct target whose reader went away.
  std::vector<Error> write_and_commit(const std::vector<Lines>& lists, EventPump& pump);

  // Returns the names of the targets that are ordinary files (by name or by
  // descriptor) and do not hold their list yet: after write_and_commit()
  // threw, those that the failure left unwritten.
  std::vector<std::string> unwritten_files() const;

  // Returns a warning (Error(kIo) naming the file) for each hidden copy that
  // a run ended by SIGKILL or a power cut while it put its files in place
  // left beside a target of this set (or that a run going on now uses).
  const std::vector<Error>& leftovers() const noexcept { return leftovers_; }

  struct Output;  // the engine's own

 private:
  std::vector<std::unique_ptr<Output>> outputs_;
  std::vector<std::string> inputs_;
  std::vector<Error> leftovers_;
};

// Writes lines to the file at path, alone, as OutputSet does: never over a
// file of `inputs`, never half written. `pump` runs as write_and_commit()
// says: what it throws before the commit leaves the target as it was and no
// temporary beside it. Returns the warnings of write_and_commit(). Throws as
// OutputSet does.
std::vector<Error> write_lines_to(const std::string& path, const Lines& lines, const std::vector<std::string>& inputs,
                                  OutputKinds kinds = OutputKinds::kAny,
                                  Temporaries temporaries = Temporaries::kNameless,
                                  EventPump& pump = null_event_pump());

}  // namespace nimbrel

#endif  // NIMBREL_OUTPUT_H_
