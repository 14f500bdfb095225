// Spreadsheets read with libzip and expat, written with libxlsxwriter (.xlsx)
// and libzip (.ods).
#include "nimbrel/sheets.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "nimbrel/engine.h"
#include "nimbrel/error.h"
#include "nimbrel/merge.h"
#include "record_text.h"

namespace nimbrel {
namespace {

// Bounds that keep a hostile workbook from costing more than a sane one.
namespace limits {
// A workbook may expand to this many times its size...
inline constexpr std::uint64_t kExpansionRatio = 100;
// ...but never past this, whatever its size,
inline constexpr std::uint64_t kMaxExpanded = std::uint64_t{4} << 30;
// and always to this, so that a small workbook's boilerplate parts (styles,
// settings) never count against it.
inline constexpr std::uint64_t kMinExpanded = std::uint64_t{64} << 20;
// The small parts read whole (workbook, relationships, styles, manifest).
inline constexpr std::uint64_t kMaxSmallPart = std::uint64_t{64} << 20;
// Bytes expanded at a time.
inline constexpr std::size_t kChunk = 64 * 1024;
// The columns and rows a sheet of either format has at most.
inline constexpr std::size_t kMaxColumns = 16384;
inline constexpr std::int64_t kMaxRows = std::int64_t{1} << 24;
inline constexpr std::int64_t kMaxXlsxRows = 1048576;
// A stream that cannot seek is held in memory to be opened as a zip.
inline constexpr std::size_t kMaxStreamed = std::size_t{256} << 20;
}  // namespace limits

constexpr std::string_view kOdsMime = "application/vnd.oasis.opendocument.spreadsheet";

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += quoted(names[i]);
  }
  return out;
}

std::size_t code_points(std::string_view text) noexcept {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A sheet chosen by number (1-based) or by name.
struct SheetChoice {
  std::string_view text;
  std::size_t number = 0;  // 0: by name, or the first when text is empty
  explicit SheetChoice(std::string_view wanted) : text(wanted) {
    if (wanted.empty() || wanted.size() > 6) return;
    std::size_t n = 0;
    for (const char c : wanted) {
      if (c < '0' || c > '9') return;
      n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    number = n;
  }
  // Whether the sheet at `index` (0-based) named `name` is the one chosen.
  // A number picks by place, unless no sheet has that number and one has it
  // as its name: chosen() is asked once per sheet in order, so the place
  // comes first.
  bool chosen(std::size_t index, std::string_view name) const noexcept {
    if (text.empty()) return index == 0;
    if (number > 0) return index + 1 == number;
    return equals_ci(name, text);
  }
};

std::string no_such_sheet(std::string_view wanted, const std::vector<std::string>& names) {
  const std::string which = SheetChoice(wanted).number > 0 ? "no sheet " + std::string(wanted)
                                                           : "no sheet named " + quoted(wanted);
  if (names.empty()) return "has no sheets";
  return "has " + which + "; its sheets are " + listed(names);
}

// --- Zip ---

// A workbook's zip archive, each part expanded through a budget that bounds
// what the whole workbook may expand to.
class Zip {
 public:
  Zip(const std::string& name, zip_source_t* source, std::uint64_t file_size, EventPump* pump)
      : name_(name), pump_(pump) {
    zip_error_t error;
    zip_error_init(&error);
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive_ == nullptr) {
      zip_source_free(source);
      const int code = zip_error_code_zip(&error);
      const std::string reason = zip_error_strerror(&error);
      zip_error_fini(&error);
      // It starts as a zip does: one whose directory is missing was cut short.
      if (code == ZIP_ER_NOZIP) fail("is a damaged zip archive (its directory at the end is missing: cut short?)");
      fail("is a damaged zip archive (" + reason + ")");
    }
    zip_error_fini(&error);
    try {
      judge_parts(file_size);
    } catch (...) {
      // A constructor that throws runs no destructor: the archive is let go
      // here, and the refusal goes on to the caller.
      zip_discard(std::exchange(archive_, nullptr));
      throw;
    }
  }

  // Judges every part before any is expanded: by what the central directory
  // says each expands to, and whether it is encrypted. Throws Error naming
  // the workbook when one is refused.
  void judge_parts(std::uint64_t file_size) {
    budget_ = std::clamp(file_size * limits::kExpansionRatio, limits::kMinExpanded, limits::kMaxExpanded);
    const zip_int64_t entries = zip_get_num_entries(archive_, 0);
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
      zip_stat_t st;
      if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
        fail(std::string("is a damaged zip archive (") + zip_strerror(archive_) + ")");
      }
      if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) password();
      if (st.valid & ZIP_STAT_SIZE) {
        total += st.size;
        if (st.size > budget_ || total > budget_) {
          fail("would expand to more than " + std::to_string(budget_ >> 20) +
               " MiB, far more than a spreadsheet of its size holds: refused unopened, as a zip bomb");
        }
      }
    }
  }
  ~Zip() {
    if (archive_ != nullptr) zip_discard(archive_);
  }
  Zip(const Zip&) = delete;
  Zip& operator=(const Zip&) = delete;

  [[noreturn]] void fail(const std::string& reason) const { throw Error(ErrorKind::kFormat, name_, reason); }
  [[noreturn]] void password() const {
    fail("is protected by a password: save it without one");
  }

  std::optional<zip_uint64_t> find(std::string_view part) const {
    const std::string path(part);
    const zip_int64_t at = zip_name_locate(archive_, path.c_str(), ZIP_FL_NOCASE);
    if (at < 0) return std::nullopt;
    return static_cast<zip_uint64_t>(at);
  }

  // A part being expanded, a chunk at a time.
  class Part {
   public:
    Part(Zip& zip, zip_uint64_t index, std::string_view part) : zip_(zip), part_(part) {
      zip_stat_t st;
      zip_stat_index(zip.archive_, index, 0, &st);
      declared_ = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
      file_ = zip_fopen_index(zip.archive_, index, 0);
      if (file_ == nullptr) {
        if (zip_error_code_zip(zip_get_error(zip.archive_)) == ZIP_ER_NOPASSWD) zip.password();
        zip.fail("is a damaged zip archive (" + part_ + ": " + zip_strerror(zip.archive_) + ")");
      }
    }
    ~Part() {
      if (file_ != nullptr) zip_fclose(file_);
    }
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    // Reads up to n bytes; 0 at the part's end. Expanding stops at what the
    // directory declared and at the workbook's budget, whatever the
    // compressed data would give.
    std::size_t read(char* buffer, std::size_t n) {
      const zip_int64_t got = zip_fread(file_, buffer, n);
      if (got < 0) {
        zip_.fail("is a damaged zip archive (" + part_ + ": " + zip_error_strerror(zip_file_get_error(file_)) + ")");
      }
      const auto bytes = static_cast<std::uint64_t>(got);
      read_ += bytes;
      if (read_ > declared_) zip_.fail("is a damaged zip archive (" + part_ + " expands past its stated size)");
      if (bytes > zip_.budget_) {
        zip_.fail("expands to more than a spreadsheet of its size holds: refused as a zip bomb");
      }
      zip_.budget_ -= bytes;
      if (zip_.pump_ != nullptr) zip_.pump_->pump();
      return static_cast<std::size_t>(bytes);
    }

   private:
    Zip& zip_;
    std::string part_;
    zip_file_t* file_ = nullptr;
    std::uint64_t declared_ = 0;
    std::uint64_t read_ = 0;
  };

  // The whole of a small part.
  std::string read_all(zip_uint64_t index, std::string_view part) {
    Part p(*this, index, part);
    std::string out;
    char buffer[limits::kChunk];
    for (std::size_t n; (n = p.read(buffer, sizeof buffer)) > 0;) {
      out.append(buffer, n);
      if (out.size() > limits::kMaxSmallPart) fail("is damaged: its part " + std::string(part) + " is far too large");
    }
    return out;
  }

  const std::string& name() const noexcept { return name_; }

 private:
  std::string name_;
  EventPump* pump_;
  zip_t* archive_ = nullptr;
  std::uint64_t budget_ = 0;
};

// --- XML ---

// Receives the events of one XML part, names without their prefix.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(std::string_view name, const char** attributes) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void text(std::string_view) {}
};

// A name without its prefix: "table:table-cell" -> "table-cell". Prefixes
// are not resolved to namespaces: the parts read are known by their local
// names alone, and resolving them costs a third of the parse.
std::string_view local_name(const char* name) noexcept {
  const char* at = name;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == ':') at = p + 1;
  }
  return std::string_view(at);
}

// The value of the attribute whose local name is `name`, or null.
const char* attribute(const char** attributes, std::string_view name) noexcept {
  for (const char** a = attributes; *a != nullptr; a += 2) {
    if (local_name(a[0]) == name) return a[1];
  }
  return nullptr;
}

// A part parsed as it is expanded. The handler may pause() the parse
// (after a row) and resume it with step(); stop() ends it.
class XmlPart {
 public:
  XmlPart(Zip& zip, zip_uint64_t index, std::string_view part, XmlHandler& handler)
      : zip_(zip), input_(zip, index, part), part_(part), handler_(handler) {
    parser_ = XML_ParserCreate(nullptr);
    if (parser_ == nullptr) throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &XmlPart::on_start, &XmlPart::on_end);
    XML_SetCharacterDataHandler(parser_, &XmlPart::on_text);
    // Entities are refused where they are declared: none is ever expanded,
    // and no external one is fetched (no handler loads them either).
    XML_SetEntityDeclHandler(parser_, &XmlPart::on_entity);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
  }
  ~XmlPart() { XML_ParserFree(parser_); }
  XmlPart(const XmlPart&) = delete;
  XmlPart& operator=(const XmlPart&) = delete;

  void pause() { XML_StopParser(parser_, XML_TRUE); }
  void stop() {
    stopped_ = true;
    XML_StopParser(parser_, XML_FALSE);
  }

  // Parses on until the handler pauses or stops it, or the part ends.
  // Returns false once the part has ended (or was stopped).
  bool step() {
    if (done_) return false;
    XML_Status status;
    if (suspended_) {
      status = XML_ResumeParser(parser_);
    } else {
      const std::size_t n = input_.read(buffer_, sizeof buffer_);
      last_ = n == 0;
      status = XML_Parse(parser_, buffer_, static_cast<int>(n), last_ ? XML_TRUE : XML_FALSE);
    }
    suspended_ = status == XML_STATUS_SUSPENDED;
    if (status == XML_STATUS_ERROR) {
      if (stopped_ && XML_GetErrorCode(parser_) == XML_ERROR_ABORTED) {
        done_ = true;
        return false;
      }
      if (entity_) zip_.fail("declares XML entities in " + part_ + ", which are refused: they are never expanded");
      zip_.fail("is damaged: " + part_ + " is not well-formed XML (line " +
                std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " + XML_ErrorString(XML_GetErrorCode(parser_)) +
                ")");
    }
    if (status == XML_STATUS_OK && last_) done_ = true;
    return !done_;
  }

  void run() {
    while (step()) {
    }
  }

  const std::string& part() const noexcept { return part_; }

 private:
  static void on_start(void* self, const char* name, const char** attributes) {
    static_cast<XmlPart*>(self)->handler_.start(local_name(name), attributes);
  }
  static void on_end(void* self, const char* name) { static_cast<XmlPart*>(self)->handler_.end(local_name(name)); }
  static void on_text(void* self, const char* text, int length) {
    static_cast<XmlPart*>(self)->handler_.text(std::string_view(text, static_cast<std::size_t>(length)));
  }
  static void on_entity(void* self, const char*, int, const char*, int, const char*, const char*, const char*,
                        const char*) {
    auto* part = static_cast<XmlPart*>(self);
    part->entity_ = true;
    XML_StopParser(part->parser_, XML_FALSE);
  }

  Zip& zip_;
  Zip::Part input_;
  std::string part_;
  XmlHandler& handler_;
  XML_Parser parser_ = nullptr;
  char buffer_[limits::kChunk];
  bool suspended_ = false;
  bool last_ = false;
  bool done_ = false;
  bool stopped_ = false;
  bool entity_ = false;
};

// Parses a whole part with handler.
void parse_part(Zip& zip, std::string_view part, XmlHandler& handler) {
  const std::optional<zip_uint64_t> index = zip.find(part);
  if (!index) zip.fail("is damaged: its part " + std::string(part) + " is missing");
  XmlPart xml(zip, *index, part, handler);
  xml.run();
}

// --- Cells ---

// "B12" -> column 1 (0-based), or npos for no letters.
std::size_t column_of(std::string_view reference) noexcept {
  std::size_t column = 0;
  std::size_t letters = 0;
  for (const char c : reference) {
    if (c >= 'A' && c <= 'Z') {
      column = column * 26 + static_cast<std::size_t>(c - 'A' + 1);
    } else if (c >= 'a' && c <= 'z') {
      column = column * 26 + static_cast<std::size_t>(c - 'a' + 1);
    } else {
      break;
    }
    if (++letters > 4) return std::string_view::npos;
  }
  return letters == 0 ? std::string_view::npos : column - 1;
}

std::optional<std::int64_t> whole_number(const char* text) noexcept {
  if (text == nullptr) return std::nullopt;
  std::int64_t n = 0;
  const std::string_view t(text);
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return n;
}

// A date serial (days since the workbook's epoch, time as the fraction) as
// ISO 8601; the time only when it has one.
std::string date_from_serial(double serial, bool epoch_1904) {
  if (!std::isfinite(serial) || serial < 0 || serial > 2958466) return {};
  // Whole seconds, rounded: 0.5 of a second is below what a cell shows.
  auto seconds = static_cast<std::int64_t>(std::llround(serial * 86400.0));
  std::int64_t days = seconds / 86400;
  seconds %= 86400;
  // The 1900 system counts a 29 February 1900 that never was: serials
  // from 61 on are a day ahead, and 60 is that day (shown as 28 February).
  if (!epoch_1904 && days >= 61) {
    --days;
  } else if (!epoch_1904 && days == 60) {
    days = 59;
  }
  // Days from 1970-01-01 to the epoch's day 0: 1899-12-31 (serial 1 is
  // 1900-01-01) or 1904-01-01.
  std::int64_t z = epoch_1904 ? days - 24107 : days - 25568;
  // Civil from days (H. Hinnant's algorithm).
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char out[64];
  if (seconds == 0) {
    std::snprintf(out, sizeof out, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                  static_cast<long long>(d));
  } else {
    std::snprintf(out, sizeof out, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  }
  return out;
}

// Whether a number format shows a date or time: a built-in date format, or
// a format with a date or time letter outside quotes, brackets and escapes.
bool is_date_format(int id, std::string_view code) {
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

// --- .xlsx ---

// Relationship targets of a part, by id and by type.
struct Relationships {
  std::unordered_map<std::string, std::string> by_id;
  std::vector<std::pair<std::string, std::string>> by_type;  // type, target

  std::string of_type(std::string_view suffix) const {
    for (const auto& [type, target] : by_type) {
      if (type.size() >= suffix.size() && type.compare(type.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return target;
      }
    }
    return {};
  }
};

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

// The part a relationship target names, from the folder of the part that
// holds the relationship.
std::string resolve(std::string_view folder, std::string_view target) {
  std::string path = !target.empty() && target[0] == '/' ? std::string(target.substr(1))
                                                          : std::string(folder) + std::string(target);
  // "a/b/../c" -> "a/c"; "./" dropped.
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string piece = path.substr(at, slash - at);
    if (piece == "..") {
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
  const std::string rels_part = folder_of(part) + "_rels/" + std::string(part.substr(folder_of(part).size())) + ".rels";
  if (zip.find(rels_part)) {
    RelationshipsHandler handler(rels);
    parse_part(zip, rels_part, handler);
  }
  return rels;
}

struct WorkbookSheets {
  std::vector<std::string> names;
  std::vector<std::string> ids;  // relationship ids
  bool epoch_1904 = false;
};

class WorkbookHandler final : public XmlHandler {
 public:
  explicit WorkbookHandler(WorkbookSheets& out) : out_(out) {}
  void start(std::string_view name, const char** a) override {
    if (name == "sheet") {
      const char* sheet = attribute(a, "name");
      const char* id = attribute(a, "id");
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
  std::vector<bool> date_styles;
  void start(std::string_view name, const char** a) override {
    if (name == "numFmt") {
      const auto id = whole_number(attribute(a, "numFmtId"));
      const char* code = attribute(a, "formatCode");
      if (id && code != nullptr) codes_[static_cast<int>(*id)] = code;
    } else if (name == "cellXfs") {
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

// The shared strings, one block of text: string i is chars[offsets[i], offsets[i + 1]).
class SharedStringsHandler final : public XmlHandler {
 public:
  std::string chars;
  std::vector<std::uint64_t> offsets{0};
  void start(std::string_view name, const char**) override {
    if (name == "t" && phonetic_ == 0) in_t_ = true;
    if (name == "rPh") ++phonetic_;
  }
  void end(std::string_view name) override {
    if (name == "t") in_t_ = false;
    if (name == "rPh") --phonetic_;
    if (name == "si") offsets.push_back(chars.size());
  }
  void text(std::string_view t) override {
    if (in_t_) chars.append(t);
  }

 private:
  bool in_t_ = false;
  int phonetic_ = 0;
};

// --- The reader ---

// Makes the rows of a sheet from its XML events: one row is complete at a
// time, and the parse pauses there.
class RowMaker : public XmlHandler {
 public:
  RowMaker(Zip& zip) : zip_(zip) {}
  void attach(XmlPart* part) { part_ = part; }
  // The row completed by the last step, if one was.
  bool take(SheetRow& row) {
    if (!ready_) return false;
    ready_ = false;
    std::swap(row, row_);
    row_.cells.clear();
    return true;
  }

 protected:
  void add_cell(std::size_t column, CellKind kind, std::string text, std::size_t repeat = 1) {
    if (text.empty()) return;
    if (code_points(text) > kMaxCellChars) {
      zip_.fail("row " + std::to_string(row_.number) + " holds a cell of more than " + std::to_string(kMaxCellChars) +
                " characters, the most a cell may hold");
    }
    for (std::size_t i = 0; i < repeat; ++i) {
      if (column + i >= limits::kMaxColumns || (!row_.cells.empty() && column + i <= row_.cells.back().column)) {
        zip_.fail("is damaged: row " + std::to_string(row_.number) + " has cells out of order or past column " +
                  std::to_string(limits::kMaxColumns));
      }
      row_.cells.push_back(Cell{column + i, kind, i + 1 == repeat ? std::move(text) : text});
    }
  }
  void row_started(std::int64_t number) {
    row_.number = number;
    row_.cells.clear();
  }
  // Ends the row; a row that holds something pauses the parse.
  void row_ended() {
    if (row_.cells.empty()) return;
    if (row_.number <= last_given_ || row_.number > limits::kMaxRows) {
      zip_.fail("is damaged or too long: a row that holds cells is numbered " + std::to_string(row_.number) +
                (row_.number <= last_given_ ? ", after row " + std::to_string(last_given_) : std::string()));
    }
    last_given_ = row_.number;
    ready_ = true;
    part_->pause();
  }

  Zip& zip_;
  XmlPart* part_ = nullptr;
  SheetRow row_;
  std::int64_t last_given_ = 0;  // the number of the last row given
  bool ready_ = false;
};

class XlsxRows final : public RowMaker {
 public:
  XlsxRows(Zip& zip, const SharedStringsHandler& strings, const std::vector<bool>& date_styles, bool epoch_1904)
      : RowMaker(zip), strings_(strings), date_styles_(date_styles), epoch_1904_(epoch_1904) {}

  void start(std::string_view name, const char** a) override {
    if (name == "row") {
      const auto r = whole_number(attribute(a, "r"));
      row_started(r ? *r : last_row_ + 1);
      last_row_ = row_.number;
      next_column_ = 0;
    } else if (name == "c") {
      const char* r = attribute(a, "r");
      const std::size_t column = r != nullptr ? column_of(r) : std::string_view::npos;
      column_ = column != std::string_view::npos ? column : next_column_;
      const char* t = attribute(a, "t");
      type_ = t != nullptr ? t : "n";
      const auto s = whole_number(attribute(a, "s"));
      style_ = s && *s >= 0 ? static_cast<std::size_t>(*s) : 0;
      value_.clear();
      inline_.clear();
    } else if (name == "v") {
      in_ = In::kValue;
    } else if (name == "is") {
      in_inline_ = true;
    } else if (name == "t" && in_inline_ && phonetic_ == 0) {
      in_ = In::kInline;
    } else if (name == "rPh") {
      ++phonetic_;
    }
  }

  void end(std::string_view name) override {
    if (name == "v" || name == "t") {
      in_ = In::kNone;
    } else if (name == "rPh") {
      --phonetic_;
    } else if (name == "is") {
      in_inline_ = false;
    } else if (name == "c") {
      cell_ended();
      next_column_ = column_ + 1;
    } else if (name == "row") {
      row_ended();
    }
  }

  void text(std::string_view t) override {
    if (in_ == In::kValue) value_.append(t);
    if (in_ == In::kInline) inline_.append(t);
  }

 private:
  void cell_ended() {
    if (type_ == "s") {
      const auto i = whole_number(value_.c_str());
      if (!i || *i < 0 || static_cast<std::size_t>(*i) + 1 >= strings_.offsets.size()) {
        if (value_.empty()) return;
        zip_.fail("is damaged: row " + std::to_string(row_.number) + " refers to a shared string it lacks");
      }
      const std::uint64_t from = strings_.offsets[static_cast<std::size_t>(*i)];
      const std::uint64_t to = strings_.offsets[static_cast<std::size_t>(*i) + 1];
      add_cell(column_, CellKind::kText, strings_.chars.substr(from, to - from));
    } else if (type_ == "inlineStr") {
      add_cell(column_, CellKind::kText, std::move(inline_));
    } else if (type_ == "str" || type_ == "e") {
      add_cell(column_, CellKind::kText, std::move(value_));
    } else if (type_ == "b") {
      if (!value_.empty()) add_cell(column_, CellKind::kBoolean, value_ == "0" ? "FALSE" : "TRUE");
    } else if (type_ == "d") {
      add_cell(column_, CellKind::kDate, std::move(value_));
    } else if (!value_.empty()) {
      if (style_ < date_styles_.size() && date_styles_[style_]) {
        char* end = nullptr;
        const double serial = std::strtod(value_.c_str(), &end);
        std::string date = end != nullptr && *end == '\0' ? date_from_serial(serial, epoch_1904_) : std::string();
        if (!date.empty()) {
          add_cell(column_, CellKind::kDate, std::move(date));
          return;
        }
      }
      add_cell(column_, CellKind::kNumber, std::move(value_));
    }
  }

  enum class In { kNone, kValue, kInline };
  const SharedStringsHandler& strings_;
  const std::vector<bool>& date_styles_;
  bool epoch_1904_;
  std::int64_t last_row_ = 0;
  std::size_t next_column_ = 0;
  std::size_t column_ = 0;
  std::string type_;
  std::size_t style_ = 0;
  std::string value_;
  std::string inline_;
  In in_ = In::kNone;
  bool in_inline_ = false;
  int phonetic_ = 0;
};

// The tables of an .ods content part: finds the chosen one, noting the
// names of those before it, and makes its rows.
class OdsRows final : public RowMaker {
 public:
  OdsRows(Zip& zip, std::string_view wanted) : RowMaker(zip), choice_(wanted) {}

  std::vector<std::string> names;  // of the tables met
  bool found = false;               // the chosen table has begun
  bool finished = false;            // and ended

  void start(std::string_view name, const char** a) override {
    if (name == "table" && depth_ == 0 && !found) {
      const char* n = attribute(a, "name");
      names.emplace_back(n != nullptr ? n : "");
      if (choice_.chosen(names.size() - 1, names.back())) {
        found = true;
        active_ = true;
        part_->pause();  // the sheet's name is known: the reader may start
      }
    }
    if (!active_) return;
    ++depth_;
    if (ignored_ > 0 || name == "annotation" || (name == "table" && depth_ > 1)) {
      // Comments and tables nested in a cell hold no cell text.
      ++ignored_;
      return;
    }
    if (name == "table-row") {
      const auto repeat = whole_number(attribute(a, "number-rows-repeated"));
      row_repeat_ = repeat && *repeat > 0 ? std::min(*repeat, limits::kMaxRows) : 1;
      row_started(next_row_);
      column_ = 0;
    } else if (name == "table-cell" || name == "covered-table-cell") {
      const auto repeat = whole_number(attribute(a, "number-columns-repeated"));
      cell_repeat_ = repeat && *repeat > 0 ? static_cast<std::size_t>(std::min<std::int64_t>(*repeat, limits::kMaxColumns + 1)) : 1;
      const char* type = attribute(a, "value-type");
      type_ = type != nullptr ? type : "";
      const char* value = nullptr;
      if (type_ == "float" || type_ == "percentage" || type_ == "currency") value = attribute(a, "value");
      if (type_ == "date") value = attribute(a, "date-value");
      if (type_ == "boolean") value = attribute(a, "boolean-value");
      value_ = value != nullptr ? value : "";
      text_.clear();
      paragraphs_ = 0;
      in_cell_ = true;
    } else if (name == "p" || name == "h") {
      if (in_cell_ && paragraphs_++ > 0) text_ += '\n';
    } else if (name == "s" && in_cell_) {
      const auto c = whole_number(attribute(a, "c"));
      text_.append(static_cast<std::size_t>(std::clamp<std::int64_t>(c.value_or(1), 1, 1024)), ' ');
    } else if (name == "tab" && in_cell_) {
      text_ += '\t';
    } else if (name == "line-break" && in_cell_) {
      text_ += '\n';
    }
  }

  void end(std::string_view name) override {
    if (!active_) return;
    --depth_;
    if (ignored_ > 0) {
      --ignored_;
      return;
    }
    if (name == "table-cell" || name == "covered-table-cell") {
      in_cell_ = false;
      cell_ended();
    } else if (name == "table-row") {
      next_row_ += row_repeat_;
      if (row_.cells.empty()) return;
      // A repeated row that holds something is that many rows.
      pending_repeats_ = row_repeat_ - 1;
      row_ended();
    } else if (name == "table" && depth_ == 0) {
      active_ = false;
      finished = true;
      part_->stop();
    }
  }

  void text(std::string_view t) override {
    if (active_ && in_cell_ && ignored_ == 0 && paragraphs_ > 0) text_.append(t);
  }

  // Gives the next copy of a repeated row after take() gave the first.
  bool repeat(SheetRow& row) {
    if (pending_repeats_ == 0) return false;
    --pending_repeats_;
    ++row.number;
    if (row.number > limits::kMaxRows) zip_.fail("has rows past row " + std::to_string(limits::kMaxRows));
    return true;
  }

 private:
  void cell_ended() {
    const std::size_t column = column_;
    column_ += cell_repeat_;
    if (type_ == "float" || type_ == "percentage" || type_ == "currency") {
      add_cell(column, CellKind::kNumber, value_, cell_repeat_);
    } else if (type_ == "date") {
      add_cell(column, CellKind::kDate, value_, cell_repeat_);
    } else if (type_ == "boolean") {
      add_cell(column, CellKind::kBoolean, value_.empty() ? "" : value_ == "true" ? "TRUE" : "FALSE", cell_repeat_);
    } else if (!text_.empty()) {
      add_cell(column, CellKind::kText, text_, cell_repeat_);
    }
  }

  SheetChoice choice_;
  bool active_ = false;
  int depth_ = 0;
  int ignored_ = 0;
  std::int64_t next_row_ = 1;
  std::int64_t row_repeat_ = 1;
  std::int64_t pending_repeats_ = 0;
  std::size_t column_ = 0;
  std::size_t cell_repeat_ = 1;
  bool in_cell_ = false;
  int paragraphs_ = 0;
  std::string type_;
  std::string value_;
  std::string text_;
};

// Whether an .ods manifest says its content is encrypted.
class ManifestHandler final : public XmlHandler {
 public:
  bool encrypted = false;
  void start(std::string_view name, const char**) override {
    if (name == "encryption-data") encrypted = true;
  }
  void end(std::string_view) override {}
};

}  // namespace

std::string_view sheet_ending(SheetKind kind) noexcept {
  switch (kind) {
    case SheetKind::kXlsx:
      return ".xlsx";
    case SheetKind::kOds:
      return ".ods";
    case SheetKind::kNone:
      break;
  }
  return {};
}

bool starts_zip(std::string_view head) noexcept {
  return head.size() >= 4 && head.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

bool starts_compound_file(std::string_view head) noexcept {
  return head.size() >= 8 && head.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

bool named_as_sheet(std::string_view name) noexcept {
  return ends_ci(name, ".xlsx") || ends_ci(name, ".xlsm") || ends_ci(name, ".ods");
}

bool is_spreadsheet_file(const std::string& path) noexcept {
  if (named_as_sheet(path)) return true;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  char head[8];
  const ssize_t n = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  const std::string_view h(head, n > 0 ? static_cast<std::size_t>(n) : 0);
  return starts_zip(h) || starts_compound_file(h);
}

struct SheetReader::Impl {
  std::string name;
  std::string held;  // a stream's bytes
  std::unique_ptr<Zip> zip;
  SheetKind kind = SheetKind::kNone;
  std::string sheet_name;
  // .xlsx
  SharedStringsHandler strings;
  StylesHandler styles;
  std::unique_ptr<XlsxRows> xlsx;
  // .ods
  std::unique_ptr<OdsRows> ods;
  SheetRow last;  // the row a repeated .ods row copies
  std::unique_ptr<XmlPart> part;

  RowMaker& rows() { return xlsx ? static_cast<RowMaker&>(*xlsx) : static_cast<RowMaker&>(*ods); }

  void open(zip_source_t* source, std::uint64_t size, std::string_view wanted, EventPump* pump) {
    zip = std::make_unique<Zip>(name, source, size, pump);
    if (zip->find("xl/workbook.xml") || zip->find("_rels/.rels")) {
      open_xlsx(wanted);
    } else if (zip->find("content.xml")) {
      open_ods(wanted);
    } else if (zip->find("EncryptedPackage")) {
      zip->password();
    } else {
      zip->fail("is a zip archive, but no spreadsheet (.xlsx or .ods)");
    }
  }

  void open_xlsx(std::string_view wanted) {
    kind = SheetKind::kXlsx;
    std::string workbook = relationships_of(*zip, "").of_type("/officeDocument");
    workbook = workbook.empty() ? "xl/workbook.xml" : resolve("", workbook);
    if (!zip->find(workbook)) zip->fail("is a zip archive, but no spreadsheet (.xlsx or .ods)");
    WorkbookSheets sheets;
    WorkbookHandler wh(sheets);
    parse_part(*zip, workbook, wh);
    const Relationships rels = relationships_of(*zip, workbook);
    const SheetChoice choice(wanted);
    std::size_t at = sheets.names.size();
    for (std::size_t i = 0; i < sheets.names.size() && at == sheets.names.size(); ++i) {
      if (choice.chosen(i, sheets.names[i])) at = i;
    }
    if (at == sheets.names.size() && choice.number > 0) {
      // A number that is no sheet's place may be a sheet's name.
      for (std::size_t i = 0; i < sheets.names.size() && at == sheets.names.size(); ++i) {
        if (equals_ci(sheets.names[i], wanted)) at = i;
      }
    }
    if (at == sheets.names.size()) zip->fail(no_such_sheet(wanted, sheets.names));
    sheet_name = sheets.names[at];
    const auto target = rels.by_id.find(sheets.ids[at]);
    if (target == rels.by_id.end()) zip->fail("is damaged: its sheet " + quoted(sheet_name) + " has no part");
    const std::string sheet_part = resolve(folder_of(workbook), target->second);
    if (const std::string s = rels.of_type("/styles"); !s.empty() && zip->find(resolve(folder_of(workbook), s))) {
      parse_part(*zip, resolve(folder_of(workbook), s), styles);
    }
    if (const std::string s = rels.of_type("/sharedStrings"); !s.empty()) {
      const std::string strings_part = resolve(folder_of(workbook), s);
      if (zip->find(strings_part)) parse_part(*zip, strings_part, strings);
    }
    xlsx = std::make_unique<XlsxRows>(*zip, strings, styles.date_styles, sheets.epoch_1904);
    const std::optional<zip_uint64_t> index = zip->find(sheet_part);
    if (!index) zip->fail("is damaged: its sheet " + quoted(sheet_name) + " has no part");
    part = std::make_unique<XmlPart>(*zip, *index, sheet_part, *xlsx);
    xlsx->attach(part.get());
  }

  void open_ods(std::string_view wanted) {
    kind = SheetKind::kOds;
    if (const auto m = zip->find("mimetype")) {
      const std::string mime = zip->read_all(*m, "mimetype");
      if (mime != kOdsMime) zip->fail("is an OpenDocument file, but no spreadsheet (.ods)");
    }
    if (zip->find("META-INF/manifest.xml")) {
      ManifestHandler manifest;
      parse_part(*zip, "META-INF/manifest.xml", manifest);
      if (manifest.encrypted) zip->password();
    }
    ods = std::make_unique<OdsRows>(*zip, wanted);
    part = std::make_unique<XmlPart>(*zip, *zip->find("content.xml"), "content.xml", *ods);
    ods->attach(part.get());
    while (!ods->found && part->step()) {
    }
    if (!ods->found && SheetChoice(wanted).number > 0) {
      // A number that is no sheet's place may be a sheet's name.
      std::vector<std::string> names = std::move(ods->names);
      for (const std::string& n : names) {
        if (equals_ci(n, wanted)) {
          ods = std::make_unique<OdsRows>(*zip, std::to_string(&n - names.data() + 1));
          part = std::make_unique<XmlPart>(*zip, *zip->find("content.xml"), "content.xml", *ods);
          ods->attach(part.get());
          while (!ods->found && part->step()) {
          }
          break;
        }
      }
      if (!ods->found) zip->fail(no_such_sheet(wanted, names));
    }
    if (!ods->found) zip->fail(no_such_sheet(wanted, ods->names));
    sheet_name = ods->names.back();
  }
};

SheetReader::SheetReader(const std::string& name, int fd, std::string_view head, std::string_view sheet,
                         EventPump* pump)
    : impl_(std::make_unique<Impl>()) {
  impl_->name = name;
  struct stat st;
  const bool seekable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::lseek(fd, 0, SEEK_CUR) >= 0;
  if (!seekable) {
    // A stream: what was read already, then the rest, held in memory.
    impl_->held.assign(head);
    char buffer[limits::kChunk];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        throw io_error(name, "cannot read", errno);
      }
      impl_->held.append(buffer, static_cast<std::size_t>(n));
      if (impl_->held.size() > limits::kMaxStreamed) {
        throw Error(ErrorKind::kFormat, name,
                    "is a spreadsheet of more than " + std::to_string(limits::kMaxStreamed >> 20) +
                        " MiB on a stream: give it as a file");
      }
    }
    head = impl_->held;
  }
  if (starts_compound_file(head)) {
    throw Error(ErrorKind::kFormat, name,
                named_as_sheet(name) ? "is protected by a password: save it without one"
                                     : "is a binary office file (such as an old .xls workbook), which is not read: "
                                       "save it as .xlsx or .ods");
  }
  if (!starts_zip(head)) {
    throw Error(ErrorKind::kFormat, name, "is not a spreadsheet: an .xlsx or .ods file is a zip archive, and this is none");
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = nullptr;
  std::uint64_t size = 0;
  if (seekable) {
    const int copy = ::dup(fd);
    FILE* file = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
    if (file == nullptr) {
      if (copy >= 0) ::close(copy);
      throw io_error(name, "cannot read", errno);
    }
    source = zip_source_filep_create(file, 0, -1, &error);
    if (source == nullptr) std::fclose(file);
    size = static_cast<std::uint64_t>(st.st_size);
  } else {
    source = zip_source_buffer_create(impl_->held.data(), impl_->held.size(), 0, &error);
    size = impl_->held.size();
  }
  if (source == nullptr) {
    const std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Error(ErrorKind::kIo, name, "cannot read: " + reason);
  }
  zip_error_fini(&error);
  impl_->open(source, size, sheet, pump);
}

SheetReader::SheetReader(const std::string& name, std::string_view bytes, std::string_view sheet)
    : impl_(std::make_unique<Impl>()) {
  impl_->name = name;
  if (!starts_zip(bytes)) {
    throw Error(ErrorKind::kFormat, name, "is not a spreadsheet: an .xlsx or .ods file is a zip archive, and this is none");
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_error_fini(&error);
  if (source == nullptr) throw std::bad_alloc();
  impl_->open(source, bytes.size(), sheet, nullptr);
}

SheetReader::~SheetReader() = default;

SheetKind SheetReader::kind() const noexcept { return impl_->kind; }

const std::string& SheetReader::sheet_name() const noexcept { return impl_->sheet_name; }

bool SheetReader::next(SheetRow& row) {
  Impl& r = *impl_;
  if (r.ods && r.ods->repeat(r.last)) {
    row = r.last;
    return true;
  }
  for (bool more = true;;) {
    if (r.rows().take(row)) {
      if (r.ods) r.last = row;
      return true;
    }
    if (!more) return false;
    more = r.part->step();
  }
}

// --- Encoding ---

void encode_cells(const std::vector<Cell>& cells, std::string& out) {
  out.clear();
  std::size_t column = 0;
  for (const Cell& cell : cells) {
    for (; column < cell.column; ++column) out += '\t';
    out += static_cast<char>(cell.kind);
    for (const char c : cell.text) {
      switch (c) {
        case '\\':
          out += "\\\\";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          out += c;
      }
    }
    if (&cell != &cells.back()) out += '\t';
    column = cell.column + 1;
  }
}

void decode_cells(std::string_view encoded, std::vector<Cell>& cells) {
  cells.clear();
  std::size_t column = 0;
  std::size_t at = 0;
  while (at <= encoded.size()) {
    std::size_t tab = encoded.find('\t', at);
    if (tab == std::string_view::npos) tab = encoded.size();
    const std::string_view field = encoded.substr(at, tab - at);
    if (!field.empty()) {
      Cell cell;
      cell.column = column;
      std::string_view body = field.substr(1);
      switch (field[0]) {
        case 's': case 'n': case 'd': case 'b':
          cell.kind = static_cast<CellKind>(field[0]);
          break;
        default:
          body = field;
      }
      for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\\' && i + 1 < body.size()) {
          const char e = body[++i];
          cell.text += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
          cell.text += body[i];
        }
      }
      cells.push_back(std::move(cell));
    }
    ++column;
    at = tab + 1;
  }
}

std::string shown_cells(const std::vector<Cell>& cells) {
  std::string out;
  for (const Cell& cell : cells) {
    if (!out.empty()) out += '\t';
    out += cell.text;
  }
  return out;
}

// --- Writing ---

namespace {

struct IsoDate {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0;
  bool has_time = false;
};

std::optional<IsoDate> parse_iso(std::string_view text) {
  IsoDate d;
  int fields[5] = {};
  const auto number = [&](std::size_t at, std::size_t n, int& out) {
    if (at + n > text.size()) return false;
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + n, out);
    return ec == std::errc() && end == text.data() + at + n;
  };
  if (!number(0, 4, fields[0]) || text.size() < 10 || text[4] != '-' || !number(5, 2, fields[1]) || text[7] != '-' ||
      !number(8, 2, fields[2])) {
    return std::nullopt;
  }
  d.year = fields[0];
  d.month = fields[1];
  d.day = fields[2];
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return std::nullopt;
  if (text.size() == 10) return d;
  if (text.size() < 19 || text[10] != 'T' || text[13] != ':' || text[16] != ':' || !number(11, 2, fields[3]) ||
      !number(14, 2, fields[4])) {
    return std::nullopt;
  }
  char* end = nullptr;
  const std::string rest(text.substr(17));
  d.second = std::strtod(rest.c_str(), &end);
  if (end == rest.c_str() || (*end != '\0' && *end != 'Z')) return std::nullopt;
  d.hour = fields[3];
  d.minute = fields[4];
  d.has_time = d.hour != 0 || d.minute != 0 || d.second != 0;
  return d;
}

void append_xml_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // XML 1.0 holds no other control character.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
    }
  }
}

// A cell's text as ODF paragraphs: LF starts a paragraph; a TAB and a run of
// blanks past the first are written as elements, since ODF readers
// collapse white space in text.
void append_ods_text(std::string& out, std::string_view text) {
  out += "<text:p>";
  std::size_t blanks = 0;
  const auto flush_blanks = [&] {
    if (blanks == 0) return;
    out += ' ';
    if (blanks > 1) out += "<text:s text:c=\"" + std::to_string(blanks - 1) + "\"/>";
    blanks = 0;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ') {
      // A blank at a paragraph's start is written as an element too.
      if (blanks == 0 && (i == 0 || text[i - 1] == '\n')) {
        out += "<text:s/>";
        continue;
      }
      ++blanks;
      continue;
    }
    flush_blanks();
    if (c == '\n') {
      out += "</text:p><text:p>";
    } else if (c == '\t') {
      out += "<text:tab/>";
    } else {
      append_xml_escaped(out, std::string_view(&c, 1));
    }
  }
  flush_blanks();
  out += "</text:p>";
}

// Writes all of data to file. Throws Error naming what.
void write_all(FILE* file, std::string_view data, const char* what) {
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), file) != data.size()) {
    throw io_error(what, "cannot write", errno);
  }
}

constexpr std::string_view kOdsManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
    "manifest:version=\"1.2\">\n"
    " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
    "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
    " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
    "</manifest:manifest>\n";

constexpr std::string_view kOdsContentHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" office:version=\"1.2\">"
    "<office:automatic-styles>"
    "<number:date-style style:name=\"N1\"><number:year number:style=\"long\"/><number:text>-</number:text>"
    "<number:month number:style=\"long\"/><number:text>-</number:text><number:day number:style=\"long\"/>"
    "</number:date-style>"
    "<number:date-style style:name=\"N2\"><number:year number:style=\"long\"/><number:text>-</number:text>"
    "<number:month number:style=\"long\"/><number:text>-</number:text><number:day number:style=\"long\"/>"
    "<number:text> </number:text><number:hours number:style=\"long\"/><number:text>:</number:text>"
    "<number:minutes number:style=\"long\"/><number:text>:</number:text><number:seconds number:style=\"long\"/>"
    "</number:date-style>"
    "<style:style style:name=\"ce1\" style:family=\"table-cell\" style:data-style-name=\"N1\"/>"
    "<style:style style:name=\"ce2\" style:family=\"table-cell\" style:data-style-name=\"N2\"/>"
    "</office:automatic-styles><office:body><office:spreadsheet>";

constexpr std::string_view kOdsContentTail = "</table:table></office:spreadsheet></office:body></office:document-content>\n";

// A sheet name the formats accept: at most 31 characters, none of []:*?/\,
// not empty.
std::string sheet_name_for(const std::string& wanted) {
  if (wanted.empty() || code_points(wanted) > 31 || wanted.find_first_of("[]:*?/\\") != std::string::npos ||
      wanted.front() == '\'' || wanted.back() == '\'') {
    return "Sheet1";
  }
  return wanted;
}

// A libzip source that is the archive being written, into fd from its
// start. libzip writes a file it opens by name to a second, named file
// beside it and renames that into place; this way it makes no file at all.
class ArchiveSink {
 public:
  explicit ArchiveSink(int fd) noexcept : fd_(fd) { zip_error_init(&error_); }
  ~ArchiveSink() { zip_error_fini(&error_); }
  ArchiveSink(const ArchiveSink&) = delete;
  ArchiveSink& operator=(const ArchiveSink&) = delete;

  static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<ArchiveSink*>(self)->on(data, length, command);
  }

 private:
  zip_int64_t on(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                              ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                              ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
      case ZIP_SOURCE_STAT: {
        // A new archive: nothing to read.
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
        if (st == nullptr) return -1;
        zip_stat_init(st);
        st->size = 0;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_BEGIN_WRITE:
        if (::ftruncate(fd_, 0) != 0) return failed(ZIP_ER_WRITE, errno);
        at_ = size_ = 0;
        return 0;
      case ZIP_SOURCE_WRITE: {
        const char* bytes = static_cast<const char*>(data);
        for (zip_uint64_t done = 0; done < length;) {
          const ssize_t n = ::pwrite(fd_, bytes + done, length - done, static_cast<off_t>(at_ + done));
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return failed(ZIP_ER_WRITE, n < 0 ? errno : EIO);
          done += static_cast<zip_uint64_t>(n);
        }
        at_ += length;
        size_ = std::max(size_, at_);
        return static_cast<zip_int64_t>(length);
      }
      case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t to = zip_source_seek_compute_offset(at_, size_, data, length, &error_);
        if (to < 0) return -1;
        at_ = static_cast<zip_uint64_t>(to);
        return 0;
      }
      case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(at_);
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_OPEN:
      case ZIP_SOURCE_READ:
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_SEEK:
      case ZIP_SOURCE_TELL:
      case ZIP_SOURCE_COMMIT_WRITE:
      case ZIP_SOURCE_ROLLBACK_WRITE:
      case ZIP_SOURCE_REMOVE:
      case ZIP_SOURCE_FREE:
        return 0;
      default:
        return failed(ZIP_ER_OPNOTSUPP, 0);
    }
  }

  zip_int64_t failed(int zip_code, int system_code) {
    zip_error_set(&error_, zip_code, system_code);
    return -1;
  }

  int fd_;
  zip_uint64_t at_ = 0;    // where the next write goes
  zip_uint64_t size_ = 0;  // the archive's bytes so far
  zip_error_t error_;
};

}  // namespace

struct SheetWriter::Impl {
  SheetKind kind;
  std::string sheet;
  std::int64_t rows = 0;
  // The workbook's file in the temporary folder: without a name where the
  // system allows, so that no end of the program leaves it; else named, and
  // removed by remove_live_files() too.
  WorkFile file;
  // .xlsx
  lxw_workbook* workbook = nullptr;
  lxw_worksheet* worksheet = nullptr;
  lxw_format* date_format = nullptr;
  lxw_format* date_time_format = nullptr;
  // .ods: the content part, written as rows come.
  FILE* content = nullptr;
  std::string line;

  ~Impl() {
    if (workbook != nullptr) workbook_close(workbook);
    if (content != nullptr) std::fclose(content);
  }

  [[noreturn]] void fail(const std::string& reason) const {
    throw Error(ErrorKind::kIo, std::string(sheet_ending(kind)) + " output", reason);
  }

  void add_xlsx(const std::vector<Cell>& cells) {
    if (rows >= limits::kMaxXlsxRows) {
      throw Error(ErrorKind::kOverflow, {}, "an .xlsx sheet holds at most 1048576 rows; these are more");
    }
    const auto r = static_cast<lxw_row_t>(rows);
    for (const Cell& cell : cells) {
      const auto c = static_cast<lxw_col_t>(cell.column);
      lxw_error e = LXW_NO_ERROR;
      switch (cell.kind) {
        case CellKind::kNumber: {
          char* end = nullptr;
          const double value = std::strtod(cell.text.c_str(), &end);
          if (end != cell.text.c_str() && *end == '\0' && std::isfinite(value)) {
            e = worksheet_write_number(worksheet, r, c, value, nullptr);
            break;
          }
          e = worksheet_write_string(worksheet, r, c, cell.text.c_str(), nullptr);
          break;
        }
        case CellKind::kDate:
          if (const auto d = parse_iso(cell.text)) {
            lxw_datetime dt{d->year, d->month, d->day, d->hour, d->minute, d->second};
            e = worksheet_write_datetime(worksheet, r, c, &dt, d->has_time ? date_time_format : date_format);
            break;
          }
          e = worksheet_write_string(worksheet, r, c, cell.text.c_str(), nullptr);
          break;
        case CellKind::kBoolean:
          e = worksheet_write_boolean(worksheet, r, c, cell.text == "TRUE" ? 1 : 0, nullptr);
          break;
        case CellKind::kText:
          e = worksheet_write_string(worksheet, r, c, cell.text.c_str(), nullptr);
          break;
      }
      if (e != LXW_NO_ERROR) fail(std::string("cannot write a cell: ") + lxw_strerror(e));
    }
  }

  void add_ods(const std::vector<Cell>& cells) {
    if (rows >= limits::kMaxRows) throw Error(ErrorKind::kOverflow, {}, "too many rows for one .ods sheet");
    line.assign("<table:table-row>");
    std::size_t column = 0;
    for (const Cell& cell : cells) {
      if (cell.column > column) {
        line += "<table:table-cell table:number-columns-repeated=\"" + std::to_string(cell.column - column) + "\"/>";
      }
      column = cell.column + 1;
      switch (cell.kind) {
        case CellKind::kNumber:
          line += "<table:table-cell office:value-type=\"float\" office:value=\"";
          append_xml_escaped(line, cell.text);
          line += "\">";
          break;
        case CellKind::kDate: {
          const auto d = parse_iso(cell.text);
          line += d && d->has_time ? "<table:table-cell table:style-name=\"ce2\" office:value-type=\"date\" "
                                     "office:date-value=\""
                                   : "<table:table-cell table:style-name=\"ce1\" office:value-type=\"date\" "
                                     "office:date-value=\"";
          append_xml_escaped(line, cell.text);
          line += "\">";
          break;
        }
        case CellKind::kBoolean:
          line += "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"";
          line += cell.text == "TRUE" ? "true" : "false";
          line += "\">";
          break;
        case CellKind::kText:
          line += "<table:table-cell office:value-type=\"string\">";
          break;
      }
      append_ods_text(line, cell.text);
      line += "</table:table-cell>";
    }
    line += "</table:table-row>\n";
    write_all(content, line, "the .ods content");
  }

  int finish_xlsx() {
    const lxw_error e = workbook_close(workbook);
    workbook = nullptr;
    if (e != LXW_NO_ERROR) fail(std::string("cannot write: ") + lxw_strerror(e));
    return hand_over();
  }

  int finish_ods() {
    write_all(content, kOdsContentTail, "the .ods content");
    if (std::fflush(content) != 0) fail(std::string("cannot write: ") + std::strerror(errno));
    std::rewind(content);
    ArchiveSink sink(file.descriptor());
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* into = zip_source_function_create(&ArchiveSink::callback, &sink, &error);
    zip_t* archive = into != nullptr ? zip_open_from_source(into, ZIP_TRUNCATE, &error) : nullptr;
    if (archive == nullptr) {
      const std::string reason = zip_error_strerror(&error);
      zip_error_fini(&error);
      if (into != nullptr) zip_source_free(into);
      fail("cannot write the zip archive: " + reason);
    }
    zip_error_fini(&error);
    const auto add = [&](const char* name, zip_source_t* source, bool stored) {
      if (source == nullptr) return false;
      const zip_int64_t at = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
      if (at < 0) {
        zip_source_free(source);
        return false;
      }
      if (stored) zip_set_file_compression(archive, static_cast<zip_uint64_t>(at), ZIP_CM_STORE, 0);
      return true;
    };
    // The mimetype comes first, stored, as the format asks.
    bool ok = add("mimetype", zip_source_buffer(archive, kOdsMime.data(), kOdsMime.size(), 0), true) &&
              add("META-INF/manifest.xml", zip_source_buffer(archive, kOdsManifest.data(), kOdsManifest.size(), 0),
                  false);
    if (ok) {
      // The content file goes to libzip, which closes it.
      FILE* file = content;
      content = nullptr;
      zip_source_t* source = zip_source_filep(archive, file, 0, -1);
      if (source == nullptr) std::fclose(file);
      ok = add("content.xml", source, false);
    }
    if (!ok || zip_close(archive) != 0) {
      const std::string reason = zip_strerror(archive);
      zip_discard(archive);
      fail("cannot write the zip archive: " + reason);
    }
    return hand_over();
  }

  // The finished file, as a descriptor of its own, read from its start; its
  // name, if it has one, is removed.
  int hand_over() {
    const int out = ::fcntl(file.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (out < 0) fail(std::string("cannot read back: ") + std::strerror(errno));
    try {
      if (::lseek(out, 0, SEEK_SET) != 0) fail(std::string("cannot read back: ") + std::strerror(errno));
      file.remove();
    } catch (...) {
      ::close(out);
      throw;
    }
    return out;
  }
};

SheetWriter::SheetWriter(SheetKind kind, const std::string& sheet_name) : impl_(std::make_unique<Impl>()) {
  Impl& w = *impl_;
  w.kind = kind;
  w.sheet = sheet_name_for(sheet_name);
  w.file = temp_file_name(Temporaries::kNameless);
  if (kind == SheetKind::kXlsx) {
    // The library writes the workbook by name: a file without one is
    // reached through its descriptor's entry in /proc, where there is one.
    std::string name = "/proc/self/fd/" + std::to_string(w.file.descriptor());
    if (!w.file.named() && ::access(name.c_str(), W_OK) != 0) w.file = temp_file_name(Temporaries::kNamed);
    if (w.file.named()) name = w.file.path();
    std::string tmpdir = temp_folder();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    options.use_zip64 = LXW_TRUE;
    w.workbook = workbook_new_opt(name.c_str(), &options);
    if (w.workbook == nullptr) w.fail("cannot start the workbook");
    w.worksheet = workbook_add_worksheet(w.workbook, w.sheet.c_str());
    if (w.worksheet == nullptr) w.worksheet = workbook_add_worksheet(w.workbook, nullptr);
    w.date_format = workbook_add_format(w.workbook);
    format_set_num_format(w.date_format, "yyyy-mm-dd");
    w.date_time_format = workbook_add_format(w.workbook);
    format_set_num_format(w.date_time_format, "yyyy-mm-dd hh:mm:ss");
  } else {
    w.content = std::tmpfile();
    if (w.content == nullptr) throw io_error("a temporary file", "cannot create", errno);
    write_all(w.content, kOdsContentHead, "the .ods content");
    std::string table = "<table:table table:name=\"";
    append_xml_escaped(table, w.sheet);
    table += "\">";
    write_all(w.content, table, "the .ods content");
  }
}

SheetWriter::~SheetWriter() = default;

void SheetWriter::add(const std::vector<Cell>& cells) {
  if (impl_->kind == SheetKind::kXlsx) {
    impl_->add_xlsx(cells);
  } else {
    impl_->add_ods(cells);
  }
  ++impl_->rows;
}

int SheetWriter::finish() { return impl_->kind == SheetKind::kXlsx ? impl_->finish_xlsx() : impl_->finish_ods(); }

}  // namespace nimbrel
