// SheetWriter: a workbook of either kind written into a work file, which is
// handed over without a name once complete.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "nimbrel/error.h"
#include "record_text.h"
#include "sheet_writer.h"

namespace nimbrel {
namespace sheets {

void writing_failed(SheetKind kind, const std::string& reason) {
  throw Error(ErrorKind::kIo, std::string(sheet_ending(kind)) + " output", reason);
}

std::optional<IsoDate> parse_iso(std::string_view text) {
  IsoDate d;
  int fields[5] = {};
  const auto number = [&](std::size_t at, std::size_t n, int& out) {
    if (at + n > text.size()) return false;
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + n, out);
    return ec == std::errc() && end == text.data() + at + n;
  };
  if (!number(0, 4, fields[0]) || text.size() < 10 || text[4] != '-' || !number(5, 2, fields[1]) || text[7] != '-' ||
      !number(8, 2, fields[2])) {
    return std::nullopt;
  }
  d.year = fields[0];
  d.month = fields[1];
  d.day = fields[2];
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return std::nullopt;
  if (text.size() == 10) return d;
  if (text.size() < 19 || text[10] != 'T' || text[13] != ':' || text[16] != ':' || !number(11, 2, fields[3]) ||
      !number(14, 2, fields[4])) {
    return std::nullopt;
  }
  char* end = nullptr;
  const std::string rest(text.substr(17));
  d.second = std::strtod(rest.c_str(), &end);
  if (end == rest.c_str() || (*end != '\0' && *end != 'Z')) return std::nullopt;
  d.hour = fields[3];
  d.minute = fields[4];
  d.has_time = d.hour != 0 || d.minute != 0 || d.second != 0;
  return d;
}

}  // namespace sheets

namespace {

// A sheet name the formats accept: at most 31 characters, none of []:*?/\,
// not empty.
std::string sheet_name_for(const std::string& wanted) {
  if (wanted.empty() || code_points(wanted) > 31 || wanted.find_first_of("[]:*?/\\") != std::string::npos ||
      wanted.front() == '\'' || wanted.back() == '\'') {
    return "Sheet1";
  }
  return wanted;
}

}  // namespace

struct SheetWriter::Impl {
  SheetKind kind;
  // The workbook's file in the temporary folder: without a name where the
  // system allows, so that no end of the program leaves it; else named, and
  // removed by remove_live_files() too.
  WorkFile file;
  std::unique_ptr<sheets::FormatWriter> format;
};

SheetWriter::SheetWriter(SheetKind kind, const std::string& sheet_name) : impl_(std::make_unique<Impl>()) {
  impl_->kind = kind;
  impl_->file = temp_file_name(Temporaries::kNameless);
  const std::string sheet = sheet_name_for(sheet_name);
  impl_->format = kind == SheetKind::kXlsx ? sheets::make_xlsx_writer(impl_->file, sheet)
                                           : sheets::make_ods_writer(impl_->file, sheet);
}

SheetWriter::~SheetWriter() = default;

void SheetWriter::add(const std::vector<Cell>& cells) { impl_->format->add(cells); }

int SheetWriter::finish() {
  impl_->format->finish();
  // The finished file, as a descriptor of its own, read from its start; its
  // name, if it has one, is removed.
  const int out = ::fcntl(impl_->file.descriptor(), F_DUPFD_CLOEXEC, 0);
  if (out < 0) sheets::writing_failed(impl_->kind, std::string("cannot read back: ") + std::strerror(errno));
  try {
    if (::lseek(out, 0, SEEK_SET) != 0) {
      sheets::writing_failed(impl_->kind, std::string("cannot read back: ") + std::strerror(errno));
    }
    impl_->file.remove();
  } catch (...) {
    ::close(out);
    throw;
  }
  return out;
}

}  // namespace nimbrel
