/*
 * Finds where a delimited row ends and cuts a row into fields, in two independent passes. scan_row
 * takes data that starts at the row's first byte; when it returns npos it can be called again with
 * the same bytes and more, carrying on from the state in RowScan. split_fields takes one whole row
 * and yields views into that row or into scratch, so both must outlive the fields. In both, a
 * quote opens a quoted field only where nothing but blanks precedes it.
 */
#include "csv_fields.h"

#include <cstring>

#include "record_text.h"

namespace nimbrel {

namespace {
constexpr std::size_t npos = std::string_view::npos;
}  // namespace

void split_fields(std::string_view row, char d, std::size_t most, std::vector<Field>& fields,
                  std::deque<std::string>& scratch) {
  fields.clear();
  std::size_t p = 0;
  for (;;) {
    if (fields.size() >= most) return;
    while (p < row.size() && blank(row[p]) && row[p] != d) ++p;
    const std::size_t at = p;
    if (p < row.size() && row[p] == '"') {
      ++p;
      const std::size_t open = p;
      std::size_t close = row.find('"', p);
      bool simple = true;
      while (close != npos && close + 1 < row.size() && row[close + 1] == '"') {
        simple = false;
        close = row.find('"', close + 2);
      }
      const std::size_t stop = close == npos ? row.size() : close;
      std::size_t after = stop == row.size() ? stop : stop + 1;
      std::size_t e = row.find(d, after);
      if (e == npos) e = row.size();
      const std::string_view rest = row.substr(after, e - after);
      const std::string_view trimmed_rest = trim_spaces(rest);
      if (simple && trimmed_rest.empty()) {
        fields.push_back({row.substr(open, stop - open), at});
      } else {
        // A deque never moves its strings as it grows, so views of earlier fields stay valid. For
        // "a""b" the loop copies a, one quote and b.
        std::string& text = scratch.emplace_back();
        for (std::size_t i = open; i < stop; ++i) {
          text.push_back(row[i]);
          if (row[i] == '"') ++i;  // a doubled quote is one
        }
        text.append(trimmed_rest);
        fields.push_back({text, at});
      }
      p = e;
    } else {
      std::size_t e = row.find(d, p);
      if (e == npos) e = row.size();
      std::string_view text = row.substr(p, e - p);
      while (!text.empty() && blank(text.back())) text.remove_suffix(1);
      fields.push_back({text, at});
      p = e;
    }
    if (p >= row.size()) return;
    // A delimiter at the row's very end leaves p at row.size(), so the next round adds an empty
    // last field: "a," gives two.
    ++p;  // the delimiter
  }
}

std::size_t scan_row(std::string_view data, char d, RowScan& s, bool at_end) {
  const char* const base = data.data();
  const char* p = base + s.from;
  const char* const e = base + data.size();
  while (p < e) {
    if (s.in_quote) {
      const auto* q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(e - p)));
      if (q == nullptr) {
        p = e;
        break;
      }
      // This quote may be the first half of a doubled one, so p stays on it and the next call
      // looks again.
      if (q + 1 == e && !at_end) {
        p = q;
        break;
      }
      if (q + 1 < e && q[1] == '"') {
        p = q + 2;
        continue;
      }
      // q closes the quote, if what follows it ends the field.
      const char* after = q + 1;
      while (after < e && blank(*after)) ++after;
      if (after == e && !at_end) {
        p = q;
        break;
      }
      const bool ends_field = after == e || *after == d || *after == '\r' || *after == '\n';
      // Without a line end since the opening quote, the quote closes here anyway and the text
      // after it stays in the field, as in "ab"c.
      if (!ends_field && data.find_first_of("\r\n", s.quote_open) < static_cast<std::size_t>(q - base)) {
        s.stray = true;
        return line_end_after(data, s.quote_open);
      }
      s.in_quote = false;
      s.field_start = false;
      p = q + 1;
      continue;
    }
    if (s.field_start && p == base + s.from) {
      // The common row: no quote and no CR before its LF.
      const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
      if (lf != nullptr) {
        const auto n = static_cast<std::size_t>(lf - p);
        if (std::memchr(p, '"', n) == nullptr) {
          const auto* cr = static_cast<const char*>(std::memchr(p, '\r', n));
          if (cr == nullptr || cr + 1 == lf) return static_cast<std::size_t>(lf + 1 - base);
        }
      }
    }
    const char c = *p;
    if (c == '\n') return static_cast<std::size_t>(p + 1 - base);
    if (c == '\r') {
      // An LF may open the next block; ending the row now would turn it into an empty row.
      if (p + 1 == e && !at_end) break;
      return static_cast<std::size_t>(p + 1 - base) + (p + 1 < e && p[1] == '\n' ? 1 : 0);
    }
    if (c == d) {
      s.field_start = true;
    } else if (c == '"' && s.field_start) {
      s.in_quote = true;
      s.quote_open = static_cast<std::size_t>(p - base);
    } else if (!blank(c)) {
      s.field_start = false;
    }
    ++p;
  }
  s.from = static_cast<std::size_t>(p - base);
  // An open quote gives npos even at the end of the input, with in_quote still set.
  if (at_end && !s.in_quote) return data.size();
  return npos;
}

std::size_t column_number(std::string_view text) noexcept {
  // Nine digits at most, so n cannot overflow 32 bits.
  if (text.empty() || text.size() > 9) return 0;
  std::size_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

}  // namespace nimbrel
