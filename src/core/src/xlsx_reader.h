// The reader of .xlsx workbooks (Office Open XML): the chosen worksheet's
// rows, streamed from its part with the workbook's shared strings and date
// styles held.
#ifndef NIMBREL_XLSX_READER_H_
#define NIMBREL_XLSX_READER_H_

#include <memory>
#include <string_view>

#include "sheet_rows.h"
#include "sheet_zip.h"

namespace nimbrel::sheets {

// Opens the sheet `wanted` (as SheetReader takes it) of the workbook in zip,
// which must outlive the source. Throws Error(kFormat) naming the workbook
// for damaged parts and an unknown sheet.
std::unique_ptr<SheetSource> open_xlsx_sheet(Zip& zip, std::string_view wanted);

}  // namespace nimbrel::sheets

#endif  // NIMBREL_XLSX_READER_H_
