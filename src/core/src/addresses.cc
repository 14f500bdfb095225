/*
 * Loads the addresses of one list into the run's entry list, and judges beforehand which form a
 * list has. Loading takes records from a RecordReader, appends each address folded, and collects
 * what was set aside along with warnings, line numbers and rows; a failure rolls these back before
 * the error goes on. Detection uses the same reader, and for plain items compares its addresses,
 * record by record, with those of the classic splitter. Set-aside items are also turned into
 * one-line texts here.
 */
#include "nimbrel/addresses.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "file_io.h"
#include "mail.h"
#include "nimbrel/error.h"
#include "nimbrel/list_format.h"
#include "nimbrel/rows.h"
#include "nimbrel/sheets.h"

namespace nimbrel {
namespace {

// Collects the items of a text as the classic reading gives them, folded.
class ClassicItems {
 public:
  static constexpr bool kStoresBytes = true;
  // Returns the start of the current item, with room for its pending bytes and n more. The resize
  // may move the text, so a pointer from an earlier call must not be used again.
  char* grow(std::size_t pending, std::size_t n) {
    text_.resize(start_ + pending + n);
    return text_.data() + start_;
  }
  // Closes the current item: for "ab", grow(0, 2) gives room, item(2) stores "ab" and start_ moves
  // from 0 to 2. An empty item is dropped.
  void item(std::size_t length) {
    if (length > 0) items.emplace_back(text_.data() + start_, length);
    start_ += length;
  }
  std::vector<std::string> items;

 private:
  std::string text_;
  std::size_t start_ = 0;
};

// The entries the classic reading gives for one item as written.
std::vector<std::string> classic_entries(std::string_view item) {
  ClassicItems sink;
  ListSplitter splitter;
  splitter.feed(item, Fold::kAToZ, sink);
  splitter.finish(sink);
  // items is a member of the local, not the local itself, so without the move it would be copied.
  return std::move(sink.items);
}

}  // namespace

std::string set_aside_line(const SetAsideItem& item) {
  std::string line = item.list + ":" + std::to_string(item.line) + ": " + item.text;
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return line;
}

// The result refers to items, which must outlive it. All calls share one buffer, so a returned
// view holds only until the next call.
Lines set_aside_lines(const std::vector<SetAsideItem>& items) {
  auto line = std::make_shared<std::string>();
  return Lines{static_cast<std::int64_t>(items.size()), [&items, line](std::int64_t i) -> std::string_view {
                 *line = set_aside_line(items[static_cast<std::size_t>(i)]);
                 return *line;
               }};
}

std::int32_t load_addresses(RunLists& store, const std::string& path, const ReadingOptions& options,
                            AddressesRead& read, EventPump& pump, const ListSources& sources) {
  EntryList& entries = store.entries;
  const std::int32_t before = entries.upper_bound();
  const std::size_t aside_before = read.set_aside.size();
  const std::size_t warnings_before = read.warnings.size();
  const std::size_t lines_before = read.lines.size();
  // Empties the entry list and the rows entirely, but cuts the other three back to their length at
  // entry.
  auto undo = [&] {
    entries.reset();
    read.set_aside.resize(aside_before);
    read.warnings.resize(warnings_before);
    read.lines.resize(lines_before);
    if (read.rows != nullptr) read.rows->clear("the run did not finish");
  };
  try {
    RecordReader reader(path, options, sources, &pump);
    // The list as messages name it: standard input by its label.
    const std::string& name =
        !sources.descriptor_name.empty() && path == sources.descriptor_name ? sources.descriptor_label : path;
    if (read.rows != nullptr) read.rows->begin_list(name, reader.shape());
    Record record;
    std::string folded;
    while (reader.next(record)) {
      if (read.rows != nullptr) {
        // Must run before the appends below: upper_bound() is then the index that the record's
        // first address will get.
        read.rows->keep(record, entries.upper_bound(), static_cast<std::int32_t>(record.addresses.size()));
      }
      for (const TextAt& address : record.addresses) {
        folded.assign(address.text);
        fold_in_place(folded.data(), folded.size());
        entries.append(folded);
        if (read.keep_lines) read.lines.push_back(address.line);
      }
      for (const TextAt& part : record.set_aside) {
        read.set_aside.push_back(
            SetAsideItem{record.file.empty() ? name : name + "/" + std::string(record.file), part.line, std::string(part.text)});
      }
      pump.pump();
    }
    read.warnings.insert(read.warnings.end(), reader.warnings().begin(), reader.warnings().end());
    return entries.upper_bound() - before;
  } catch (const Error& e) {
    undo();
    // An error raised without a path, such as the entry list's overflow, is given this list's path
    // here.
    if (e.path().empty()) throw Error(e.kind(), path, e.reason());
    throw;
  } catch (...) {
    undo();
    throw;
  }
}

ListForm detect_list_form(const std::string& path) {
  try {
    if (is_maildir(path)) {
      ListForm form;
      form.kind = ListForm::Kind::kMail;
      ListShape mail;
      mail.kind = ShapeKind::kMail;
      form.found = describe(mail);
      return form;
    }
    if (is_spreadsheet_file(path)) {
      // A sheet is a table: its first rows name the columns.
      RecordReader reader(path, ReadingOptions::addresses_only());
      return ListForm{ListForm::Kind::kTable, describe(reader.shape()), {}, 0};
    }
    InputFile file(path);
    // One byte more than the window, so that a full read shows that the file goes on past it.
    std::string head(kShapeWindow + 1, '\0');
    head.resize(file.read(head.data(), head.size()));
    if (head.size() > kShapeWindow) {
      // Only whole lines are compared: the last one may be cut.
      const std::size_t lf = head.rfind('\n', kShapeWindow - 1);
      // With a window of 10 and the last line feed at index 7, 8 bytes stay; with no line feed in
      // the window, all 10 do.
      head.resize(lf == std::string::npos ? kShapeWindow : lf + 1);
    }
    RecordReader reader(path, head, ReadingOptions::addresses_only());
    ListForm form;
    form.found = describe(reader.shape());
    switch (reader.shape().kind) {
      case ShapeKind::kTable:
        form.kind = ListForm::Kind::kTable;
        return form;
      case ShapeKind::kVCard:
        form.kind = ListForm::Kind::kVCard;
        return form;
      case ShapeKind::kLdif:
        form.kind = ListForm::Kind::kLdif;
        return form;
      case ShapeKind::kMail:
        form.kind = ListForm::Kind::kMail;
        return form;
      case ShapeKind::kItems:
        break;
    }
    Record record;
    std::vector<std::string> addresses;
    while (reader.next(record)) {
      addresses.clear();
      for (const TextAt& address : record.addresses) addresses.push_back(fold_case(address.text));
      // Only addresses are compared: a word that both readings leave out of
      // the addresses (classic entries that are no address) asks nothing.
      std::vector<std::string> classic = classic_entries(record.text);
      std::erase_if(classic, [](const std::string& entry) { return !is_address(entry); });
      // Order and repeats count as well as content. The first record that differs settles the form
      // and becomes the example.
      if (addresses != classic) {
        form.kind = ListForm::Kind::kNamed;
        form.example.assign(record.text);
        form.example_line = record.line;
        return form;
      }
    }
  } catch (const Error&) {
    // Unreadable, or refused: the run reports it.
  }
  return ListForm{};
}

}  // namespace nimbrel
