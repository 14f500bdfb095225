// Reads arbitrary bytes with the CSV reader and by the addresses-only rules.
// The reader must give records that, written back with every field quoted,
// read back the same; load_addresses() must store only folded addresses and
// account for every item it did not store.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "nimbrel/addresses.h"
#include "nimbrel/error.h"

namespace nimbrel::fuzz {
namespace {

std::vector<std::vector<std::string>> records_of(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  CsvReader reader(text);
  std::int64_t last_line = 0;
  while (const std::size_t n = reader.next(fields)) {
    FUZZ_CHECK(reader.record_line() > last_line);
    last_line = reader.record_line();
    records.emplace_back(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return records;
}

std::string quoted(const std::vector<std::vector<std::string>>& records) {
  std::string out;
  for (const auto& record : records) {
    for (std::size_t i = 0; i < record.size(); ++i) {
      if (i > 0) out += ',';
      out += '"';
      for (const char c : record[i]) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      out += '"';
    }
    out += "\r\n";
  }
  return out;
}

void run(std::string_view bytes) {
  const auto records = records_of(bytes);
  FUZZ_CHECK(records_of(quoted(records)) == records);

  const std::string path = scratch_folder() + "/list.txt";
  write_file(path, bytes);
  RunLists store;
  SeenSet seen;
  reset_run(store, seen);
  std::vector<SetAsideItem> aside;
  CountingPump pump;
  std::int32_t n = 0;
  try {
    n = load_addresses(store, path, ReadingOptions{Reading::kAddresses, {}}, aside, pump);
  } catch (const Error& e) {
    FUZZ_CHECK(e.kind() == ErrorKind::kFormat && starts_with_utf16_bom(bytes));
    FUZZ_CHECK(store.entries.upper_bound() == 0 && aside.empty());
    return;
  }
  FUZZ_CHECK(n == store.entries.upper_bound());
  for (std::int32_t i = 0; i < n; ++i) {
    const std::string_view entry = store.entries.read(i);
    FUZZ_CHECK(is_address(entry));
    for (const char c : entry) FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
  }
  for (const SetAsideItem& item : aside) {
    FUZZ_CHECK(!item.text.empty());
    FUZZ_CHECK(item.line >= 1);
    FUZZ_CHECK(!is_address(address_in(item.text)));
    FUZZ_CHECK(set_aside_line(item).find('\n') == std::string::npos);
  }
  (void)detect_list_form(path);
}

}  // namespace
}  // namespace nimbrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return nimbrel::fuzz::run_input(nimbrel::fuzz::run, data, size);
}
