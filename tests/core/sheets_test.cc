// Spreadsheets: .xlsx and .ods lists read row by row as tables (cells as the
// sheet shows them, formulas by their cached values, a record's line its
// row number), written back as a spreadsheet of their kind, and refused with
// a clear message when damaged, protected or hostile.
#include "nimbrel/sheets.h"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "nimbrel/error.h"
#include "nimbrel/output.h"
#include "nimbrel/records.h"
#include "nimbrel/rows.h"
#include "nimbrel/run.h"
#include "temp_dir.h"

namespace nimbrel {
namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

// Writes a zip archive of parts (deflated) to path.
void write_zip(const std::string& path, const Parts& parts) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, bytes] : parts) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, 0), 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// The parts of a minimal .xlsx workbook whose one sheet has the XML given.
Parts xlsx_parts(const std::string& sheet_xml, const std::string& shared_strings = {}) {
  Parts parts = {
      {"xl/workbook.xml",
       R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
       R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
       R"(<sheets><sheet name="Only" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
       R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
       R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
       R"(</Relationships>)"},
      {"xl/worksheets/sheet1.xml",
       R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" + sheet_xml +
           "</sheetData></worksheet>"},
  };
  if (!shared_strings.empty()) parts.emplace_back("xl/sharedStrings.xml", shared_strings);
  return parts;
}

// The parts of an .ods document whose content body (the tables) is given.
Parts ods_parts(const std::string& tables, const std::string& manifest_extra = {}) {
  return {
      {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
      {"META-INF/manifest.xml",
       R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">)"
       R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml">)" +
           manifest_extra + "</manifest:file-entry></manifest:manifest>"},
      {"content.xml",
       R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
       R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
       R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>)" +
           tables + "</office:spreadsheet></office:body></office:document-content>"},
  };
}

// A record as the tests compare it: its line, its addresses and what it set
// aside.
struct Read {
  std::int64_t line;
  std::vector<std::string> addresses;
  std::vector<std::string> set_aside;
  bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Read& r) {
  os << "{line " << r.line << ":";
  for (const std::string& a : r.addresses) os << " <" << a << ">";
  for (const std::string& s : r.set_aside) os << " aside[" << s << "]";
  return os << "}";
}

std::vector<Read> records_of(const std::string& path, const ReadingOptions& options, ListShape* shape = nullptr) {
  RecordReader reader(path, options);
  if (shape != nullptr) *shape = reader.shape();
  std::vector<Read> out;
  Record record;
  while (reader.next(record)) {
    Read r{record.line, {}, {}};
    for (const TextAt& a : record.addresses) r.addresses.emplace_back(a.text);
    for (const TextAt& s : record.set_aside) r.set_aside.emplace_back(s.text);
    out.push_back(std::move(r));
  }
  return out;
}

ReadingOptions addresses(std::string sheet = {}, std::vector<std::string> columns = {}) {
  return ReadingOptions{Reading::kAddresses, std::move(columns), 0, {}, std::move(sheet)};
}

// Every row of a sheet, as cells.
std::vector<SheetRow> rows_of(const std::string& path, const std::string& sheet = {}) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  SheetReader reader(path, fd, "PK\x03\x04", sheet);
  ::close(fd);
  std::vector<SheetRow> rows;
  for (SheetRow row; reader.next(row);) rows.push_back(row);
  return rows;
}

class SheetsTest : public ::testing::Test {
 protected:
  // A workbook made with the writing library: a first sheet that is not
  // the list, then "Contacts" with shared strings, an address split over
  // rich text runs, formulas with cached values, a date, a number, a truth
  // value and an empty row.
  std::string contacts_xlsx() {
    const std::string path = dir_.file("contacts.xlsx");
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* notes = workbook_add_worksheet(wb, "Notes");
    worksheet_write_string(notes, 0, 0, "nothing here", nullptr);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Contacts");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    worksheet_write_string(ws, 0, 0, "Name", nullptr);
    worksheet_write_string(ws, 0, 1, "E-mail Address", nullptr);
    worksheet_write_string(ws, 0, 2, "Joined", nullptr);
    worksheet_write_string(ws, 0, 3, "Visits", nullptr);
    worksheet_write_string(ws, 0, 4, "Member", nullptr);
    worksheet_write_string(ws, 1, 0, "Ann", nullptr);
    worksheet_write_string(ws, 1, 1, "Ann <ann@example.org>", nullptr);
    lxw_datetime joined = {2024, 1, 5, 0, 0, 0};
    worksheet_write_datetime(ws, 1, 2, &joined, date);
    worksheet_write_number(ws, 1, 3, 12.5, nullptr);
    worksheet_write_boolean(ws, 1, 4, 1, nullptr);
    // Row 3 is left empty. Row 4: an address in two runs.
    lxw_rich_string_tuple first = {bold, const_cast<char*>("bo@")};
    lxw_rich_string_tuple second = {nullptr, const_cast<char*>("example.org")};
    lxw_rich_string_tuple* runs[] = {&first, &second, nullptr};
    worksheet_write_string(ws, 3, 0, "Bo", nullptr);
    worksheet_write_rich_string(ws, 3, 1, runs, nullptr);
    // Row 5: a formula whose cached value is the address.
    worksheet_write_string(ws, 4, 0, "Cy", nullptr);
    worksheet_write_formula_str(ws, 4, 1, "=LOWER(\"CY@EXAMPLE.ORG\")", nullptr, "cy@example.org");
    worksheet_write_formula_num(ws, 4, 3, "=1+2", nullptr, 3);
    // Row 6: the same address as row 2, and a row with no address.
    worksheet_write_string(ws, 5, 0, "Ann again", nullptr);
    worksheet_write_string(ws, 5, 1, "ANN@example.org", nullptr);
    worksheet_write_string(ws, 6, 0, "Dee", nullptr);
    worksheet_write_string(ws, 6, 1, "unknown", nullptr);
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    return path;
  }

  // The same list as an .ods document: repeated rows and cells, a comment,
  // blanks kept by text:s, several paragraphs and spans.
  std::string contacts_ods() {
    const std::string path = dir_.file("contacts.ods");
    const std::string cell_end = "</table:table-cell>";
    write_zip(path,
              ods_parts(
                  R"(<table:table table:name="Notes"><table:table-row><table:table-cell office:value-type="string"><text:p>x</text:p></table:table-cell></table:table-row></table:table>)"
                  R"(<table:table table:name="Contacts">)"
                  R"(<table:table-column table:number-columns-repeated="5"/>)"
                  R"(<table:table-row>)"
                  R"(<table:table-cell office:value-type="string"><text:p>Name</text:p></table:table-cell>)"
                  R"(<table:table-cell office:value-type="string"><text:p>E-mail Address</text:p></table:table-cell>)"
                  R"(<table:table-cell office:value-type="string"><text:p>Joined</text:p></table:table-cell>)"
                  R"(<table:table-cell office:value-type="string"><text:p>Visits</text:p></table:table-cell>)"
                  R"(<table:table-cell office:value-type="string"><text:p>Member</text:p></table:table-cell>)"
                  R"(</table:table-row><table:table-row>)"
                  R"(<table:table-cell office:value-type="string"><text:p>Ann</text:p></table:table-cell>)"
                  R"(<table:table-cell office:value-type="string"><office:annotation><text:p>old@example.org</text:p></office:annotation><text:p>Ann &lt;ann@example.org&gt;</text:p></table:table-cell>)"
                  R"(<table:table-cell office:value-type="date" office:date-value="2024-01-05"><text:p>05/01/2024</text:p></table:table-cell>)"
                  R"(<table:table-cell office:value-type="float" office:value="12.5"><text:p>12.50</text:p></table:table-cell>)"
                  R"(<table:table-cell office:value-type="boolean" office:boolean-value="true"><text:p>TRUE</text:p></table:table-cell>)"
                  R"(</table:table-row>)"
                  R"(<table:table-row><table:table-cell table:number-columns-repeated="5"/></table:table-row>)"
                  R"(<table:table-row><table:table-cell office:value-type="string"><text:p>Bo<text:s text:c="2"/>B</text:p><text:p>2nd</text:p></table:table-cell>)"
                  R"(<table:table-cell office:value-type="string"><text:p><text:span>bo@</text:span>example.org</text:p></table:table-cell></table:table-row>)"
                  R"(<table:table-row><table:table-cell office:value-type="string"><text:p>Cy</text:p></table:table-cell>)"
                  R"~(<table:table-cell table:formula="of:=LOWER(&quot;CY@EXAMPLE.ORG&quot;)" office:value-type="string" office:string-value="cy@example.org"><text:p>cy@example.org</text:p></table:table-cell>)~"
                  R"(<table:covered-table-cell/><table:table-cell table:formula="of:=1+2" office:value-type="float" office:value="3"><text:p>3</text:p></table:table-cell></table:table-row>)"
                  R"(<table:table-row table:number-rows-repeated="2"><table:table-cell office:value-type="string"><text:p>Ann again</text:p></table:table-cell>)"
                  R"(<table:table-cell office:value-type="string"><text:p>ANN@example.org</text:p></table:table-cell></table:table-row>)"
                  R"(<table:table-row><table:table-cell office:value-type="string"><text:p>Dee</text:p></table:table-cell>)"
                  R"(<table:table-cell office:value-type="string"><text:p>unknown</text:p></table:table-cell></table:table-row>)"
                  R"(<table:table-row table:number-rows-repeated="1048568"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>)"
                  R"(</table:table>)"));
    return path;
  }

  testing::TempDir dir_;
};

TEST_F(SheetsTest, ReadsEveryAddressOfTheChosenSheetByRow) {
  // The .ods repeats the "Ann again" row: rows 6 and 7.
  const std::vector<Read> xlsx_expected = {
      {2, {"ann@example.org"}, {}},
      {4, {"bo@example.org"}, {}},
      {5, {"cy@example.org"}, {}},
      {6, {"ANN@example.org"}, {}},
      {7, {}, {"unknown"}},
  };
  std::vector<Read> ods_expected = xlsx_expected;
  ods_expected.insert(ods_expected.begin() + 4, Read{7, {"ANN@example.org"}, {}});
  ods_expected.back().line = 8;
  for (const auto& [path, expected] :
       {std::pair{contacts_xlsx(), xlsx_expected}, std::pair{contacts_ods(), ods_expected}}) {
    SCOPED_TRACE(path);
    for (const char* sheet : {"Contacts", "contacts", "2"}) {
      ListShape shape;
      EXPECT_EQ(records_of(path, addresses(sheet), &shape), expected);
      EXPECT_EQ(describe(shape), "the column \"E-mail Address\" of the sheet \"Contacts\"");
    }
  }
}

TEST_F(SheetsTest, CellsKeepTheirValuesAndKinds) {
  const std::vector<Cell> header = {{0, CellKind::kText, "Name"},
                                    {1, CellKind::kText, "E-mail Address"},
                                    {2, CellKind::kText, "Joined"},
                                    {3, CellKind::kText, "Visits"},
                                    {4, CellKind::kText, "Member"}};
  const std::vector<Cell> ann = {{0, CellKind::kText, "Ann"},
                                 {1, CellKind::kText, "Ann <ann@example.org>"},
                                 {2, CellKind::kDate, "2024-01-05"},
                                 {3, CellKind::kNumber, "12.5"},
                                 {4, CellKind::kBoolean, "TRUE"}};
  for (const std::string& path : {contacts_xlsx(), contacts_ods()}) {
    SCOPED_TRACE(path);
    const std::vector<SheetRow> rows = rows_of(path, "Contacts");
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0].number, 1);
    EXPECT_EQ(rows[1].number, 2);
    EXPECT_EQ(rows[2].number, 4);  // the empty row 3 is skipped
    for (std::size_t i = 0; i < header.size(); ++i) {
      EXPECT_EQ(rows[0].cells[i].text, header[i].text);
      EXPECT_EQ(rows[1].cells[i].column, ann[i].column);
      EXPECT_EQ(rows[1].cells[i].kind, ann[i].kind) << ann[i].text;
      EXPECT_EQ(rows[1].cells[i].text, ann[i].text);
    }
    // A formula gives its cached value, as the kind it has.
    const Cell& visits = rows[3].cells.back();
    EXPECT_EQ(visits.column, 3u);
    EXPECT_EQ(visits.kind, CellKind::kNumber);
    EXPECT_EQ(visits.text, "3");
  }
  // Blanks kept, paragraphs joined by LF.
  EXPECT_EQ(rows_of(contacts_ods(), "Contacts")[2].cells[0].text, "Bo  B\n2nd");
}

TEST_F(SheetsTest, DatesAndTimesOfBothDateSystems) {
  // Serials of the 1900 system (with its phantom 29 February) and the 1904
  // system, as a custom date format shows them.
  struct Case {
    const char* serial;
    bool epoch_1904;
    const char* iso;
  } cases[] = {
      {"1", false, "1900-01-01"},      {"59", false, "1900-02-28"},
      {"61", false, "1900-03-01"},     {"45296", false, "2024-01-05"},
      {"45323.4375", false, "2024-02-01T10:30:00"}, {"0", true, "1904-01-01"},
      {"43834", true, "2024-01-05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    const std::string path = dir_.file("dates.xlsx");
    Parts parts = xlsx_parts(std::string(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>mail</t></is></c></row>)") +
                             R"(<row r="2"><c r="A2" t="inlineStr"><is><t>a@example.org</t></is></c><c r="B2" s="1"><v>)" +
                             c.serial + "</v></c></row>");
    parts.emplace_back("xl/styles.xml",
                       R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                       R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="[$-409]d\ mmm\ yyyy;@"/></numFmts>)"
                       R"(<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164"/></cellXfs></styleSheet>)");
    parts[0].second = std::string(R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                                  R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)") +
                      (c.epoch_1904 ? R"(<workbookPr date1904="1"/>)" : "") +
                      R"(<sheets><sheet name="Only" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    parts[1].second.insert(parts[1].second.find("</Relationships>"),
                           R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)");
    write_zip(path, parts);
    const std::vector<SheetRow> rows = rows_of(path);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[1].cells.size(), 2u);
    EXPECT_EQ(rows[1].cells[1].kind, CellKind::kDate);
    EXPECT_EQ(rows[1].cells[1].text, c.iso);
  }
}

TEST_F(SheetsTest, AddressColumnsFoundAsForTextTables) {
  struct Case {
    const char* name;
    std::string sheet;  // the rows of an .xlsx sheet
    ReadingOptions options;
    const char* described;
    std::vector<Read> expected;
  };
  const auto cell = [](const char* ref, const char* text) {
    return std::string("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
  };
  const std::string no_header = "<row r=\"3\">" + cell("A3", "Ann") + cell("B3", "ann@example.org") + "</row>" +
                                "<row r=\"4\">" + cell("A4", "Bo") + cell("B4", "bo@example.org") + "</row>";
  const std::string named = "<row r=\"1\">" + cell("A1", "Courriel") + cell("B1", "Notes") + "</row>" +
                            "<row r=\"2\">" + cell("A2", "ann@example.org") + cell("B2", "cy@example.org") + "</row>";
  const Case cases[] = {
      {"no header: the column of addresses, first row kept", no_header, addresses(), "the column 2",
       {{3, {"ann@example.org"}, {}}, {4, {"bo@example.org"}, {}}}},
      {"a header in another language", named, addresses(), "the column \"Courriel\"", {{2, {"ann@example.org"}, {}}}},
      {"--column by name", named, addresses({}, {"notes"}), "the column \"Notes\"", {{2, {"cy@example.org"}, {}}}},
      {"--column by number", named, addresses({}, {"1", "2"}), "the columns \"Courriel\" and \"Notes\"",
       {{2, {"ann@example.org", "cy@example.org"}, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file("columns.xlsx");
    write_zip(path, xlsx_parts(c.sheet));
    ListShape shape;
    EXPECT_EQ(records_of(path, c.options, &shape), c.expected);
    EXPECT_EQ(describe(shape), std::string(c.described) + " of the sheet \"Only\"");
  }
}

TEST_F(SheetsTest, LibreOfficeWorkbooksAreRead) {
  // Saved by LibreOffice Calc: a list with a formula, a date and a number;
  // the same in both formats.
  for (const char* name : {"libreoffice.ods", "libreoffice.xlsx"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(NIMBREL_SHEET_FIXTURES) + "/" + name;
    ListShape shape;
    const std::vector<Read> records = records_of(path, addresses(), &shape);
    EXPECT_EQ(describe(shape), "the column \"Email\" of the sheet \"Members\"");
    const std::vector<Read> expected = {
        {2, {"ann@example.org"}, {}},
        {3, {"bo@example.org"}, {}},
        {4, {"ann@example.org"}, {}},
        {6, {"dee@example.org"}, {}},  // a formula's cached value
    };
    EXPECT_EQ(records, expected);
    const std::vector<SheetRow> rows = rows_of(path);
    ASSERT_EQ(rows.size(), 5u);
    ASSERT_EQ(rows[1].cells.size(), 4u);
    EXPECT_EQ(rows[1].cells[2].kind, CellKind::kDate);
    EXPECT_EQ(rows[1].cells[2].text, "2024-01-05");
    EXPECT_EQ(rows[1].cells[3].kind, CellKind::kNumber);
    EXPECT_EQ(rows[1].cells[3].text, "12.5");
  }
}

TEST_F(SheetsTest, RowsAreWrittenBackAsTheSameKindOfSpreadsheet) {
  for (const std::string& path : {contacts_xlsx(), contacts_ods()}) {
    SCOPED_TRACE(path);
    RunOptions options;
    options.reading = addresses("Contacts");
    options.rows = RowKeeping::kRequire;
    SeenSet seen;
    const auto outcome = run_lists({path}, seen, null_progress_sink(), null_event_pump(), options);
    const KeptRows& rows = *outcome->rows;
    const std::string ending(sheet_ending(rows.sheet()));
    const std::string unique = dir_.file("unique" + ending);
    const std::string duplicates = dir_.file("duplicates" + ending);
    write_lines_to(unique, rows.unique_rows(), {});
    write_lines_to(duplicates, rows.duplicate_rows(), {});
    const std::vector<SheetRow> in = rows_of(path, "Contacts");
    const std::vector<SheetRow> out = rows_of(unique);
    // The header and the rows with a first address (Ann, Bo, Cy), cells
    // and kinds as they were; rows numbered anew.
    ASSERT_EQ(out.size(), 4u);
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].number, static_cast<std::int64_t>(i + 1));
      ASSERT_EQ(out[i].cells.size(), in[i].cells.size());
      for (std::size_t c = 0; c < out[i].cells.size(); ++c) {
        EXPECT_EQ(out[i].cells[c].column, in[i].cells[c].column);
        EXPECT_EQ(out[i].cells[c].kind, in[i].cells[c].kind);
        EXPECT_EQ(out[i].cells[c].text, in[i].cells[c].text);
      }
    }
    const std::vector<SheetRow> repeats = rows_of(duplicates);
    ASSERT_GE(repeats.size(), 2u);
    EXPECT_EQ(repeats[1].cells[1].text, "ANN@example.org");
  }
}

TEST_F(SheetsTest, WrittenTextSurvivesBlanksMarkupAndLineEnds) {
  const std::vector<Cell> cells = {{0, CellKind::kText, "  two  blanks\tand a tab"},
                                   {2, CellKind::kText, "<a&b> \"q\"\nline two\\"},
                                   {3, CellKind::kNumber, "-1.25E-3"},
                                   {4, CellKind::kDate, "1999-12-31T23:59:58"}};
  std::string encoded;
  encode_cells(cells, encoded);
  std::vector<Cell> decoded;
  decode_cells(encoded, decoded);
  ASSERT_EQ(decoded.size(), cells.size());
  for (const SheetKind kind : {SheetKind::kXlsx, SheetKind::kOds}) {
    SheetWriter writer(kind, "Out: [1]");  // a name neither format takes
    writer.add({{0, CellKind::kText, "mail"}});
    writer.add(decoded);
    const int fd = writer.finish();
    SheetReader reader("written", fd, "PK\x03\x04", "");
    ::close(fd);
    EXPECT_EQ(reader.sheet_name(), "Sheet1");
    SheetRow row;
    ASSERT_TRUE(reader.next(row));
    ASSERT_TRUE(reader.next(row));
    ASSERT_EQ(row.cells.size(), cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      EXPECT_EQ(row.cells[i].column, cells[i].column);
      EXPECT_EQ(row.cells[i].kind, cells[i].kind);
      // Numbers keep their value, not always their spelling.
      if (cells[i].kind != CellKind::kNumber) {
        EXPECT_EQ(row.cells[i].text, cells[i].text);
      }
    }
    EXPECT_DOUBLE_EQ(std::stod(row.cells[2].text), -1.25e-3);
    EXPECT_FALSE(reader.next(row));
  }
}

TEST_F(SheetsTest, BadWorkbooksAreRefusedWithTheirReason) {
  const std::string big(70 << 20, '\0');  // compresses to far less than 1% of it
  const std::string long_cell(kMaxCellChars + 1, 'x');
  struct Case {
    const char* name;
    std::string file;
    std::string message;  // a part of the reason
  };
  std::vector<Case> cases;
  const auto zip_of = [&](const char* name, const Parts& parts) {
    const std::string path = dir_.file(name);
    write_zip(path, parts);
    return path;
  };
  const std::string good = zip_of("good.xlsx", xlsx_parts(R"(<row r="1"><c t="inlineStr"><is><t>a@example.org</t></is></c></row>)"));
  const std::string whole = testing::read_file(good);
  cases.push_back({"not a zip", dir_.write("text.xlsx", "email\na@example.org\n"), "is not a spreadsheet"});
  cases.push_back({"cut short", dir_.write("cut.xlsx", whole.substr(0, whole.size() / 2)), "damaged zip archive"});
  cases.push_back({"encrypted workbook", dir_.write("locked.xlsx", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0')),
                   "is protected by a password: save it without one"});
  cases.push_back({"encrypted .ods",
                   zip_of("locked.ods", ods_parts("<table:table/>", R"(<manifest:encryption-data/>)")),
                   "is protected by a password: save it without one"});
  cases.push_back({"a zip bomb", zip_of("bomb.xlsx", [&] {
                     Parts p = xlsx_parts("");
                     p.emplace_back("xl/media/zeros.bin", big);
                     return p;
                   }()),
                   "refused unopened, as a zip bomb"});
  cases.push_back({"entities", zip_of("entities.xlsx", xlsx_parts("")), "declares XML entities"});
  {
    Parts p = xlsx_parts(R"(<row r="1"><c t="inlineStr"><is><t>&lol;</t></is></c></row>)");
    p[2].second = R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY lol "lol@example.org">]>)" + p[2].second;
    cases.back().file = zip_of("entities.xlsx", p);
  }
  cases.push_back({"an external entity", "", "declares XML entities"});
  {
    Parts p = xlsx_parts(R"(<row r="1"><c t="inlineStr"><is><t>&ext;</t></is></c></row>)");
    p[2].second = R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY ext SYSTEM "file:///etc/passwd">]>)" + p[2].second;
    cases.back().file = zip_of("external.xlsx", p);
  }
  cases.push_back({"malformed XML", zip_of("malformed.xlsx", xlsx_parts("<row><c>")), "is not well-formed XML"});
  cases.push_back({"no rows", zip_of("empty.xlsx", xlsx_parts("")), "has no rows in its sheet \"Only\""});
  cases.push_back({"an unknown sheet", good, "has no sheet named \"Missing\"; its sheets are \"Only\""});
  cases.push_back({"a cell over the limit",
                   zip_of("long.xlsx", xlsx_parts(R"(<row r="9"><c t="inlineStr"><is><t>)" + long_cell + "</t></is></c></row>")),
                   "row 9 holds a cell of more than 32767 characters"});
  cases.push_back({"a zip that is no workbook", zip_of("other.xlsx", {{"word/document.xml", "<w/>"}}),
                   "is a zip archive, but no spreadsheet"});
  cases.push_back({"no address column", zip_of("nomail.xlsx", xlsx_parts(R"(<row r="1"><c t="inlineStr"><is><t>Name</t></is></c></row><row r="2"><c t="inlineStr"><is><t>Ann</t></is></c></row>)")),
                   "has no column of e-mail addresses in its sheet \"Only\", whose first row holds \"Name\"; choose one with --column"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      records_of(c.file, addresses(std::string(c.name) == "an unknown sheet" ? "Missing" : ""));
      ADD_FAILURE() << "read without an error";
    } catch (const Error& e) {
      EXPECT_EQ(e.path(), c.file);
      EXPECT_NE(e.reason().find(c.message), std::string::npos) << e.reason();
    }
  }
}

TEST_F(SheetsTest, APartThatExpandsPastItsStatedSizeIsRefused) {
  // The sizes in both zip headers are lowered after the archive is made:
  // the directory looks harmless, and expanding must stop by itself.
  const std::string path = dir_.file("lying.xlsx");
  std::string rows;
  for (int i = 1; i <= 2000; ++i) {
    rows += "<row r=\"" + std::to_string(i) + "\"><c t=\"inlineStr\"><is><t>a" + std::to_string(i) +
            "@example.org</t></is></c></row>";
  }
  write_zip(path, xlsx_parts(rows));
  std::string bytes = testing::read_file(path);
  const std::string name = "xl/worksheets/sheet1.xml";
  std::size_t patched = 0;
  for (std::size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1)) {
    // The uncompressed size sits 8 bytes before the name's length fields in
    // a local header (at name - 30 + 22) and in a central one (name - 46 + 24).
    const bool central = at >= 46 && bytes.compare(at - 46, 4, "PK\x01\x02", 4) == 0;
    const std::size_t size_at = central ? at - 46 + 24 : at - 30 + 22;
    bytes[size_at] = 100;
    bytes[size_at + 1] = bytes[size_at + 2] = bytes[size_at + 3] = 0;
    ++patched;
  }
  ASSERT_EQ(patched, 2u);
  const std::string lying = dir_.write("lying2.xlsx", bytes);
  try {
    records_of(lying, addresses());
    ADD_FAILURE() << "read without an error";
  } catch (const Error& e) {
    EXPECT_NE(e.reason().find("damaged"), std::string::npos) << e.reason();
  }
}

}  // namespace
}  // namespace nimbrel
