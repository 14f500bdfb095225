// Where each repeat came from: the report's rows checked against a simple
// walk of the lists, for lists of every kind of line end, several items on
// a line, merged on one thread and two; its CSV quoting; and a plain run
// keeping nothing of it.
#include "nimbrel/repeat_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine_doubles.h"
#include "nimbrel/run.h"
#include "temp_dir.h"

namespace nimbrel {
namespace {

using testing::TempDir;

struct List {
  std::string name;
  std::string bytes;
};

// The report as the lines it writes.
std::vector<std::string> report_of(const RunOutcome& outcome) {
  const Lines lines = repeat_report_lines(outcome.lists, outcome.origins, outcome.inputs);
  std::vector<std::string> rows;
  for (std::int64_t i = 0; i < lines.count; ++i) rows.emplace_back(lines.line(i));
  return rows;
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

// The report a reader would make by hand: each list split into lines (CR LF,
// LF and CR each end one), each line into items at its commas (a quoted item
// runs to its closing quote, and what follows that up to the comma is
// dropped), blanks trimmed, A-Z folded; every address met before is a
// repeat of its first place. A name with a comma is quoted.
std::vector<std::string> walked_report(const std::vector<List>& lists) {
  auto field = [](const std::string& name) {
    return name.find(',') == std::string::npos ? name : "\"" + name + "\"";
  };
  std::vector<std::string> rows{"address,list,line,first_list,first_line"};
  std::map<std::string, std::pair<std::string, std::int64_t>> first;
  for (const List& list : lists) {
    std::string bytes = list.bytes;
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    std::vector<std::string> lines{""};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r' || bytes[i] == '\n') {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        lines.emplace_back();
      } else {
        lines.back() += bytes[i];
      }
    }
    for (std::size_t l = 0; l < lines.size(); ++l) {
      const std::string& text = lines[l];
      std::size_t at = 0;
      while (at <= text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        std::string item;
        std::size_t comma;
        if (at < text.size() && text[at] == '"') {
          const std::size_t close = text.find('"', at + 1);
          item = text.substr(at + 1, close - at - 1);
          comma = text.find(',', close);
        } else {
          comma = text.find(',', at);
          item = trimmed(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        }
        item = lower(item);
        const auto line = static_cast<std::int64_t>(l + 1);
        if (!item.empty()) {
          const auto [seen, added] = first.try_emplace(item, list.name, line);
          if (!added) {
            rows.push_back(item + "," + field(list.name) + "," + std::to_string(line) + "," +
                           field(seen->second.first) + "," + std::to_string(seen->second.second));
          }
        }
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
    }
  }
  return rows;
}

class RepeatReportTest : public ::testing::Test {
 protected:
  // Runs over lists written into the folder (named as written), keeping
  // origins, read the classic way with `workers` threads.
  std::unique_ptr<RunOutcome> run(const std::vector<List>& lists, unsigned workers, bool origins = true) {
    std::vector<std::string> paths;
    for (const List& list : lists) paths.push_back(dir_.write(list.name, list.bytes));
    RunOptions options;
    options.origins = origins;
    options.threads.workers = workers;
    auto outcome = run_lists(paths, seen_, null_progress_sink(), null_event_pump(), options);
    // Named as the report's reader knows them.
    for (std::size_t i = 0; i < lists.size(); ++i) outcome->inputs[i] = lists[i].name;
    return outcome;
  }

  TempDir dir_;
  SeenSet seen_;
};

// Lists whose line ends and ends differ: CR LF without a last line end, lone
// CRs ending in a CR (the next list starting with a LF), LF with several
// items and a quoted comma on one line, a list ending in a comma, a byte-order
// mark and blank lines, an empty list.
std::vector<List> mixed_lists() {
  return {
      {"a.txt", "Anna@x.org\r\nbob@x.org, carol@x.org\r\n\r\nANNA@x.org"},
      {"b,2.txt", "bob@x.org\rdave@x.org,anna@x.org\r"},
      {"c.txt", "\nCarol@x.org,\"e, f@x.org\" junk ,dave@x.org\n"},
      {"d.txt", "e, f@x.org,bob@x.org,"},
      {"empty.txt", ""},
      {"e.txt", "\xEF\xBB\xBFzed@x.org\n\n\ncarol@x.org\n  e, f@X.org\n"},
      {"f.txt", "anna@x.org"},
  };
}

// A list long enough to be read in many rounds on two threads, with every
// kind of line end, blank lines and several items on a line.
List long_list(const std::string& name, std::uint32_t seed) {
  static const char* const kEnds[] = {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n"};
  std::string bytes;
  std::uint32_t x = seed;
  auto next = [&x] { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7fff; };
  for (int line = 0; line < 12000; ++line) {
    const int items = 1 + static_cast<int>(next() % 3);
    for (int i = 0; i < items; ++i) {
      if (i > 0) bytes += ", ";
      bytes += "User" + std::to_string(next() % 4000) + "@Example.org";
    }
    bytes += kEnds[next() % 5];
  }
  return {name, bytes};
}

TEST_F(RepeatReportTest, RowsAreThoseOfASimpleWalkOfTheLists) {
  const std::vector<List> mixed = mixed_lists();
  const struct Case {
    const char* name;
    std::vector<List> lists;
  } cases[] = {
      {"one_list", {mixed[0]}},
      {"merge_of_every_line_end", mixed},
      {"merge_of_long_lists", {long_list("long1.txt", 1), mixed[1], long_list("long2.txt", 2)}},
      {"one_long_list", {long_list("long3.txt", 3)}},
  };
  for (const Case& c : cases) {
    for (const unsigned workers : {1u, 2u}) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(workers) + " thread(s)");
      const auto outcome = run(c.lists, workers);
      const std::vector<std::string> expected = walked_report(c.lists);
      ASSERT_GT(expected.size(), 1u);
      EXPECT_EQ(report_of(*outcome), expected);
    }
  }
}

TEST_F(RepeatReportTest, AddressesOnlyRowsNameTheLinesOfTableRowsAndItems) {
  std::vector<std::string> paths{
      dir_.write("export.csv", "Name,Email\r\nAnna,Anna@x.org\r\nBob,bob@x.org\r\n\"Anna, again\",anna@x.org\r\n"),
      dir_.write("items.txt", "\n\nBo <BOB@x.org>; anna@x.org\n"),
  };
  RunOptions options;
  options.reading.mode = Reading::kAddresses;
  options.origins = true;
  const auto outcome = run_lists(paths, seen_, null_progress_sink(), null_event_pump(), options);
  outcome->inputs = {"export.csv", "items.txt"};
  EXPECT_EQ(report_of(*outcome), (std::vector<std::string>{
                                     "address,list,line,first_list,first_line",
                                     "anna@x.org,export.csv,4,export.csv,2",
                                     "bob@x.org,items.txt,3,export.csv,3",
                                     "anna@x.org,items.txt,3,export.csv,2",
                                 }));
}

TEST_F(RepeatReportTest, APlainRunKeepsNoOriginsAndItsOutcomeIsTheSame) {
  const std::vector<List> lists = mixed_lists();
  const auto plain = run(lists, 2, false);
  EXPECT_FALSE(plain->origins.known());
  EXPECT_TRUE(plain->origins.lines.empty());
  EXPECT_TRUE(plain->origins.first_occurrences.empty());
  // Keeping them changes no entry of the outcome (the work file of a merge
  // may get a line end more, never an item more).
  const auto kept = run(lists, 2, true);
  EXPECT_EQ(testing::items_of(kept->lists.entries), testing::items_of(plain->lists.entries));
  EXPECT_EQ(testing::items_of(kept->lists.duplicate_addresses), testing::items_of(plain->lists.duplicate_addresses));
}

// A formula start gets a leading ' whether the field is quoted or not: a
// spreadsheet evaluates "=1+1" as readily as =1+1.
TEST(CsvField, QuotesWhereCsvNeedsItAndDisarmsFormulas) {
  const struct Case {
    const char* text;
    const char* field;
  } cases[] = {
      {"anna@x.org", "anna@x.org"},
      {"", ""},
      {"a,b@x.org", "\"a,b@x.org\""},
      {"say \"hi\"@x.org", "\"say \"\"hi\"\"@x.org\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"=1+1", "'=1+1"},
      {"+1@x.org", "'+1@x.org"},
      {"-dash@x.org", "'-dash@x.org"},
      {"@home", "'@home"},
      {"\ttab@x.org", "'\ttab@x.org"},
      {"\rcr@x.org", "\"'\rcr@x.org\""},
      {"'quoted@x.org", "'quoted@x.org"},
      {"mid-dash+plus=eq@x.org", "mid-dash+plus=eq@x.org"},
      {"/lists/a b.txt", "/lists/a b.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(csv_field(c.text), c.field) << c.text;
}

}  // namespace
}  // namespace nimbrel
