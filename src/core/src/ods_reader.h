// The reader of .ods documents (OpenDocument spreadsheets): the chosen
// table's rows, streamed from the content part, repeated rows and cells
// given as the copies they stand for.
#ifndef NIMBREL_ODS_READER_H_
#define NIMBREL_ODS_READER_H_

#include <memory>
#include <string_view>

#include "sheet_rows.h"
#include "sheet_zip.h"

namespace nimbrel::sheets {

// The media type an .ods document's mimetype part holds.
inline constexpr std::string_view kOdsMime = "application/vnd.oasis.opendocument.spreadsheet";

// Opens the table `wanted` (as SheetReader takes it) of the document in zip,
// which must outlive the source. Throws Error(kFormat) naming the document
// for one that is no spreadsheet, is protected by a password or damaged,
// and for an unknown sheet.
std::unique_ptr<SheetSource> open_ods_sheet(Zip& zip, std::string_view wanted);

}  // namespace nimbrel::sheets

#endif  // NIMBREL_ODS_READER_H_
