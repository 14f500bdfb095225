// nimbrel-table-to-sheet: writes a CSV table (as nimbrel-make-list --table
// makes it) as an .xlsx or .ods spreadsheet with the engine's sheet writer,
// so that the benchmark reads the same table in three formats. A field that
// is a date (YYYY-MM-DD) becomes a date cell, every other one text.
//
// Usage: nimbrel-table-to-sheet INPUT.csv OUTPUT.xlsx|OUTPUT.ods
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel/error.h"
#include "nimbrel/sheets.h"

namespace {

bool is_date(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i != 4 && i != 7 && (s[i] < '0' || s[i] > '9')) return false;
  }
  return true;
}

// The fields of one CSV line: ',' apart, "quoted" with "" for a quote.
void split(std::string_view line, std::vector<nimbrel::Cell>& cells) {
  cells.clear();
  std::string field;
  bool quoted = false;
  std::size_t column = 0;
  const auto end_field = [&] {
    if (!field.empty()) {
      cells.push_back({column, is_date(field) ? nimbrel::CellKind::kDate : nimbrel::CellKind::kText, field});
    }
    field.clear();
    ++column;
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      end_field();
    } else {
      field += c;
    }
  }
  end_field();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("Usage: nimbrel-table-to-sheet INPUT.csv OUTPUT.xlsx|OUTPUT.ods\n", stderr);
    return 2;
  }
  const std::string_view out(argv[2]);
  const nimbrel::SheetKind kind = out.ends_with(".ods") ? nimbrel::SheetKind::kOds : nimbrel::SheetKind::kXlsx;
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "nimbrel-table-to-sheet: %s: cannot open\n", argv[1]);
    return 1;
  }
  try {
    nimbrel::SheetWriter writer(kind, "Contacts");
    std::vector<nimbrel::Cell> cells;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      split(line, cells);
      writer.add(cells);
    }
    const int fd = writer.finish();
    std::FILE* target = std::fopen(argv[2], "wb");
    if (target == nullptr) {
      std::fprintf(stderr, "nimbrel-table-to-sheet: %s: cannot create\n", argv[2]);
      return 1;
    }
    char block[1 << 16];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) std::fwrite(block, 1, static_cast<std::size_t>(n), target);
    ::close(fd);
    if (std::fclose(target) != 0) return 1;
  } catch (const nimbrel::Error& e) {
    std::fprintf(stderr, "nimbrel-table-to-sheet: %s\n", e.what());
    return 1;
  }
  return 0;
}
