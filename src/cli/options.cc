#include "options.h"

#include <getopt.h>

#include <string_view>

namespace nimbrel::cli {
namespace {

// Long options; getopt_long takes any unambiguous abbreviation of them
// ("--dup") and both "--opt value" and "--opt=value".
enum LongOnly : int {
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
  kSheet,
};
constexpr option kLongOptions[] = {
    {"unique", required_argument, nullptr, 'o'},
    {"duplicates", required_argument, nullptr, kDuplicates},
    {"addresses", no_argument, nullptr, kAddresses},
    {"column", required_argument, nullptr, kColumn},
    {"delimiter", required_argument, nullptr, kDelimiter},
    {"sheet", required_argument, nullptr, kSheet},
    {"set-aside", required_argument, nullptr, kSetAside},
    {"rows", no_argument, nullptr, kRows},
    {"exclude", required_argument, nullptr, kExclude},
    {"left-out", required_argument, nullptr, kLeftOut},
    {"report", required_argument, nullptr, kReport},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
// '-': operands come back in place as option 1, so lists and options mix in
// any order whatever POSIXLY_CORRECT says; ':': a missing operand is ':'.
constexpr const char* kShortOptions = "-:o:qh";

std::string display_name(int code, const char* arg) {
  if (code == 'o') return "-o/--unique";
  if (code == kDuplicates) return "--duplicates";
  if (code == kColumn) return "--column";
  if (code == kDelimiter) return "--delimiter";
  if (code == kSheet) return "--sheet";
  if (code == kSetAside) return "--set-aside";
  if (code == kExclude) return "--exclude";
  if (code == kLeftOut) return "--left-out";
  if (code == kReport) return "--report";
  // An unknown long option shows as written, without its value.
  std::string_view text = arg != nullptr ? arg : "";
  if (text.starts_with("--")) return std::string(text.substr(0, text.find('=')));
  if (!text.empty()) return std::string(text);
  return "-" + std::string(1, static_cast<char>(code));
}

// What an option's operand must be, for its message.
std::string operand_of(int code) {
  if (code == kColumn) return "a column name or number";
  if (code == kDelimiter) return "one character, or 'tab'";
  if (code == kSheet) return "a sheet name or number";
  return "a file name";
}

void set_once(std::optional<std::string>& slot, int code, const char* value) {
  if (slot) throw UsageError("option '" + display_name(code, nullptr) + "' given twice");
  if (*value == '\0') throw UsageError("option '" + display_name(code, nullptr) + "' needs " + operand_of(code));
  slot = value;
}

// The delimiter an operand of --delimiter names: one byte, "tab" or "\t".
char delimiter_of(std::string_view value) {
  if (value == "tab" || value == "\\t") return '\t';
  if (value.size() != 1 || value[0] == '"' || value[0] == '\n' || value[0] == '\r') {
    throw UsageError("option '--delimiter' needs " + operand_of(kDelimiter) + ", not '" + std::string(value) + "'");
  }
  return value[0];
}

void add_list(Options& options, const char* name) {
  if (*name == '\0') throw UsageError("a list name is empty");
  options.lists.emplace_back(name);
}

}  // namespace

Options parse_options(int argc, const char* const* argv, bool standard_input_by_default) {
  // getopt_long reorders what it is given, and keeps its place in globals:
  // it works on a copy, from a fresh start.
  std::vector<std::string> copies(argv, argv + argc);
  std::vector<char*> args;
  for (std::string& copy : copies) args.push_back(copy.data());
  args.push_back(nullptr);
  optind = 0;  // 0, not 1: glibc then also forgets a half-read "-qo" group
  opterr = 0;  // the messages are ours

  Options options;
  for (;;) {
    const int code = ::getopt_long(argc, args.data(), kShortOptions, kLongOptions, nullptr);
    if (code == -1) break;
    switch (code) {
      case 1:
        add_list(options, optarg);
        break;
      case 'o':
        set_once(options.unique_path, code, optarg);
        break;
      case kDuplicates:
        set_once(options.duplicates_path, code, optarg);
        break;
      case 'q':
        options.quiet = true;
        break;
      case kAddresses:
        options.addresses = true;
        break;
      case kColumn:
        if (*optarg == '\0') throw UsageError("option '--column' needs " + operand_of(kColumn));
        options.columns.emplace_back(optarg);
        options.addresses = true;
        break;
      case kDelimiter:
        if (options.delimiter != 0) throw UsageError("option '--delimiter' given twice");
        options.delimiter = delimiter_of(optarg);
        options.addresses = true;
        break;
      case kSheet:
        set_once(options.sheet, code, optarg);
        options.addresses = true;
        break;
      case kSetAside:
        set_once(options.set_aside_path, code, optarg);
        break;
      case kExclude:
        if (*optarg == '\0') throw UsageError("option '--exclude' needs " + operand_of(kExclude));
        options.exclude.emplace_back(optarg);
        break;
      case kLeftOut:
        set_once(options.left_out_path, code, optarg);
        break;
      case kReport:
        set_once(options.report_path, code, optarg);
        break;
      case kRows:
        options.rows = true;
        options.addresses = true;
        break;
      case 'h':
        options.action = Options::Action::kHelp;
        return options;
      case kVersion:
        options.action = Options::Action::kVersion;
        return options;
      case ':':
        throw UsageError("option '" + display_name(optopt, nullptr) + "' needs " + operand_of(optopt));
      default: {  // '?'
        // glibc leaves optopt 0 for an unknown or ambiguous long option, and
        // sets it to the option's code for a value given to a long option
        // that takes none; any other code is an unknown short option.
        const char* written = args[static_cast<std::size_t>(optind - 1)];
        if (optopt == 0) throw UsageError("unknown option '" + display_name(0, written) + "'");
        if (optopt == 'q' || optopt == 'h' || optopt == kVersion || optopt == kAddresses ||
            optopt == kRows) {
          throw UsageError("option '" + display_name(0, written) + "' takes no value");
        }
        throw UsageError("unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'");
      }
    }
  }
  // After "--" every argument is a list, even one that starts with '-'.
  for (int i = optind; i < argc; ++i) add_list(options, args[static_cast<std::size_t>(i)]);
  if (options.lists.empty()) {
    if (!standard_input_by_default) throw UsageError("no list given");
    options.lists.emplace_back("-");
  }
  if (options.set_aside_path && !options.addresses) {
    throw UsageError("option '--set-aside' needs --addresses, --column or --delimiter");
  }
  if (options.left_out_path && options.exclude.empty()) throw UsageError("option '--left-out' needs --exclude");
  return options;
}

std::string help_text() {
  return "Usage: nimbrel-dedupe [OPTION]... LIST...\n"
         "Reads the e-mail address lists, folds A-Z to a-z, and writes every address\n"
         "once, in the order first met. One list is scanned; two or more are merged,\n"
         "one after another, into one list.\n"
         "\n"
         "A LIST of - is standard input. Pipes, named pipes and process substitution\n"
         "(<(command)) are read as streams, to their end; - given again reads nothing\n"
         "more once standard input has ended. With no LIST, standard input is read\n"
         "when it is not a terminal (cat list | nimbrel-dedupe).\n"
         "\n"
         "  -o, --unique=FILE      write the unique addresses to FILE (default: standard\n"
         "                         output), one a line\n"
         "      --duplicates=FILE  write every repeated occurrence to FILE, one a line,\n"
         "                         in the order met\n"
         "      --addresses        read only the addresses, in the list's own shape:\n"
         "                         a table (CSV, ';', tab or '|' separated) whose first\n"
         "                         line names address columns (Email, E-mail 2 Address,\n"
         "                         Primary Email, E-Mail-Adresse, mail, ...) gives every\n"
         "                         address in those columns; a vCard file (.vcf) its\n"
         "                         EMAIL values; an LDIF file (.ldif) its mail and\n"
         "                         mozillaSecondEmail values; a spreadsheet (.xlsx,\n"
         "                         .ods) its first sheet as a table, a row's line its\n"
         "                         row number; any other list the\n"
         "                         addresses in each item ('Anna <anna@example.org>;\n"
         "                         bo@example.org', 'mailto:...')\n"
         "      --column=NAME|N    read every list as a table and take the column\n"
         "                         named NAME in its first line, or column N (from 1;\n"
         "                         a first line that names an address column is then\n"
         "                         skipped, any other is read); may be given several\n"
         "                         times; implies --addresses\n"
         "      --delimiter=C      read every list as a table separated by C (one\n"
         "                         character, or 'tab'); implies --addresses\n"
         "      --sheet=NAME|N     read sheet NAME, or the Nth sheet (from 1), of each\n"
         "                         spreadsheet instead of its first; implies --addresses\n"
         "      --set-aside=FILE   write the items that hold no address to FILE, one a\n"
         "                         line, as 'LIST:LINE: ITEM' (with --rows: the\n"
         "                         records without an address, as written)\n"
         "      --rows             write whole records instead of addresses: table\n"
         "                         rows (the header line first), vCard cards, LDIF\n"
         "                         entries or items, as written in the list; a record\n"
         "                         with an address met for the first time is unique,\n"
         "                         one whose addresses were all met before a duplicate,\n"
         "                         one without any address set aside; tables merged\n"
         "                         need one header line; a spreadsheet's rows (.xlsx,\n"
         "                         .ods) are written as a spreadsheet of its kind,\n"
         "                         one sheet, values and their kinds kept, formatting\n"
         "                         not; implies --addresses\n"
         "      --exclude=FILE     a do-not-mail list (unsubscribed, bounced, complained):\n"
         "                         every address in it is left out of the unique\n"
         "                         addresses; read as the lists are (with --addresses,\n"
         "                         in its own shape, so that a mailing service's\n"
         "                         export serves); may be given several times\n"
         "      --left-out=FILE    write the addresses left out to FILE, one a line, in\n"
         "                         the order met (their repeats stay duplicates)\n"
         "      --report=FILE      write where each repeat came from to FILE, as CSV:\n"
         "                         address,list,line,first_list,first_line\n"
         "  -q, --quiet            do not write the totals line\n"
         "  -h, --help             show this help and exit\n"
         "      --version          show the version and exit\n"
         "  --                     end of options: every later argument is a list\n"
         "\n"
         "Options may stand before or after the lists; a long option may be shortened\n"
         "while it stays unambiguous (--dup), and takes its value as --opt=FILE or\n"
         "--opt FILE.\n"
         "\n"
         "The totals go to standard error as 'read N, unique N, duplicates N', with\n"
         "', left out N' when --exclude is given, ', set aside N' when items were\n"
         "set aside and ', rows N' (the records written as unique) with --rows.\n"
         "With --addresses, only text with one @, something on both sides and no\n"
         "blank, comma, quote or angle bracket is an address; anything else is set\n"
         "aside, never counted among the unique addresses. A cell, value or item may\n"
         "hold several addresses, separated by ';', ',', ':::' or blanks. A table row,\n"
         "card or entry without any address is set aside whole.\n"
         "\n"
         "Examples of what --addresses reads:\n"
         "  table  First Name,E-mail 1 - Value,E-mail 2 - Value\n"
         "         Anna,anna@example.org ::: anna@work.example,\n"
         "  vCard  BEGIN:VCARD / FN:Anna / EMAIL;TYPE=HOME:anna@example.org / END:VCARD\n"
         "  LDIF   dn: cn=Anna / mail: anna@example.org / mozillaSecondEmail: a@b.example\n"
         "  items  Anna Berg <anna@example.org>; mailto:bo@example.org?subject=hi\n"
         "Output files are replaced only once every output is complete, all together\n"
         "or not at all, keeping their mode, and never when one is a list read.\n"
         "When the reader of an output goes away (as 'head' does), the program ends\n"
         "quietly with status 0 and replaces no file; when an output file is\n"
         "therefore not written, it says so and ends with status 1.\n"
         "\n"
         "Exit status: 0 on success, 1 when a file cannot be read or written,\n"
         "2 on a usage error.\n";
}

}  // namespace nimbrel::cli
