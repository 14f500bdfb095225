// Makes the documents that list nimbrel-dedupe's options from its option
// table: the manual page and the bash completion at build time, and the
// README's list, which is committed (a test checks it against the table):
//
//   nimbrel-option-docs man TEMPLATE OUTPUT         the manual page
//   nimbrel-option-docs completion TEMPLATE OUTPUT  the bash completion
//   nimbrel-option-docs readme README               README with its list made new, to standard output
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "option_table.h"

namespace {

constexpr std::string_view kBegin = "<!-- options:begin -->\n";
constexpr std::string_view kEnd = "<!-- options:end -->\n";

bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

// Replaces each line that is exactly "@NAME@" by its text.
std::string filled(std::string text, const std::string& name, const std::string& with) {
  const std::string line = "@" + name + "@\n";
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + with.size())) {
    text.replace(at, line.size(), with);
  }
  return text;
}

int fail(const std::string& message) {
  std::cerr << "nimbrel-option-docs: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace nimbrel::cli;
  const std::string mode = argc > 1 ? argv[1] : "";
  std::string text;
  if ((mode == "man" || mode == "completion") && argc == 4) {
    if (!read_file(argv[2], text)) return fail(std::string(argv[2]) + ": cannot read");
    if (mode == "man") {
      text = filled(filled(text, "SYNOPSIS", manual_synopsis()), "OPTIONS", manual_options());
    } else {
      text = filled(text, "OPTIONS", completion_words());
    }
    if (text.find("\n@") != std::string::npos) return fail(std::string(argv[2]) + ": a placeholder is left");
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return out ? 0 : fail(std::string(argv[3]) + ": cannot write");
  }
  if (mode == "readme" && argc == 3) {
    if (!read_file(argv[2], text)) return fail(std::string(argv[2]) + ": cannot read");
    const std::size_t begin = text.find(kBegin);
    const std::size_t end = text.find(kEnd);
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
      return fail(std::string(argv[2]) + ": no options:begin/options:end markers");
    }
    const std::size_t from = begin + kBegin.size();
    std::cout << text.substr(0, from) << readme_list() << text.substr(end);
    return 0;
  }
  std::cerr << "Usage: nimbrel-option-docs man|completion TEMPLATE OUTPUT\n"
               "       nimbrel-option-docs readme README\n";
  return 2;
}
