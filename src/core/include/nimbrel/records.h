// A list read record by record by the addresses-only rules. A list has one
// shape: items (the classic list format), a table (a header line naming its
// address columns, then rows), vCard contacts or LDIF entries. Each record is
// one item, table row, card or entry, with its place in the list, the
// addresses it holds and the parts of it that hold none, so that every
// record either gives its addresses or is set aside, and nothing vanishes.
//
// The reader streams: it holds the record being read and one read block,
// never the whole list, so a list of any length costs what its longest
// record costs.
#ifndef NIMBREL_RECORDS_H_
#define NIMBREL_RECORDS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel/address_parts.h"
#include "nimbrel/list_sources.h"
#include "nimbrel/sheets.h"

namespace nimbrel {

class EventPump;

// How much of a list's start decides its shape.
inline constexpr std::size_t kShapeWindow = 64 * 1024;

enum class Reading {
  kClassic,    // every item is an entry, as it always was
  kAddresses,  // only addresses are entries; the rest is set aside
};

struct ReadingOptions {
  Reading mode = Reading::kClassic;
  // Addresses-only: empty to find a table by its header; otherwise the
  // columns to read, each a name (as in the header, any case) or a 1-based
  // number, and every list is read as a table.
  std::vector<std::string> columns;
  // Addresses-only: 0 to find a table's delimiter from its header line;
  // otherwise the delimiter, and every list is read as a table.
  char delimiter = 0;
  // Addresses-only, mail: the header fields to read instead of From,
  // Sender, Reply-To, To, Cc, Bcc and their Resent- forms.
  std::vector<std::string> headers;
  // Spreadsheets: the sheet to read, a name (any case) or a 1-based number;
  // empty for the first.
  std::string sheet;

  // Addresses-only reading with nothing chosen by the user: each list's
  // shape, delimiter and address columns found from the list itself, the
  // usual mail headers, a spreadsheet's first sheet.
  static ReadingOptions addresses_only() { return ReadingOptions{Reading::kAddresses, {}, 0, {}, {}}; }
};

enum class ShapeKind { kItems, kTable, kVCard, kLdif, kMail };

// What a list was found to be.
struct ListShape {
  ShapeKind kind = ShapeKind::kItems;
  // Tables only.
  char delimiter = ',';
  bool header = false;                        // the first line is a header, not a row
  std::vector<std::string> columns;           // the header's fields, unquoted
  std::vector<std::size_t> address_columns;   // 0-based, left to right
  // Spreadsheets (a table): the kind, and the sheet read. Their records'
  // bytes and the preamble are the rows encoded by encode_cells().
  SheetKind sheet = SheetKind::kNone;
  std::string sheet_name;
  // Bytes before the first record: a byte-order mark, a table's header
  // line with its line end, LDIF's version line and the comments and blank
  // lines around it.
  std::int64_t preamble_end = 0;
  // Those bytes as written (the first preamble_end bytes of the list).
  std::string preamble;
  // Mail only: the header fields read (empty: the address headers).
  std::vector<std::string> headers;
  // How many line ends end each record in an output of records: one; two
  // where records stand apart by a blank line (LDIF).
  int record_line_ends = 1;
};

// Returns how a shape is named to a user: "the column \"Email\"", "the
// columns \"E-mail 1 - Value\" and \"E-mail 2 - Value\"", "vCard contacts",
// "LDIF entries", "mail messages: the From, To and Cc headers" or "items";
// for a spreadsheet, with " of the sheet \"Contacts\"" after the columns.
std::string describe(const ListShape& shape);

// Returns what a list of this shape holds, as a user reads it: "a table",
// "a list of items", "vCard contacts", "LDIF entries", "mail messages".
std::string_view shape_name(ShapeKind kind) noexcept;

// A piece of a record's text and the 1-based line of the list it starts on.
struct TextAt {
  std::string_view text;
  std::int64_t line = 0;
};

// One item, table row, vCard card or LDIF entry. Its views stay valid until
// the reader's next call of next().
struct Record {
  std::int64_t begin = 0;  // offset of its first byte in the list
  std::int64_t end = 0;    // offset just past it, its line end included
  std::int64_t line = 0;   // the 1-based line it starts on
  // Its bytes as written, without its last line end (an item: without the
  // blanks around it). The end - begin bytes from text.data() on are the
  // whole record as it stands in the list: its line end (an item: its
  // delimiter) included. Mail: empty, as a message is never held whole.
  std::string_view text;
  // What an output of records writes for it: its bytes as they stand in the
  // list, its separator included (its line end; for vCard and LDIF, the
  // blank lines after it too); an item's text alone.
  std::string_view written;
  // The addresses, as written (neither folded nor checked against earlier
  // ones), in the order they stand.
  std::vector<TextAt> addresses;
  // The parts that hold no address (an address cell's part, an EMAIL value,
  // a part of an item); the whole record (its text, line ends shown as
  // written) when it gave no address and no such part.
  std::vector<TextAt> set_aside;
  // A list that is a folder (a Maildir): the file of the folder the record
  // comes from, relative to it ("cur/..."), whose lines `line` and the
  // lines of the parts count; empty otherwise.
  std::string_view file;
};

// A remark on a list that did not stop its reading (a quote never closed).
struct ListWarning {
  std::string list;
  std::int64_t line = 0;
  std::string message;
};

// Returns "list:line: message".
std::string warning_line(const ListWarning& warning);

// Returns true iff a table's header field names an e-mail address column:
// A-Z folded and without blanks, hyphens, underscores, dots and digits, a
// word for an e-mail address ("email", "mail", "courriel", "correo") with at
// most a qualifier in front ("primary", "work", ...) and one behind
// ("address", "value", "adresse"): "E-mail 2 Address", "Primary Email",
// "E-Mail-Adresse", but not "Email Format" or "E-mail 1 - Type".
bool names_address_column(std::string_view header);

// Returns true iff path names a Maildir: a folder that holds the folders
// cur/ and new/, read addresses-only as a list of mail messages.
bool is_maildir(const std::string& path) noexcept;

// Reads records from a list file (or from text in memory, for a look at a
// list's start). The shape is found when the reader is made: from the
// options, the list's name (".vcf", ".ldif", ".eml", ".mbox") and its first
// 64 KiB; read addresses-only, a Maildir folder is a list of mail too; a zip
// archive (or a file named as a spreadsheet) is read as a spreadsheet, one
// record a row that holds a cell, its line its row number. Each format has
// its own reader behind this one (see src/format_reader.h).
class RecordReader {
 public:
  // Opens the list at path, as `sources` allows. pump, when given, runs
  // after every block read. Throws Error naming path when the list cannot
  // be opened or read, is UTF-16 text, options.columns names a column
  // that its first line lacks (or a number past its last), or it is named
  // as mail (".eml", ".mbox") and does not start as mail does.
  RecordReader(const std::string& path, const ReadingOptions& options, const ListSources& sources = {},
               EventPump* pump = nullptr);
  // Reads `text`, named `name` (which only its ending and errors use). text
  // must outlive the reader.
  RecordReader(const std::string& name, std::string_view text, const ReadingOptions& options);
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  const ListShape& shape() const noexcept;

  // Reads the next record into record. Returns false at the end of the list
  // (a Ctrl-Z ends it too), having checked that the file did not change
  // while it was read. Throws Error naming the list.
  bool next(Record& record);

  // The warnings met so far, in the order met.
  const std::vector<ListWarning>& warnings() const noexcept;

  struct Impl;  // the reader's own

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace nimbrel

#endif  // NIMBREL_RECORDS_H_
