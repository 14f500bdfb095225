#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <string_view>

namespace nimbrel::cli {
namespace {

// getopt_long's table, made from the one option table; it takes any
// unambiguous abbreviation ("--dup") and both "--opt value" and "--opt=value".
std::vector<option> long_options() {
  std::vector<option> options;
  for (const OptionSpec& spec : option_table()) {
    options.push_back({spec.long_name.data(), spec.operand.empty() ? no_argument : required_argument, nullptr,
                       spec.code});
  }
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

std::string display_name(int code, const char* arg) {
  const OptionSpec* spec = code != 0 ? find_option(code) : nullptr;
  if (spec != nullptr && !spec->operand.empty()) return option_display_name(*spec);
  // An unknown long option shows as written, without its value.
  std::string_view text = arg != nullptr ? arg : "";
  if (text.starts_with("--")) return std::string(text.substr(0, text.find('=')));
  if (!text.empty()) return std::string(text);
  return "-" + std::string(1, static_cast<char>(code));
}

// What an option's operand must be, for its message.
std::string operand_of(int code) {
  const OptionSpec* spec = find_option(code);
  return spec != nullptr && !spec->needs.empty() ? std::string(spec->needs) : "a file name";
}

// "option '--d' is ambiguous; it could mean --duplicates or --delimiter".
std::string ambiguous(const std::string& written, const std::vector<const OptionSpec*>& candidates) {
  std::string names;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0) names += i + 1 == candidates.size() ? " or " : ", ";
    names += "--" + std::string(candidates[i]->long_name);
  }
  return "option '" + written + "' is ambiguous; it could mean " + names;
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

// Standard input feeds one reader and standard output takes one list: a
// second would read nothing (an empty do-not-mail list leaves everyone in)
// or mix two lists into one stream.
void check_standard_streams(const Options& options) {
  const bool list_reads_it = std::find(options.lists.begin(), options.lists.end(), "-") != options.lists.end();
  if (list_reads_it && std::find(options.exclude.begin(), options.exclude.end(), "-") != options.exclude.end()) {
    throw UsageError("'--exclude -' cannot read standard input while a list is read from it");
  }
  int to_standard_output = options.unique_path && *options.unique_path != "-" ? 0 : 1;
  for (const auto* path : {&options.duplicates_path, &options.set_aside_path, &options.left_out_path,
                           &options.report_path}) {
    if (*path == "-") ++to_standard_output;
  }
  if (to_standard_output > 1) {
    throw UsageError(options.unique_path ? "only one output can go to standard output ('-')"
                                         : "only one output can go to standard output ('-'); give -o a file for the "
                                           "unique addresses");
  }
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

  // '-': operands come back in place as option 1, so lists and options mix in
  // any order whatever POSIXLY_CORRECT says; ':': a missing operand is ':'.
  const std::string short_letters = short_options("-:");
  const std::vector<option> longs = long_options();
  Options options;
  for (;;) {
    const int code = ::getopt_long(argc, args.data(), short_letters.c_str(), longs.data(), nullptr);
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
      case kHeader:
        if (*optarg == '\0') throw UsageError("option '--header' needs " + operand_of(kHeader));
        options.headers.emplace_back(optarg);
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
        if (optopt == 0) {
          const std::vector<const OptionSpec*> candidates = options_abbreviated_by(written);
          if (candidates.size() > 1) throw UsageError(ambiguous(display_name(0, written), candidates));
          throw UsageError("unknown option '" + display_name(0, written) + "'");
        }
        const OptionSpec* spec = find_option(optopt);
        if (spec != nullptr && spec->operand.empty()) {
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
  check_standard_streams(options);
  return options;
}

}  // namespace nimbrel::cli
