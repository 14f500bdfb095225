// Small file services shared by the engine and the pages.
#ifndef NIMBREL_FILE_SERVICES_H_
#define NIMBREL_FILE_SERVICES_H_

#include <string>

namespace nimbrel {

// Returns true iff path names an existing ordinary file (following links).
// A folder does not pass, and neither does a name holding a wildcard
// character ('*' or '?'), since the run opens the name itself.
bool file_exists(const std::string& path);

}  // namespace nimbrel

#endif  // NIMBREL_FILE_SERVICES_H_
