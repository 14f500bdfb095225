// The addresses-only reading: the exports that mail programs, address books
// and mailing services write (fixtures/exports), and small lists that show
// one rule each, read through run_lists with the addresses, repeats and items
// set aside that each must give; then the property that every address of a
// fixture lands in exactly one output, the failures, header names, the parts
// of one text, and the detector that makes the wizard ask.
#include "nimbrel/addresses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "nimbrel/error.h"
#include "nimbrel/list_format.h"
#include "nimbrel/run.h"
#include "temp_dir.h"

namespace nimbrel {
namespace {

using testing::TempDir;
using Strings = std::vector<std::string>;

// NIMBREL_EXPORTS_DIR must be defined by the build as the fixture directory. The first two tests
// join file names to it or walk through it, and the later ones write their own lists into a
// TempDir.
const std::string kExports = NIMBREL_EXPORTS_DIR;

// Copies a list into strings, in index order, so that a whole output can be compared in one
// EXPECT_EQ. upper_bound() is one past the last index, so an empty list gives an empty result.
Strings list_of(const EntryRefList& list) {
  Strings out;
  for (std::int32_t i = 0; i < list.upper_bound(); ++i) out.emplace_back(list.read(i));
  return out;
}

// Runs the lists in addresses-only mode whatever mode the caller passed, so a test may hand over
// nothing but columns or a delimiter. Each call starts with an empty SeenSet, so a repeat is
// counted against addresses of the same call and not of an earlier one. What run_lists throws
// passes through, and the failure test depends on that.
std::unique_ptr<RunOutcome> read_addresses(const Strings& paths, ReadingOptions reading = {}) {
  reading.mode = Reading::kAddresses;
  SeenSet seen;
  return run_lists(paths, seen, null_progress_sink(), null_event_pump(), {.reading = reading});
}

// The addresses must come out in exactly the order given, since whole vectors are compared. The
// set-aside items are merely counted here; their texts are checked in the small lists further
// down.
TEST(AddressesTest, ExportsGiveEveryAddressOnce) {
  struct Case {
    const char* file;
    Strings unique;
    Strings duplicates;
    std::size_t set_aside;
  };
  const Case cases[] = {
      // Two addresses in one cell (":::") and two value columns; the Type
      // columns are no address columns.
      {"google.csv",
       {"anna@a.example", "anna@b.example", "anna.berg@work.example", "bo@x.example", "dora@y.example"},
       {"anna@b.example", "bo@x.example"},
       1},
      // Three address columns, a note over two lines, a display name that
      // holds an address but is no address column.
      {"outlook.csv",
       {"anna@x.example", "anna.berg@home.example", "bo@x.example", "dora@z.example"},
       {"anna@x.example"},
       1},
      {"thunderbird.csv",
       {"anna@x.example", "anna@old.example", "bo@x.example", "dora@x.example"},
       {"anna@old.example"},
       1},
      // "Email Format" (html, text) is not taken for addresses.
      {"mailing-service.csv", {"anna@x.example", "bo@x.example"}, {"anna@x.example"}, 1},
      // ';' under a byte-order mark, "E-Mail-Adresse", a quoted ';'.
      {"semicolon.csv", {"anna@x.example", "bo@x.example"}, {"anna@x.example"}, 1},
      // Tabs, "EmailAddress" and "Work Email", a comma in a cell.
      {"tab.tsv",
       {"anna@x.example", "anna@work.example", "bo@x.example", "dora@x.example"},
       {"anna@work.example"},
       1},
      // Folded lines, groups, quoted-printable, base64, mailto:, a card
      // without an address.
      {"contacts.vcf",
       {"anna@x.example", "anna.berg@very-long-domain-name-that-was-folded.example", "bo@x.example",
        "dora@y.example"},
       {"anna@x.example", "bo@x.example"},
       1},
      // mail:: in base64, a dn: that holds an address, a continued line, a
      // comment, an entry without an address.
      {"addressbook.ldif",
       {"anna@x.example", "anna@old.example", "bo@x.example", "dora@x.example"},
       {"anna@old.example"},
       1},
      // Several addresses an item, comments, mailto: queries, a quoted name
      // with a comma.
      {"several.txt",
       {"bo@x.example", "carla@y.example", "anna@x.example", "anna@y.example", "carl@x.example"},
       {"anna@x.example", "bo@x.example", "anna@y.example", "carl@x.example"},
       1},
      // No-break and zero-width spaces, a byte-order mark inside, a trailing
      // ';': one address, not four.
      {"invisible.txt", {"anna@x.example", "bo@x.example"}, {"anna@x.example", "anna@x.example", "anna@x.example"},
       0},
  };
  // Each fixture is a run of its own, so an address that two exports share is not a repeat. None
  // of them may draw a warning, even where an item is set aside.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto outcome = read_addresses({kExports + "/" + c.file});
    EXPECT_EQ(list_of(outcome->lists.unique_addresses), c.unique);
    EXPECT_EQ(list_of(outcome->lists.duplicate_addresses), c.duplicates);
    EXPECT_EQ(outcome->set_aside.size(), c.set_aside);
    EXPECT_TRUE(outcome->list_warnings.empty());
  }
}

// Every address that stands in a fixture (as a simple pattern finds it, A-Z
// folded) is among the addresses read or in a set-aside line, never both and
// never neither. A folded line cuts an address: its first part counts as
// read when a read address starts with it.
TEST(AddressesTest, EveryAddressOfAnExportLandsInExactlyOneOutput) {
  // The pattern is deliberately looser than the reader: it knows nothing of quotes, columns or
  // cards, and the domain needs no dot. It searches the raw bytes, so an address that is encoded
  // in base64 is not found and is not checked here.
  const std::regex pattern(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*)");
  int files = 0;
  // The directory is walked rather than listed by name, so a fixture added later is held to this
  // rule even when it has no row in the table above.
  for (const auto& entry : std::filesystem::directory_iterator(kExports)) {
    const std::string path = entry.path().string();
    SCOPED_TRACE(path);
    ++files;
    const auto outcome = read_addresses({path});
    // The unique addresses are enough to search: a repeat in the file has the same folded text as
    // its first occurrence.
    const Strings read = list_of(outcome->lists.unique_addresses);
    Strings aside;
    // The addresses read are folded already, so the set-aside lines and the matches below are
    // folded too; otherwise a capital letter would make an address seem lost.
    for (const SetAsideItem& item : outcome->set_aside) aside.push_back(fold_case(set_aside_line(item)));
    const std::string bytes = testing::read_file(path);
    int found = 0;
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), pattern); it != std::sregex_iterator(); ++it) {
      const std::string address = fold_case(it->str());
      ++found;
      // A prefix is accepted because of folded lines: in contacts.vcf the pattern sees the domain
      // just up to the line break, while the reader gives the joined address.
      const bool in_read = std::any_of(read.begin(), read.end(), [&](const std::string& r) {
        return r.starts_with(address);
      });
      // A set-aside line shows more than the address, such as the place and the rest of the row,
      // so the address may stand anywhere in it.
      const bool in_aside = std::any_of(aside.begin(), aside.end(), [&](const std::string& line) {
        return line.find(address) != std::string::npos;
      });
      // With two bools, "not equal" means exactly one is true. It fails when the address was lost
      // (both false) and also when it was both read and set aside (both true).
      EXPECT_NE(in_read, in_aside) << address;
    }
    // Without this, a fixture that could not be read, or in which the pattern finds nothing, would
    // pass with no address checked.
    EXPECT_GT(found, 0);
    // Every entry is counted either as unique or as a repeat, so the two counts must add up to the
    // entries stored.
    EXPECT_EQ(outcome->lists.unique_count + outcome->lists.duplicate_count, outcome->lists.entries.upper_bound());
  }
  // A floor, not an exact count: ten fixtures have a row in the table above, and more may be
  // added. It also keeps an empty directory from passing.
  EXPECT_GE(files, 10);
}

// Each row writes its lists to a fresh directory, reads them in one run and compares three
// outputs: entries, set-aside items and warnings. Rows are independent, and a new rule can be
// covered by adding one.
TEST(AddressesTest, ListsGiveTheirAddressesAndSetTheRestAside) {
  struct Case {
    const char* name;
    Strings lists;  // contents of a.txt, b.txt, ...
    Strings columns;
    // 0 forces no delimiter and leaves the choice to the reader. '|' makes the list a table split
    // at bars.
    char delimiter;
    Strings entries;    // folded addresses, in order
    Strings set_aside;  // as set_aside_line() shows them
    Strings warnings;   // as warning_line() shows them
  };
  const Case cases[] = {
      {"Name <address> items, quoted or not, several to an item",
       {"\"Anna Berg\" <anna@example.org>\n"
        "Anna Berg <ANNA@example.org>; Bo <bo@example.org>\n"
        "\"Berg, Anna\" <anna2@example.org>, Carl Ek\n"
        "a@example.org b@example.org;;\n"},
       {}, 0,
       {"anna@example.org", "anna@example.org", "bo@example.org", "anna2@example.org", "a@example.org",
        "b@example.org"},
       {"a.txt:3: Carl Ek"}, {}},
      {"mailto: in any case, with a query; comments",
       {"mailto:anna@example.org?subject=Hi, MAILTO:Bo@example.org\n<mailto:carl@example.org>\nmailto:\n"
        "dora@example.org (Dora at work)\n(old) ek@example.org\n"},
       {}, 0,
       {"anna@example.org", "bo@example.org", "carl@example.org", "dora@example.org", "ek@example.org"},
       {"a.txt:3: mailto:"}, {}},
      {"everything that is no address is set aside",
       {"anna@example.org\r\n\r\n  bo@example.org  ,@example.org\r\nanna@\r\na@b@c\r\njust words\r\n"
        "<broken@example.org\r\n\"x y\"@example.org\r\n"},
       {}, 0,
       {"anna@example.org", "bo@example.org"},
       {"a.txt:3: @example.org", "a.txt:4: anna@", "a.txt:5: a@b@c", "a.txt:6: just words",
        "a.txt:7: <broken@example.org", "a.txt:8: \"x y\"@example.org"},
       {}},
      {"headerless table read by column 2: every row counts, one without it set aside whole",
       {"Anna,anna@example.org,1\nBo,bo@example.org,2\nCarl,,3\nDora\nEk,\"ek at home\",5\n"},
       {"2"}, 0,
       {"anna@example.org", "bo@example.org"},
       {"a.txt:3: Carl,,3", "a.txt:4: Dora", "a.txt:5: ek at home"}, {}},
      {"columns given by name and number, read left to right in each row",
       {"Email,Work Mail,Home\nanna@example.org,anna@work.example,anna@home.example\nbo@example.org,bo-work,\n"},
       {"work mail", "3"}, 0,
       {"anna@work.example", "anna@home.example"},
       {"a.txt:3: bo-work"}, {}},
      {"a forced delimiter reads a table that names no address column by --column",
       {"name|mail\nAnna|anna@example.org\n"},
       {}, '|',
       {"anna@example.org"}, {}, {}},
      {"a table merged with items, each read by its own rules",
       {"Name,Email\nAnna,anna@example.org\nBo,bo@example.org\n", "Bo Lind <BO@example.org>\ncarl@example.org,Name\n"},
       {}, 0,
       {"anna@example.org", "bo@example.org", "bo@example.org", "carl@example.org"},
       {"b.txt:2: Name"}, {}},
      {"a quote never closed ends its field at the line end, with a warning",
       {"Name,Email\n\"Smith,a@x.org\nBo,bo@x.org\nCy,cy@x.org\n"},
       {}, 0,
       {"bo@x.org", "cy@x.org"},
       {"a.txt:2: \"Smith,a@x.org"},
       {"a.txt:2: a quote opened on this line is never closed; the field ends at the line's end"}},
      {"empty rows are skipped; a row without an address is set aside",
       {"Name;Email\r\n;\r\nAnna;anna@example.org\r\nBo;\r\n\r\n"},
       {}, 0,
       {"anna@example.org"}, {"a.txt:4: Bo;"}, {}},
      {"a header alone and an empty list give nothing", {"Email\n", ""}, {}, 0, {}, {}, {}},
      {"a Ctrl-Z ends items and a table",
       {"anna@example.org\nbo@example.org\x1A" "carl@example.org\n", "Email\nDora@x.org\x1A\nEk@x.org\n"},
       {}, 0,
       {"anna@example.org", "bo@example.org", "dora@x.org"}, {}, {}},
      {"a vCard list found by its first line, one without END:VCARD",
       {"\nBEGIN:VCARD\nEMAIL:anna@example.org\nEND:VCARD\nstray text\nBEGIN:VCARD\nEMAIL:bo@example.org\n"},
       {}, 0,
       {"anna@example.org", "bo@example.org"},
       {"a.txt:5: stray text"},
       {"a.txt:6: this card has no END:VCARD; it runs to the end of the list"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Strings paths;
    for (std::size_t i = 0; i < c.lists.size(); ++i) {
      // The index gives the name, 0 for a.txt and 1 for b.txt, and the expected set-aside texts
      // and warnings contain these names. The scheme has letters for 26 lists.
      paths.push_back(dir.write(std::string(1, static_cast<char>('a' + i)) + ".txt", c.lists[i]));
    }
    // The braces fill mode, columns and delimiter by position, so the order of those members in
    // ReadingOptions matters here.
    const auto outcome = read_addresses(paths, {Reading::kAddresses, c.columns, c.delimiter});
    Strings entries;
    for (std::int32_t i = 0; i < outcome->lists.entries.upper_bound(); ++i) {
      entries.emplace_back(outcome->lists.entries.read(i));
    }
    EXPECT_EQ(entries, c.entries);
    Strings aside;
    for (const SetAsideItem& item : outcome->set_aside) {
      // The line begins with the full path of the list, which differs from run to run. Cutting the
      // directory and its separator leaves "a.txt:3: Carl Ek", which a row can state.
      aside.push_back(set_aside_line(item).substr(dir.path().size() + 1));
    }
    EXPECT_EQ(aside, c.set_aside);
    Strings warnings;
    for (const ListWarning& w : outcome->list_warnings) warnings.push_back(warning_line(w).substr(dir.path().size() + 1));
    EXPECT_EQ(warnings, c.warnings);
  }
}

// Guards the default reading against changes made for addresses. The same kind of line gives
// different results there: the header words are entries, the quoted name is one, and the addresses
// after it give neither an entry nor a set-aside item. run_lists is called directly because
// read_addresses would force the other mode.
TEST(AddressesTest, ClassicReadingIsUnchangedByTheOption) {
  TempDir dir;
  const std::string path = dir.write("a.txt", "Email,Name\n\"Anna Berg\" <anna@example.org>; bo@x.org\n");
  SeenSet seen;
  const auto outcome = run_lists({path}, seen, null_progress_sink(), null_event_pump(), {.reading = {}});
  EXPECT_EQ(list_of(outcome->lists.unique_addresses), (Strings{"email", "name", "anna berg"}));
  EXPECT_TRUE(outcome->set_aside.empty());
}

// The rows mark the limits of the rule: one '@' with something on both sides, and no blank, tab,
// comma, quote, angle bracket or DEL. No dot is needed in the domain ("a@b"), and bytes beyond
// ASCII are accepted.
TEST(AddressesTest, IsAddress) {
  struct {
    const char* text;
    bool address;
  } const rows[] = {
      {"a@b", true},           {"o'brien+x@ex.org", true}, {"", false},         {"@b", false},
      {"a@", false},           {"a@b@c", false},           {"a b@c", false},    {"a\t@c", false},
      {"a,b@c", false},        {"\"a\"@c", false},         {"<a@c>", false},    {"ab", false},
      {"\xC3\xA5@c.se", true}, {"a@c\x7F", false},
  };
  for (const auto& row : rows) EXPECT_EQ(is_address(row.text), row.address) << row.text;
}

TEST(AddressesTest, HeaderNames) {
  // Case, outer blanks, hyphens, underscores and joined words must not matter, and a name may
  // carry a qualifier such as "Work" or "(privat)". The accented letters are written as UTF-8
  // bytes, so the test does not depend on the encoding of the source.
  for (const char* name : {"Email", "E-mail", "Email Address", "E-mail 1 - Value", "E-mail 2 Address",
                           "Primary Email", "Secondary Email", "Work Email", "E-Mail-Adresse", "EmailAddress",
                           "mail", "Courriel", "Correo", "email_address", " EMAIL ", "mozillaSecondEmail",
                           "Prim\xC3\xA4re E-Mail-Adresse", "Sekund\xC3\xA4re E-Mail-Adresse", "Adresse e-mail",
                           "Adresse \xC3\xA9lectronique principale", "Correo electr\xC3\xB3nico",
                           "Direcci\xC3\xB3n de correo electr\xC3\xB3nico", "Posta elettronica", "Indirizzo email",
                           "Endere\xC3\xA7o de e-mail", "E-mailadres", "E-postadress", "E-post", "Adres e-mail",
                           "E-Mail (privat)"}) {
    EXPECT_TRUE(names_address_column(name)) << name;
  }
  // A word for e-mail is not enough: "Email Format" and "E-mail 1 - Type" describe an address
  // without holding one. "Adresse" and "Mailing Address" are refused because they may well be
  // postal.
  for (const char* name : {"Email Format", "E-mail 1 - Type", "E-mail Display Name", "Mailing List", "Name",
                           "Email Opt In", "", "Phone", "Mailing Address", "Adresse",
                           "E-Mail-Typ", "Correo preferido"}) {
    EXPECT_FALSE(names_address_column(name)) << name;
  }
}

TEST(AddressesTest, FailuresNameTheListAndWhatItHas) {
  TempDir dir;
  const std::string table = dir.write("t.csv", "Name,Email,Phone\nAnna,anna@example.org,1\n");
  const std::string plain = dir.write("p.txt", "anna@example.org\n");
  // The length 8 is required: the text holds null bytes, and without a length the string would end
  // at the first, after three bytes. It is the two-byte mark plus three characters of two bytes
  // each. The literal is split so that \xFE does not take the 'a' as another hex digit.
  const std::string utf16 = dir.write("u.txt", std::string("\xFF\xFE" "a\0@\0b\0", 8));
  struct {
    const char* name;
    Strings lists;
    Strings columns;
    char delimiter;
    ErrorKind kind;
    // The list the error must name. In the row with a missing second list, the first is good, so
    // naming the first would be wrong.
    std::string path;
    // The exact text, or empty where the wording is not compared. A column number counts from 1,
    // so "99" is reported as a number past the third column, while "0" is looked up as a name and
    // therefore appears in quotes.
    std::string reason;
  } const rows[] = {
      {"missing column", {table}, {"Email", "Fax"}, 0, ErrorKind::kFormat, table,
       "has no column \"Fax\": its first line holds \"Name\", \"Email\", \"Phone\""},
      {"column past the last", {table}, {"99"}, 0, ErrorKind::kFormat, table,
       "has no column 99: its first line holds 3 columns"},
      {"column 0 is a name no header holds", {table}, {"0"}, 0, ErrorKind::kFormat, table,
       "has no column \"0\": its first line holds \"Name\", \"Email\", \"Phone\""},
      {"a delimiter for a list that names no address column", {plain}, {}, ';', ErrorKind::kFormat, plain,
       "has no column named for e-mail addresses in its first line, which holds \"anna@example.org\"; choose one "
       "with --column"},
      {"missing list", {table, dir.file("gone.txt")}, {}, 0, ErrorKind::kIo, dir.file("gone.txt"), ""},
      {"UTF-16 list", {utf16}, {}, 0, ErrorKind::kFormat, utf16, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      read_addresses(row.lists, {Reading::kAddresses, row.columns, row.delimiter});
      // Reached when nothing was thrown. It marks the test as failed but does not leave it, so the
      // remaining rows still run.
      ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
      EXPECT_EQ(e.kind(), row.kind);
      EXPECT_EQ(e.path(), row.path);
      if (!row.reason.empty()) EXPECT_EQ(e.reason(), row.reason);
    }
  }
}

// Three different addresses against a limit of 2: the run must stop with an error rather than give
// a cut or wrapped result.
TEST(AddressesTest, CountOverflowIsAnErrorNotAWrap) {
  TempDir dir;
  const std::string path = dir.write("a.txt", "a@b\nc@d\ne@f\n");
  SeenSet seen;
  EXPECT_THROW(run_lists({path}, seen, null_progress_sink(), null_event_pump(),
                         {.reading = ReadingOptions::addresses_only(), .max_count = 2}),
               RunError);
}

// Records keep their place in the list: what a later output writes back
// byte for byte, and what a report of lines names.
TEST(AddressesTest, RecordsKnowTheirBytesAndLines) {
  const std::string text = "\xEF\xBB\xBFName;Email\r\nAnna;\"anna@x.org\"\r\n\"Bo\r\nLind\";bo@x.org\r\nCarl;\r\n";
  RecordReader reader("l.csv", text, ReadingOptions::addresses_only());
  // The shape is known as soon as the reader is constructed, before the first next().
  EXPECT_EQ(reader.shape().kind, ShapeKind::kTable);
  EXPECT_EQ(reader.shape().delimiter, ';');
  // The preamble is the byte-order mark, 3 bytes, and the header with its line end: "Name;Email"
  // is 10 and CRLF 2. The first record begins right there.
  EXPECT_EQ(reader.shape().preamble_end, 3 + 12);
  // One Record serves all calls, so next() must replace what the previous row left. The last row
  // would show a leftover: it must have no address although the row before it had one.
  Record r;
  struct Want {
    std::string bytes;
    // The line on which the record begins, as opposed to address_line, where the address itself
    // stands. For the quoted name over two lines these are 3 and 4.
    std::int64_t line;
    Strings addresses;
    std::int64_t address_line;
  } const wants[] = {
      {"Anna;\"anna@x.org\"\r\n", 2, {"anna@x.org"}, 2},
      {"\"Bo\r\nLind\";bo@x.org\r\n", 3, {"bo@x.org"}, 4},
      {"Carl;\r\n", 5, {}, 0},
  };
  for (const Want& want : wants) {
    // ASSERT rather than EXPECT, because after a failed next() the checks below would look at a
    // record that was not filled for this row.
    ASSERT_TRUE(reader.next(r));
    // begin and end are byte offsets into the whole text, mark included, and end lies past the
    // line break. Records taken this way can be written back without loss.
    EXPECT_EQ(text.substr(static_cast<std::size_t>(r.begin), static_cast<std::size_t>(r.end - r.begin)), want.bytes);
    EXPECT_EQ(r.line, want.line);
    Strings found;
    for (const TextAt& a : r.addresses) {
      found.emplace_back(a.text);
      EXPECT_EQ(a.line, want.address_line);
    }
    EXPECT_EQ(found, want.addresses);
    // In these rows a record either gives an address or has something set aside, so that Carl's
    // row does not vanish without a trace.
    EXPECT_EQ(r.set_aside.empty(), !want.addresses.empty());
  }
  EXPECT_FALSE(reader.next(r));
}

TEST(AddressesTest, DetectorTellsWhatTheReadingsWouldMakeDifferent) {
  std::string named_at_25;
  for (int i = 1; i <= 24; ++i) named_at_25 += "user" + std::to_string(i) + "@x.example\n";
  named_at_25 += "carl jensen <carl@x.example>\ncarl@x.example\n";
  struct {
    const char* name;
    const char* file;
    std::string bytes;
    ListForm::Kind kind;
    // The words for what was found, with column names spelled as in the header but without outer
    // blanks or quotes: "  EMAIL Address " is shown as "EMAIL Address".
    std::string found;
    // The line of an example item, or 0 where the form was recognised by its header, first line or
    // file name.
    std::int64_t example_line;
  } const rows[] = {
      {"table", "l.txt", "First Name,  EMAIL Address ,Added\nAnna,a@b,1\n", ListForm::Kind::kTable,
       "the column \"EMAIL Address\"", 0},
      {"two address columns behind a BOM", "l.txt", "\xEF\xBB\xBF\"Name\";\"E-mail\";\"Work Email\"\n",
       ListForm::Kind::kTable, "the columns \"E-mail\" and \"Work Email\"", 0},
      {"vCard by its first line", "l.txt", "BEGIN:VCARD\nEMAIL:a@b\nEND:VCARD\n", ListForm::Kind::kVCard,
       "vCard contacts", 0},
      {"LDIF by its name", "l.ldif", "", ListForm::Kind::kLdif, "LDIF entries", 0},
      {"LDIF by its first entry", "l.txt", "version: 1\n\ndn: cn=A\nmail: a@b\n", ListForm::Kind::kLdif,
       "LDIF entries", 0},
      {"one Name <address> item at line 25", "l.txt", named_at_25, ListForm::Kind::kNamed, "items", 25},
      {"plain list", "l.txt", "a@b.org\nc@d.org, \"e@f.org\"\n", ListForm::Kind::kPlain, "", 0},
      {"words that both readings leave out", "l.txt", "Name,Phone\nAnna,1\n", ListForm::Kind::kPlain, "", 0},
      {"empty", "l.txt", "", ListForm::Kind::kPlain, "", 0},
  };
  TempDir dir;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ListForm form = detect_list_form(dir.write(row.file, row.bytes));
    EXPECT_EQ(form.kind, row.kind);
    // A plain list has nothing to describe, so its text is not compared.
    if (row.kind != ListForm::Kind::kPlain) EXPECT_EQ(form.found, row.found);
    EXPECT_EQ(form.example_line, row.example_line);
  }
  // The detector does not throw for a list that is not there and calls it plain. The run itself
  // reports it, as the kIo row of the failure test shows.
  EXPECT_EQ(detect_list_form(dir.file("missing.txt")).kind, ListForm::Kind::kPlain);
}

// The faults that real exports showed, a row each: what each list must give
// (its addresses in order, how many parts are set aside, the one remark or
// error it draws), read as a list or as a do-not-mail list.
enum class Role { kList, kDoNotMail };

// One list and what a run must make of it. The file name counts as well as the bytes, since
// messages contain it. For an error row, the addresses and the set-aside count are never compared,
// because the run throws first.
struct Fault {
  const char* name;
  const char* file;
  std::string bytes;
  Role role;
  Strings addresses;      // kList: the entries, folded, in order
  std::size_t set_aside;  // kList: how many parts are set aside
  std::string message;    // a text the one warning (or the error) holds; empty: none
  bool error;
};

// Name comes first, Email last, and numbered fields fill the middle: wide_header(4) is "Name,Field
// 2,Field 3,Email". It needs at least 2 columns. A matching data row has columns - 1 commas before
// its address, as the row in kFaults does.
std::string wide_header(int columns) {
  std::string header = "Name";
  for (int i = 2; i < columns; ++i) header += ",Field " + std::to_string(i);
  return header + ",Email\n";
}

// Puts a zero byte after each character, which is correct for ASCII text alone, and adds no
// byte-order mark. The braces matter: std::string{c, '\0'} is two characters, while parentheses
// would make c a count.
std::string utf16le(std::string_view text) {
  std::string out;
  for (const char c : text) out += std::string{c, '\0'};
  return out;
}

// The same for UTF-32 with the high byte first: 'a' becomes 00 00 00 61. Again there is no mark,
// so the reader has to recognise the encoding from the zero bytes.
std::string utf32be(std::string_view text) {
  std::string out;
  for (const char c : text) out += std::string{'\0', '\0', '\0', c};
  return out;
}

// A header of this many columns is over 70 KiB long.
constexpr int kWide = 6500;

const Fault kFaults[] = {
    {"a German header names its address columns", "kontakte.csv",
     "Vorname,Nachname,Anzeigename,Prim\xC3\xA4re E-Mail-Adresse,Sekund\xC3\xA4re E-Mail-Adresse,Telefon\n"
     "Anna,Berg,Anna Berg,anna@x.org,anna@y.org,0301\nBo,Lind,,bo@x.org,,0302\n",
     Role::kList, {"anna@x.org", "anna@y.org", "bo@x.org"}, 0, "", false},
    {"a column named for addresses that holds n/a keeps the list a table", "crm.csv",
     "Name,Email,Phone\nAnna,n/a,1\nBo,n/a,2\nCarl,carl@x.org,3\n",
     Role::kList, {"carl@x.org"}, 2, "", false},
    {"a column whose cells hold addresses is the address column", "crm.csv",
     "Name,Kontakt,Phone\nAnna,anna@x.org,1\nBo,bo@x.org,2\nCy,,3\n",
     Role::kList, {"anna@x.org", "bo@x.org"}, 1, "", false},
    {"a table with no address column is read as items, and says so", "people.csv",
     "Name,Phone\nAnna,1\nBo,2\n",
     Role::kList, {}, 6, "--column", false},
    {"a blank inside an address part sets the item aside whole", "list.txt",
     "business 3@golker.de\nbo@x.org\n",
     Role::kList, {"bo@x.org"}, 1, "", false},
    {"... and an EMAIL value", "cards.vcf",
     "BEGIN:VCARD\nEMAIL:business 3@golker.de\nEND:VCARD\nBEGIN:VCARD\nEMAIL:bo@x.org\nEND:VCARD\n",
     Role::kList, {"bo@x.org"}, 1, "", false},
    {"... and a mail value", "book.ldif",
     "dn: cn=A\nmail: business 3@golker.de\n\ndn: cn=B\nmail: bo@x.org\n",
     Role::kList, {"bo@x.org"}, 1, "", false},
    {"a stray quote ends its field at the line end, whatever quotes come later", "a.csv",
     "Email,Name,City\na@x.org,\"Anna B,Oslo\nb@x.org,Bo,Bergen\nc@x.org,Cy,Lima\nd@x.org,Dan,\"Rio, BR\"\n",
     Role::kList, {"a@x.org", "b@x.org", "c@x.org", "d@x.org"}, 0,
     "a.csv:2: a quote opened on this line is never closed", false},
    {"a quoted name folded over two lines keeps its address", "list.txt",
     "\"Anna\n One\" <a@x.example>\nbo@x.org\n",
     Role::kList, {"a@x.example", "bo@x.org"}, 1, "", false},
    {"a header over 64 KiB is a header", "wide.csv",
     wide_header(kWide) + "Anna" + std::string(kWide - 1, ',') + "anna@x.org\n",
     Role::kList, {"anna@x.org"}, 0, "", false},
    {"UTF-16LE without a mark is refused as a list", "u.txt", utf16le("a@x.org\nb@x.org\na@x.org\n"),
     Role::kList, {}, 0, "is UTF-16 text", true},
    {"... and as a do-not-mail list", "u.txt", utf16le("a@x.org\n"), Role::kDoNotMail, {}, 0, "is UTF-16 text",
     true},
    {"UTF-32 without a mark is refused as a list", "u.txt", utf32be("a@x.org\n"), Role::kList, {}, 0,
     "is UTF-32 text", true},
    {"... and as a do-not-mail list", "u.txt", utf32be("a@x.org\n"), Role::kDoNotMail, {}, 0, "is UTF-32 text",
     true},
};

TEST(AddressesTest, FaultsThatExportsShowedStayFixed) {
  for (const Fault& c : kFaults) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string path = dir.write(c.file, c.bytes);
    RunOptions options;
    options.reading.mode = Reading::kAddresses;
    std::vector<std::string> lists{path};
    if (c.role == Role::kDoNotMail) {
      // A faulty do-not-mail list needs a sound main list beside it, so that the error can come
      // from the excluded file alone. The catch block then checks that it names that file and not
      // main.txt.
      lists = {dir.write("main.txt", "a@x.org\n")};
      options.exclude = {path};
    }
    SeenSet seen;
    try {
      const auto outcome = run_lists(lists, seen, null_progress_sink(), null_event_pump(), options);
      // Getting here means that nothing was thrown, which is wrong for an error row. The check
      // does not end the test, and the comparisons below still run.
      EXPECT_FALSE(c.error) << "no error";
      Strings entries;
      for (std::int32_t i = 0; i < outcome->lists.entries.upper_bound(); ++i) {
        entries.emplace_back(outcome->lists.entries.read(i));
      }
      EXPECT_EQ(entries, c.addresses);
      EXPECT_EQ(outcome->set_aside.size(), c.set_aside);
      Strings warnings;
      for (const ListWarning& w : outcome->list_warnings) warnings.push_back(warning_line(w));
      // A row with a message allows exactly one warning and a row without allows none, so an extra
      // remark fails even when the expected one is present.
      EXPECT_EQ(warnings.size(), c.message.empty() ? 0u : 1u);
      // EXPECT_EQ above does not stop on a mismatch, so the vector may still be empty here, and
      // warnings[0] would then be out of range.
      if (!c.message.empty() && !warnings.empty()) {
        EXPECT_NE(warnings[0].find(c.message), std::string::npos) << warnings[0];
      }
    } catch (const RunError& e) {
      // A throw in a row that expects none fails here and shows the error's text. For the error
      // rows the kind, the file and part of the reason are checked as well.
      EXPECT_TRUE(c.error) << e.what();
      EXPECT_EQ(e.kind(), ErrorKind::kFormat);
      EXPECT_EQ(e.path(), path);
      EXPECT_NE(e.reason().find(c.message), std::string::npos) << e.reason();
    }
  }
}

}  // namespace
}  // namespace nimbrel
