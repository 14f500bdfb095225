#include "nimbrel/list_format.h"

#include <algorithm>
#include <string>

#include "config.h"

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
  if (head.size() >= 2 && (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF")) {
    return ByteOrderMark::kUtf16;
  }
  return ByteOrderMark::kNone;
}

Error utf16_refused(const std::string& path) {
  return Error(ErrorKind::kFormat, path, "is UTF-16 text, which Nimbrel does not read; save it as UTF-8 or plain text");
}

std::string_view skip_byte_order_mark(std::string_view head, const std::string& path) {
  switch (detect_bom(head)) {
    case ByteOrderMark::kUtf8:
      head.remove_prefix(kUtf8Bom.size());
      break;
    case ByteOrderMark::kUtf16:
      throw utf16_refused(path);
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

namespace {

// Hands each item, as written, to `take` from a buffer that holds at most one
// block and the item in progress.
class ItemTaker {
 public:
  static constexpr bool kStoresBytes = true;
  static constexpr bool kVerbatim = true;

  explicit ItemTaker(const std::function<bool(std::string_view, std::int64_t)>& take) : take_(take) {}

  char* grow(std::size_t pending, std::size_t n) {
    // Items already handed over are not needed any more: the current one
    // moves to the front.
    if (start_ > 0 && pending > 0) std::copy_n(buffer_.data() + start_, pending, buffer_.data());
    start_ = 0;
    if (buffer_.size() < pending + n) buffer_.resize(std::max(pending + n, 2 * buffer_.size()));
    return buffer_.data();
  }
  void item(std::size_t length, std::int64_t line) {
    if (length > 0 && !done_) done_ = !take_(std::string_view(buffer_.data() + start_, length), line);
    start_ += length;
  }
  bool done() const noexcept { return done_; }

 private:
  const std::function<bool(std::string_view, std::int64_t)>& take_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool done_ = false;
};

}  // namespace

void for_each_item_as_written(std::string_view text, const std::function<bool(std::string_view, std::int64_t)>& take) {
  ItemTaker taker(take);
  ListSplitter splitter;
  for (std::size_t at = 0; at < text.size() && !taker.done() && !splitter.stopped(); at += config::kReadBlock) {
    splitter.feed(text.substr(at, config::kReadBlock), Fold::kAsIs, taker);
  }
  splitter.finish(taker);
}

}  // namespace nimbrel
