// Command-line parsing of nimbrel-dedupe, kept apart from any I/O so that it
// cannot touch a file.
#ifndef NIMBREL_CLI_OPTIONS_H_
#define NIMBREL_CLI_OPTIONS_H_

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "option_table.h"

namespace nimbrel::cli {

struct Options {
  enum class Action { kRun, kHelp, kVersion };
  Action action = Action::kRun;
  std::vector<std::string> lists;               // in the order given
  std::optional<std::string> unique_path;       // absent: standard output
  std::optional<std::string> duplicates_path;   // absent: not written
  bool quiet = false;                           // no totals line
  bool addresses = false;                       // addresses-only reading
  std::vector<std::string> columns;             // the table columns to read (imply addresses)
  std::vector<std::string> headers;             // the mail headers to read (imply addresses)
  char delimiter = 0;                           // the table delimiter; 0: found (implies addresses)
  std::optional<std::string> sheet;             // the spreadsheets' sheet; absent: the first (implies addresses)
  std::optional<std::string> set_aside_path;    // the items set aside; absent: not written
  std::vector<std::string> exclude;             // do-not-mail lists, in the order given
  std::optional<std::string> left_out_path;     // the addresses left out; absent: not written
  std::optional<std::string> report_path;       // the report of repeats; absent: not written
  bool rows = false;                            // outputs of whole records (implies addresses)
};

// A command line the program cannot act on; what() is the one-line reason.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses argv[1..argc-1] with getopt_long: long options may be abbreviated
// while unambiguous and take "=VALUE" or the next argument. Options may stand
// before or after the lists; "--" makes every later argument a list; "-" is a
// list (standard input, to the caller). --help and --version win as soon as
// they are met. With no list, the one list is "-" when
// standard_input_by_default is true. Throws UsageError for an unknown or
// ambiguous option, a missing or empty operand, an option other than --column,
// --header or --exclude given twice, --left-out without --exclude, an empty
// list name, no list when standard_input_by_default is false, "--exclude -"
// beside a list read from standard input, or more than one output going to
// standard output ("-", or -o left out).
Options parse_options(int argc, const char* const* argv, bool standard_input_by_default);

}  // namespace nimbrel::cli

#endif  // NIMBREL_CLI_OPTIONS_H_
