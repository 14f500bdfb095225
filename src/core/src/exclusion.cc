/*
 * Loads the lists to exclude into a hash set, then splits a run's unique addresses by it. The set
 * holds views into the loaded lists' text, so Impl keeps those lists alive beside it. leave_out()
 * rebuilds a run's unique list from the split.
 */
#include "nimbrel/exclusion.h"

#include <boost/unordered/unordered_flat_set.hpp>

#include "nimbrel/addresses.h"

namespace nimbrel {

struct ExclusionSet::Impl {
  // The texts: one store per classic list (each load starts a store
  // afresh), one for every addresses-only list. The set refers to them.
  std::vector<std::unique_ptr<RunLists>> stores;
  boost::unordered_flat_set<std::string_view> addresses;

  // Call this only once the store is fully loaded: a list that outgrows its block moves, which
  // would leave the views dangling. Repeated texts collapse into one.
  void take(const EntryList& entries) {
    addresses.reserve(addresses.size() + static_cast<std::size_t>(entries.upper_bound()));
    for (std::int32_t i = 0; i < entries.upper_bound(); ++i) addresses.insert(entries.read(i));
  }
};

ExclusionSet::ExclusionSet(const std::vector<std::string>& paths, Reading mode, EventPump& pump,
                           const ListSources& sources, std::vector<ListWarning>* warnings)
    : impl_(std::make_unique<Impl>()) {
  SeenSet unused;
  if (mode == Reading::kAddresses) {
    auto& store = *impl_->stores.emplace_back(std::make_unique<RunLists>());
    reset_run(store, unused);
    AddressesRead read;
    for (const std::string& path : paths) {
      load_addresses(store, path, ReadingOptions::addresses_only(), read, pump, sources);
    }
    if (warnings != nullptr) warnings->insert(warnings->end(), read.warnings.begin(), read.warnings.end());
    // Taken once, after the last path, because each load adds to this same store and may move its
    // text.
    impl_->take(store.entries);
    return;
  }
  for (const std::string& path : paths) {
    auto& store = *impl_->stores.emplace_back(std::make_unique<RunLists>());
    reset_run(store, unused);
    load_entries(store, path, pump, LoadOptions{sources, {}});
    impl_->take(store.entries);
  }
}

ExclusionSet::~ExclusionSet() = default;

bool ExclusionSet::contains(std::string_view folded) const noexcept { return impl_->addresses.contains(folded); }

std::size_t ExclusionSet::size() const noexcept { return impl_->addresses.size(); }

// Returns entry indexes, not positions in unique: references to entries 0, 2 and 5, with the text
// of 2 excluded, give kept {0, 5} and left_out {2}.
ExclusionSplit split_unique(const EntryRefList& unique, const ExclusionSet& excluded) {
  ExclusionSplit split;
  for (std::int32_t i = 0; i < unique.upper_bound(); ++i) {
    (excluded.contains(unique.read(i)) ? split.left_out : split.kept).push_back(unique.source_index(i));
  }
  return split;
}

void leave_out(RunLists& lists, const ExclusionSet& excluded, EntryRefList& left_out) {
  // Must come before reset(), which empties the list that the split reads.
  const ExclusionSplit split = split_unique(lists.unique_addresses, excluded);
  lists.unique_addresses.reset();
  lists.unique_addresses.reserve(split.kept.size());
  for (const std::int32_t entry : split.kept) lists.unique_addresses.append(entry);
  lists.unique_count = lists.unique_addresses.upper_bound();
  left_out.reserve(split.left_out.size());
  for (const std::int32_t entry : split.left_out) left_out.append(entry);
}

}  // namespace nimbrel
