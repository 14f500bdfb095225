// Loading a list that is already open: the one reading of the classic rules,
// for a list named by the user and for a merge's work file alike.
#ifndef NIMBREL_LOADER_H_
#define NIMBREL_LOADER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "nimbrel/engine.h"

namespace nimbrel {

class InputFile;

// load_entries() on a file already open; path names it in errors. When
// lines is given, it receives each entry's 1-based line (LoadOptions::lines).
std::int32_t load_entries(RunLists& store, InputFile& file, const std::string& path, EventPump& pump,
                          const ThreadOptions& threads, LineNumbers* lines = nullptr);

}  // namespace nimbrel

#endif  // NIMBREL_LOADER_H_
