// The lists of one run, the choices that the wizard's pages share, and the
// case folding that every entry passes through before it is stored.
#ifndef NIMBREL_MISC_H_
#define NIMBREL_MISC_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel/address_list.h"

namespace nimbrel {

// The lists of one run: the entries read and their sorting into first
// occurrences and repeats. A run fills a RunLists of its own, touched by
// nothing else meanwhile, and, once finished, hands it over whole to whoever
// shows or writes it (the run's thread may then be another).
//
// Invariants, whenever the run's event pump runs and once it has finished:
// every list that exists keeps its spare slot;
// unique_addresses.upper_bound() == unique_count and
// duplicate_addresses.upper_bound() == duplicate_count; entries holds folded,
// non-empty entries in file order; unique_addresses holds no text twice and
// every duplicate also stands among the unique addresses.
struct RunLists {
  RunLists() = default;
  RunLists(const RunLists&) = delete;
  RunLists& operator=(const RunLists&) = delete;

  EntryList entries;                          // the entries of the run
  EntryRefList duplicate_addresses{entries};  // every later occurrence
  EntryRefList unique_addresses{entries};     // every first occurrence
  std::int32_t unique_count = 0;
  std::int32_t duplicate_count = 0;

  // Lowers the count limit of every list (tests reach the overflow path
  // through it without two billion entries).
  void set_max_count(std::int32_t limit) noexcept;
};

// What the user chose on the selection pages, for the run pages: the one
// body of state the pages share, from the start to the end of the program.
// Only the window thread touches it; a run is handed its lists' names when
// it starts. The lists a run reads are not kept here: each run owns its
// own, and the results page owns the last finished run's.
struct Store {
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  std::string selected_file;             // the list chosen for a scan
  std::vector<std::string> merge_files;  // the lists chosen for a merge, in order
};

// Returns text with the 26 capitals A-Z (bytes 65-90) turned into a-z; every
// other byte, including every byte from 128 to 255, is unchanged, so a
// multi-byte character always comes back whole. The fold of the list format
// (fold_in_place() in list_format.h), which every entry passes through.
std::string fold_case(std::string_view text);

}  // namespace nimbrel

#endif  // NIMBREL_MISC_H_
