// What a drag brings that a selection page can take: local files only.
#ifndef NIMBREL_UI_FILE_DROPS_H_
#define NIMBREL_UI_FILE_DROPS_H_

#include <QStringList>

class QMimeData;

namespace nimbrel::ui {

// Returns the paths of the local files that `data` carries, in the order
// dragged. Text, remote URLs and folders other than Maildirs are left out.
QStringList dropped_files(const QMimeData* data);

}  // namespace nimbrel::ui

#endif  // NIMBREL_UI_FILE_DROPS_H_
