// Small list files written by a test into a folder of its own, a private
// temporary folder for merge work files, and running code in the middle of
// a run the way a user event would run there.
#ifndef NIMBREL_TESTS_UI_FIXTURES_H_
#define NIMBREL_TESTS_UI_FIXTURES_H_

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "scoped_tmpfs.h"

class QAbstractButton;
class QListView;
class QWidget;

namespace nimbrel::ui::testing {

// Clicks button with the left mouse button, as a user would.
void click(QAbstractButton* button);

// Returns the text of every row of list, in order, as its model gives it.
QStringList rows(const QListView* list);

// A folder of fixture files, removed with everything in it. Its path holds
// a non-ASCII letter, so every test that uses it also uses such a path.
class FixtureDir {
 public:
  FixtureDir();

  const QString& path() const { return path_; }
  // path() + "/" + name.
  QString file(const QString& name) const;
  // Writes bytes to the file `name` and returns its path.
  QString write(const QString& name, const QByteArray& bytes) const;

 private:
  QTemporaryDir dir_;
  QString path_;
};

// The merge work files of folder: the names there that begin with "nbl",
// and "#INODE (deleted)" for each one without a name that this process
// holds open.
QStringList work_files_in(const QString& folder);

// A tmpfs mounted at `where` (a folder of the test's own) while it lives,
// where this process may mount one; options as for mount(8), e.g.
// "size=16k". The engine's tests use the same helper.
std::unique_ptr<nimbrel::testing::ScopedTmpfs> mount_tmpfs(const QString& where, const char* options);

// Points TMPDIR at a folder of its own while it lives, so that merge work
// files can be counted there.
class PrivateTmpdir {
 public:
  PrivateTmpdir();
  ~PrivateTmpdir();
  PrivateTmpdir(const PrivateTmpdir&) = delete;
  PrivateTmpdir& operator=(const PrivateTmpdir&) = delete;

  const QString& path() const { return path_; }
  // Points TMPDIR somewhere else (until destruction).
  void point_at(const QString& folder);
  // The names in path() that begin with "nbl".
  QStringList work_files() const;

 private:
  QTemporaryDir dir_;
  QString path_;
  QByteArray old_;
  bool had_old_;
};

// Waits, without serving the window thread's events, until `condition`
// holds (checked every tenth of a millisecond) or `timeout_ms` has passed:
// for what a run does on its own thread. Returns whether it holds.
[[nodiscard]] bool wait_until(const std::function<bool()>& condition, int timeout_ms = 20000);

// True iff this process has `path` open.
bool is_open(const QString& path);

// Runs `action` once, as soon as `page`'s window title has ended with
// `title_end` (from within the change): as a user's click or close would
// act in the middle of a run, however fast the run goes beside the window.
// Lives until it has run or is destroyed. Of two on one page and title,
// the one made later runs first.
class WhenTitle {
 public:
  WhenTitle(QWidget& page, const QString& title_end, std::function<void()> action);
  ~WhenTitle();
  WhenTitle(const WhenTitle&) = delete;
  WhenTitle& operator=(const WhenTitle&) = delete;

  bool ran() const;

 private:
  class Filter;
  Filter* filter_;
};

}  // namespace nimbrel::ui::testing

#endif  // NIMBREL_TESTS_UI_FIXTURES_H_
