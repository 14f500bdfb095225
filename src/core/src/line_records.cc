/*
 * Splits a list that arrives block by block into records of whole lines. Positions are offsets in
 * the list, so they stay good when a read moves the buffer; views into it may not.
 */
#include "line_records.h"

namespace nimbrel {

std::int64_t LineRecords::line_end(std::int64_t at) {
  for (;;) {
    const std::string_view data = in_.bytes(at, in_.held_to());
    const std::size_t lf = data.find('\n');
    if (lf != std::string_view::npos) return at + static_cast<std::int64_t>(lf) + 1;
    if (in_.at_end()) return data.empty() ? -1 : in_.held_to();
    in_.more(pos_);
  }
}

bool LineRecords::skip_blank_lines() {
  for (;;) {
    const std::int64_t e = line_end(pos_);
    if (e < 0) return false;
    if (!trim_spaces(line_at(pos_, e)).empty()) return true;
    pos_ = e;
    ++line_;
  }
}

void LineRecords::take_lines(Record& record, std::int64_t end, std::int64_t lines) {
  // The blank lines after a record are its separator, kept with it.
  std::int64_t past = end;
  for (;;) {
    const std::int64_t e = line_end(past);
    if (e < 0 || !trim_spaces(line_at(past, e)).empty()) break;
    past = e;
    ++lines;
  }
  // The views are taken only now, since line_end() above may read more and move the bytes under an
  // earlier view.
  record.begin = pos_;
  record.end = past;
  record.line = line_;
  record.text = without_line_end(in_.bytes(pos_, end));
  record.written = in_.bytes(pos_, past);
  pos_ = past;
  line_ += lines;
}

}  // namespace nimbrel
