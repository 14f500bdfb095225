// Reads arbitrary bytes as saved mail: as an mbox, as one message, and as a
// Maildir message file, with the address headers and with headers chosen.
// The messages must follow each other without gap or overlap and cover the
// mail from the first one on (up to a Ctrl-Z, as in any list); every
// message gives addresses or is set aside; only what is_address() accepts
// is an address, and each stands at its message's lines; load_addresses()
// stores only folded addresses.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "nimbrel/addresses.h"
#include "nimbrel/error.h"
#include "nimbrel/records.h"

namespace nimbrel::fuzz {
namespace {

ReadingOptions mail_options(std::vector<std::string> headers) {
  ReadingOptions options;
  options.mode = Reading::kAddresses;
  options.headers = std::move(headers);
  return options;
}

void check_messages(std::string_view bytes, const char* name, const ReadingOptions& options) {
  try {
    RecordReader reader(name, bytes, options);
    if (reader.shape().kind != ShapeKind::kMail) return;
    Record record;
    std::int64_t at = -1;
    std::int64_t line = 0;
    while (reader.next(record)) {
      FUZZ_CHECK(at < 0 || record.begin == at);
      FUZZ_CHECK(record.end >= record.begin && record.end <= static_cast<std::int64_t>(bytes.size()));
      FUZZ_CHECK(record.line > line);
      FUZZ_CHECK(record.text.empty());
      FUZZ_CHECK(!record.addresses.empty() || !record.set_aside.empty());
      for (const TextAt& address : record.addresses) {
        FUZZ_CHECK(is_address(address.text));
        FUZZ_CHECK(address.line >= record.line);
      }
      for (const TextAt& part : record.set_aside) FUZZ_CHECK(part.line >= record.line);
      at = record.end;
      line = record.line;
    }
    // To the end, or to a Ctrl-Z, which ends a mail file as it ends any list.
    const std::size_t end = bytes.find('\x1a');
    FUZZ_CHECK(at < 0 || at == static_cast<std::int64_t>(end == std::string_view::npos ? bytes.size() : end));
    for (const ListWarning& warning : reader.warnings()) FUZZ_CHECK(warning.line >= 1 && !warning.message.empty());
  } catch (const Error& e) {
    // Only a list named as mail that does not start as mail, or UTF-16.
    FUZZ_CHECK(e.kind() == ErrorKind::kFormat);
  }
}

void run(std::string_view bytes) {
  check_messages(bytes, "box.mbox", mail_options({}));
  check_messages(bytes, "message.eml", mail_options({}));
  check_messages(bytes, "list.txt", mail_options({"Delivered-To", "subject"}));

  // A Maildir of one message, read to the store.
  const std::string box = scratch_folder() + "/Maildir";
  for (const char* d : {"", "/cur", "/new", "/tmp"}) ::mkdir((box + d).c_str(), 0700);
  write_file(box + "/new/1.M1P1.host", bytes);
  RunLists store;
  SeenSet seen;
  reset_run(store, seen);
  AddressesRead read;
  CountingPump pump;
  const std::int32_t n = load_addresses(store, box, mail_options({}), read, pump);
  FUZZ_CHECK(n == store.entries.upper_bound());
  for (std::int32_t i = 0; i < n; ++i) {
    const std::string_view entry = store.entries.read(i);
    FUZZ_CHECK(is_address(entry));
    for (const char c : entry) FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
  }
  FUZZ_CHECK(n > 0 || bytes.empty() || !read.set_aside.empty());
  for (const SetAsideItem& item : read.set_aside) FUZZ_CHECK(item.list == box + "/new/1.M1P1.host");
}

}  // namespace
}  // namespace nimbrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return nimbrel::fuzz::run_input(nimbrel::fuzz::run, data, size);
}
