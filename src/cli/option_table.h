// The options of nimbrel-dedupe, written once. The parser's getopt table,
// --help, the manual's SYNOPSIS and OPTIONS, the bash completion and the
// README's short list are all made from kOptionTable, so none of them can
// name an option the others lack. A new option is one row here and one case
// in parse_options().
#ifndef NIMBREL_CLI_OPTION_TABLE_H_
#define NIMBREL_CLI_OPTION_TABLE_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::cli {

// What getopt_long returns for an option without a short name; an option
// with one returns that character.
enum OptionCode : int {
  kDuplicates = 256,
  kVersion,
  kAddresses,
  kColumn,
  kDelimiter,
  kSetAside,
  kExclude,
  kLeftOut,
  kReport,
  kRows,
  kHeader,
  kSheet,
};

struct OptionSpec {
  std::string_view long_name{};  // without the leading "--"
  char short_name = 0;           // 0: none
  int code = 0;                  // what getopt_long returns for it
  std::string_view operand{};    // "FILE", "NAME|N", ...; empty: takes no value
  std::string_view needs{};      // the message's word for a missing operand ("a file name")
  bool repeatable = false;       // may be given more than once
  std::string_view summary{};    // one line, for the README's list
  std::string_view help{};       // --help's text, and the manual's first sentence
  std::string_view more{};       // what only the manual adds; may be empty
};

// Every option, in the order --help and the manual list them.
std::span<const OptionSpec> option_table();

// The row of getopt code `code`, or nullptr.
const OptionSpec* find_option(int code);

// The long options that `written` (as typed: "--d" or "--d=x") abbreviates,
// in table order. More than one means the abbreviation is ambiguous.
std::vector<const OptionSpec*> options_abbreviated_by(std::string_view written);

// How an option is named in messages: "-o/--unique", "--duplicates".
std::string option_display_name(const OptionSpec& spec);

// getopt_long's short-option string for the table, after `prefix` ("-:").
std::string short_options(std::string_view prefix);

// The full text of --help.
std::string help_text();

// The documents made from the table: the manual's SYNOPSIS and OPTIONS
// entries (roff), the option lists the bash completion is made with, and the
// README's list (Markdown).
std::string manual_synopsis();
std::string manual_options();
std::string completion_words();
std::string readme_list();

}  // namespace nimbrel::cli

#endif  // NIMBREL_CLI_OPTION_TABLE_H_
