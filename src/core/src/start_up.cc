/*
 * Notes the inherited descriptors and the umask, and answers whether a descriptor was inherited.
 */
#include "nimbrel/start_up.h"

#include "file_mode.h"
#include "inherited_descriptors.h"

namespace nimbrel {

void note_start_up() noexcept {
  note_inherited_descriptors();
  note_umask();
}

bool open_at_start(int fd) noexcept { return inherited_descriptor(fd); }

}  // namespace nimbrel
