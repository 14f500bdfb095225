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

namespace nimbrel {

// Lines to write, each followed by one LF: line(0) .. line(count - 1).
struct Lines {
  std::int64_t count = 0;
  std::function<std::string_view(std::int64_t)> line;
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

// A set of outputs written and made final together.
//
// Each target is resolved once, when the set is opened, by what its path
// leads to, never by how it is spelled: folders and symbolic links are
// followed (a dangling link names the file that is written; the link stays).
// An ordinary file, existing or not, wherever it lies (/proc/self/cwd/...,
// /dev/shm/...), is written to a temporary file beside it, which takes the
// target's permission bits (and owner where the system allows) or, for a new
// file, those of a newly created file; the temporary replaces the target only
// when every output of the set is complete. A character device, pipe, socket
// or terminal is written directly. /dev/fd/N, /proc/self/fd/N, /dev/stdout and
// /dev/stderr lead to the descriptors the program was started with (as
// note_start_up() noted them), written directly; a descriptor the program's
// caller did not open is refused. Standard output is descriptor 1.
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
  OutputSet(const std::vector<OutputTarget>& targets, const std::vector<std::string>& inputs);
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // Writes lists[i] to target i and makes every output final: first the
  // temporaries of ordinary files (each flushed to disk), then the direct
  // targets, then each temporary takes its target's place. Either every
  // ordinary-file target holds its new list, or every one is as it was: the
  // old file is kept beside its target until every output is in place, and
  // put back when one cannot be. pump.pump() runs after every block written
  // and when a write is interrupted by a signal; what it throws ends the
  // writing, every target as it was (direct targets keep what they got).
  // REQUIRES: lists.size() equals the number of targets; called once.
  // Throws Error(kIo) naming the target and the system's reason
  // ("cannot write: No space left on device", "cannot replace: ...").
  void write_and_commit(const std::vector<Lines>& lists, EventPump& pump);

  struct Output;  // the engine's own

 private:
  std::vector<std::unique_ptr<Output>> outputs_;
};

// Writes lines to the file at path, alone, as OutputSet does: never over a
// file of `inputs`, never half written. Throws as OutputSet does.
void write_lines_to(const std::string& path, const Lines& lines, const std::vector<std::string>& inputs);

}  // namespace nimbrel

#endif  // NIMBREL_OUTPUT_H_
