// The files that exist under a name for a while and must not outlive the
// program: a fixed table that a signal handler can walk, with no allocation
// and no lock.
#ifndef NIMBREL_LIVE_FILES_H_
#define NIMBREL_LIVE_FILES_H_

#include <string>

namespace nimbrel {

// Enters the file open at fd, named path, in the table. Returns its slot, or
// -1 when the table is full or the path too long (the file is then removed
// only by its owner). Main thread only.
int enter_live_file(const std::string& path, int fd) noexcept;

// Takes slot out of the table if it still holds fd (a descriptor still open
// is never another file's, so a slot taken and entered again meanwhile is
// left alone); slot -1 does nothing. Main thread only.
void leave_live_file(int slot, int fd) noexcept;

// Returns true iff path still names the file open at fd. Async-signal-safe.
bool names_file(const char* path, int fd) noexcept;

}  // namespace nimbrel

#endif  // NIMBREL_LIVE_FILES_H_
