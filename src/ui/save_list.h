// Writing an address list of the store to a file the user chose, safely,
// and telling whether a chosen file is one that the run read.
#ifndef NIMBREL_UI_SAVE_LIST_H_
#define NIMBREL_UI_SAVE_LIST_H_

#include <QString>
#include <string>
#include <vector>

namespace nimbrel {
class EntryRefList;
}

namespace nimbrel::ui {

// Writes every address of `addresses`, in index order, each as its stored
// bytes followed by one LF, to the file `target`. The file is written beside
// target under a temporary name and takes target's name only once it is
// complete: afterwards target either holds the whole list or is as it was
// before, and no temporary file is left behind.
// Returns an empty string on success, otherwise the system's reason.
QString write_list(const EntryRefList& addresses, const QString& target);

// Returns true iff `target` names one of `inputs` (paths as the run opened
// them): the same file, also through a link or another name of it, or,
// where a file does not exist (any longer), the same path once resolved.
bool is_one_of(const QString& target, const std::vector<std::string>& inputs);

}  // namespace nimbrel::ui

#endif  // NIMBREL_UI_SAVE_LIST_H_
