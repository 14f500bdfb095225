/*
 * Gives tests their own folders and files, finds work files and open files through /proc/self/fd,
 * and runs an action from inside a title change. The descriptor searches see this process only.
 * TMPDIR belongs to the whole process, so nested PrivateTmpdir objects must be destroyed in
 * reverse order for the first value to come back.
 */
#include "fixtures.h"

#include <unistd.h>

#include <QElapsedTimer>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <utility>

namespace nimbrel::ui::testing {

void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

QStringList rows(const QListView* list) {
  QStringList texts;
  const QAbstractItemModel* model = list->model();
  for (int i = 0; i < model->rowCount(); ++i) texts << model->index(i, 0).data().toString();
  return texts;
}

FixtureDir::FixtureDir() : dir_(QDir::tempPath() + QStringLiteral("/nimbrel-listen-\u00fc-XXXXXX")) {
  path_ = dir_.path();
}

QString FixtureDir::file(const QString& name) const { return path_ + QLatin1Char('/') + name; }

QString FixtureDir::write(const QString& name, const QByteArray& bytes) const {
  const QString path = file(name);
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
  // Leaving the scope closes the file and flushes its buffer, before the caller can use the path.
  return path;
}

// The members are filled before the body changes TMPDIR, so old_ holds the earlier value. had_old_
// lets the destructor tell an unset variable from an empty one.
PrivateTmpdir::PrivateTmpdir()
    : path_(dir_.path()), old_(qgetenv("TMPDIR")), had_old_(qEnvironmentVariableIsSet("TMPDIR")) {
  point_at(path_);
}

PrivateTmpdir::~PrivateTmpdir() {
  if (had_old_) {
    qputenv("TMPDIR", old_);
  } else {
    qunsetenv("TMPDIR");
  }
}

void PrivateTmpdir::point_at(const QString& folder) { qputenv("TMPDIR", QFile::encodeName(folder)); }

QStringList work_files_in(const QString& folder) {
  QStringList files = QDir(folder).entryList({QStringLiteral("nbl*")}, QDir::Files | QDir::Hidden | QDir::System);
  // A work file without a name shows only among this process's
  // descriptors, as "FOLDER/#INODE (deleted)".
  const QString nameless = QDir(folder).absolutePath() + QStringLiteral("/#");
  const QDir descriptors(QStringLiteral("/proc/self/fd"));
  for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System)) {
    const QString target = QFile::symLinkTarget(descriptors.filePath(fd));
    // With folder "/tmp/x", nameless is "/tmp/x/#", 8 characters long, and mid(7) turns
    // "/tmp/x/#42 (deleted)" into "#42 (deleted)". The contains() test counts a file once though
    // several descriptors share it.
    if (target.startsWith(nameless) && !files.contains(target.mid(nameless.size() - 1))) {
      files << target.mid(nameless.size() - 1);
    }
  }
  return files;
}

std::unique_ptr<nimbrel::testing::ScopedTmpfs> mount_tmpfs(const QString& where, const char* options) {
  return std::make_unique<nimbrel::testing::ScopedTmpfs>(QFile::encodeName(where).toStdString(), options);
}

QStringList PrivateTmpdir::work_files() const { return work_files_in(path_); }

bool wait_until(const std::function<bool()>& condition, int timeout_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    // The condition is tested before the clock, so it is tried at least once, even with a timeout
    // of 0.
    if (timer.elapsed() > timeout_ms) return false;
    ::usleep(100);
  }
  return true;
}

bool is_open(const QString& path) {
  // The texts must match exactly. /proc gives the target with symbolic links resolved, while
  // absoluteFilePath() leaves them in, so `path` must not lead through a link.
  const QString wanted = QFileInfo(path).absoluteFilePath();
  const QDir descriptors(QStringLiteral("/proc/self/fd"));
  for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System)) {
    if (QFile::symLinkTarget(descriptors.filePath(fd)) == wanted) return true;
  }
  return false;
}

class WhenTitle::Filter final : public QObject {
 public:
  Filter(QWidget& page, QString title_end, std::function<void()> action)
      : page_(&page), title_end_(std::move(title_end)), action_(std::move(action)) {
    page.installEventFilter(this);
  }

  bool posted = false;
  bool ran = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!posted && watched == page_ && event->type() == QEvent::WindowTitleChange &&
        page_->windowTitle().endsWith(title_end_)) {
      // Set before the action runs: the action may change the title again and re-enter this
      // filter, which must not start it twice.
      posted = true;
      ran = true;
      action_();
    }
    // The title change still goes on to the page.
    return false;
  }

 private:
  // Becomes null when the page is destroyed, so the filter may outlive it.
  QPointer<QWidget> page_;
  QString title_end_;
  std::function<void()> action_;
};

WhenTitle::WhenTitle(QWidget& page, const QString& title_end, std::function<void()> action)
    : filter_(new Filter(page, title_end, std::move(action))) {}

// Destroying a QObject also removes it from the page's event filters.
WhenTitle::~WhenTitle() { delete filter_; }

bool WhenTitle::ran() const { return filter_->ran; }

}  // namespace nimbrel::ui::testing
