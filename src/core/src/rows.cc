#include "nimbrel/rows.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <utility>

#include "config.h"
#include "nimbrel/error.h"
#include "nimbrel/list_format.h"
#include "nimbrel/text.h"
#include "record_text.h"

namespace nimbrel {
namespace {

// The header line of a table's preamble, without its byte-order mark and
// line end.
std::string_view header_line(std::string_view preamble) {
  std::string_view line = skip_byte_order_mark(preamble, {});
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view table_name(SheetKind sheet) {
  switch (sheet) {
    case SheetKind::kXlsx:
      return "an .xlsx workbook";
    case SheetKind::kOds:
      return "an .ods spreadsheet";
    case SheetKind::kNone:
      break;
  }
  return "a text table";
}

// A finished spreadsheet file, given a block at a time.
class SheetFile {
 public:
  explicit SheetFile(int fd) : fd_(fd) {
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
      const int e = errno;
      ::close(fd_);
      throw io_error("the spreadsheet written", "cannot read back", e);
    }
    size_ = st.st_size;
  }
  ~SheetFile() { ::close(fd_); }
  SheetFile(const SheetFile&) = delete;
  SheetFile& operator=(const SheetFile&) = delete;

  std::int64_t blocks() const noexcept { return (size_ + kBlock - 1) / kBlock; }
  std::string_view block(std::int64_t i) {
    const std::int64_t at = i * kBlock;
    buffer_.resize(static_cast<std::size_t>(std::min<std::int64_t>(kBlock, size_ - at)));
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t got = ::pread(fd_, buffer_.data() + done, buffer_.size() - done, static_cast<off_t>(at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) throw io_error("the spreadsheet written", "cannot read back", got < 0 ? errno : EIO);
      done += static_cast<std::size_t>(got);
    }
    return buffer_;
  }

 private:
  static constexpr std::int64_t kBlock = std::int64_t{1} << 20;
  int fd_;
  std::int64_t size_ = 0;
  std::string buffer_;
};

bool ends_with_line_end(std::string_view raw) { return !raw.empty() && (raw.back() == '\n' || raw.back() == '\r'); }

}  // namespace

KeptRows::KeptRows(RowKeeping keeping) : keeping_(keeping) {}

KeptRows::~KeptRows() = default;

void KeptRows::clear(std::string why) noexcept {
  keeping_ = RowKeeping::kNone;
  why_not_ = std::move(why);
  rows_ = {};
  blocks_.clear();
  lists_.clear();
  first_ = nullptr;
  sheet_ = SheetKind::kNone;
  sheet_name_.clear();
  block_left_ = 0;
  block_at_ = nullptr;
  unique_ = {};
  duplicates_ = {};
  set_aside_ = {};
  left_out_ = {};
}

void KeptRows::begin_list(const std::string& name, const ListShape& shape) {
  if (!kept()) return;
  if (lists_.size() == std::numeric_limits<std::uint32_t>::max()) throw Error(ErrorKind::kOverflow, name, "too many lists");
  List list{name, shape.kind, shape.preamble, {}, shape.record_line_ends, false, shape.sheet, shape.sheet_name};
  if (shape.kind == ShapeKind::kTable) list.line_end = first_line_end(shape.preamble);
  lists_.push_back(std::move(list));
  // A list is found to be items when nothing marks it as anything else, as
  // an empty list is: it is judged at its first record, so that an empty
  // list never stops a merge of tables.
  if (shape.kind != ShapeKind::kItems) join(lists_.back());
}

void KeptRows::join(List& list) {
  list.joined = true;
  if (list.kind == ShapeKind::kMail) {
    // A message's record is its header block's addresses, not bytes that
    // could make a list of the same kind again.
    const std::string problem = "holds mail messages, which are not written back as rows";
    if (keeping_ == RowKeeping::kRequire) {
      throw Error(ErrorKind::kFormat, list.name, problem + "; read it without --rows");
    }
    clear(list.name + " " + problem);
    return;
  }
  if (keeping_ == RowKeeping::kOffer && list.kind == ShapeKind::kItems) {
    clear(list.name + " is a list of items, not a table, vCard or LDIF file");
    return;
  }
  if (first_ == nullptr) {
    first_ = &list;
    kind_ = list.kind;
    sheet_ = list.sheet;
    sheet_name_ = list.sheet_name;
    preamble_ = list.preamble;
    // A preamble without its line end (a list of a header alone) must not
    // run into the first record written after it.
    const std::string_view text = skip_byte_order_mark(preamble_, {});
    if (!text.empty() && trailing_line_ends(text) == 0) preamble_ += list.line_end.empty() ? "\n" : list.line_end;
    if (kind_ == ShapeKind::kTable) header_ = header_line(list.preamble);
    return;
  }
  // The first list's name stands in the reason: escaped, as the front ends
  // escape the name an error concerns.
  const std::string first = escaped_name(first_->name);
  std::string problem;
  if (list.kind != kind_) {
    problem = "holds " + std::string(shape_name(list.kind)) + ", but " + first + " holds " +
              std::string(shape_name(kind_)) + "; records of different kinds cannot make one list";
  } else if (kind_ == ShapeKind::kTable && list.sheet != sheet_) {
    problem = "is " + std::string(table_name(list.sheet)) + ", but " + first + " is " +
              std::string(table_name(sheet_)) + "; their rows cannot make one list";
  } else if (kind_ == ShapeKind::kTable && header_line(list.preamble) != header_) {
    problem = "has another header line than " + first + "; rows of tables can make one list only under one header";
  }
  if (problem.empty()) return;
  if (keeping_ == RowKeeping::kRequire) throw Error(ErrorKind::kFormat, list.name, problem);
  clear(list.name + " " + problem);
}

const char* KeptRows::store(std::string_view bytes) {
  if (bytes.size() > block_left_) {
    // Blocks grow from small to kRowBlock, so that a short list costs little.
    const std::size_t next =
        blocks_.size() < 16 ? std::min(config::kFirstRowBlock << blocks_.size(), config::kRowBlock) : config::kRowBlock;
    const std::size_t size = std::max(bytes.size(), next);
    std::unique_ptr<char[], BlockDeleter> block(static_cast<char*>(allocate_large(size)), BlockDeleter{size});
    blocks_.push_back(std::move(block));
    block_at_ = blocks_.back().get();
    block_left_ = size;
  }
  char* at = block_at_;
  if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
  block_at_ += bytes.size();
  block_left_ -= bytes.size();
  return at;
}

void KeptRows::keep(const Record& record, std::int32_t first_entry, std::int32_t entries) {
  if (!kept()) return;
  List& list = lists_.back();
  if (!list.joined) {
    join(list);
    if (!kept()) return;
  }
  const std::string_view raw(record.text.data(), static_cast<std::size_t>(record.end - record.begin));
  if (list.line_end.empty()) list.line_end = first_line_end(raw);
  const std::string_view bytes = record.written;
  rows_.push_back(Row{store(bytes), bytes.size(), static_cast<std::uint32_t>(lists_.size() - 1), first_entry, entries});
}

void KeptRows::sort(const RunLists& lists, const EntryRefList* left_out) {
  unique_.clear();
  duplicates_.clear();
  set_aside_.clear();
  left_out_.clear();
  if (!kept()) return;
  // Room for every row in each: only the part written takes memory.
  unique_.reserve(rows_.size());
  duplicates_.reserve(rows_.size());
  set_aside_.reserve(rows_.size());
  // The addresses of the do-not-mail lists met, as the entries hold them.
  std::unordered_set<std::string_view> excluded;
  if (left_out != nullptr) {
    for (std::int32_t i = 0; i < left_out->upper_bound(); ++i) excluded.insert(left_out->read(i));
    left_out_.reserve(rows_.size());
  }
  // The unique list refers to the entries in ascending order, as the rows
  // cover them: one walk over both.
  const EntryRefList& unique = lists.unique_addresses;
  const std::int32_t unique_total = unique.upper_bound();
  std::int32_t u = 0;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const Row& row = rows_[r];
    if (row.entries == 0) {
      set_aside_.push_back(r);
      continue;
    }
    if (!excluded.empty()) {
      bool holds_excluded = false;
      for (std::int32_t e = row.first_entry; e < row.first_entry + row.entries && !holds_excluded; ++e) {
        holds_excluded = excluded.contains(lists.entries.read(e));
      }
      if (holds_excluded) {
        left_out_.push_back(r);
        continue;
      }
    }
    while (u < unique_total && unique.source_index(u) < row.first_entry) ++u;
    if (u < unique_total && unique.source_index(u) < row.first_entry + row.entries) {
      unique_.push_back(r);
    } else {
      duplicates_.push_back(r);
    }
  }
}

Lines KeptRows::lines_of(const Indices& rows) const {
  if (sheet_ != SheetKind::kNone) return sheet_of(rows);
  const std::int64_t head = preamble_.empty() ? 0 : 1;
  // A record without a line end is given with one, made here: the view
  // stays valid until the next call, as Lines allows.
  auto scratch = std::make_shared<std::string>();
  return Lines{static_cast<std::int64_t>(rows.size()) + head,
               [this, &rows, head, scratch](std::int64_t i) -> std::string_view {
                 if (i < head) return preamble_;
                 const Row& row = rows_[rows[static_cast<std::size_t>(i - head)]];
                 const std::string_view bytes(row.data, row.size);
                 const List& list = lists_[row.list];
                 int missing = list.record_line_ends - trailing_line_ends(bytes);
                 if (missing <= 0) return bytes;
                 const std::string_view line_end = list.line_end.empty() ? std::string_view("\n") : list.line_end;
                 scratch->assign(bytes);
                 for (; missing > 0; --missing) scratch->append(line_end);
                 return *scratch;
               },
               ""};
}

Lines KeptRows::sheet_of(const Indices& rows) const {
  try {
    SheetWriter writer(sheet_, sheet_name_);
    std::vector<Cell> cells;
    if (!preamble_.empty()) {
      decode_cells(header_line(preamble_), cells);
      writer.add(cells);
    }
    for (const std::size_t r : rows) {
      std::string_view bytes(rows_[r].data, rows_[r].size);
      if (ends_with_line_end(bytes)) bytes.remove_suffix(1);
      decode_cells(bytes, cells);
      writer.add(cells);
    }
    auto file = std::make_shared<SheetFile>(writer.finish());
    return Lines{file->blocks(), [file](std::int64_t i) { return file->block(i); }, ""};
  } catch (const Error& e) {
    // Given where the output is written, as a failure to write it: every
    // front end reports those, and leaves its targets as they were.
    return Lines{1, [e](std::int64_t) -> std::string_view { throw e; }, ""};
  }
}

Lines KeptRows::unique_rows() const { return lines_of(unique_); }
Lines KeptRows::duplicate_rows() const { return lines_of(duplicates_); }
Lines KeptRows::set_aside_rows() const { return lines_of(set_aside_); }
Lines KeptRows::left_out_rows() const { return lines_of(left_out_); }

}  // namespace nimbrel
