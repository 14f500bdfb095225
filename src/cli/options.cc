#include "options.h"

#include <string_view>

namespace nimbrel::cli {
namespace {

void set_once(std::optional<std::string>& slot, std::string_view option, std::string value) {
  if (slot) throw UsageError("option '" + std::string(option) + "' given twice");
  if (value.empty()) throw UsageError("option '" + std::string(option) + "' needs a file name");
  slot = std::move(value);
}

}  // namespace

Options parse_options(int argc, const char* const* argv) {
  Options options;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      if (arg.empty()) throw UsageError("a list name is empty");
      options.lists.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.action = Options::Action::kHelp;
      return options;
    }
    if (arg == "--version") {
      options.action = Options::Action::kVersion;
      return options;
    }

    // Options that take a file: "-o FILE", "-oFILE", "--unique FILE",
    // "--unique=FILE", "--duplicates FILE", "--duplicates=FILE".
    std::optional<std::string>* slot = nullptr;
    std::string_view name = arg;
    std::optional<std::string_view> attached;
    if (arg.starts_with("--")) {
      const auto eq = arg.find('=');
      if (eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        attached = arg.substr(eq + 1);
      }
      if (name == "--unique") slot = &options.unique_path;
      if (name == "--duplicates") slot = &options.duplicates_path;
    } else if (arg[1] == 'o') {
      name = "-o";
      slot = &options.unique_path;
      if (arg.size() > 2) attached = arg.substr(2);
    }
    if (slot == nullptr) throw UsageError("unknown option '" + std::string(name) + "'");
    if (!attached) {
      if (i + 1 >= argc) throw UsageError("option '" + std::string(name) + "' needs a file name");
      attached = argv[++i];
    }
    set_once(*slot, name, std::string(*attached));
  }
  if (options.lists.empty()) throw UsageError("no list given");
  return options;
}

std::string help_text() {
  return "Usage: nimbrel-dedupe [OPTION]... LIST...\n"
         "Reads the e-mail address lists, folds A-Z to a-z, and writes every address\n"
         "once, in the order first met. One list is scanned; two or more are merged,\n"
         "one after another, into one list.\n"
         "\n"
         "  -o, --unique FILE    write the unique addresses to FILE (default: standard\n"
         "                       output), one a line\n"
         "      --duplicates FILE\n"
         "                       write every repeated occurrence to FILE, one a line,\n"
         "                       in the order met\n"
         "  -h, --help           show this help and exit\n"
         "      --version        show the version and exit\n"
         "  --                   end of options: every later argument is a list\n"
         "\n"
         "The totals go to standard error as 'read N, unique N, duplicates N'.\n"
         "Output files are replaced only once every output is complete, all together\n"
         "or not at all, keeping their mode, and never when one is a list read.\n"
         "\n"
         "Exit status: 0 on success, 1 when a file cannot be read or written,\n"
         "2 on a usage error.\n";
}

}  // namespace nimbrel::cli
