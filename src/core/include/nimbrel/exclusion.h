// Do-not-mail lists: the addresses a run leaves out of its unique addresses
// (people who unsubscribed, bounced or complained), read like the lists.
#ifndef NIMBREL_EXCLUSION_H_
#define NIMBREL_EXCLUSION_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel/address_list.h"
#include "nimbrel/engine.h"
#include "nimbrel/list_sources.h"
#include "nimbrel/misc.h"
#include "nimbrel/records.h"

namespace nimbrel {

// The addresses of one or more do-not-mail lists, folded, for lookups.
class ExclusionSet {
 public:
  // Reads every list of `paths`, in order, by `mode`: classic (every item an
  // address), or addresses-only, each list in the shape found from it alone
  // (a table under a header, vCard, LDIF or items; no columns are forced),
  // so that a mailing service's export of unsubscribed people serves. Items
  // that hold no address are no addresses here and count nowhere; remarks
  // on a list go to *warnings when given. A list may be anything `sources`
  // allows; pump runs as load_entries() and load_addresses() say.
  // Throws Error naming the list when one cannot be read (as load_entries()
  // and load_addresses() do), and std::bad_alloc when memory runs out.
  ExclusionSet(const std::vector<std::string>& paths, Reading mode, EventPump& pump, const ListSources& sources = {},
               std::vector<ListWarning>* warnings = nullptr);
  ~ExclusionSet();
  ExclusionSet(const ExclusionSet&) = delete;
  ExclusionSet& operator=(const ExclusionSet&) = delete;

  // Returns true iff `folded` (A-Z already folded) is one of the addresses.
  bool contains(std::string_view folded) const noexcept;

  // The number of different addresses held.
  std::size_t size() const noexcept;

  struct Impl;  // the engine's own

 private:
  std::unique_ptr<Impl> impl_;
};

// Unique addresses parted by a do-not-mail list: each an index of the
// entries, in the order of the unique list.
struct ExclusionSplit {
  std::vector<std::int32_t> kept;      // not in the do-not-mail lists
  std::vector<std::int32_t> left_out;  // in them
};

// Returns `unique` parted by `excluded`; changes nothing.
ExclusionSplit split_unique(const EntryRefList& unique, const ExclusionSet& excluded);

// Moves every address of lists.unique_addresses that `excluded` holds, in
// order, to left_out (which refers to lists.entries), keeping the order of
// the rest; unique_count follows. The repeats stay as they are.
// REQUIRES: left_out refers to lists.entries and exists().
// Throws Error(kOverflow) when a list passes its limit, std::bad_alloc.
void leave_out(RunLists& lists, const ExclusionSet& excluded, EntryRefList& left_out);

}  // namespace nimbrel

#endif  // NIMBREL_EXCLUSION_H_
