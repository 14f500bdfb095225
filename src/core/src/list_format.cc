/*
 * Folds text in place and checks how a list's bytes begin and end. skip_byte_order_mark() acts on
 * what detect_bom() finds: a UTF-8 mark is cut off, wide text is refused with an error, and other
 * text passes unchanged.
 */
#include "nimbrel/list_format.h"

#include <algorithm>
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
  // Takes the bytes left over from the blocks of 16, such as the last 3 of 35, or all of them
  // without SSE2.
  for (; i < n; ++i) text[i] = fold_byte(text[i]);
}

namespace {

// Returns true iff the code units of `width` bytes at the start of head
// hold one non-NUL byte at `at` and NULs elsewhere: the first unit, and
// three in four of the units in the first 32 bytes.
bool wide_units(std::string_view head, std::size_t width, std::size_t at) noexcept {
  // A unit cut off at the end does not count: 7 bytes make 3 units of width 2, and all 3 must
  // match, since 2 * 4 is less than 3 * 3.
  const std::size_t units = std::min<std::size_t>(head.size(), 32) / width;
  if (units < 2) return false;
  std::size_t matching = 0;
  for (std::size_t u = 0; u < units; ++u) {
    bool match = true;
    for (std::size_t b = 0; b < width && match; ++b) match = (head[u * width + b] != '\0') == (b == at);
    if (u == 0 && !match) return false;
    matching += match ? 1 : 0;
  }
  return matching * 4 >= units * 3;
}

}  // namespace

ByteOrderMark detect_bom(std::string_view head) noexcept {
  if (head.starts_with(kUtf8Bom)) return ByteOrderMark::kUtf8;
  using namespace std::string_view_literals;
  // UTF-32 is tested before UTF-16 because its little-endian mark, FF FE 00 00, begins with the
  // UTF-16 one. The sv suffix keeps the NULs, at which a plain literal would end.
  if (head.starts_with("\xFF\xFE\0\0"sv) || head.starts_with("\0\0\xFE\xFF"sv)) return ByteOrderMark::kUtf32;
  if (head.starts_with("\xFF\xFE"sv) || head.starts_with("\xFE\xFF"sv)) return ByteOrderMark::kUtf16;
  // Without a mark, the NULs beside ASCII characters tell: "a", NUL, "b", NUL is two units of
  // width 2 with the byte at 0, so UTF-16.
  if (wide_units(head, 4, 0) || wide_units(head, 4, 3)) return ByteOrderMark::kUtf32;
  if (wide_units(head, 2, 0) || wide_units(head, 2, 1)) return ByteOrderMark::kUtf16;
  return ByteOrderMark::kNone;
}

Error wide_text_refused(const std::string& path, ByteOrderMark encoding) {
  const char* name = encoding == ByteOrderMark::kUtf32 ? "UTF-32" : "UTF-16";
  return Error(ErrorKind::kFormat, path,
               std::string("is ") + name + " text, which Nimbrel does not read; save it as UTF-8 or plain text");
}

std::string_view skip_byte_order_mark(std::string_view head, const std::string& path) {
  const ByteOrderMark mark = detect_bom(head);
  switch (mark) {
    case ByteOrderMark::kUtf8:
      head.remove_prefix(kUtf8Bom.size());
      break;
    case ByteOrderMark::kUtf16:
    case ByteOrderMark::kUtf32:
      throw wide_text_refused(path, mark);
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
