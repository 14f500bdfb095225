#include "nimbrel/list_reader.h"

namespace nimbrel {

ByteOrderMark detect_bom(std::string_view head) noexcept {
  if (head.size() >= 3 && head.substr(0, 3) == kUtf8Bom) return ByteOrderMark::kUtf8;
  if (head.size() >= 2 && (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF")) {
    return ByteOrderMark::kUtf16;
  }
  return ByteOrderMark::kNone;
}

}  // namespace nimbrel
