/*
 * Provides fold_byte() as a table over all 256 byte values, built at compile time, and recognises
 * a byte-order mark from the first bytes of a list.
 */
#include "nimbrel/list_reader.h"

#include <array>

#include "nimbrel/misc.h"

namespace nimbrel {

const unsigned char* fold_map() noexcept {
  static constexpr std::array<unsigned char, 256> kFold = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(fold_byte(static_cast<char>(c)));
    return t;
  }();
  // The table is static, so the pointer stays good after the return.
  return kFold.data();
}

ByteOrderMark detect_bom(std::string_view head) noexcept {
  if (head.size() >= 3 && head.substr(0, 3) == kUtf8Bom) return ByteOrderMark::kUtf8;
  if (head.size() >= 2 && (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF")) {
    return ByteOrderMark::kUtf16;
  }
  return ByteOrderMark::kNone;
}

}  // namespace nimbrel
