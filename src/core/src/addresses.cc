#include "nimbrel/addresses.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "config.h"
#include "file_io.h"
#include "nimbrel/error.h"
#include "nimbrel/large_allocator.h"
#include "nimbrel/list_format.h"

namespace nimbrel {
namespace {

// How much of a list detect_list_form() looks at, and how many of its items.
constexpr std::size_t kDetectBytes = 64 * 1024;
constexpr int kDetectItems = 20;
// "More than a few": this many "Name <address>" items among those looked at
// (or all of them, in a shorter list) make the list look like one of them.
constexpr int kNamedItemsWanted = 3;

bool blank(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) noexcept {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) { return fold_case(s); }

// Bytes an address may not hold.
constexpr std::array<bool, 256> kNotInAddress = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c <= 0x20; ++c) t[c] = true;
  t[0x7F] = t[','] = t['"'] = t['<'] = t['>'] = true;
  return t;
}();

// Text read whole, on huge pages where the system offers them: a big list
// then costs a few page faults instead of one per 4 KiB.
using WholeText = std::basic_string<char, std::char_traits<char>, LargeAllocator<char>>;

// Reads the file at path up to its end or a Ctrl-Z, and returns it with
// `bom` set to the length of a UTF-8 byte-order mark at its start (0 when
// none). Memory grows with what is read: the size the file reports only
// guides a first reservation, which leaves room for one more block so that
// the last read does not move the text. Throws Error naming path.
WholeText read_whole(const std::string& path, const ListSources& sources, EventPump& pump, std::size_t& bom) {
  constexpr std::size_t kReadBlock = config::kReadBlock;
  InputFile file(path, sources);
  WholeText text;
  try {
    text.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(
        file.size() + static_cast<std::int64_t>(kReadBlock) + 1, 0, config::kMaxReservation)));
  } catch (const std::bad_alloc&) {
  }
  for (;;) {
    const std::size_t had = text.size();
    text.resize(had + kReadBlock);
    const std::size_t got = file.read(text.data() + had, kReadBlock);
    text.resize(had + got);
    pump.pump();
    bool ended = false;
    text.resize(had + before_ctrl_z(std::string_view(text.data() + had, got), &ended).size());
    if (ended) break;
    if (got < kReadBlock) break;
  }
  file.check_unchanged();
  const std::string_view whole(text.data(), text.size());
  bom = whole.size() - skip_byte_order_mark(whole, path).size();
  return text;
}

// Returns true iff item has the "Name <address>" form, name optional.
bool named_item(std::string_view item) noexcept {
  const std::size_t open = item.find('<');
  return open != std::string_view::npos && item.find('>', open) != std::string_view::npos &&
         is_address(address_in(item));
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

}  // namespace

std::string set_aside_line(const SetAsideItem& item) {
  std::string line = item.list + ":" + std::to_string(item.line) + ": " + item.text;
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return line;
}

bool is_address(std::string_view text) noexcept {
  const std::size_t at = text.find('@');
  if (at == 0 || at == std::string_view::npos || at + 1 == text.size()) return false;
  if (text.find('@', at + 1) != std::string_view::npos) return false;
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return kNotInAddress[static_cast<unsigned char>(c)]; });
}

std::string_view address_in(std::string_view item) noexcept {
  item = trimmed(item);
  const std::size_t open = item.find('<');
  const std::size_t close = open == std::string_view::npos ? open : item.find('>', open + 1);
  if (close != std::string_view::npos) {
    item = trimmed(item.substr(open + 1, close - open - 1));
  } else if (item.size() >= 2 && item.front() == '"' && item.back() == '"') {
    item = trimmed(item.substr(1, item.size() - 2));
  }
  constexpr std::string_view kMailto = "mailto:";
  if (item.size() >= kMailto.size()) {
    bool prefix = true;
    for (std::size_t i = 0; i < kMailto.size() && prefix; ++i) prefix = fold_byte(item[i]) == kMailto[i];
    if (prefix) item = trimmed(item.substr(kMailto.size()));
  }
  return item;
}

int address_column(const std::vector<std::string>& header) {
  static const std::array<std::string_view, 8> kNames = {
      "email",         "e-mail", "email address", "e-mail address", "e-mail 1 - value", "email 1 - value",
      "email_address", "mail"};
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string name = lower(trimmed(header[i]));
    if (std::find(kNames.begin(), kNames.end(), name) != kNames.end()) return static_cast<int>(i);
  }
  return -1;
}

std::size_t CsvReader::next(std::vector<std::string>& fields) {
  if (pos_ >= text_.size()) return 0;
  record_line_ = line_;
  std::size_t n = 0;
  for (;;) {
    if (fields.size() <= n) fields.emplace_back();
    std::string& field = fields[n++];
    field.clear();
    std::size_t p = pos_;
    while (p < text_.size() && blank(text_[p])) ++p;
    if (p < text_.size() && text_[p] == '"') {
      ++p;
      for (;;) {
        const std::size_t q = text_.find('"', p);
        const std::size_t stop = q == std::string_view::npos ? text_.size() : q;
        const std::string_view part = text_.substr(p, stop - p);
        for (std::size_t i = 0; i < part.size(); ++i) {
          if (part[i] == '\n' || (part[i] == '\r' && (i + 1 == part.size() || part[i + 1] != '\n'))) ++line_;
        }
        field.append(part);
        p = stop;
        if (p >= text_.size()) break;
        if (p + 1 < text_.size() && text_[p + 1] == '"') {  // a doubled quote is one
          field.push_back('"');
          p += 2;
          continue;
        }
        ++p;  // the closing quote
        break;
      }
      // Text after the closing quote is kept, up to the field's end.
      std::size_t e = p;
      while (e < text_.size() && text_[e] != ',' && text_[e] != '\n' && text_[e] != '\r') ++e;
      field.append(trimmed(text_.substr(p, e - p)));
      p = e;
    } else {
      std::size_t e = p;
      while (e < text_.size() && text_[e] != ',' && text_[e] != '\n' && text_[e] != '\r') ++e;
      field.assign(trimmed(text_.substr(p, e - p)));
      p = e;
    }
    if (p < text_.size() && text_[p] == ',') {
      pos_ = p + 1;
      continue;
    }
    // A record ends at a line end or the end of the text.
    if (p < text_.size()) {
      p += (text_[p] == '\r' && p + 1 < text_.size() && text_[p + 1] == '\n') ? 2 : 1;
      ++line_;
    }
    pos_ = p;
    return n;
  }
}

std::int32_t load_addresses(RunLists& store, const std::string& path, const ReadingOptions& options,
                            std::vector<SetAsideItem>& set_aside, EventPump& pump, const ListSources& sources) {
  EntryList& entries = store.entries;
  const std::int32_t before = entries.upper_bound();
  const std::size_t aside_before = set_aside.size();
  std::string folded;
  auto take = [&](std::string_view item, std::int64_t line) {
    const std::string_view address = address_in(item);
    if (is_address(address)) {
      folded.assign(address);
      fold_in_place(folded.data(), folded.size());
      entries.append(folded);
    } else {
      set_aside.push_back(SetAsideItem{path, line, std::string(item)});
    }
  };
  try {
    std::size_t bom = 0;
    const WholeText whole = read_whole(path, sources, pump, bom);
    const std::string_view text = std::string_view(whole.data(), whole.size()).substr(bom);
    CsvReader reader(text);
    std::vector<std::string> fields;
    std::size_t n = reader.next(fields);
    fields.resize(n);
    int column = address_column(fields);
    bool skip_first = column >= 0;
    if (!options.column.empty()) {
      if (const std::size_t number = column_number(options.column); number > 0) {
        column = static_cast<int>(number - 1);
      } else {
        const std::string wanted = lower(trimmed(options.column));
        const auto found = std::find_if(fields.begin(), fields.end(),
                                        [&](const std::string& f) { return lower(trimmed(f)) == wanted; });
        if (wanted.empty() || found == fields.end()) {
          throw Error(ErrorKind::kFormat, path, "has no column \"" + options.column + "\" in its first line");
        }
        column = static_cast<int>(found - fields.begin());
        skip_first = true;
      }
    }
    if (column < 0) {
      for_each_item_as_written(text, [&](std::string_view item, std::int64_t line) {
        take(item, line);
        pump.pump();
        return true;
      });
    } else {
      if (skip_first) n = reader.next(fields);
      for (; n > 0; n = reader.next(fields)) {
        const auto c = static_cast<std::size_t>(column);
        if (c < n && !fields[c].empty()) take(fields[c], reader.record_line());
        pump.pump();
      }
    }
    return entries.upper_bound() - before;
  } catch (const Error& e) {
    entries.reset();
    set_aside.resize(aside_before);
    if (e.path().empty()) throw Error(e.kind(), path, e.reason());
    throw;
  } catch (...) {
    entries.reset();
    set_aside.resize(aside_before);
    throw;
  }
}

ListForm detect_list_form(const std::string& path) noexcept {
  try {
    InputFile file(path);
    std::string head(kDetectBytes, '\0');
    head.resize(file.read(head.data(), head.size()));
    head.erase(0, head.size() - skip_byte_order_mark(head, path).size());
    std::vector<std::string> fields;
    CsvReader reader(head);
    fields.resize(reader.next(fields));
    if (const int column = address_column(fields); column >= 0) {
      return ListForm{ListForm::Kind::kTable, std::string(trimmed(fields[static_cast<std::size_t>(column)]))};
    }
    int items = 0;
    int named = 0;
    for_each_item_as_written(head, [&](std::string_view item, std::int64_t) {
      ++items;
      if (named_item(item)) ++named;
      return items < kDetectItems;
    });
    if (named >= kNamedItemsWanted || (named > 0 && named == items)) return ListForm{ListForm::Kind::kNamed, {}};
  } catch (...) {
  }
  return ListForm{};
}

}  // namespace nimbrel
