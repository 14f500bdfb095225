// How the wizard's messages show a file name.
#ifndef NIMBREL_UI_FILE_NAMES_H_
#define NIMBREL_UI_FILE_NAMES_H_

#include <QString>
#include <string>

#include "nimbrel/text.h"

namespace nimbrel::ui {

// A file name as messages show it: control characters escaped, so that a
// name cannot forge a line of the message.
inline QString path_text(const std::string& path) { return QString::fromStdString(escaped_name(path)); }

}  // namespace nimbrel::ui

#endif  // NIMBREL_UI_FILE_NAMES_H_
