// The addresses-only reading of a list, beside the classic one: each list
// is read record by record in its own shape (items, a table under a header,
// vCard contacts, LDIF entries; see records.h), and gives the addresses in
// each record. Whatever holds no address is set aside, with its list and
// line, instead of counting as one.
#ifndef NIMBREL_ADDRESSES_H_
#define NIMBREL_ADDRESSES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel/engine.h"
#include "nimbrel/misc.h"
#include "nimbrel/output.h"
#include "nimbrel/records.h"

namespace nimbrel {

// An item of a list that holds no address: the list as messages name it
// (as it was named, or ListSources::descriptor_label for the list read from
// the descriptor), the 1-based line on which the item starts, and the item
// as written.
struct SetAsideItem {
  std::string list;
  std::int64_t line = 0;
  std::string text;
};

// Returns the item as the set-aside output shows it: "list:line: text", with
// any line end inside the text shown as a blank.
std::string set_aside_line(const SetAsideItem& item);

// Returns the items as the lines of the set-aside output, one
// set_aside_line() each, in order: what nimbrel-dedupe --set-aside writes
// and the wizard shows and saves. Each line is made when it is asked for.
// The items must outlive the lines.
Lines set_aside_lines(const std::vector<SetAsideItem>& items);

class KeptRows;

// What an addresses-only reading met besides the addresses.
struct AddressesRead {
  std::vector<SetAsideItem> set_aside;  // in the order read
  std::vector<ListWarning> warnings;    // in the order met
  // When keep_lines is true, the 1-based line of each address appended, in
  // order; otherwise left empty.
  bool keep_lines = false;
  LineNumbers lines;
  // When given, every record read is kept there too, with its entries.
  KeptRows* rows = nullptr;
};

// Reads the list at path by the addresses-only rules and appends its
// addresses, folded, to store.entries; what holds no address goes, in order,
// to read.set_aside, named as SetAsideItem says (`path`, or the label of
// the descriptor it names), and remarks to read.warnings. pump runs
// after every record and every block read. What path may name besides an
// ordinary file is `sources`'.
// Returns the number of entries appended.
// REQUIRES: store.entries exists (reset_run()).
// Throws Error naming path as load_entries() does, and Error(kFormat) when
// options.columns names a column the list's first line lacks, or a number
// past its last, and as KeptRows::begin_list() does. On failure
// store.entries is left as one empty slot, `read` as it was and read.rows
// emptied: nothing partly read reaches classification.
std::int32_t load_addresses(RunLists& store, const std::string& path, const ReadingOptions& options,
                            AddressesRead& read, EventPump& pump, const ListSources& sources = {});

// How a list looks from its first 64 KiB, for asking the user which reading
// to use.
struct ListForm {
  enum class Kind {
    kPlain,  // both readings give the same addresses: nothing to ask
    kTable,  // a header names address columns (`found`)
    kVCard,
    kLdif,
    kMail,   // mail messages, or a Maildir folder
    kNamed,  // items that the addresses-only reading reads otherwise
  };
  Kind kind = Kind::kPlain;
  std::string found;  // what was found, for the user: describe() of the shape
  // kNamed: the first item read otherwise, and its line.
  std::string example;
  std::int64_t example_line = 0;
};

// Returns how the list at path looks: its shape, and for items whether
// reading its first 64 KiB addresses-only gives other addresses than the
// classic reading. Never throws for a file it cannot read (that is the
// run's to report): it looks plain. Running out of memory is not hidden.
ListForm detect_list_form(const std::string& path);

}  // namespace nimbrel

#endif  // NIMBREL_ADDRESSES_H_
