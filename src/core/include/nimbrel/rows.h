// Whole records of the lists a run reads (table rows, vCard cards, LDIF
// entries, items), kept as they are written so that the outputs can be made
// of the lists' own records instead of bare addresses: a contacts export
// comes back with its names and every other column, ready to be imported
// where it came from.
#ifndef NIMBREL_ROWS_H_
#define NIMBREL_ROWS_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel/large_allocator.h"
#include "nimbrel/misc.h"
#include "nimbrel/output.h"
#include "nimbrel/records.h"
#include "nimbrel/sheets.h"

namespace nimbrel {

// Whether a run keeps its records.
enum class RowKeeping {
  kNone,     // not kept
  kOffer,    // kept while they can make one output (the wizard offers them
             // then): every list a table under one header, or every list
             // vCard, or every list LDIF; otherwise dropped, with the reason
  kRequire,  // kept from lists of any one shape (items too); lists that
             // cannot share an output stop the run
};

// The records of a run's lists in the order read, each with the entries its
// addresses became, and, once sorted, which output each goes to.
//
// Every output is made of records as written, with their own separators
// (line ends; the blank line between LDIF entries), so that an output reads
// back as as many records as it holds; a record that lacks its separator
// (the last one of a list, an item that a comma ended) gets it in the line
// end its list uses (its first one; LF in a list without one).
// An item is written alone, without the blanks and delimiter around it. Each
// output starts with the first list's preamble (of the first that is not
// an empty list): its byte-order mark, if any, and a table's header line.
class KeptRows {
 public:
  explicit KeptRows(RowKeeping keeping);
  ~KeptRows();
  KeptRows(const KeptRows&) = delete;
  KeptRows& operator=(const KeptRows&) = delete;

  // Starts the next list, read in `shape`; `name` names it in messages.
  // Lists share the outputs when they are of one shape and, for tables, have
  // one header line (byte for byte, its byte-order mark and line end set
  // aside).
  // A list found to be items (nothing marks it as a table, vCard or LDIF,
  // as with an empty list) is judged at its first record, so that an empty
  // list never stands in the way; the first list judged gives the outputs
  // their shape and preamble.
  // Throws Error(kFormat) naming this list and the first one when, with
  // kRequire, they cannot share the outputs (here or, for items, from
  // keep()). With kOffer, keeping stops instead (kept() turns false;
  // why_not() says why), and a list of items with a record stops it too.
  void begin_list(const std::string& name, const ListShape& shape);

  // Keeps record, whose addresses are the entries [first_entry,
  // first_entry + entries) of the run. Does nothing once keeping has stopped.
  // REQUIRES: begin_list() for the record's list; records in the order read.
  // Throws as begin_list() does, for a list of items met here.
  void keep(const Record& record, std::int32_t first_entry, std::int32_t entries);

  // Drops everything kept (a run that failed), as if keeping had stopped.
  void clear(std::string why) noexcept;

  // Sorts the records by lists.unique_addresses: a record with an entry met
  // there for the first time goes to the unique rows; one whose entries were
  // all met before, to the duplicate rows; one with no entry, to the rows
  // set aside. With left_out (the first occurrences of the addresses of
  // do-not-mail lists), a record holding any of those addresses, wherever
  // in the list, goes to the rows left out instead: a row is written whole,
  // and must never carry such an address out.
  // REQUIRES: classify_entries() has filled lists from the entries kept;
  // left_out refers to lists.entries.
  void sort(const RunLists& lists, const EntryRefList* left_out = nullptr);

  // Returns true iff records are kept (and, once sorted, can be written).
  bool kept() const noexcept { return keeping_ != RowKeeping::kNone; }
  // Why keeping stopped, for the user; empty while kept() or if never asked.
  const std::string& why_not() const noexcept { return why_not_; }
  // The shape of the lists kept (that of the first list judged).
  ShapeKind kind() const noexcept { return kind_; }
  // The kind of spreadsheet the lists kept are (kNone: text).
  SheetKind sheet() const noexcept { return sheet_; }

  std::int64_t records() const noexcept { return static_cast<std::int64_t>(rows_.size()); }
  std::int64_t unique_count() const noexcept { return static_cast<std::int64_t>(unique_.size()); }
  std::int64_t duplicate_count() const noexcept { return static_cast<std::int64_t>(duplicates_.size()); }
  std::int64_t set_aside_count() const noexcept { return static_cast<std::int64_t>(set_aside_.size()); }
  std::int64_t left_out_count() const noexcept { return static_cast<std::int64_t>(left_out_.size()); }

  // The outputs, as byte blocks for OutputSet (separator empty): the
  // preamble, then each record with its line end. Valid while this object
  // lives and is not changed; a Lines may be written once at a time.
  // Rows of spreadsheets are written as one spreadsheet of their kind (the
  // header row and the rows, cell values and kinds kept, formatting not),
  // blocks of its bytes made when asked for; when it cannot be made (more
  // rows than the kind holds, no room), its first block throws the Error.
  // REQUIRES: sort().
  Lines unique_rows() const;
  Lines duplicate_rows() const;
  Lines set_aside_rows() const;
  Lines left_out_rows() const;

 private:
  struct Row {
    const char* data;
    std::size_t size;          // bytes as written, line end included if it has one
    std::uint32_t list;        // index in lists_
    std::int32_t first_entry;
    std::int32_t entries;
  };
  struct List {
    std::string name;
    ShapeKind kind;
    std::string preamble;
    std::string line_end;  // empty until one is met
    int record_line_ends;  // line ends that end each record written
    bool joined;           // checked against the first list joined
    SheetKind sheet;
    std::string sheet_name;
  };

  // Checks that list can share the outputs with the first list joined (or
  // makes it the first), as begin_list() says.
  void join(List& list);

  const char* store(std::string_view bytes);

  RowKeeping keeping_;
  std::string why_not_;
  ShapeKind kind_ = ShapeKind::kItems;
  SheetKind sheet_ = SheetKind::kNone;
  std::string sheet_name_;  // of the first list: the sheet written
  std::string preamble_;   // the first list's, as written
  std::string header_;     // the first list's header line, without mark and line end
  std::deque<List> lists_;  // a deque: first_ stays valid as it grows
  const List* first_ = nullptr;  // the first list joined: its shape and preamble are the outputs'
  // Big arrays and blocks on huge pages (LargeAllocator): a million rows
  // then cost a few hundred page faults, not tens of thousands.
  std::vector<Row, LargeAllocator<Row>> rows_;
  struct BlockDeleter {
    std::size_t bytes;
    void operator()(char* p) const noexcept { deallocate_large(p, bytes); }
  };
  std::vector<std::unique_ptr<char[], BlockDeleter>> blocks_;  // the records' bytes
  std::size_t block_left_ = 0;
  char* block_at_ = nullptr;
  using Indices = std::vector<std::size_t, LargeAllocator<std::size_t>>;
  Indices unique_, duplicates_, set_aside_, left_out_;  // indices in rows_

  Lines lines_of(const Indices& rows) const;
  Lines sheet_of(const Indices& rows) const;
};

}  // namespace nimbrel

#endif  // NIMBREL_ROWS_H_
