// Reads arbitrary workbooks. The input is either a zip archive as it stands
// ('Z' then its bytes), or the XML parts of an .xlsx ('X') or .ods ('O')
// workbook apart by "\n==\n", zipped here so that the XML itself is what
// varies. Reading must end in rows or an Error(kFormat), never anything else;
// rows come in ascending order with cells left to right, none empty or over
// the cell limit; every row encodes and decodes to itself, and the rows
// written back as a sheet read back the same.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "nimbrel/error.h"
#include "nimbrel/records.h"
#include "nimbrel/sheets.h"

namespace nimbrel::fuzz {
namespace {

// The most rows written back and read again per input.
constexpr std::size_t kRowsWritten = 64;

std::vector<std::string_view> split_parts(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find("\n==\n");
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 4);
  }
}

// A zip of the named parts, as bytes.
std::string zipped(const std::vector<std::pair<const char*, std::string_view>>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  FUZZ_CHECK(buffer != nullptr);
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  FUZZ_CHECK(archive != nullptr);
  for (const auto& [name, bytes] : parts) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    FUZZ_CHECK(source != nullptr && zip_file_add(archive, name, source, 0) >= 0);
  }
  FUZZ_CHECK(zip_close(archive) == 0);
  std::string out;
  FUZZ_CHECK(zip_source_open(buffer) == 0);
  char block[4096];
  for (zip_int64_t n; (n = zip_source_read(buffer, block, sizeof block)) > 0;) out.append(block, static_cast<std::size_t>(n));
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return out;
}

std::string workbook_of(std::string_view input) {
  if (input.empty()) return {};
  const char kind = input[0];
  input.remove_prefix(1);
  if (kind == 'Z') return std::string(input);
  std::vector<std::string_view> parts = split_parts(input);
  parts.resize(5);
  if (kind == 'O') {
    return zipped({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                   {"content.xml", parts[0]},
                   {"META-INF/manifest.xml", parts[1]}});
  }
  return zipped({{"xl/workbook.xml", parts[0]},
                 {"xl/_rels/workbook.xml.rels", parts[1]},
                 {"xl/worksheets/sheet1.xml", parts[2]},
                 {"xl/sharedStrings.xml", parts[3]},
                 {"xl/styles.xml", parts[4]}});
}

bool same(const std::vector<Cell>& a, const std::vector<Cell>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].column != b[i].column || a[i].kind != b[i].kind) return false;
    // Numbers keep their value, not always their spelling.
    if (a[i].kind == CellKind::kText && a[i].text != b[i].text) return false;
  }
  return true;
}

// XML parsers read a CR written in text as a line end: such a text does
// not come back as it was.
bool has_cr(const std::vector<Cell>& cells) {
  for (const Cell& cell : cells) {
    if (cell.text.find('\r') != std::string::npos) return true;
  }
  return false;
}

void read_rows(const std::string& workbook) {
  std::vector<std::vector<Cell>> kept;
  SheetKind kind = SheetKind::kNone;
  try {
    SheetReader reader("fuzz", workbook, "");
    kind = reader.kind();
    std::int64_t last = 0;
    std::string encoded;
    std::vector<Cell> decoded;
    for (SheetRow row; reader.next(row);) {
      FUZZ_CHECK(row.number > last);
      last = row.number;
      FUZZ_CHECK(!row.cells.empty());
      for (std::size_t i = 0; i < row.cells.size(); ++i) {
        FUZZ_CHECK(!row.cells[i].text.empty());
        FUZZ_CHECK(i == 0 || row.cells[i].column > row.cells[i - 1].column);
        FUZZ_CHECK(row.cells[i].text.size() <= 4 * kMaxCellChars);
      }
      encode_cells(row.cells, encoded);
      decode_cells(encoded, decoded);
      FUZZ_CHECK(same(decoded, row.cells));
      if (kept.size() < kRowsWritten && !has_cr(row.cells)) kept.push_back(row.cells);
    }
  } catch (const Error& e) {
    FUZZ_CHECK(e.kind() == ErrorKind::kFormat);
    return;
  }
  if (kept.empty()) return;
  SheetWriter writer(kind, "Fuzz");
  for (const std::vector<Cell>& cells : kept) writer.add(cells);
  const int fd = writer.finish();
  SheetReader again("written", fd, "PK\x03\x04", "");
  ::close(fd);
  SheetRow row;
  for (const std::vector<Cell>& cells : kept) {
    FUZZ_CHECK(again.next(row));
    FUZZ_CHECK(same(row.cells, cells));
  }
  FUZZ_CHECK(!again.next(row));
}

void read_records(const std::string& workbook) {
  const std::string path = scratch_folder() + "/list.xlsx";
  write_file(path, workbook);
  try {
    RecordReader reader(path, ReadingOptions::addresses_only());
    Record record;
    std::int64_t line = 0;
    while (reader.next(record)) {
      FUZZ_CHECK(record.line > line);
      line = record.line;
      FUZZ_CHECK(!record.addresses.empty() || !record.set_aside.empty());
    }
  } catch (const Error& e) {
    FUZZ_CHECK(e.kind() == ErrorKind::kFormat);
  }
}

void run(std::string_view input) {
  const std::string workbook = workbook_of(input);
  read_rows(workbook);
  read_records(workbook);
}

}  // namespace
}  // namespace nimbrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return nimbrel::fuzz::run_input(nimbrel::fuzz::run, data, size);
}
