// What the engine's readers share about list files beyond the splitter.
#ifndef NIMBREL_LIST_FORMAT_H_
#define NIMBREL_LIST_FORMAT_H_

#include <cstdint>
#include <string>

#include "nimbrel/engine.h"
#include "nimbrel/error.h"

namespace nimbrel {

// The error for a list that starts with a UTF-16 byte-order mark.
inline Error utf16_refused(const std::string& path) {
  return Error(ErrorKind::kFormat, path,
               "is UTF-16 text, which Nimbrel does not read; save it as UTF-8 or plain text");
}

class InputFile;

// load_entries() on a file already open; path names it in errors.
std::int32_t load_entries(RunLists& store, InputFile& file, const std::string& path, EventPump& pump);

}  // namespace nimbrel

#endif  // NIMBREL_LIST_FORMAT_H_
