// Rows output: a run that keeps the records of its lists writes them back,
// byte for byte, sorted into unique, duplicate and set-aside rows, each
// output under its list's header; lists merged must share their shape and
// header.
#include "nimbrel/rows.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "nimbrel/error.h"
#include "nimbrel/output.h"
#include "nimbrel/records.h"
#include "nimbrel/run.h"
#include "temp_dir.h"

namespace nimbrel {
namespace {

// One input of a run. The name is where the bytes are put inside the test's folder, and its ending
// matters as well: the read-back test gives its outputs the ending of the first list.
struct ListFile {
  std::string name;
  std::string bytes;
};

// The three outputs of a run, as written to files.
struct RowOutputs {
  std::string unique, duplicates, set_aside;
  // The count as the rows object reports it, not one taken from the text. Lines could not stand in
  // for it, since a quoted field, a card or an LDIF entry may take several lines and a header is
  // no row.
  std::int64_t unique_count = 0;
};

// Shared steps of the rows tests: run() turns lists into an outcome, written() turns the outcome's
// rows into file contents to compare. GoogleTest builds a new fixture for each TEST_F, so tests
// share no files, while the cases looped over inside one test do share the folder.
class RowsTest : public ::testing::Test {
 protected:
  // Writes the lists in the order given, which is also the order they are merged in, so an address
  // in an earlier list is the one met first. With the default kRequire, lists that cannot share
  // their outputs make this throw RunError; with kOffer the run goes on without rows.
  std::unique_ptr<RunOutcome> run(const std::vector<ListFile>& lists, RowKeeping keeping = RowKeeping::kRequire) {
    std::vector<std::string> paths;
    for (const ListFile& list : lists) paths.push_back(dir_.write(list.name, list.bytes));
    RunOptions options;
    options.reading.mode = Reading::kAddresses;
    options.rows = keeping;
    // The set ends with this call, so whatever a test does with the returned outcome, writing rows
    // or sorting them again, has to work without it.
    SeenSet seen;
    return run_lists(paths, seen, null_progress_sink(), null_event_pump(), options);
  }

  // Writes each output through the output layer and reads it back.
  RowOutputs written(const KeptRows& rows) {
    RowOutputs out;
    // Going through a real file makes the comparison cover the bytes that write_lines_to puts out,
    // not just the Lines handed to it. The names are the same for every case, so each file is read
    // back at once, before the next case writes over it.
    auto write = [this](const std::string& name, const Lines& lines) {
      const std::string path = dir_.file(name);
      write_lines_to(path, lines, {});
      return testing::read_file(path);
    };
    out.unique = write("unique.out", rows.unique_rows());
    out.duplicates = write("duplicates.out", rows.duplicate_rows());
    out.set_aside = write("set-aside.out", rows.set_aside_rows());
    out.unique_count = rows.unique_count();
    return out;
  }

  // Holds the lists and the outputs side by side. The output names (unique.out and the like) must
  // differ from the list names a test uses, or an output would overwrite a list.
  testing::TempDir dir_;
};

// One run and the full text expected of its three outputs, headers included. A table output
// without rows is therefore expected to be its header alone, not an empty string.
struct Case {
  const char* name;
  std::vector<ListFile> lists;
  const char* unique;
  const char* duplicates;
  const char* set_aside;
  // Counts records, not lines or addresses: the case with the quoted notes expects 2, though its
  // unique output has four lines with the header.
  std::int64_t unique_rows;
};

const Case kCases[] = {
    {"mailing-service CSV: a repeat in another case, an empty address cell, no last line end",
     {{"members.csv",
       "Email Address,First Name,Last Name,MEMBER_RATING,OPTIN_TIME\n"
       "ann@example.org,Ann,Berg,2,2024-01-05 10:00:00\n"
       "bo@example.org,Bo,Cole,1,2024-02-11 09:30:00\n"
       ",No,Address,1,2024-03-01 12:00:00\n"
       "ANN@Example.org,Annie,Berg,5,2024-04-20 08:15:00"}},
     "Email Address,First Name,Last Name,MEMBER_RATING,OPTIN_TIME\n"
     "ann@example.org,Ann,Berg,2,2024-01-05 10:00:00\n"
     "bo@example.org,Bo,Cole,1,2024-02-11 09:30:00\n",
     "Email Address,First Name,Last Name,MEMBER_RATING,OPTIN_TIME\n"
     "ANN@Example.org,Annie,Berg,5,2024-04-20 08:15:00\n",
     "Email Address,First Name,Last Name,MEMBER_RATING,OPTIN_TIME\n"
     ",No,Address,1,2024-03-01 12:00:00\n",
     2},
    {"';' table with a byte-order mark and CRLF: both kept, the missing last line end is CRLF",
     {{"kontakte.csv",
       "\xEF\xBB\xBFName;E-Mail-Adresse;Telefon\r\n"
       "M\xC3\xBCller;mueller@example.de;030 1234\r\n"
       "Schmidt;schmidt@example.de;040 5678\r\n"
       "M\xC3\xBCller, Hans;Mueller@Example.de;030 9999"}},
     "\xEF\xBB\xBFName;E-Mail-Adresse;Telefon\r\n"
     "M\xC3\xBCller;mueller@example.de;030 1234\r\n"
     "Schmidt;schmidt@example.de;040 5678\r\n",
     "\xEF\xBB\xBFName;E-Mail-Adresse;Telefon\r\n"
     "M\xC3\xBCller, Hans;Mueller@Example.de;030 9999\r\n",
     "\xEF\xBB\xBFName;E-Mail-Adresse;Telefon\r\n",
     2},
    {"a quoted field over several lines stays one row, quotes as written",
     {{"notes.csv",
       "email,name,notes\n"
       "ann@example.org,\"Berg, Ann\",\"first line\nsecond line\"\n"
       "\"ann@example.org\",Ann,\"said \"\"hi\"\"\nand left\"\n"
       "carl@example.org,Carl,\n"}},
     "email,name,notes\n"
     "ann@example.org,\"Berg, Ann\",\"first line\nsecond line\"\n"
     "carl@example.org,Carl,\n",
     "email,name,notes\n"
     "\"ann@example.org\",Ann,\"said \"\"hi\"\"\nand left\"\n",
     "email,name,notes\n",
     2},
    {"vCard: whole cards; one new address among old ones makes a card unique",
     {{"contacts.vcf",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Berg\r\nEMAIL;TYPE=HOME:ann@example.org\r\nEND:VCARD\r\n"
       "\r\n"
       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann (work)\r\nEMAIL:ANN@example.org\r\nEND:VCARD\r\n"
       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:No Mail\r\nTEL:555\r\nEND:VCARD\r\n"
       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann and Bo\r\nEMAIL:ann@example.org\r\nEMAIL:bo@exam\r\n ple.org\r\n"
       "END:VCARD\r\n"}},
     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Berg\r\nEMAIL;TYPE=HOME:ann@example.org\r\nEND:VCARD\r\n\r\n"
     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann and Bo\r\nEMAIL:ann@example.org\r\nEMAIL:bo@exam\r\n ple.org\r\n"
     "END:VCARD\r\n",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann (work)\r\nEMAIL:ANN@example.org\r\nEND:VCARD\r\n",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:No Mail\r\nTEL:555\r\nEND:VCARD\r\n",
     2},
    {"LDIF: whole entries with the blank line after each, under the version line",
     {{"book.ldif",
       "version: 1\n\n"
       "dn: cn=Ann,mail=ann@example.org\nobjectclass: person\ncn: Ann\nmail: ann@example.org\n\n"
       "dn: cn=Ann 2\ncn: Ann\nmail: Ann@Example.org\n\n"
       "dn: cn=Bo\ncn: Bo\n"}},
     "version: 1\n\ndn: cn=Ann,mail=ann@example.org\nobjectclass: person\ncn: Ann\nmail: ann@example.org\n\n",
     "version: 1\n\ndn: cn=Ann 2\ncn: Ann\nmail: Ann@Example.org\n\n",
     "version: 1\n\ndn: cn=Bo\ncn: Bo\n\n",
     1},
    {"Name <address> items: each item as written, one a line, names kept",
     {{"people.txt",
       "Ann Berg <ann@example.org>,  \"Cole, Bo\" <bo@example.org>\n"
       "ann@example.org; carl@example.org\n"
       "no address here,BO@example.org"}},
     "Ann Berg <ann@example.org>\n\"Cole, Bo\" <bo@example.org>\nann@example.org; carl@example.org\n",
     "BO@example.org\n",
     "no address here\n",
     3},
    {"a merge under one header: written once, with the first list's byte-order mark",
     {{"january.csv", "\xEF\xBB\xBF" "Email,Name\nann@example.org,Ann\nbo@example.org,Bo\n"},
      {"february.csv", "Email,Name\nBO@example.org,Bo again\ncarl@example.org,Carl\n"}},
     "\xEF\xBB\xBF" "Email,Name\nann@example.org,Ann\nbo@example.org,Bo\ncarl@example.org,Carl\n",
     "\xEF\xBB\xBF" "Email,Name\nBO@example.org,Bo again\n",
     "\xEF\xBB\xBF" "Email,Name\n",
     3},
    {"an empty list in a merge of tables stands in no way",
     {{"empty.csv", ""}, {"a.csv", "Email,Name\nann@example.org,Ann\n"}, {"also-empty.txt", ""}},
     "Email,Name\nann@example.org,Ann\n",
     "Email,Name\n",
     "Email,Name\n",
     1},
    {"a merge whose lists differ in line ends only: each row keeps its own",
     {{"a.csv", "Email,Name\r\nann@example.org,Ann"},
      {"b.csv", "Email,Name\nbo@example.org,Bo\n"}},
     "Email,Name\r\nann@example.org,Ann\r\nbo@example.org,Bo\n",
     "Email,Name\r\n",
     "Email,Name\r\n",
     2},
};

TEST_F(RowsTest, EachOutputHoldsTheRecordsAsWritten) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<RunOutcome> outcome = run(c.lists);
    // Fatal on purpose, since the next lines dereference rows. It ends the whole test, so the
    // cases after a failing one do not run.
    ASSERT_TRUE(outcome->rows && outcome->rows->kept());
    const RowOutputs out = written(*outcome->rows);
    EXPECT_EQ(out.unique, c.unique);
    EXPECT_EQ(out.duplicates, c.duplicates);
    EXPECT_EQ(out.set_aside, c.set_aside);
    EXPECT_EQ(out.unique_count, c.unique_rows);
    // The three outputs split the records with none lost or counted twice. The first case has four
    // rows under its header: 2 unique + 1 duplicate + 1 set aside.
    EXPECT_EQ(outcome->rows->unique_count() + outcome->rows->duplicate_count() + outcome->rows->set_aside_count(),
              outcome->rows->records());
  }
}

// Every output of records reads back as as many records as it holds: LDIF
// entries keep the blank line between them and the version line stays once
// on top, vCard cards keep theirs, rows and items their line ends, in one
// list or merged.
TEST_F(RowsTest, EachOutputReadsBackAsItsRecords) {
  // No expected text here: what is read back is held against the counts of the same run.
  struct ReadBack {
    const char* name;
    std::vector<ListFile> lists;
  };
  // Each case repeats an address, mostly in another case, because the loop below demands a
  // duplicate. In the stray quote case the quote before Anna B has no partner on its line; the
  // next one in the text opens "Rio, BR", so a field running that far would take in the rows of Bo
  // and Cy.
  const ReadBack cases[] = {
      {"LDIF entries, the last without a line end",
       {{"book.ldif",
         "version: 1\n\ndn: cn=A\nmail: a@x.org\nmodifytimestamp: 12345\n\ndn: cn=B\nmail: b@x.org\n\n\n"
         "dn: cn=C\nmail: A@x.org\n\ndn: cn=D\ncn: D"}}},
      {"LDIF lists merged, the first without a blank line at its end",
       {{"a.ldif", "version: 1\ndn: cn=A\nmail: a@x.org\n"},
        {"b.ldif", "version: 1\n\ndn: cn=B\r\nmail: b@x.org\r\n\r\ndn: cn=A2\r\nmail: a@x.org\r\n"}}},
      {"vCard cards apart by blank lines",
       {{"c.vcf",
         "BEGIN:VCARD\r\nEMAIL:a@x.org\r\nEND:VCARD\r\n\r\nBEGIN:VCARD\r\nEMAIL:A@x.org\r\nEND:VCARD\r\n\r\n"
         "BEGIN:VCARD\r\nFN:none\r\nEND:VCARD"}}},
      {"a table whose stray quote would have swallowed the rows after it",
       {{"t.csv",
         "Email,Name,City\na@x.org,\"Anna B,Oslo\nb@x.org,Bo,Bergen\nA@x.org,Cy,Lima\nd@x.org,Dan,\"Rio, BR\"\n"}}},
      {"items ended by commas", {{"i.txt", "a@x.org,b@x.org, A@x.org,word"}}},
  };
  for (const ReadBack& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = run(c.lists);
    const KeptRows& rows = *outcome->rows;
    // Takes the name from its first dot on, so "book.ldif" gives ".ldif". A name without a dot
    // would make substr throw. In a merge the first list's ending serves for all outputs.
    const std::string ending = c.lists[0].name.substr(c.lists[0].name.find('.'));
    const std::pair<Lines, std::int64_t> outputs[] = {{rows.unique_rows(), rows.unique_count()},
                                                      {rows.duplicate_rows(), rows.duplicate_count()},
                                                      {rows.set_aside_rows(), rows.set_aside_count()}};
    // Guards against an empty success: with no duplicates, an output of zero records would match a
    // count of zero and prove nothing.
    EXPECT_GT(rows.duplicate_count(), 0);
    for (const auto& [lines, count] : outputs) {
      // All three outputs use this one path in turn, so each must be read back before the next is
      // written.
      const std::string path = dir_.file("out" + ending);
      write_lines_to(path, lines, {});
      RecordReader reader(path, ReadingOptions::addresses_only());
      Record record;
      // The counts leave the header out, so a table matches only if its header line does not come
      // back as a record.
      std::int64_t read = 0;
      while (reader.next(record)) ++read;
      EXPECT_EQ(read, count) << testing::read_file(path);
      const std::string bytes = testing::read_file(path);
      if (ending == ".ldif") {
        // The search starts at offset 1 to pass over a version line at the very top and find any
        // later one, such as the second list's in the merge. It does not show that the first is
        // there; the LDIF case of kCases does that.
        EXPECT_EQ(bytes.find("version:", 1), std::string::npos) << bytes;
      }
    }
  }
}

TEST_F(RowsTest, ListsThatCannotShareOutputsStopTheRunNamingBoth) {
  struct Refusal {
    const char* name;
    std::vector<ListFile> lists;
  };
  // In each pair the first list is a table and the second is the one that does not fit.
  // Differences in line ends or a byte-order mark, and empty lists, are no ground for refusal, as
  // the merges in kCases show.
  const Refusal refusals[] = {
      {"another header", {{"a.csv", "Email,Name\nann@example.org,Ann\n"},
                          {"b.csv", "Email,Name,Phone\nbo@example.org,Bo,5\n"}}},
      {"header fields in another order", {{"a.csv", "Email,Name\nann@example.org,Ann\n"},
                                          {"b.csv", "Name,Email\nBo,bo@example.org\n"}}},
      {"a table and a plain list", {{"a.csv", "Email,Name\nann@example.org,Ann\n"}, {"b.txt", "bo@example.org\n"}}},
      {"a table and vCard contacts", {{"a.csv", "Email,Name\nann@example.org,Ann\n"},
                                      {"b.vcf", "BEGIN:VCARD\nEMAIL:bo@example.org\nEND:VCARD\n"}}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    try {
      run(r.lists);
      // Reached only when run() did not throw. It records the failure without leaving the loop, so
      // the other refusals are still tried.
      ADD_FAILURE() << "the run went on";
    } catch (const RunError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kFormat);
      // Looks for the full paths, as the run was given them, and leaves their order in the message
      // open.
      EXPECT_NE(std::string(e.what()).find(dir_.file(r.lists[1].name)), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(dir_.file(r.lists[0].name)), std::string::npos) << e.what();
    }
  }
}

// The wizard offers rows only where they make one file: otherwise the run
// goes on and says why no rows are kept.
TEST_F(RowsTest, OfferedRowsAreDroppedWhereTheyCannotMakeOneOutput) {
  {
    // The headers differ by one hyphen, yet both columns are read as addresses: the count of 2
    // below shows that dropping the rows costs no address.
    const auto outcome = run({{"a.csv", "Email,Name\nann@example.org,Ann\n"},
                              {"b.csv", "E-mail,Name\nbo@example.org,Bo\n"}},
                             RowKeeping::kOffer);
    EXPECT_EQ(outcome->lists.unique_count, 2);
    // The rows object exists even when nothing is kept, because it carries the reason.
    ASSERT_TRUE(outcome->rows);
    EXPECT_FALSE(outcome->rows->kept());
    EXPECT_NE(outcome->rows->why_not().find("header"), std::string::npos) << outcome->rows->why_not();
    EXPECT_EQ(outcome->rows->records(), 0);
  }
  {
    // A single list has nothing to clash with, but bare addresses one a line are still not kept as
    // rows under kOffer.
    const auto outcome = run({{"plain.txt", "ann@example.org\nbo@example.org\n"}}, RowKeeping::kOffer);
    EXPECT_EQ(outcome->lists.unique_count, 2);
    EXPECT_FALSE(outcome->rows->kept());
  }
  {
    // The counterpart of the two cases above: a table on its own is kept under kOffer, and its
    // rows are sorted as under kRequire.
    const auto outcome = run({{"a.csv", "Email,Name\nann@example.org,Ann\nANN@example.org,Ann\n"}}, RowKeeping::kOffer);
    ASSERT_TRUE(outcome->rows->kept());
    EXPECT_EQ(written(*outcome->rows).duplicates, "Email,Name\nANN@example.org,Ann\n");
  }
}

// Addresses of a do-not-mail list: a record holding one, first met or not,
// beside other addresses or not, is left out whole, since a row cannot be
// written without it.
TEST_F(RowsTest, RecordsHoldingADoNotMailAddressAreLeftOutWhole) {
  const auto outcome = run({{"a.csv",
                             "Email,Name\n"
                             "ann@example.org,Ann\n"
                             "bo@example.org,Bo\n"
                             "ANN@example.org,Ann again\n"
                             "\"cy@example.org; ann@example.org\",Cy\n"
                             "bo@example.org,Bo again\n"
                             ",nobody\n"}});
  const RunLists& lists = outcome->lists;
  // The list below names an address by its index among the entries, so this first makes sure that
  // index 0 is ann. Otherwise the wrong address would be left out and the later checks would
  // mislead.
  ASSERT_EQ(lists.entries.read(0), "ann@example.org");
  EntryRefList left_out(lists.entries);
  left_out.reset();
  left_out.append(0);
  // The run has already sorted the rows without a do-not-mail list; sorting again with one
  // replaces that split, so it must come before anything is written. Of the six rows, the three
  // holding ann are left out, cy's among them though cy is new. The first bo row is unique, the
  // second a duplicate, and the one without an address is set aside.
  outcome->rows->sort(lists, &left_out);
  const RowOutputs out = written(*outcome->rows);
  EXPECT_EQ(out.unique, "Email,Name\nbo@example.org,Bo\n");
  EXPECT_EQ(out.duplicates, "Email,Name\nbo@example.org,Bo again\n");
  EXPECT_EQ(out.set_aside, "Email,Name\n,nobody\n");
  const std::string left = dir_.file("left-out.out");
  // A fourth output, which written() does not cover.
  write_lines_to(left, outcome->rows->left_out_rows(), {});
  EXPECT_EQ(testing::read_file(left),
            "Email,Name\nann@example.org,Ann\nANN@example.org,Ann again\n\"cy@example.org; ann@example.org\",Cy\n");
  EXPECT_EQ(outcome->rows->left_out_count(), 3);
}

// Rows are written by the same output layer as addresses: a row longer than
// a write block and many short ones come out whole and in order.
TEST_F(RowsTest, LongAndManyRowsComeOutWhole) {
  // The input and the expected output grow side by side. No address repeats, so the unique output
  // must equal the whole list.
  std::string list = "Email,Note\n";
  std::string unique = list;
  // 3 << 20 is 3,145,728 bytes, all in one field. The long row comes first, so the short ones have
  // to follow it correctly.
  const std::string long_note(3 << 20, 'x');
  list += "long@example.org," + long_note + "\n";
  unique += "long@example.org," + long_note + "\n";
  for (int i = 0; i < 50000; ++i) {
    const std::string row = "a" + std::to_string(i) + "@example.org,n" + std::to_string(i) + "\n";
    list += row;
    unique += row;
  }
  const auto outcome = run({{"big.csv", list}});
  const RowOutputs out = written(*outcome->rows);
  // Sizes are compared first for a short, telling message. The contents go through EXPECT_TRUE
  // because EXPECT_EQ would print megabytes of text on a mismatch.
  EXPECT_EQ(out.unique.size(), unique.size());
  EXPECT_TRUE(out.unique == unique);
  // The 50,000 short rows and the long one.
  EXPECT_EQ(out.unique_count, 50001);
}

}  // namespace
}  // namespace nimbrel
