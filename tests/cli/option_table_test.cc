// The option table against what is made from it: the parser must accept every
// row as the table describes it, and every document must list every row.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "option_table.h"
#include "options.h"

namespace nimbrel::cli {
namespace {

Options parse(std::vector<std::string> args) {
  args.insert(args.begin(), "nimbrel-dedupe");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return parse_options(static_cast<int>(argv.size()), argv.data(), false);
}

std::string parse_error(const std::vector<std::string>& args) {
  try {
    parse(args);
  } catch (const UsageError& e) {
    return e.what();
  }
  return "";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What each row needs beside it to be used at all.
std::vector<std::string> companions(const OptionSpec& spec) {
  if (spec.code == kLeftOut) return {"--exclude", "x.txt"};
  if (spec.code == kSetAside) return {"--addresses"};
  return {};
}

// Every row's long name, its short name and every abbreviation of its long
// name that no other row shares reach the parser as that option: given its
// operand when it takes one, refused without it, refused with a value when
// it takes none.
TEST(OptionTableTest, ParserTakesEveryRowAsTheTableDescribesIt) {
  const char* const value = "1";
  for (const OptionSpec& spec : option_table()) {
    const std::string name = "--" + std::string(spec.long_name);
    SCOPED_TRACE(name);
    std::vector<std::string> spellings = {name};
    if (spec.short_name != 0) spellings.push_back(std::string("-") + spec.short_name);
    for (std::size_t n = 3; n < name.size(); ++n) {
      if (options_abbreviated_by(name.substr(0, n)).size() == 1) spellings.push_back(name.substr(0, n));
    }
    for (const std::string& spelling : spellings) {
      SCOPED_TRACE(spelling);
      std::vector<std::string> args = companions(spec);
      args.push_back("list.txt");
      args.push_back(spelling);
      if (spec.operand.empty()) {
        EXPECT_EQ(parse_error(args), "");
        if (spelling.starts_with("--")) {
          EXPECT_EQ(parse_error({"list.txt", spelling + "=" + value}),
                    "option '" + spelling + "' takes no value");
        }
      } else {
        EXPECT_EQ(parse_error(args), "option '" + option_display_name(spec) + "' needs " + std::string(spec.needs));
        args.push_back(value);
        EXPECT_EQ(parse_error(args), "");
      }
    }
  }
}

TEST(OptionTableTest, RepeatableRowsAloneMayBeGivenTwice) {
  for (const OptionSpec& spec : option_table()) {
    if (spec.code == 'h' || spec.code == kVersion) continue;
    const std::string name = "--" + std::string(spec.long_name);
    SCOPED_TRACE(name);
    std::vector<std::string> args = companions(spec);
    args.push_back("list.txt");
    for (int i = 0; i < 2; ++i) {
      args.push_back(name);
      if (!spec.operand.empty()) args.push_back(i == 0 ? ";" : ",");
    }
    const std::string error = parse_error(args);
    if (spec.repeatable || spec.operand.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error, "option '" + option_display_name(spec) + "' given twice");
    }
  }
}

// --help, the manual, the completion and the README each list every row
// (the README's list is committed, so it is the one that can fall behind).
TEST(OptionTableTest, EveryDocumentListsEveryRow) {
  const std::string help = help_text();
  const std::string synopsis = manual_synopsis();
  const std::string manual = manual_options();
  std::string completion = completion_words();
  for (char& c : completion) c = c == '(' || c == ')' ? ' ' : c;
  const std::string readme = read_file(NIMBREL_README);
  ASSERT_NE(readme.find("<!-- options:begin -->\n" + readme_list() + "<!-- options:end -->\n"), std::string::npos)
      << "README.md's list of options is not the option table's; make it new with\n"
         "  build/src/cli/nimbrel-option-docs readme README.md > README.new && mv README.new README.md";
  for (const OptionSpec& spec : option_table()) {
    const std::string name = "--" + std::string(spec.long_name);
    SCOPED_TRACE(name);
    const std::string head = name + (spec.operand.empty() ? "" : "=" + std::string(spec.operand));
    EXPECT_NE(help.find(head + " "), std::string::npos);
    std::string roff_name = "\\-\\-";
    for (const char c : spec.long_name) roff_name += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manual.find("\\fB" + roff_name + "\\fR"), std::string::npos);
    if (spec.code != 'h' && spec.code != kVersion) {
      EXPECT_NE(synopsis.find(spec.short_name != 0 ? std::string("[\\fB\\-") + spec.short_name
                                                   : "[\\fB" + roff_name),
                std::string::npos);
    }
    EXPECT_NE(completion.find(" " + name + (spec.operand.empty() ? " " : "= ")), std::string::npos);
    std::string cell;  // a bar in a table's cell is escaped
    for (const char c : head) cell += c == '|' ? std::string("\\|") : std::string(1, c);
    EXPECT_NE(readme.find("`" + cell + "`"), std::string::npos);
  }
}

TEST(OptionTableTest, HelpLinesFitAnEightyColumnTerminal) {
  std::istringstream lines(help_text());
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

}  // namespace
}  // namespace nimbrel::cli
