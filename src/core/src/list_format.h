// What the engine's readers share about list files beyond the splitter.
#ifndef NIMBREL_LIST_FORMAT_H_
#define NIMBREL_LIST_FORMAT_H_

#include <string>

#include "nimbrel/error.h"

namespace nimbrel {

// The error for a list that starts with a UTF-16 byte-order mark.
inline Error utf16_refused(const std::string& path) {
  return Error(ErrorKind::kFormat, path,
               "is UTF-16 text, which Nimbrel does not read; save it as UTF-8 or plain text");
}

}  // namespace nimbrel

#endif  // NIMBREL_LIST_FORMAT_H_
