// .ods documents written as their content part, a row at a time, then zipped
// with libzip straight into the work file.
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "nimbrel/error.h"
#include "ods_reader.h"
#include "sheet_writer.h"
#include "sheet_zip.h"
#include "zip_sink.h"

namespace nimbrel::sheets {
namespace {

// Used for both element text and double-quoted attribute values, hence the quote. Bytes of 0x80
// and up pass unchanged, so UTF-8 text stays whole.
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
  // Writes the pending run: one plain blank, then a space element that counts the rest. Three
  // blanks between two words give a blank and an element with count 2.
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
    // Any other character ends the run, and its blanks must come out before it.
    flush_blanks();
    if (c == '\n') {
      out += "</text:p><text:p>";
    } else if (c == '\t') {
      out += "<text:tab/>";
    } else {
      // One byte at a time is enough, since every escaped character is a single byte in UTF-8.
      append_xml_escaped(out, std::string_view(&c, 1));
    }
  }
  // Blanks at the very end have no character after them to flush them.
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

// Leaves the spreadsheet element open for the table. ce1 shows a date, ce2 a date with its time;
// add() names them in date cells.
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

// Closes the table the constructor opened as well as the elements the head left open.
constexpr std::string_view kOdsContentTail = "</table:table></office:spreadsheet></office:body></office:document-content>\n";

class OdsWriter final : public FormatWriter {
 public:
  // Rows are collected in a temporary file first, since libzip reads an entry's source only when
  // the archive is closed. The sheet name goes into an attribute, so it is escaped.
  OdsWriter(const WorkFile& file, const std::string& sheet) : fd_(file.descriptor()) {
    content_ = std::tmpfile();
    if (content_ == nullptr) throw io_error("a temporary file", "cannot create", errno);
    write_all(content_, kOdsContentHead, "the .ods content");
    std::string table = "<table:table table:name=\"";
    append_xml_escaped(table, sheet);
    table += "\">";
    write_all(content_, table, "the .ods content");
  }
  // finish() leaves content_ null once it has passed the file on.
  ~OdsWriter() override {
    if (content_ != nullptr) std::fclose(content_);
  }
  OdsWriter(const OdsWriter&) = delete;
  OdsWriter& operator=(const OdsWriter&) = delete;

  void add(const std::vector<Cell>& cells) override {
    // Checked before anything is written, so a refused row leaves the content unchanged.
    if (rows_ >= limits::kMaxRows) throw Error(ErrorKind::kOverflow, {}, "too many rows for one .ods sheet");
    line_.assign("<table:table-row>");
    std::size_t column = 0;
    for (const Cell& cell : cells) {
      // Cells must come in rising column order. After a cell in column 0, column is 1, and a next
      // cell in column 3 gets one empty cell repeated twice before it.
      if (cell.column > column) {
        line_ += "<table:table-cell table:number-columns-repeated=\"" + std::to_string(cell.column - column) + "\"/>";
      }
      column = cell.column + 1;
      switch (cell.kind) {
        case CellKind::kNumber:
          line_ += "<table:table-cell office:value-type=\"float\" office:value=\"";
          append_xml_escaped(line_, cell.text);
          line_ += "\">";
          break;
        case CellKind::kDate: {
          const auto d = parse_iso(cell.text);
          // Only a value that parse_iso() reads with a time gets ce2; the text itself is written
          // as it came.
          line_ += d && d->has_time ? "<table:table-cell table:style-name=\"ce2\" office:value-type=\"date\" "
                                     "office:date-value=\""
                                   : "<table:table-cell table:style-name=\"ce1\" office:value-type=\"date\" "
                                     "office:date-value=\"";
          append_xml_escaped(line_, cell.text);
          line_ += "\">";
          break;
        }
        case CellKind::kBoolean:
          line_ += "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"";
          // Exactly TRUE, the form the .ods reader gives, counts as true.
          line_ += cell.text == "TRUE" ? "true" : "false";
          line_ += "\">";
          break;
        case CellKind::kText:
          line_ += "<table:table-cell office:value-type=\"string\">";
          break;
      }
      // Each kind also carries its text as paragraphs, which is what a cell shows, beside any
      // typed value.
      append_ods_text(line_, cell.text);
      line_ += "</table:table-cell>";
    }
    line_ += "</table:table-row>\n";
    write_all(content_, line_, "the .ods content");
    ++rows_;
  }


  // Ends the content part, then packs it. No row can be added after this, since the content file
  // is handed over.
  void finish() override {
    write_all(content_, kOdsContentTail, "the .ods content");
    // A write error may show only when the buffer is flushed, and libzip must see the whole
    // content.
    if (std::fflush(content_) != 0) writing_failed(SheetKind::kOds, std::string("cannot write: ") + std::strerror(errno));
    std::rewind(content_);
    // Must outlive the archive, whose source calls back into it until zip_close() or zip_discard()
    // is done.
    ArchiveSink sink(fd_);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* into = zip_source_function_create(&ArchiveSink::callback, &sink, &error);
    zip_t* archive = into != nullptr ? zip_open_from_source(into, ZIP_TRUNCATE, &error) : nullptr;
    if (archive == nullptr) {
      // The message belongs to error, so it is copied before zip_error_fini(). When opening fails,
      // the source is still this function's to free.
      const std::string reason = zip_error_strerror(&error);
      zip_error_fini(&error);
      if (into != nullptr) zip_source_free(into);
      writing_failed(SheetKind::kOds, "cannot write the zip archive: " + reason);
    }
    zip_error_fini(&error);
    // libzip owns a source only once zip_file_add() succeeds, so on failure it is freed here. The
    // buffer sources below copy nothing: they point to constants, which are still there when
    // zip_close() reads them.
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
      FILE* content = std::exchange(content_, nullptr);
      // A length of -1 means up to the end of the file.
      zip_source_t* source = zip_source_filep(archive, content, 0, -1);
      // Without a source the file is still this function's to close.
      if (source == nullptr) std::fclose(content);
      ok = add("content.xml", source, false);
    }
    // zip_close() does the compressing and writing, so write errors appear here. A failure leaves
    // the archive open, and the reason is copied before zip_discard() frees it.
    if (!ok || zip_close(archive) != 0) {
      const std::string reason = zip_strerror(archive);
      zip_discard(archive);
      writing_failed(SheetKind::kOds, "cannot write the zip archive: " + reason);
    }
  }


 private:
  // Borrowed, and not closed here.
  int fd_;                    // the work file's
  FILE* content_ = nullptr;   // the content part, written as rows come
  std::string line_;
  std::int64_t rows_ = 0;
};

}  // namespace

std::unique_ptr<FormatWriter> make_ods_writer(const WorkFile& file, const std::string& sheet) {
  return std::make_unique<OdsWriter>(file, sheet);
}

}  // namespace nimbrel::sheets
