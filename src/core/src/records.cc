// RecordReader: one reader for the four shapes of a list, over a buffer that
// holds the record in progress and what has been read past it. Finding where
// a record ends resumes where the last look stopped, so a record that spans
// many blocks is scanned once; the record is then parsed once, whole.
#include "nimbrel/records.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <optional>

#include "config.h"
#include "file_io.h"
#include "nimbrel/addresses.h"
#include "nimbrel/engine.h"
#include "nimbrel/error.h"
#include "nimbrel/list_format.h"
#include "sheet_records.h"

namespace nimbrel {
namespace {

// How much of a list's start decides its shape, and how many of a table's
// first rows decide which columns hold addresses.
constexpr std::size_t kShapeWindow = 64 * 1024;
constexpr int kShapeRows = 200;
// The most header fields an error message lists.
constexpr std::size_t kFieldsShown = 12;

constexpr std::size_t npos = std::string_view::npos;

bool blank(char c) noexcept { return c == ' ' || c == '\t'; }

char lower_byte(char c) noexcept { return fold_byte(c); }

bool equals_ci(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_byte(a[i]) != lower_byte(b[i])) return false;
  }
  return true;
}

bool starts_ci(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && equals_ci(text.substr(0, prefix.size()), prefix);
}

bool ends_ci(std::string_view text, std::string_view suffix) noexcept {
  return text.size() >= suffix.size() && equals_ci(text.substr(text.size() - suffix.size()), suffix);
}

// The length of the blank, line end or invisible space at text[i], or 0:
// no-break space, zero-width space, joiners, word joiner, narrow no-break
// space, ideographic space and a byte-order mark, in UTF-8.
std::size_t space_at(std::string_view text, std::size_t i) noexcept {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') return 1;
  const std::size_t left = text.size() - i;
  if (c == 0xC2 && left >= 2 && byte(i + 1) == 0xA0) return 2;
  if (left < 3) return 0;
  if (c == 0xE2 && byte(i + 1) == 0x80 &&
      (byte(i + 2) == 0x8B || byte(i + 2) == 0x8C || byte(i + 2) == 0x8D || byte(i + 2) == 0xAF)) {
    return 3;
  }
  if (c == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) == 0xA0) return 3;
  if (c == 0xE3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80) return 3;
  if (c == 0xEF && byte(i + 1) == 0xBB && byte(i + 2) == 0xBF) return 3;
  return 0;
}

// The length of the space (as space_at()) that ends text, or 0.
std::size_t space_before_end(std::string_view text) noexcept {
  for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
    if (space_at(text, text.size() - n) == n) return n;
  }
  return 0;
}

// text without spaces (as space_at()) and the bytes in `also` at its ends.
std::string_view trim_spaces(std::string_view text, std::string_view also = {}) noexcept {
  for (;;) {
    if (text.empty()) return text;
    if (const std::size_t n = space_at(text, 0); n > 0) {
      text.remove_prefix(n);
    } else if (also.find(text.front()) != npos) {
      text.remove_prefix(1);
    } else {
      break;
    }
  }
  for (;;) {
    if (text.empty()) return text;
    if (const std::size_t n = space_before_end(text); n > 0) {
      text.remove_suffix(n);
    } else if (also.find(text.back()) != npos) {
      text.remove_suffix(1);
    } else {
      break;
    }
  }
  return text;
}

// What a token offers as an address: without enclosing quotes or angle
// brackets, a "mailto:" prefix and its "?query", and ";" or "," at its ends.
std::string_view candidate(std::string_view token) noexcept {
  token = trim_spaces(token, ";,");
  if (token.size() >= 2 && token.front() == '<' && token.back() == '>') token = trim_spaces(token.substr(1, token.size() - 2), ";,");
  if (token.size() >= 2 && token.front() == '"' && token.back() == '"') token = trim_spaces(token.substr(1, token.size() - 2), ";,");
  if (starts_ci(token, "mailto:")) {
    token.remove_prefix(7);
    token = token.substr(0, token.find('?'));
    token = trim_spaces(token, ";,");
  }
  return token;
}

// Bytes that send a text down the careful path of for_each_address_part().
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> t{};
  for (const char c : std::string_view(";,:<>()\" \t\r\n\v\f")) t[static_cast<unsigned char>(c)] = true;
  t[0xC2] = t[0xE2] = t[0xE3] = t[0xEF] = true;
  return t;
}();

// One part (between separators) of for_each_address_part().
void one_part(std::string_view part, AddressParts& parts) {
  part = trim_spaces(part);
  if (part.empty()) return;
  int found = 0;
  // Angle brackets outside quotes give the addresses; the rest is names.
  bool quoted = false;
  bool angles = false;
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '<' && !quoted) {
      const std::size_t close = part.find('>', i + 1);
      if (close == npos) break;
      angles = true;
      const std::string_view inner = candidate(part.substr(i + 1, close - i - 1));
      if (is_address(inner)) {
        parts.address(inner);
        ++found;
      }
      i = close;
    }
  }
  if (!angles) {
    // Tokens between blanks outside quotes; "(comments)" separate them too
    // and are left out.
    std::size_t i = 0;
    while (i < part.size()) {
      const std::size_t start = i;
      bool in_quote = false;
      while (i < part.size()) {
        const char c = part[i];
        if (c == '"') {
          in_quote = !in_quote;
        } else if (!in_quote) {
          if (c == '(' || space_at(part, i) > 0) break;
        }
        ++i;
      }
      const std::string_view token = candidate(part.substr(start, i - start));
      if (is_address(token)) {
        parts.address(token);
        ++found;
      }
      if (i < part.size() && part[i] == '(') {
        int depth = 0;
        for (; i < part.size(); ++i) {
          if (part[i] == '(') ++depth;
          if (part[i] == ')' && --depth == 0) break;
        }
        if (i < part.size()) ++i;
      } else if (i < part.size()) {
        i += space_at(part, i);
      }
    }
  }
  if (found == 0) parts.other(part);
}

// The line ends in text: LF, CR LF and CR alone each count once.
std::int64_t count_line_ends(std::string_view text) noexcept {
  std::int64_t n = std::count(text.begin(), text.end(), '\n');
  for (std::size_t cr = text.find('\r'); cr != npos; cr = text.find('\r', cr + 1)) {
    if (cr + 1 == text.size() || text[cr + 1] != '\n') ++n;
  }
  return n;
}

// text without the one line end that ends it, if any.
std::string_view without_line_end(std::string_view text) noexcept {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

// --- Header names ---

// A header names an address column when, A-Z folded and without blanks,
// hyphens, underscores, dots and digits, it is a word for an e-mail address
// with at most one qualifier in front ("primary", "work", ...) and one
// behind ("address", "value", ...). "Email Format" or "E-mail 1 - Type" is
// about an address, not one.
constexpr std::string_view kQualifiersBefore[] = {
    "",        "primary",   "secondary", "work",       "home",   "other",         "business",
    "personal", "private",  "main",      "alternate",  "alternative", "alt",      "additional",
    "contact", "second",    "mozillasecond", "adresse", "adresse", "subscriber", "customer", "your", "user"};
constexpr std::string_view kWords[] = {"email", "mail", "courriel", "correoelectronico", "correoelectrónico",
                                       "correo"};
constexpr std::string_view kQualifiersAfter[] = {"", "address", "addr", "adresse", "adres", "value", "adresa",
                                                 "indirizzo"};

std::string header_key(std::string_view header) {
  std::string key;
  for (const char c : trim_spaces(header)) {
    if (c == ' ' || c == '\t' || c == '-' || c == '_' || c == '.' || (c >= '0' && c <= '9')) continue;
    key.push_back(lower_byte(c));
  }
  return key;
}

// --- CSV fields ---

// One field of a row: its text (unquoted) and where its raw bytes start in
// the row.
struct Field {
  std::string_view text;
  std::size_t at = 0;
};

// Splits row (one record, without its last line end) into fields at d: a
// field that begins with a double quote (after blanks) runs to the next lone
// quote, holding delimiters, line ends and doubled quotes (one quote each),
// or to the row's end when no quote closes it; text after its closing quote
// is kept. Blanks at the ends of an unquoted field are dropped. Stops after
// `most` fields. Unquoted texts that need a copy go to scratch.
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
    ++p;  // the delimiter
  }
}

// Where a table row ends, found a block at a time: the state of the scan
// between blocks.
struct RowScan {
  std::size_t from = 0;        // bytes of the row scanned so far
  bool in_quote = false;
  bool field_start = true;
  std::size_t quote_open = 0;  // where the open quote stands
};

// Returns the length of the row at the start of data, its line end included,
// or npos when data ends first: inside a quote, or before a line end while
// more may follow (!at_end). A row ends at LF, CR LF or CR outside quotes.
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
      if (q + 1 == e && !at_end) {
        p = q;
        break;
      }
      if (q + 1 < e && q[1] == '"') {
        p = q + 2;
        continue;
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
  if (at_end && !s.in_quote) return data.size();
  return npos;
}

// The end of the line that holds data[at], its line end included.
std::size_t line_end_after(std::string_view data, std::size_t at) noexcept {
  const std::size_t e = data.find_first_of("\r\n", at);
  if (e == npos) return data.size();
  return e + 1 + (data[e] == '\r' && e + 1 < data.size() && data[e + 1] == '\n' ? 1 : 0);
}

// Parses a column number: digits only, at least 1. Returns 0 otherwise.
std::size_t column_number(std::string_view text) noexcept {
  if (text.empty() || text.size() > 9) return 0;
  std::size_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

// --- Decoding ---

int base64_value(char c) noexcept {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

// Decodes base64, skipping whatever is not of its alphabet.
std::string from_base64(std::string_view text) {
  std::string out;
  unsigned bits = 0;
  int held = 0;
  for (const char c : text) {
    const int v = base64_value(c);
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<unsigned>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  return out;
}

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower_byte(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string from_quoted_printable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// A vCard value without its backslash escapes.
std::string vcard_unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      out.push_back(next == 'n' || next == 'N' ? ' ' : next);
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Collects the parts of one text into a record, at one line.
class PartsInto final : public AddressParts {
 public:
  PartsInto(Record& record, std::int64_t line) : record_(record), line_(line) {}
  void address(std::string_view address) override { record_.addresses.push_back({address, line_}); }
  void other(std::string_view part) override { record_.set_aside.push_back({part, line_}); }

 private:
  Record& record_;
  std::int64_t line_;
};

// Counts what one text gives.
class PartsCount final : public AddressParts {
 public:
  int addresses = 0;
  void address(std::string_view) override { ++addresses; }
  void other(std::string_view) override {}
};

}  // namespace

bool names_address_column(std::string_view header) {
  const std::string key = header_key(header);
  for (const std::string_view before : kQualifiersBefore) {
    if (!std::string_view(key).starts_with(before)) continue;
    const std::string_view rest = std::string_view(key).substr(before.size());
    for (const std::string_view word : kWords) {
      if (!rest.starts_with(word)) continue;
      const std::string_view after = rest.substr(word.size());
      if (std::find(std::begin(kQualifiersAfter), std::end(kQualifiersAfter), after) != std::end(kQualifiersAfter)) {
        return true;
      }
    }
  }
  return false;
}

void for_each_address_part(std::string_view text, AddressParts& parts) {
  // The common case, one bare address or one plain word, without a copy.
  if (std::none_of(text.begin(), text.end(), [](char c) { return kSpecial[static_cast<unsigned char>(c)]; })) {
    if (text.empty()) return;
    if (is_address(text)) {
      parts.address(text);
    } else {
      parts.other(text);
    }
    return;
  }
  // Parts end at ";", "," and ":::" outside quotes, angle brackets and
  // parentheses.
  std::size_t start = 0;
  bool quoted = false;
  int angle = 0;
  int paren = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '<') {
      ++angle;
    } else if (c == '>') {
      if (angle > 0) --angle;
    } else if (c == '(') {
      ++paren;
    } else if (c == ')') {
      if (paren > 0) --paren;
    } else if (angle == 0 && paren == 0) {
      if (c == ';' || c == ',') {
        one_part(text.substr(start, i - start), parts);
        start = i + 1;
      } else if (c == ':' && text.substr(i, 3) == ":::") {
        one_part(text.substr(start, i - start), parts);
        start = i + 3;
        i += 2;
      }
    }
  }
  one_part(text.substr(start), parts);
}

std::string describe(const ListShape& shape) {
  switch (shape.kind) {
    case ShapeKind::kVCard:
      return "vCard contacts";
    case ShapeKind::kLdif:
      return "LDIF entries";
    case ShapeKind::kItems:
      return "items";
    case ShapeKind::kTable:
      break;
  }
  std::string text = shape.address_columns.size() == 1 ? "the column " : "the columns ";
  for (std::size_t i = 0; i < shape.address_columns.size(); ++i) {
    if (i > 0) text += i + 1 == shape.address_columns.size() ? " and " : ", ";
    const std::size_t c = shape.address_columns[i];
    text += c < shape.columns.size() && shape.header ? "\"" + shape.columns[c] + "\"" : std::to_string(c + 1);
  }
  if (shape.sheet != SheetKind::kNone) text += " of the sheet \"" + shape.sheet_name + "\"";
  return text;
}

std::string warning_line(const ListWarning& warning) {
  return warning.list + ":" + std::to_string(warning.line) + ": " + warning.message;
}

// ---------------------------------------------------------------------------

struct RecordReader::Impl {
  Impl(const std::string& name_, const ReadingOptions& options_, EventPump* pump_)
      : name(name_), options(options_), pump(pump_) {}
  ~Impl() { std::free(buffer); }

  std::string name;
  ReadingOptions options;
  EventPump* pump;
  std::optional<InputFile> file;
  std::string_view memory;  // the text read, when not a file
  std::size_t memory_read = 0;

  // The buffer: bytes [held_from, held_to) of the list stand at
  // buffer[0, held_to - held_from).
  char* buffer = nullptr;
  std::size_t capacity = 0;
  std::int64_t held_from = 0;
  std::int64_t held_to = 0;
  bool at_end = false;  // nothing more to read: end of the file or a Ctrl-Z

  ListShape shape;
  std::vector<ListWarning> warnings;
  std::int64_t pos = 0;   // where the next record starts
  std::int64_t line = 1;  // the line it starts on

  // Tables.
  RowScan row_scan;
  std::vector<Field> fields;
  std::size_t fields_wanted = 0;  // fields read of each row: up to the last address column
  // Items: the classic splitter, and where the next item's bytes begin.
  struct ItemSink {
    static constexpr bool kStoresBytes = false;
    static constexpr bool kVerbatim = true;
    Impl* reader;
    void item(std::size_t length, std::int64_t at_line) { reader->item_found(length, at_line); }
  };
  ListSplitter splitter;
  ItemSink sink{this};
  std::int64_t fed = 0;           // bytes given to the splitter
  std::int64_t item_cursor = 0;   // just past the last item's delimiter
  bool after_cr = false;          // that delimiter was a CR
  bool splitter_finished = false;
  struct Item {
    std::int64_t begin, text_end, end, line;
  };
  std::deque<Item> items;
  // LDIF: a first entry that is only "version:" is no record.
  bool ldif_first = true;

  std::deque<std::string> scratch;  // copies the record's views may point into

  // A spreadsheet, read by its own reader.
  std::unique_ptr<SheetRecords> sheet;

  std::string_view bytes(std::int64_t from, std::int64_t to) const noexcept {
    return {buffer + (from - held_from), static_cast<std::size_t>(to - from)};
  }

  // Reads one more block, keeping the bytes from keep_from on. Returns false
  // when the list has ended.
  bool more(std::int64_t keep_from) {
    if (at_end) return false;
    constexpr std::size_t kBlock = config::kReadBlock;
    const std::size_t keep = static_cast<std::size_t>(held_to - keep_from);
    if (keep_from > held_from) {
      std::memmove(buffer, buffer + (keep_from - held_from), keep);
      held_from = keep_from;
    }
    if (capacity - keep < kBlock) {
      const std::size_t grown = std::max(capacity * 2, keep + kBlock);
      void* bigger = std::realloc(buffer, grown);
      if (bigger == nullptr) throw std::bad_alloc();
      buffer = static_cast<char*>(bigger);
      capacity = grown;
    }
    std::size_t got = 0;
    if (file) {
      got = file->read(buffer + keep, kBlock);
    } else {
      got = std::min(kBlock, memory.size() - memory_read);
      std::memcpy(buffer + keep, memory.data() + memory_read, got);
      memory_read += got;
    }
    bool ctrl_z = false;
    const std::string_view read = before_ctrl_z(std::string_view(buffer + keep, got), &ctrl_z);
    const bool ended = ctrl_z || got < kBlock;
    if (held_to == 0 && !read.empty()) {
      const std::size_t bom = read.size() - skip_byte_order_mark(read, name).size();
      pos = static_cast<std::int64_t>(bom);
      shape.preamble_end = pos;
      shape.preamble.assign(read.substr(0, bom));
      item_cursor = fed = pos;
    }
    held_to += static_cast<std::int64_t>(read.size());
    if (ended) {
      at_end = true;
      if (file) file->check_unchanged();
    }
    if (pump != nullptr) pump->pump();
    return !read.empty() || !at_end;
  }

  // Reads until at least n bytes from pos are held or the list has ended.
  void hold(std::size_t n) {
    while (!at_end && held_to - pos < static_cast<std::int64_t>(n)) more(pos);
  }

  void warn(std::int64_t at_line, std::string message) {
    warnings.push_back({name, at_line, std::move(message)});
  }

  // --- Shape ---

  void find_shape() {
    hold(kShapeWindow);
    const std::string_view window =
        bytes(pos, std::min<std::int64_t>(held_to, pos + static_cast<std::int64_t>(kShapeWindow)));
    const bool whole = at_end && held_to - pos <= static_cast<std::int64_t>(kShapeWindow);
    const bool forced = !options.columns.empty() || options.delimiter != 0;
    if (!forced) {
      if (ends_ci(name, ".vcf") || ends_ci(name, ".vcard") || looks_like_vcard(window)) {
        shape.kind = ShapeKind::kVCard;
        return;
      }
      if (ends_ci(name, ".ldif") || looks_like_ldif(window)) {
        shape.kind = ShapeKind::kLdif;
        return;
      }
    }
    find_table(window, whole);
  }

  static bool looks_like_vcard(std::string_view window) {
    window = trim_spaces(window);
    const std::string_view first = trim_spaces(window.substr(0, window.find('\n')));
    return equals_ci(first, "BEGIN:VCARD");
  }

  static bool looks_like_ldif(std::string_view window) {
    std::size_t at = 0;
    while (at < window.size()) {
      std::size_t e = window.find('\n', at);
      if (e == npos) e = window.size();
      const std::string_view line = trim_spaces(window.substr(at, e - at));
      at = e + 1;
      if (line.empty() || line.front() == '#' || starts_ci(line, "version:")) continue;
      return starts_ci(line, "dn:");
    }
    return false;
  }

  // The header line of window, split at d, and the rows after it that the
  // window holds whole.
  struct TableLook {
    char delimiter;
    std::vector<std::string> header;
    std::vector<std::size_t> named;     // columns whose header names an address
    std::vector<std::size_t> accepted;  // those of them whose cells hold addresses
  };

  TableLook look_as_table(std::string_view window, bool whole, char d) {
    TableLook look{d, {}, {}, {}};
    RowScan s;
    const std::size_t header_end = scan_row(window, d, s, whole);
    if (header_end == npos) return look;
    std::deque<std::string> copies;
    std::vector<Field> row_fields;
    split_fields(without_line_end(window.substr(0, header_end)), d, static_cast<std::size_t>(-1), row_fields, copies);
    for (const Field& f : row_fields) look.header.emplace_back(trim_spaces(f.text));
    for (std::size_t i = 0; i < look.header.size(); ++i) {
      if (names_address_column(look.header[i])) look.named.push_back(i);
    }
    if (look.named.empty()) return look;
    std::vector<int> cells(look.header.size(), 0);
    std::vector<int> held(look.header.size(), 0);
    std::size_t at = header_end;
    for (int rows = 0; rows < kShapeRows && at < window.size(); ++rows) {
      RowScan rs;
      const std::string_view rest = window.substr(at);
      const std::size_t n = scan_row(rest, d, rs, whole);
      if (n == npos) break;
      split_fields(without_line_end(rest.substr(0, n)), d, look.named.back() + 1, row_fields, copies);
      for (const std::size_t c : look.named) {
        if (c >= row_fields.size() || trim_spaces(row_fields[c].text).empty()) continue;
        ++cells[c];
        PartsCount count;
        for_each_address_part(row_fields[c].text, count);
        if (count.addresses > 0) ++held[c];
      }
      at += n;
      copies.clear();
    }
    for (const std::size_t c : look.named) {
      if (held[c] * 2 >= cells[c]) look.accepted.push_back(c);
    }
    return look;
  }

  // The fields of a header as an error message shows them.
  static std::string shown_fields(const std::vector<std::string>& header) {
    std::string has;
    for (std::size_t i = 0; i < header.size() && i < kFieldsShown; ++i) {
      has += (i > 0 ? ", \"" : "\"") + header[i] + "\"";
    }
    if (header.size() > kFieldsShown) has += ", ...";
    return has.empty() ? "nothing" : has;
  }

  void find_table(std::string_view window, bool whole) {
    constexpr char kDelimiters[] = {',', ';', '\t', '|'};
    const std::string_view candidates =
        options.delimiter != 0 ? std::string_view(&options.delimiter, 1) : std::string_view(kDelimiters, 4);
    std::optional<TableLook> best;
    std::optional<TableLook> widest;
    for (const char d : candidates) {
      TableLook look = look_as_table(window, whole, d);
      if (!look.accepted.empty() && (!best || look.header.size() > best->header.size())) best = look;
      if (!widest || look.header.size() > widest->header.size()) widest = std::move(look);
    }
    const bool empty_list = trim_spaces(window).empty();
    if (options.columns.empty()) {
      if (!best) {
        if (options.delimiter == 0) return;  // items
        if (widest->named.empty() && !empty_list) {
          throw Error(ErrorKind::kFormat, name,
                      "has no column named for e-mail addresses in its first line, which holds " +
                          shown_fields(widest->header) + "; choose one with --column");
        }
        best = widest;
      }
      shape.kind = ShapeKind::kTable;
      shape.delimiter = best->delimiter;
      shape.columns = best->header;
      shape.header = !best->named.empty();
      shape.address_columns = best->accepted;
      if (shape.address_columns.empty()) shape.address_columns = best->named;
    } else {
      const TableLook& look = best ? *best : *widest;
      shape.kind = ShapeKind::kTable;
      shape.delimiter = look.delimiter;
      shape.columns = look.header;
      shape.header = !look.named.empty();
      for (const std::string& wanted : options.columns) {
        if (empty_list) break;
        if (const std::size_t number = column_number(wanted); number > 0) {
          if (number > look.header.size()) {
            throw Error(ErrorKind::kFormat, name,
                        "has no column " + wanted + ": its first line holds " + std::to_string(look.header.size()) +
                            (look.header.size() == 1 ? " column" : " columns"));
          }
          shape.address_columns.push_back(number - 1);
          continue;
        }
        const std::string_view key = trim_spaces(wanted);
        const auto found = std::find_if(look.header.begin(), look.header.end(),
                                        [&](const std::string& h) { return !key.empty() && equals_ci(h, key); });
        if (found == look.header.end()) {
          throw Error(ErrorKind::kFormat, name,
                      "has no column \"" + wanted + "\": its first line holds " + shown_fields(look.header));
        }
        shape.header = true;
        shape.address_columns.push_back(static_cast<std::size_t>(found - look.header.begin()));
      }
    }
    fields_wanted = shape.address_columns.empty()
                        ? 0
                        : *std::max_element(shape.address_columns.begin(), shape.address_columns.end()) + 1;
    if (shape.header) {
      // The header is read as a row is, and not given as one.
      Record header;
      next_row(header, /*is_header=*/true);
      shape.preamble_end = pos;
      shape.preamble.append(bytes(header.begin, header.end));
    }
  }

  // --- Tables ---

  bool next_row(Record& record, bool is_header = false) {
    std::size_t n = npos;
    for (;;) {
      const std::string_view data = bytes(pos, held_to);
      n = scan_row(data, shape.delimiter, row_scan, at_end);
      if (n != npos) break;
      if (at_end) {
        // A quote that no later byte closes: the field ends at its line end.
        n = line_end_after(data, row_scan.quote_open);
        const std::int64_t quote_line = line + count_line_ends(data.substr(0, row_scan.quote_open));
        warn(quote_line, "a quote opened on this line is never closed; the field ends at the line's end");
        break;
      }
      more(pos);
    }
    row_scan = RowScan{};
    if (n == 0) return false;
    const std::string_view raw = bytes(pos, pos + static_cast<std::int64_t>(n));
    record.begin = pos;
    record.end = pos + static_cast<std::int64_t>(n);
    record.line = line;
    record.text = without_line_end(raw);
    const std::int64_t lines = count_line_ends(raw);
    pos = record.end;
    line += lines;
    if (is_header) return true;
    const bool one_line = lines <= 1;
    split_fields(record.text, shape.delimiter, fields_wanted, fields, scratch);
    for (const std::size_t c : shape.address_columns) {
      if (c >= fields.size()) continue;
      const Field& f = fields[c];
      const std::int64_t at_line = one_line ? record.line : record.line + count_line_ends(record.text.substr(0, f.at));
      PartsInto into(record, at_line);
      for_each_address_part(f.text, into);
    }
    return true;
  }

  // --- Items ---

  void item_found(std::size_t length, std::int64_t splitter_line) {
    std::int64_t p = item_cursor;
    if (after_cr && p < held_to && bytes(p, p + 1)[0] == '\n') ++p;
    while (p < held_to && blank(bytes(p, p + 1)[0])) ++p;
    const std::int64_t begin = p;
    std::int64_t text_end = begin + static_cast<std::int64_t>(length);
    while (text_end > begin && blank(bytes(text_end - 1, text_end)[0])) --text_end;
    const std::int64_t stop = begin + static_cast<std::int64_t>(length);
    std::int64_t end = stop;
    after_cr = false;
    if (stop < held_to) {
      const char d = bytes(stop, stop + 1)[0];
      end = stop + 1;
      after_cr = d == '\r';
      if (after_cr && end < held_to && bytes(end, end + 1)[0] == '\n') {
        ++end;
        after_cr = false;
      }
    }
    item_cursor = end;
    if (text_end > begin) items.push_back({begin, text_end, end, splitter_line});
  }

  bool next_item(Record& record) {
    while (items.empty()) {
      if (fed < held_to) {
        const std::string_view fresh = bytes(fed, held_to);
        fed = held_to;
        splitter.feed(fresh, Fold::kAsIs, sink);
      } else if (!at_end) {
        more(item_cursor);
      } else if (!splitter_finished) {
        splitter_finished = true;
        splitter.finish(sink);
      } else {
        return false;
      }
    }
    const Item item = items.front();
    items.pop_front();
    record.begin = item.begin;
    record.end = item.end;
    record.line = item.line;
    record.text = bytes(item.begin, item.text_end);
    PartsInto into(record, item.line);
    for_each_address_part(record.text, into);
    return true;
  }

  // --- vCard and LDIF: records of whole lines ---

  // The line at `at`: its end, line end included, reading more as needed
  // (keeping the bytes from pos on). npos when nothing is left at `at`.
  std::int64_t line_end(std::int64_t at) {
    for (;;) {
      const std::string_view data = bytes(at, held_to);
      const std::size_t lf = data.find('\n');
      if (lf != npos) return at + static_cast<std::int64_t>(lf) + 1;
      if (at_end) return data.empty() ? -1 : held_to;
      more(pos);
    }
  }

  std::string_view line_at(std::int64_t at, std::int64_t end) const { return without_line_end(bytes(at, end)); }

  // Skips blank lines at pos. Returns false at the end of the list.
  bool skip_blank_lines() {
    for (;;) {
      const std::int64_t e = line_end(pos);
      if (e < 0) return false;
      if (!trim_spaces(line_at(pos, e)).empty()) return true;
      pos = e;
      ++line;
    }
  }

  void take_lines(Record& record, std::int64_t end, std::int64_t lines) {
    record.begin = pos;
    record.end = end;
    record.line = line;
    record.text = without_line_end(bytes(pos, end));
    pos = end;
    line += lines;
  }

  // Logical lines of a record: physical ones joined where a line end is
  // followed by a blank or tab (which is dropped), each with the line it
  // starts on. `join_soft` says whether a line ending in "=" continues
  // (quoted-printable), given the logical line so far.
  template <class Take, class JoinSoft>
  void logical_lines(std::string_view text, std::int64_t first_line, JoinSoft join_soft, Take take) {
    std::string current;
    std::int64_t current_line = 0;
    bool have = false;
    std::int64_t at_line = first_line;
    std::size_t at = 0;
    while (at <= text.size()) {
      std::size_t e = text.find('\n', at);
      if (e == npos) e = text.size();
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

  bool next_card(Record& record) {
    if (!skip_blank_lines()) return false;
    const std::int64_t first_end = line_end(pos);
    if (!equals_ci(trim_spaces(line_at(pos, first_end)), "BEGIN:VCARD")) {
      take_lines(record, first_end, 1);  // text outside a card: set aside whole
      return true;
    }
    std::int64_t at = first_end;
    std::int64_t lines = 1;
    bool closed = false;
    for (;;) {
      const std::int64_t e = line_end(at);
      if (e < 0) break;
      ++lines;
      const bool end_line = equals_ci(trim_spaces(line_at(at, e)), "END:VCARD");
      at = e;
      if (end_line) {
        closed = true;
        break;
      }
    }
    if (!closed) warn(line, "this card has no END:VCARD; it runs to the end of the list");
    take_lines(record, at, lines);
    logical_lines(
        record.text, record.line,
        [](const std::string& so_far) {
          const std::size_t colon = so_far.find(':');
          const std::string_view name = std::string_view(so_far).substr(0, colon);
          for (std::size_t i = 0; i + 16 <= name.size(); ++i) {
            if (equals_ci(name.substr(i, 16), "QUOTED-PRINTABLE")) return true;
          }
          return false;
        },
        [&](const std::string& logical, std::int64_t at_line) { card_property(record, logical, at_line); });
    return true;
  }

  void card_property(Record& record, std::string_view logical, std::int64_t at_line) {
    // NAME and parameters end at the first colon outside a quoted parameter.
    std::size_t colon = npos;
    bool quoted = false;
    for (std::size_t i = 0; i < logical.size(); ++i) {
      if (logical[i] == '"') quoted = !quoted;
      if (logical[i] == ':' && !quoted) {
        colon = i;
        break;
      }
    }
    if (colon == npos) return;
    const std::string_view head = logical.substr(0, colon);
    std::string_view name = head.substr(0, head.find(';'));
    if (const std::size_t dot = name.rfind('.'); dot != npos) name.remove_prefix(dot + 1);  // a group
    if (!equals_ci(trim_spaces(name), "EMAIL")) return;
    bool qp = false;
    bool b64 = false;
    std::string_view params = head.substr(std::min(head.size(), head.find(';')));
    while (!params.empty()) {
      params.remove_prefix(1);
      const std::string_view param = params.substr(0, params.find(';'));
      params.remove_prefix(param.size());
      const std::string_view value = param.substr(param.find('=') == npos ? 0 : param.find('=') + 1);
      if (equals_ci(value, "QUOTED-PRINTABLE") || equals_ci(param, "ENCODING=Q")) qp = true;
      if (equals_ci(value, "BASE64") || equals_ci(param, "ENCODING=B")) b64 = true;
    }
    std::string value(logical.substr(colon + 1));
    if (qp) value = from_quoted_printable(value);
    if (b64) value = from_base64(value);
    const std::string& kept = scratch.emplace_back(vcard_unescaped(value));
    PartsInto into(record, at_line);
    for_each_address_part(kept, into);
  }

  bool next_entry(Record& record) {
    for (;;) {
      if (!skip_blank_lines()) return false;
      std::int64_t at = pos;
      std::int64_t lines = 0;
      for (;;) {
        const std::int64_t e = line_end(at);
        if (e < 0) break;
        if (trim_spaces(line_at(at, e)).empty()) break;
        ++lines;
        at = e;
      }
      take_lines(record, at, lines);
      bool nothing_else = true;  // only comments, or the "version:" line that may open the list
      logical_lines(
          record.text, record.line, [](const std::string&) { return false; },
          [&](const std::string& logical, std::int64_t at_line) {
            if (logical.empty() || logical.front() == '#') return;
            if (!(ldif_first && starts_ci(logical, "version:"))) nothing_else = false;
            entry_attribute(record, logical, at_line);
          });
      ldif_first = false;
      if (nothing_else) {
        record = Record{};
        scratch.clear();
        continue;
      }
      return true;
    }
  }

  void entry_attribute(Record& record, std::string_view logical, std::int64_t at_line) {
    const std::size_t colon = logical.find(':');
    if (colon == npos) return;
    std::string_view attribute = logical.substr(0, colon);
    attribute = attribute.substr(0, attribute.find(';'));  // options
    if (!equals_ci(attribute, "mail") && !equals_ci(attribute, "mozillaSecondEmail")) return;
    std::string_view value = logical.substr(colon + 1);
    std::string decoded;
    if (!value.empty() && value.front() == ':') {
      decoded = from_base64(value.substr(1));
    } else if (!value.empty() && value.front() == '<') {
      return;  // a URL, not read
    } else {
      decoded.assign(trim_spaces(value));
    }
    const std::string& kept = scratch.emplace_back(std::move(decoded));
    PartsInto into(record, at_line);
    for_each_address_part(kept, into);
  }
};

RecordReader::RecordReader(const std::string& path, const ReadingOptions& options, const ListSources& sources,
                           EventPump* pump)
    : impl_(std::make_unique<Impl>(path, options, pump)) {
  impl_->file.emplace(path, sources);
  // A workbook is known by its content (a zip archive or an encrypted
  // one) or its name: a file named so that is none is refused, not read as
  // text.
  char head[8];
  const std::string_view peeked(head, impl_->file->peek(head, sizeof head));
  if (starts_zip(peeked) || starts_compound_file(peeked) || named_as_sheet(path)) {
    impl_->sheet = std::make_unique<SheetRecords>(path, impl_->file->descriptor(), peeked, options, pump);
    impl_->shape = impl_->sheet->shape();
    return;
  }
  impl_->find_shape();
}

RecordReader::RecordReader(const std::string& name, std::string_view text, const ReadingOptions& options)
    : impl_(std::make_unique<Impl>(name, options, nullptr)) {
  impl_->memory = text;
  impl_->find_shape();
}

RecordReader::~RecordReader() = default;

const ListShape& RecordReader::shape() const noexcept { return impl_->shape; }

const std::vector<ListWarning>& RecordReader::warnings() const noexcept { return impl_->warnings; }

bool RecordReader::next(Record& record) {
  Impl& r = *impl_;
  if (r.sheet) {
    if (r.sheet->next(record)) return true;
    r.file->check_unchanged();
    return false;
  }
  record.addresses.clear();
  record.set_aside.clear();
  r.scratch.clear();
  bool got = false;
  for (;;) {
    switch (r.shape.kind) {
      case ShapeKind::kItems:
        got = r.next_item(record);
        break;
      case ShapeKind::kTable:
        got = r.next_row(record);
        break;
      case ShapeKind::kVCard:
        got = r.next_card(record);
        break;
      case ShapeKind::kLdif:
        got = r.next_entry(record);
        break;
    }
    // A table row of nothing but blanks and delimiters is an empty row,
    // skipped as an empty item is.
    if (got && r.shape.kind == ShapeKind::kTable && record.addresses.empty() && record.set_aside.empty() &&
        std::all_of(record.text.begin(), record.text.end(),
                    [&](char c) { return blank(c) || c == r.shape.delimiter || c == '"'; })) {
      continue;
    }
    break;
  }
  if (got && record.addresses.empty() && record.set_aside.empty()) {
    record.set_aside.push_back({record.text, record.line});
  }
  return got;
}

}  // namespace nimbrel
