/*
 * Folds the case of a text in a copy, and gives a run's three lists one common count limit.
 */
#include "nimbrel/misc.h"

#include "nimbrel/list_format.h"

namespace nimbrel {

std::string fold_case(std::string_view text) {
  std::string result(text);
  fold_in_place(result.data(), result.size());
  return result;
}

void RunLists::set_max_count(std::int32_t limit) noexcept {
  entries.set_max_count(limit);
  duplicate_addresses.set_max_count(limit);
  unique_addresses.set_max_count(limit);
}

}  // namespace nimbrel
