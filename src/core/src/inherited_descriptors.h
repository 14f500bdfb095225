// The descriptors a program was started with: the only ones that an output
// named /dev/fd/N, /proc/self/fd/N, /dev/stdout or /dev/stderr may lead to.
#ifndef NIMBREL_INHERITED_DESCRIPTORS_H_
#define NIMBREL_INHERITED_DESCRIPTORS_H_

#include <sys/types.h>

#include <cstddef>

namespace nimbrel {

// Notes every descriptor open now, with the file behind it, and then takes
// 0, 1 and 2 where they are closed (see note_start_up()).
void note_inherited_descriptors() noexcept;

// Returns true iff fd was open when the descriptors were noted and still
// leads to the same file (device and inode), so that a number closed and
// opened again by the program itself is never taken for its caller's.
bool inherited_descriptor(int fd) noexcept;

// Parses a descriptor number as /proc spells it: digits only, no sign, at
// most 9 of them. Returns -1 for anything else.
int parse_descriptor(const char* text, std::size_t length) noexcept;

}  // namespace nimbrel

#endif  // NIMBREL_INHERITED_DESCRIPTORS_H_
