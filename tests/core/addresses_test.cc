// The addresses-only reading: lists as people have them (exports of mailing
// services and address books, "Name <address>" lines, mailto: items), read
// through run_lists, with the addresses and the items set aside that each
// must give; then the address test, the failures, and the detector.
#include "nimbrel/addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nimbrel/error.h"
#include "nimbrel/run.h"
#include "temp_dir.h"

namespace nimbrel {
namespace {

using testing::TempDir;

struct Case {
  const char* name;
  std::vector<std::string> lists;  // contents of a.txt, b.txt, ...
  std::string column;
  std::vector<std::string> entries;    // folded addresses, in order
  std::vector<std::string> set_aside;  // as set_aside_line() shows them
};

std::vector<std::string> entries_of(const RunLists& store) {
  std::vector<std::string> out;
  for (std::int32_t i = 0; i < store.entries.upper_bound(); ++i) out.emplace_back(store.entries.read(i));
  return out;
}

const Case kCases[] = {
    {"mailing service export",
     {"Email Address,First Name,Last Name,Added\r\n"
      "Anna@Example.org,Anna,Berg,2024-01-02\r\n"
      "bo@example.org,Bo,Lind,2024-01-03\r\n"
      "anna@example.org,Anna,Berg,2024-02-01\r\n"
      "not an address,Carl,Ek,2024-02-02\r\n"},
     "",
     {"anna@example.org", "bo@example.org", "anna@example.org"},
     {"a.txt:5: not an address"}},
    {"address book export: quoted names with commas, line ends, doubled quotes and a BOM",
     {"\xEF\xBB\xBFName,Notes,E-mail 1 - Value\n"
      "\"Berg, Anna\",\"first line\nsecond, line\",anna@example.org\n"
      "\"Bo \"\"B\"\" Lind\",,\"bo@example.org\"\n"
      "Carl Ek,no mail,\n"
      "Dora,x,dora(at)example.org\n"},
     "",
     {"anna@example.org", "bo@example.org"},
     {"a.txt:6: dora(at)example.org"}},
    {"Name <address> lines, quoted or not",
     {"\"Anna Berg\" <anna@example.org>\n"
      "Anna Berg <ANNA@example.org>\n"
      "\"Berg, Anna\" <anna2@example.org>, Bo <bo@example.org>\n"
      "anna@example.org\n"
      "Carl Ek\n"},
     "",
     {"anna@example.org", "anna@example.org", "anna2@example.org", "bo@example.org", "anna@example.org"},
     {"a.txt:5: Carl Ek"}},
    {"mailto: items in any case",
     {"mailto:anna@example.org, MAILTO:Bo@example.org\n<mailto:carl@example.org>\nmailto:\n"},
     "",
     {"anna@example.org", "bo@example.org", "carl@example.org"},
     {"a.txt:3: mailto:"}},
    {"bare list with everything that is no address",
     {"anna@example.org\r\n\r\n  bo@example.org  ,@example.org\r\nanna@\r\na@b@c\r\njust words\r\n"
      "<broken@example.org\r\n\"x y\"@example.org\r\n"},
     "",
     {"anna@example.org", "bo@example.org"},
     {"a.txt:3: @example.org", "a.txt:4: anna@", "a.txt:5: a@b@c", "a.txt:6: just words",
      "a.txt:7: <broken@example.org", "a.txt:8: \"x y\"@example.org"}},
    {"headerless table read by column 2: every row counts",
     {"Anna,anna@example.org,1\nBo,bo@example.org,2\nCarl,,3\nDora\nEk,\"ek at home\",5\n"},
     "2",
     {"anna@example.org", "bo@example.org"},
     {"a.txt:5: ek at home"}},
    {"column given by name, any case, other address columns ignored",
     {"Email,Work Mail\nanna@example.org,anna@work.example\nbo@example.org,bo-work\n"},
     "work mail",
     {"anna@work.example"},
     {"a.txt:3: bo-work"}},
    {"a table merged with a plain list, each read by its own rules",
     {"Name,Email\nAnna,anna@example.org\nBo,bo@example.org\n",
      "Bo Lind <BO@example.org>\ncarl@example.org,Name\n"},
     "",
     {"anna@example.org", "bo@example.org", "bo@example.org", "carl@example.org"},
     {"b.txt:2: Name"}},
    {"a header alone and an empty list give nothing", {"Email\n", ""}, "", {}, {}},
    {"a Ctrl-Z ends a plain list and a table",
     {"anna@example.org\nbo@example.org\x1A" "carl@example.org\n", "Email\nDora@x.org\x1A\nEk@x.org\n"},
     "",
     {"anna@example.org", "bo@example.org", "dora@x.org"},
     {}},
};

TEST(AddressesTest, ListsGiveTheirAddressesAndSetTheRestAside) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < c.lists.size(); ++i) {
      paths.push_back(dir.write(std::string(1, static_cast<char>('a' + i)) + ".txt", c.lists[i]));
    }
    SeenSet seen;
    const auto outcome = run_lists(paths, seen, null_progress_sink(), null_event_pump(),
                                   {.reading = {Reading::kAddresses, c.column}});
    EXPECT_EQ(entries_of(outcome->lists), c.entries);
    std::vector<std::string> aside;
    for (const SetAsideItem& item : outcome->set_aside) {
      aside.push_back(set_aside_line(item).substr(dir.path().size() + 1));
    }
    EXPECT_EQ(aside, c.set_aside);
    // Set-aside items never stand among the unique addresses.
    EXPECT_EQ(outcome->lists.unique_count + outcome->lists.duplicate_count,
              static_cast<std::int32_t>(c.entries.size()));
  }
}

TEST(AddressesTest, ClassicReadingIsUnchangedByTheOption) {
  TempDir dir;
  const std::string path = dir.write("a.txt", "Email,Name\n\"Anna Berg\" <anna@example.org>\n");
  SeenSet seen;
  const auto outcome = run_lists({path}, seen, null_progress_sink(), null_event_pump(), {.reading = {}});
  EXPECT_EQ(entries_of(outcome->lists), (std::vector<std::string>{"email", "name", "anna berg"}));
  EXPECT_TRUE(outcome->set_aside.empty());
}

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

TEST(AddressesTest, FailuresNameTheListAndLeaveNothingRead) {
  TempDir dir;
  const std::string table = dir.write("t.csv", "Name,Email\nAnna,anna@example.org\n");
  const std::string utf16 = dir.write("u.txt", std::string("\xFF\xFE" "a\0@\0b\0", 8));
  struct {
    const char* name;
    std::vector<std::string> lists;
    std::string column;
    ErrorKind kind;
    std::string path;
  } const rows[] = {
      {"missing column", {table}, "Phone", ErrorKind::kFormat, table},
      {"column 0", {table}, "0", ErrorKind::kFormat, table},
      {"missing list", {table, dir.file("gone.txt")}, "", ErrorKind::kIo, dir.file("gone.txt")},
      {"UTF-16 list", {utf16}, "", ErrorKind::kFormat, utf16},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SeenSet seen;
    try {
      run_lists(row.lists, seen, null_progress_sink(), null_event_pump(),
                {.reading = {Reading::kAddresses, row.column}});
      ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
      EXPECT_EQ(e.kind(), row.kind);
      EXPECT_EQ(e.path(), row.path);
    }
  }
}

TEST(AddressesTest, CountOverflowIsAnErrorNotAWrap) {
  TempDir dir;
  const std::string path = dir.write("a.txt", "a@b\nc@d\ne@f\n");
  SeenSet seen;
  EXPECT_THROW(run_lists({path}, seen, null_progress_sink(), null_event_pump(),
                         {.reading = {Reading::kAddresses, ""}, .max_count = 2}),
               RunError);
}

TEST(AddressesTest, DetectorTellsTablesAndNamedItemsFromPlainLists) {
  struct {
    const char* name;
    std::string bytes;
    ListForm::Kind kind;
    std::string column;
  } const rows[] = {
      {"table", "First Name,  EMAIL Address ,Added\nAnna,a@b,1\n", ListForm::Kind::kTable, "EMAIL Address"},
      {"table behind a BOM, quoted header", "\xEF\xBB\xBF\"Name\",\"E-mail\"\n", ListForm::Kind::kTable,
       "E-mail"},
      {"named items", "Anna <a@b.org>\nx@y.org\nBo <b@b.org>, \"C\" <c@b.org>\n", ListForm::Kind::kNamed, ""},
      {"a short list, all named", "Anna <a@b.org>\n", ListForm::Kind::kNamed, ""},
      {"two named among many", "<a@b>\n<c@d>\ne@f\ng@h\ni@j\n", ListForm::Kind::kPlain, ""},
      {"plain list", "a@b.org\nc@d.org\n", ListForm::Kind::kPlain, ""},
      {"header without an address column", "Name,Phone\nAnna,1\n", ListForm::Kind::kPlain, ""},
      {"empty", "", ListForm::Kind::kPlain, ""},
  };
  TempDir dir;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ListForm form = detect_list_form(dir.write("l.txt", row.bytes));
    EXPECT_EQ(form.kind, row.kind);
    EXPECT_EQ(form.column, row.column);
  }
  EXPECT_EQ(detect_list_form(dir.file("missing.txt")).kind, ListForm::Kind::kPlain);
}

}  // namespace
}  // namespace nimbrel
