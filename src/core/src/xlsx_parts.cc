/*
 * Reads the small parts of a workbook whole, each by one run of an XML handler over one zip part.
 * A read function makes a handler, lets parse_part feed it the part's events, and returns what it
 * gathered. Parts are reached by relationships: relationships_of loads those of one part, of_type
 * or by_id gives a target, and resolve turns that target into a part name the zip can look up. The
 * handlers keep positions exact, since sheets, styles and shared strings are all referred to by
 * index or by matching entries.
 */
#include "xlsx_parts.h"

#include "sheet_xml.h"

namespace nimbrel::sheets {
namespace {

// A relationship without a target is dropped; one without an Id or a Type goes into only the other
// list. A repeated Id keeps the last target, while by_type keeps document order, on which
// of_type's "first" rests.
class RelationshipsHandler final : public XmlHandler {
 public:
  explicit RelationshipsHandler(Relationships& out) : out_(out) {}
  void start(std::string_view name, const char** a) override {
    if (name != "Relationship") return;
    const char* id = attribute(a, "Id");
    const char* target = attribute(a, "Target");
    const char* type = attribute(a, "Type");
    if (target == nullptr) return;
    if (id != nullptr) out_.by_id[id] = target;
    if (type != nullptr) out_.by_type.emplace_back(type, target);
  }
  void end(std::string_view) override {}

 private:
  Relationships& out_;
};

// Whether a number format shows a date or time: a built-in date format, or
// a format with a date or time letter outside quotes, brackets and escapes.
bool is_date_format(int id, std::string_view code) {
  // Decided by id before the code is looked at, because a built-in format needs no numFmt element
  // and then arrives here with an empty code.
  if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47)) return true;
  if (code.empty()) return false;
  bool quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      quoted = c != '"';
      continue;
    }
    switch (c) {
      case '"':
        quoted = true;
        break;
      case '\\':
      case '_':
      case '*':
        // The next character is literal, a width or a fill, so the d in "\d" is no date letter.
        ++i;
        break;
      case '[': {
        // [h], [mm], [ss] are elapsed times; [Red], [$-409] are not dates.
        const std::size_t close = code.find(']', i);
        if (close == std::string_view::npos) return false;
        const std::string_view inside = code.substr(i + 1, close - i - 1);
        if (!inside.empty() && (inside[0] == 'h' || inside[0] == 'H' || inside[0] == 'm' || inside[0] == 'M' ||
                                inside[0] == 's' || inside[0] == 'S')) {
          return true;
        }
        // The loop's ++i then steps past the bracket: "[$-409]d" goes on to the d and is a date.
        i = close;
        break;
      }
      case ';':
        return false;  // only the first section decides
      case 'd': case 'D': case 'm': case 'M': case 'y': case 'Y': case 'h': case 'H': case 's': case 'S':
        if (code.substr(i, 7) == "General" || code.substr(i, 7) == "general") {
          i += 6;
          break;
        }
        return true;
      default:
        break;
    }
  }
  return false;
}

class WorkbookHandler final : public XmlHandler {
 public:
  explicit WorkbookHandler(WorkbookSheets& out) : out_(out) {}
  void start(std::string_view name, const char** a) override {
    if (name == "sheet") {
      const char* sheet = attribute(a, "name");
      const char* id = attribute(a, "id");
      // A missing attribute still adds an entry, so that names[i] and ids[i] stay the same sheet.
      out_.names.emplace_back(sheet != nullptr ? sheet : "");
      out_.ids.emplace_back(id != nullptr ? id : "");
    } else if (name == "workbookPr") {
      const char* d = attribute(a, "date1904");
      out_.epoch_1904 = d != nullptr && (std::string_view(d) == "1" || std::string_view(d) == "true");
    }
  }
  void end(std::string_view) override {}

 private:
  WorkbookSheets& out_;
};

// Which cell styles show dates.
class StylesHandler final : public XmlHandler {
 public:
  // One entry for each xf in cellXfs, in order: the index is the number a cell's s attribute
  // gives.
  std::vector<bool> date_styles;
  void start(std::string_view name, const char** a) override {
    if (name == "numFmt") {
      const auto id = whole_number(attribute(a, "numFmtId"));
      const char* code = attribute(a, "formatCode");
      // An xf looks its code up as soon as it starts, so this relies on the numFmt elements coming
      // before cellXfs.
      if (id && code != nullptr) codes_[static_cast<int>(*id)] = code;
    } else if (name == "cellXfs") {
      // Style sheets hold xf elements in cellStyleXfs too; counting those would shift every index
      // of date_styles.
      in_cell_xfs_ = true;
    } else if (name == "xf" && in_cell_xfs_) {
      const auto id = whole_number(attribute(a, "numFmtId")).value_or(0);
      const auto code = codes_.find(static_cast<int>(id));
      date_styles.push_back(is_date_format(static_cast<int>(id), code == codes_.end() ? "" : code->second));
    }
  }
  void end(std::string_view name) override {
    if (name == "cellXfs") in_cell_xfs_ = false;
  }

 private:
  std::unordered_map<int, std::string> codes_;
  bool in_cell_xfs_ = false;
};

// Joins all the t runs of an si into one string and leaves out the phonetic readings in rPh.
// Strings "ab", "" and "c" give chars "abc" and offsets 0, 2, 2, 3, so an empty si still takes its
// index.
class SharedStringsHandler final : public XmlHandler {
 public:
  explicit SharedStringsHandler(SharedStrings& out) : out_(out) {}
  void start(std::string_view name, const char**) override {
    if (name == "t" && phonetic_ == 0) in_t_ = true;
    if (name == "rPh") ++phonetic_;
  }
  void end(std::string_view name) override {
    if (name == "t") in_t_ = false;
    if (name == "rPh") --phonetic_;
    if (name == "si") out_.offsets.push_back(out_.chars.size());
  }
  void text(std::string_view t) override {
    if (in_t_) out_.chars.append(t);
  }

 private:
  SharedStrings& out_;
  bool in_t_ = false;
  int phonetic_ = 0;
};

}  // namespace

std::string Relationships::of_type(std::string_view suffix) const {
  for (const auto& [type, target] : by_type) {
    // The size test comes first because the subtraction would wrap for a type shorter than the
    // suffix.
    if (type.size() >= suffix.size() && type.compare(type.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return target;
    }
  }
  return {};
}

std::string resolve(std::string_view folder, std::string_view target) {
  // A leading "/" counts from the package's top and ignores folder. Otherwise the two are joined
  // as they are, so folder must be empty or end in "/".
  std::string path = !target.empty() && target[0] == '/' ? std::string(target.substr(1))
                                                          : std::string(folder) + std::string(target);
  // "a/b/../c" -> "a/c"; "./" dropped.
  std::vector<std::string> parts;
  std::size_t at = 0;
  // With <=, a path ending in "/" gives one last empty piece, which is skipped; after the last
  // piece at is size + 1 and the loop ends.
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string piece = path.substr(at, slash - at);
    if (piece == "..") {
      // A ".." at the top has nothing to remove and is dropped.
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    at = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

std::string folder_of(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

Relationships relationships_of(Zip& zip, std::string_view part) {
  Relationships rels;
  // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and "" gives "_rels/.rels", the
  // package's own.
  const std::string rels_part = folder_of(part) + "_rels/" + std::string(part.substr(folder_of(part).size())) + ".rels";
  if (zip.find(rels_part)) {
    RelationshipsHandler handler(rels);
    parse_part(zip, rels_part, handler);
  }
  return rels;
}


WorkbookSheets read_workbook(Zip& zip, std::string_view part) {
  WorkbookSheets sheets;
  WorkbookHandler handler(sheets);
  parse_part(zip, part, handler);
  return sheets;
}

std::vector<bool> read_date_styles(Zip& zip, std::string_view part) {
  StylesHandler handler;
  parse_part(zip, part, handler);
  // A member is not moved from implicitly on return; without std::move the vector would be copied.
  return std::move(handler.date_styles);
}

SharedStrings read_shared_strings(Zip& zip, std::string_view part) {
  SharedStrings strings;
  SharedStringsHandler handler(strings);
  parse_part(zip, part, handler);
  return strings;
}

}  // namespace nimbrel::sheets
