// The contract between RecordReader and the reader of one list format.
//
// A format reader turns the bytes of one list (a ListInput) into records:
// each record's byte range [begin, end) in the list, the 1-based line it
// starts on, its text, the bytes an output of records writes for it
// (`written`, its own separator included as written), the addresses in it
// and the parts of it that hold none (found with for_each_address_part(),
// collected with PartsInto). RecordReader sets aside whole any record that
// gives neither.
//
// How a new format plugs in: write one unit with a function of the Opener
// type below, which looks at the list's start and either declines (returns
// nullptr) or fills the ListShape (its kind, its preamble after the
// byte-order mark, the line ends that must end each record in an output)
// and returns its reader; add a ShapeKind for it; add one row to the table
// in formats.cc, in the order formats are tried (a format that its content
// or name marks comes before tables, and items take whatever is left).
// The reader must stream: hold only the record in progress (ListInput::more()
// with the record's start as keep_from), never the whole list.
#ifndef NIMBREL_FORMAT_READER_H_
#define NIMBREL_FORMAT_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "list_input.h"
#include "nimbrel/address_parts.h"
#include "nimbrel/records.h"

namespace nimbrel {

class FormatReader {
 public:
  virtual ~FormatReader() = default;
  // Reads the next record into record, whose addresses and parts set aside
  // are empty. Returns false at the end of the list. The record's views
  // stay valid until the next call. Throws Error naming the list.
  virtual bool next(Record& record) = 0;
};

// What a format looks at to decide whether a list is in it.
struct ListStart {
  std::string_view name;    // the list as named (its ending may tell)
  std::string_view window;  // its first kShapeWindow bytes, from its text's start
  bool whole = false;       // window holds the whole list
  const ReadingOptions& options;
};

// Returns a reader for the list when it is in this format, having filled
// shape; otherwise nullptr, with shape untouched. Throws Error(kFormat)
// naming the list when the options ask what the list cannot give.
using Opener = std::unique_ptr<FormatReader> (*)(const ListStart& start, ListInput& input, ListShape& shape);

// Returns true iff the options ask for a table (a column or a delimiter),
// so that no other format is tried.
inline bool table_forced(const ReadingOptions& options) noexcept {
  return !options.columns.empty() || options.delimiter != 0;
}

// The format openers, each in its own unit.
std::unique_ptr<FormatReader> open_mail(const ListStart& start, ListInput& input, ListShape& shape);
std::unique_ptr<FormatReader> open_vcard(const ListStart& start, ListInput& input, ListShape& shape);
std::unique_ptr<FormatReader> open_ldif(const ListStart& start, ListInput& input, ListShape& shape);
std::unique_ptr<FormatReader> open_table(const ListStart& start, ListInput& input, ListShape& shape);
std::unique_ptr<FormatReader> open_items(const ListStart& start, ListInput& input, ListShape& shape);

// Returns a reader for a spreadsheet, having filled shape, before any of
// the list is read: a zip archive (or an encrypted workbook) by its first
// bytes, or a list named as a spreadsheet; otherwise nullptr. A workbook is
// read from the file by its own libraries, never through ListInput's text
// (which stops at a Ctrl-Z). Throws Error(kFormat) as SheetReader does.
std::unique_ptr<FormatReader> open_sheet(ListInput& input, const ReadingOptions& options, ListShape& shape);

// Opens the reader of the first format in the table that takes the list,
// having read its first kShapeWindow bytes. Throws as the openers do.
std::unique_ptr<FormatReader> open_format(ListInput& input, const ReadingOptions& options, ListShape& shape);

// Opens the reader of the Maildir folder at path (is_maildir()), its
// warnings going to input. Throws Error naming path when it cannot be listed.
std::unique_ptr<FormatReader> open_maildir(const std::string& path, const ReadingOptions& options, EventPump* pump,
                                           ListInput& input, ListShape& shape);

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

}  // namespace nimbrel

#endif  // NIMBREL_FORMAT_READER_H_
