// The addresses-only reading of a list, beside the classic one: a table
// (comma-separated values under a header) gives the addresses of one column,
// any other list gives the address inside each item ("Anna <a@b.org>",
// "mailto:a@b.org"). Whatever holds no address is set aside, with its list
// and line, instead of counting as one.
#ifndef NIMBREL_ADDRESSES_H_
#define NIMBREL_ADDRESSES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel/engine.h"
#include "nimbrel/misc.h"

namespace nimbrel {

enum class Reading {
  kClassic,    // every item is an entry, as it always was
  kAddresses,  // only addresses are entries; the rest is set aside
};

struct ReadingOptions {
  Reading mode = Reading::kClassic;
  // Addresses-only: empty to find a table by its header; otherwise a column
  // name (as in the header, any case) or a 1-based number, and every list is
  // read as a table.
  std::string column;
};

// An item of a list that holds no address: the list as it was named, the
// 1-based line on which the item starts, and the item as written.
struct SetAsideItem {
  std::string list;
  std::int64_t line = 0;
  std::string text;
};

// Returns the item as the set-aside output shows it: "list:line: text", with
// any line end inside the text shown as a blank.
std::string set_aside_line(const SetAsideItem& item);

// Returns true iff text is an address here: exactly one '@', something on
// both sides, and no blank, control character, comma, double quote or angle
// bracket. Nothing further of address syntax is judged.
bool is_address(std::string_view text) noexcept;

// Returns what an item offers as its address: the text between the first '<'
// and the next '>' when there is such a pair, else the item without one pair
// of enclosing double quotes; then, either way, without blanks at its ends
// and a leading "mailto:" of any case. The result need not be an address.
std::string_view address_in(std::string_view item) noexcept;

// Returns the index of the first field that names an address column
// ("Email", "E-mail", "Email Address", "E-mail 1 - Value", "mail", ... any
// case, blanks at the ends ignored), or -1.
int address_column(const std::vector<std::string>& header);

// A reader of comma-separated values (RFC 4180, leniently): fields end at a
// comma, records at LF, CR LF or CR; a field that begins with a double quote
// (after blanks) runs to the next lone quote, holding commas, line ends and
// doubled quotes (one quote each); text after its closing quote is kept.
// Blanks at the ends of an unquoted field are dropped.
class CsvReader {
 public:
  // text must outlive the reader; a byte-order mark is the caller's.
  explicit CsvReader(std::string_view text) noexcept : text_(text) {}

  // Reads the next record into fields[0..n-1], reusing their storage (fields
  // beyond n keep stale text). Returns n, at least 1, or 0 at the end.
  std::size_t next(std::vector<std::string>& fields);
  // The 1-based line on which the last record read starts.
  std::int64_t record_line() const noexcept { return record_line_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::int64_t line_ = 1;
  std::int64_t record_line_ = 0;
};

// Reads the list at path by the addresses-only rules and appends its
// addresses, folded, to store.entries; the items without one go, in order,
// to set_aside, named `path`. pump runs after every record or line. What
// path may name besides an ordinary file is `sources`'.
// Returns the number of entries appended.
// REQUIRES: store.entries exists (reset_run()).
// Throws Error naming path as load_entries() does, and Error(kFormat) when
// options.column names a column the list's header lacks, or a number below
// 1. On failure store.entries is left as one empty slot and set_aside as
// it was: nothing partly read reaches classification.
std::int32_t load_addresses(RunLists& store, const std::string& path, const ReadingOptions& options,
                            std::vector<SetAsideItem>& set_aside, EventPump& pump,
                            const ListSources& sources = {});

// How a list looks from its first 64 KiB, for asking the user which reading
// to use.
struct ListForm {
  enum class Kind {
    kPlain,  // nothing suggests the addresses-only reading
    kTable,  // a header names an address column: `column`, as written
    kNamed,  // more than a few of its first items are "Name <address>"
  };
  Kind kind = Kind::kPlain;
  std::string column;
};

// Returns how the list at path looks. Never throws for a file it cannot
// read (that is the run's to report): it looks plain.
ListForm detect_list_form(const std::string& path) noexcept;

}  // namespace nimbrel

#endif  // NIMBREL_ADDRESSES_H_
