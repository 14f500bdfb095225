/*
 * Filters a drag's URLs down to local paths, order and duplicates kept; null data gives an empty
 * list.
 */
#include "file_drops.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "nimbrel/records.h"

namespace nimbrel::ui {

QStringList dropped_files(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    // A folder is a list only as a Maildir.
    if (path.isEmpty() || (QFileInfo(path).isDir() && !is_maildir(QFile::encodeName(path).toStdString()))) continue;
    // A path that does not exist also gets here, since isDir() is false for it.
    files << path;
  }
  return files;
}

}  // namespace nimbrel::ui
