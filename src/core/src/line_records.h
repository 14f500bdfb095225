// What the readers of line-based formats (vCard, LDIF) share: records of
// whole lines, blank lines between them, and logical lines made of folded
// physical ones.
#ifndef NIMBREL_LINE_RECORDS_H_
#define NIMBREL_LINE_RECORDS_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "format_reader.h"
#include "record_text.h"

namespace nimbrel {

class LineRecords : public FormatReader {
 protected:
  explicit LineRecords(ListInput& input) : in_(input), pos_(input.text_start()) {}

  // Returns the end of the line at `at`, its line end included, reading
  // more as needed (keeping the bytes from pos_ on); -1 when nothing is
  // left at `at`.
  std::int64_t line_end(std::int64_t at);

  // Returns the line [at, end) without its line end.
  std::string_view line_at(std::int64_t at, std::int64_t end) const { return without_line_end(in_.bytes(at, end)); }

  // Skips blank lines at pos_. Returns false at the end of the list.
  bool skip_blank_lines();

  // Makes the lines [pos_, end), `lines` of them, the record, with the
  // blank lines after them as its separator, and moves past them all.
  void take_lines(Record& record, std::int64_t end, std::int64_t lines);

  // Calls take(logical, line) for each logical line of text: physical ones
  // joined where a line end is followed by a blank or tab (which is
  // dropped), each with the line it starts on. join_soft(so_far) says
  // whether a line ending in "=" continues (quoted-printable).
  template <class JoinSoft, class Take>
  static void logical_lines(std::string_view text, std::int64_t first_line, JoinSoft join_soft, Take take);

  ListInput& in_;
  std::int64_t pos_;       // where the next record starts
  std::int64_t line_ = 1;  // the line it starts on
  std::deque<std::string> scratch_;  // copies that the record's views point into
};

template <class JoinSoft, class Take>
void LineRecords::logical_lines(std::string_view text, std::int64_t first_line, JoinSoft join_soft, Take take) {
  std::string current;
  std::int64_t current_line = 0;
  bool have = false;
  std::int64_t at_line = first_line;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t e = text.find('\n', at);
    if (e == std::string_view::npos) e = text.size();
    std::string_view physical = text.substr(at, e - at);
    if (!physical.empty() && physical.back() == '\r') physical.remove_suffix(1);
    if (have && !physical.empty() && blank(physical.front())) {
      current.append(physical.substr(1));
    } else if (have && !current.empty() && current.back() == '=' && join_soft(current)) {
      current.pop_back();
      current.append(physical);
    } else {
      if (have) take(current, current_line);
      current.assign(physical);
      current_line = at_line;
      have = true;
    }
    ++at_line;
    if (e == text.size()) break;
    at = e + 1;
  }
  if (have) take(current, current_line);
}

}  // namespace nimbrel

#endif  // NIMBREL_LINE_RECORDS_H_
