#include "nimbrel/misc.h"

namespace nimbrel {

std::string fold_case(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = fold_byte(c);
  return result;
}

void RunLists::set_max_count(std::int32_t limit) noexcept {
  entries.set_max_count(limit);
  duplicate_addresses.set_max_count(limit);
  unique_addresses.set_max_count(limit);
}

}  // namespace nimbrel
