// What a program was started with, noted once by its main(): the
// descriptors its caller gave it and its file-creation mask. Nothing in the
// engine notes them by itself, so a program that links the engine and never
// calls note_start_up() (a test, a benchmark) keeps its descriptors as they
// are; the outputs then take no descriptor as its caller's.
#ifndef NIMBREL_START_UP_H_
#define NIMBREL_START_UP_H_

namespace nimbrel {

// Notes every descriptor open now as its caller's, and the umask; then
// takes 0, 1 and 2 where they are closed (on /dev/null), so that no file
// opened later becomes standard input, output or error by accident. Those
// taken here do not count as the caller's: a closed standard stream stays
// closed to the outputs and to "-".
// REQUIRES: called first in main(), before anything opens a file or starts a
// thread; called once.
void note_start_up() noexcept;

// Returns true iff fd was open when note_start_up() ran (and is still the
// same file); false before it has run.
bool open_at_start(int fd) noexcept;

}  // namespace nimbrel

#endif  // NIMBREL_START_UP_H_
