// RecordReader: opens a list, lets the format table choose its reader, and
// hands on that reader's records, setting aside whole a record that gives
// no address and no part.
#include "nimbrel/records.h"

#include "format_reader.h"
#include "list_input.h"

namespace nimbrel {

// Members are destroyed in reverse order, so the reader goes before the input it was opened on.
struct RecordReader::Impl {
  Impl(const std::string& path, const ListSources& sources, EventPump* pump) : input(path, sources, pump) {}
  Impl(const std::string& name, std::string_view text) : input(name, text) {}

  ListInput input;
  ListShape shape;
  std::unique_ptr<FormatReader> reader;
};

RecordReader::RecordReader(const std::string& path, const ReadingOptions& options, const ListSources& sources,
                           EventPump* pump)
    : impl_(std::make_unique<Impl>(path, sources, pump)) {
  // Runs in the body because it needs the input and shape that Impl has already constructed.
  impl_->reader = open_format(impl_->input, options, impl_->shape);
}

RecordReader::RecordReader(const std::string& name, std::string_view text, const ReadingOptions& options)
    : impl_(std::make_unique<Impl>(name, text)) {
  impl_->reader = open_format(impl_->input, options, impl_->shape);
}

// Defined here, where Impl is a complete type, as destroying it requires.
RecordReader::~RecordReader() = default;

const ListShape& RecordReader::shape() const noexcept { return impl_->shape; }

const std::vector<ListWarning>& RecordReader::warnings() const noexcept { return impl_->input.warnings(); }

bool RecordReader::next(Record& record) {
  // A caller may pass the same Record again: addresses or parts left from the previous call would
  // defeat the emptiness test below.
  record.addresses.clear();
  record.set_aside.clear();
  if (!impl_->reader->next(record)) return false;
  // Every record handed out thus holds at least one address or one part set aside, the latter with
  // the line the record carries.
  if (record.addresses.empty() && record.set_aside.empty()) record.set_aside.push_back({record.text, record.line});
  return true;
}

std::string warning_line(const ListWarning& warning) {
  // Gives, for example, "list.csv:12: message".
  return warning.list + ":" + std::to_string(warning.line) + ": " + warning.message;
}

}  // namespace nimbrel
