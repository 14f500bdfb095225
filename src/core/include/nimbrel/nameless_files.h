// Whether the engine makes its temporary files (the merge work file, the
// outputs' new files) without a name, where the file system allows it.
#ifndef NIMBREL_NAMELESS_FILES_H_
#define NIMBREL_NAMELESS_FILES_H_

namespace nimbrel {

// On (the default), a temporary is made without a name (O_TMPFILE) wherever
// the file system has such files, so that no end of the program, SIGKILL
// included, can leave it behind. Off, every temporary is made under a name,
// as on a file system without nameless files: the path that tests of that
// fallback take on any system. Main thread only, between runs.
void set_nameless_files(bool allowed) noexcept;

// Returns the setting of set_nameless_files().
bool nameless_files() noexcept;

}  // namespace nimbrel

#endif  // NIMBREL_NAMELESS_FILES_H_
