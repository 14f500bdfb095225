// The parts of an .xlsx workbook read whole before its sheet: the
// relationships that lead from part to part, the workbook's list of sheets,
// the styles that show dates, and the shared strings.
#ifndef NIMBREL_XLSX_PARTS_H_
#define NIMBREL_XLSX_PARTS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sheet_zip.h"

namespace nimbrel::sheets {

// Relationship targets of a part, by id and by type.
struct Relationships {
  std::unordered_map<std::string, std::string> by_id;
  std::vector<std::pair<std::string, std::string>> by_type;  // type, target

  // The target of the first relationship whose type ends with suffix, or
  // "".
  std::string of_type(std::string_view suffix) const;
};

// The relationships of part ("" for the package's own), none when it has
// no relationships part.
Relationships relationships_of(Zip& zip, std::string_view part);

// The part a relationship target names, from the folder of the part that
// holds the relationship.
std::string resolve(std::string_view folder, std::string_view target);

// The folder of a part, with its "/" ("" at the top).
std::string folder_of(std::string_view part);

struct WorkbookSheets {
  std::vector<std::string> names;
  std::vector<std::string> ids;  // relationship ids
  bool epoch_1904 = false;
};

// The sheets of the workbook part, in order.
WorkbookSheets read_workbook(Zip& zip, std::string_view part);

// Which cell styles (by index) show dates, from the styles part.
std::vector<bool> read_date_styles(Zip& zip, std::string_view part);

// The shared strings, one block of text: string i is
// chars[offsets[i], offsets[i + 1]).
struct SharedStrings {
  std::string chars;
  std::vector<std::uint64_t> offsets{0};
};

SharedStrings read_shared_strings(Zip& zip, std::string_view part);

}  // namespace nimbrel::sheets

#endif  // NIMBREL_XLSX_PARTS_H_
