#include "file_drops.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace nimbrel::ui {

QStringList dropped_files(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (path.isEmpty() || QFileInfo(path).isDir()) continue;
    files << path;
  }
  return files;
}

}  // namespace nimbrel::ui
