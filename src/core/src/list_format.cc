#include "nimbrel/list_format.h"

#include <string>

namespace nimbrel {

void fold_in_place(char* text, std::size_t n) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    auto* at = reinterpret_cast<__m128i*>(text + i);
    _mm_storeu_si128(at, detail::fold16(_mm_loadu_si128(at)));
  }
#endif
  for (; i < n; ++i) text[i] = fold_byte(text[i]);
}

ByteOrderMark detect_bom(std::string_view head) noexcept {
  if (head.size() >= 3 && head.substr(0, 3) == kUtf8Bom) return ByteOrderMark::kUtf8;
  // FF FE 00 00 starts as the UTF-16 mark does, so UTF-32 is looked for first.
  if (head.starts_with(std::string_view("\xFF\xFE\0\0", 4)) || head.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
    return ByteOrderMark::kUtf32;
  }
  if (head.size() >= 2 && (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF")) {
    return ByteOrderMark::kUtf16;
  }
  return ByteOrderMark::kNone;
}

Error encoding_refused(const std::string& path, std::string_view encoding) {
  return Error(ErrorKind::kFormat, path,
               "is " + std::string(encoding) + " text, which Nimbrel does not read; save it as UTF-8 or plain text");
}

Error utf16_refused(const std::string& path) { return encoding_refused(path, "UTF-16"); }

std::string_view skip_byte_order_mark(std::string_view head, const std::string& path) {
  switch (detect_bom(head)) {
    case ByteOrderMark::kUtf8:
      head.remove_prefix(kUtf8Bom.size());
      break;
    case ByteOrderMark::kUtf16:
      throw encoding_refused(path, "UTF-16");
    case ByteOrderMark::kUtf32:
      throw encoding_refused(path, "UTF-32");
    case ByteOrderMark::kNone:
      break;
  }
  return head;
}

std::string_view before_ctrl_z(std::string_view data, bool* ended) noexcept {
  const std::size_t z = data.find(kCtrlZ);
  *ended = z != std::string_view::npos;
  return *ended ? data.substr(0, z) : data;
}

}  // namespace nimbrel
