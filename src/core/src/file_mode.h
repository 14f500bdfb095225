// The permission bits of the files the program creates.
#ifndef NIMBREL_FILE_MODE_H_
#define NIMBREL_FILE_MODE_H_

#include <sys/types.h>

namespace nimbrel {

// Notes the process's umask without changing it for any moment.
void note_umask() noexcept;

// The mode open() gives a new file: 0666 less the umask noted at start-up
// (read now, without changing it, when none was noted).
mode_t new_file_mode() noexcept;

}  // namespace nimbrel

#endif  // NIMBREL_FILE_MODE_H_
