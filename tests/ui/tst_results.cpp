// The results page: as first shown after a run over an empty list (the
// three totals in right-aligned bold with their captions, the two empty
// lists, Quit, Save... and only the side picture and footer of the frame),
// its filling from the store with the display limit, Quit, and saving and
// copying the whole lists.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "control_table.h"
#include "fixtures.h"
#include "nimbrel/engine.h"
#include "nimbrel/run.h"
#include "page_events.h"
#include "page_fixture.h"
#include "page_layouts.h"
#include "pages/results.h"
#include "pages/scan_1.h"
#include "pages/scan_2.h"
#include "run_checks.h"
#include "scripted_toolkit.h"
#include "tooltips.h"
#include "wizard.h"

using nimbrel::ui::MessageKind;
using nimbrel::ui::MousePointer;
using nimbrel::ui::Wizard;
using nimbrel::ui::pages::AddressListBox;
using namespace nimbrel::ui::testing;

namespace {

// The page's menus: children of the page, but popups, not controls.
const QStringList& menus() { return page_layout(QStringLiteral("results")).not_controls; }

// A list of more addresses than a list box shows, each address met twice,
// the second time in reverse order, so both lists pass the display limit and
// differ. The bytes are as a user's file may hold them: capitals,
// Windows-1252 and UTF-8, CR LF line ends.
struct LongList {
  static constexpr int kAddresses = 32726 + 4;
  QByteArray file;
  QByteArray unique;             // the unique list as saved: folded, one per LF line
  QByteArray duplicates;         // the duplicate list as saved
  QStringList shown_unique;      // the unique list as shown on screen
  QStringList shown_duplicates;  // the duplicate list as shown on screen
};

LongList long_list() {
  QList<QByteArray> in_file = {"Caf\xe9@X.com", "\xc3\x89t\xc3\xa9@Y.com"};
  QList<QByteArray> saved = {"caf\xe9@x.com", "\xc3\x89t\xc3\xa9@y.com"};
  QStringList shown = {"caf\u00e9@x.com", "\u00c9t\u00e9@y.com"};
  for (int i = 2; i < LongList::kAddresses; ++i) {
    in_file << "A" + QByteArray::number(i) + "@X.com";
    saved << "a" + QByteArray::number(i) + "@x.com";
    shown << QStringLiteral("a%1@x.com").arg(i);
  }
  LongList list;
  for (const QByteArray& line : in_file) list.file += line + "\r\n";
  for (auto line = in_file.crbegin(); line != in_file.crend(); ++line) list.file += *line + "\r\n";
  for (const QByteArray& line : saved) list.unique += line + '\n';
  for (auto line = saved.crbegin(); line != saved.crend(); ++line) list.duplicates += *line + '\n';
  list.shown_unique = shown;
  list.shown_duplicates = QStringList(shown.crbegin(), shown.crend());
  return list;
}

QByteArray read_file(const QString& path) {
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return "<unreadable>";
  return in.readAll();
}

// Ends the test program, failing, unless cancelled within `limit`: a step
// that would wait for ever then fails the test instead of hanging it.
class Watchdog {
 public:
  Watchdog(std::chrono::seconds limit, std::string what)
      : thread_([this, limit, what = std::move(what)] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!cv_.wait_for(lock, limit, [this] { return cancelled_; })) {
            std::fprintf(stderr, "FAIL! watchdog: %s\n", what.c_str());
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      cancelled_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool cancelled_ = false;
  std::thread thread_;
};

// Lines whose writing is held at one line until the test releases it. As
// the writer reaches that line it posts on_held to the window thread, which
// runs it only while it is served, and waits for release(), for kHoldLimit
// at most: a save that held the window thread fails the test, never hangs
// it.
class HeldWrite {
 public:
  static constexpr std::chrono::seconds kHoldLimit{10};

  HeldWrite(std::vector<std::string> texts, std::int64_t hold_at) : state_(std::make_shared<State>()) {
    state_->texts = std::move(texts);
    state_->hold_at = hold_at;
  }

  // Runs on the window thread while the writing is held.
  std::function<void()> on_held;

  // Makes the lines, as the page's saves make theirs, on the writing thread.
  nimbrel::ui::pages::results::LinesMaker maker() {
    state_->on_held = on_held;
    return [state = state_] {
      auto token = std::make_shared<Token>(state);
      return nimbrel::Lines{static_cast<std::int64_t>(state->texts.size()), [state, token](std::int64_t i) {
                              if (i == state->hold_at) state->hold();
                              return std::string_view(state->texts[static_cast<std::size_t>(i)]);
                            }};
    };
  }

  void release() {
    {
      const std::lock_guard<std::mutex> lock(state_->mutex);
      state_->released = true;
    }
    state_->cv.notify_all();
  }
  // The writer stopped waiting for release() at kHoldLimit.
  bool timed_out() const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->timed_out;
  }
  // Every line made is gone: the writing has ended, its files with it.
  bool over() const { return state_->made > 0 && state_->over == state_->made; }

 private:
  struct State {
    std::vector<std::string> texts;
    std::int64_t hold_at = 0;
    std::function<void()> on_held;
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    bool timed_out = false;
    std::atomic<int> made{0};
    std::atomic<int> over{0};

    void hold() {
      QMetaObject::invokeMethod(QCoreApplication::instance(), on_held, Qt::QueuedConnection);
      std::unique_lock<std::mutex> lock(mutex);
      timed_out = !cv.wait_for(lock, kHoldLimit, [this] { return released; });
    }
  };
  // Lives as long as the lines made with it.
  struct Token {
    explicit Token(std::shared_ptr<State> state) : state(std::move(state)) { ++this->state->made; }
    ~Token() { ++state->over; }
    std::shared_ptr<State> state;
  };
  std::shared_ptr<State> state_;
};

// Everything in folder, hidden files included.
QStringList folder_entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

class tst_results : public PageTestFixture {
  Q_OBJECT

 private slots:
  void init() {
    make_wizard();
  }

  void cleanup() {
    destroy_wizard();
  }

  // Save... stands in free space: it meets no other control of the page.
  void save_button_overlaps_no_control() {
    page().show();
    const QRect save = page().cmd_save->geometry();
    QVERIFY(page().rect().contains(save));
    for (const QWidget* child : page().findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (child == page().cmd_save || menus().contains(child->objectName())) continue;
      QVERIFY2(!child->geometry().intersects(save), qPrintable(child->objectName()));
    }
  }

  // Load fills the totals and both lists from the store, in the order met;
  // the pointer is back to default and drawing is on again afterwards.
  void load_fills_totals_and_lists_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QStringList>("totals");  // read, unique, duplicates
    QTest::addColumn<QStringList>("unique");
    QTest::addColumn<QStringList>("duplicates");
    QTest::newRow("empty list") << QByteArray() << QStringList{"0", "0", "0"} << QStringList{} << QStringList{};
    QTest::newRow("Alpha, alpha, BETA,alpha")
        << QByteArray("Alpha\r\nalpha\r\nBETA,alpha\r\n") << QStringList{"4", "2", "2"} << QStringList{"alpha", "beta"}
        << QStringList{"alpha", "alpha"};
    // Entries are bytes: valid UTF-8 is shown as such, anything else as
    // Windows-1252, so no address is dropped or mangled; only A-Z fold.
    QTest::newRow("UTF-8 and Windows-1252 bytes")
        << QByteArray("Caf\xc3\xa9@X.com\ncaf\xe9@y.com\n\x80@euro.com\nCAF\xC3\x89@x.com\n")
        << QStringList{"4", "4", "0"}
        << QStringList{"caf\u00e9@x.com", "caf\u00e9@y.com", "\u20ac@euro.com", "caf\u00c9@x.com"} << QStringList{};
  }

  void load_fills_totals_and_lists() {
    QFETCH(QByteArray, list);
    QFETCH(QStringList, totals);
    QFETCH(QStringList, unique);
    QFETCH(QStringList, duplicates);
    show_after_run(list);
    QCOMPARE(shown_totals(), totals);
    QCOMPARE(rows(page().List1), unique);
    QCOMPARE(rows(page().List2), duplicates);
    QCOMPARE(page().mouse_pointer(), MousePointer::kDefault);
    QVERIFY(page().List1->updatesEnabled());
    QVERIFY(page().List2->updatesEnabled());
    QCOMPARE(visible_windows(), QStringList{"results"});
  }

  // Each list box shows at most 32726 addresses, then " ... list
  // truncated"; the totals give the full counts; each list is cut by itself.
  void display_limit_data() {
    QTest::addColumn<int>("unique");
    QTest::addColumn<int>("repeats");  // further occurrences of the first address
    QTest::addColumn<int>("list1_rows");
    QTest::addColumn<bool>("list1_cut");
    QTest::addColumn<int>("list2_rows");
    QTest::addColumn<bool>("list2_cut");
    QTest::newRow("32726 unique: all shown") << 32726 << 0 << 32726 << false << 0 << false;
    QTest::newRow("32727 unique: the last one cut") << 32727 << 0 << 32727 << true << 0 << false;
    QTest::newRow("32727 repeats: only List2 cut") << 2 << 32727 << 2 << false << 32727 << true;
  }

  void display_limit() {
    QFETCH(int, unique);
    QFETCH(int, repeats);
    QFETCH(int, list1_rows);
    QFETCH(bool, list1_cut);
    QFETCH(int, list2_rows);
    QFETCH(bool, list2_cut);
    QByteArray list;
    for (int i = 0; i < unique; ++i) list += "a" + QByteArray::number(i) + "@x.com\n";
    for (int i = 0; i < repeats; ++i) list += "A0@X.COM\n";
    show_after_run(list);

    QCOMPARE(shown_totals(),
             (QStringList{QString::number(unique + repeats), QString::number(unique), QString::number(repeats)}));
    const QString cut = QStringLiteral(" ... list truncated");
    QCOMPARE(page().List1->count(), list1_rows);
    QCOMPARE(page().List1->row_text(list1_rows - 1),
             list1_cut ? cut : QStringLiteral("a%1@x.com").arg(list1_rows - 1));
    if (list1_cut) QCOMPARE(page().List1->row_text(list1_rows - 2), QStringLiteral("a32725@x.com"));
    QCOMPARE(page().List2->count(), list2_rows);
    if (list2_rows > 0) {
      QCOMPARE(page().List2->row_text(list2_rows - 1), list2_cut ? cut : QStringLiteral("a0@x.com"));
      QCOMPARE(page().List2->row_text(list2_rows - 2), QStringLiteral("a0@x.com"));
    }
  }

  // A further run that finishes while the page is open fills it again:
  // the page shows that run's figures and rows, never the earlier ones.
  void a_later_outcome_replaces_the_earlier() {
    show_after_run("a\nb\na\nc\n");
    QCOMPARE(shown_totals(), (QStringList{"4", "3", "1"}));
    page().show_outcome(outcome_of("x\ny\n"));
    QCOMPARE(shown_totals(), (QStringList{"2", "2", "0"}));
    QCOMPARE(rows(page().List1), (QStringList{"x", "y"}));
    QCOMPARE(rows(page().List2), QStringList());
    QCOMPARE(visible_windows(), QStringList{"results"});
  }

  void quit_asks_first_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes ends the program") << true;
    QTest::newRow("No changes nothing") << false;
  }

  void quit_asks_first() {
    QFETCH(bool, yes);
    show_after_run("a\nb\n");
    toolkit_->yes_no_answers = {yes};
    QTest::mouseClick(page().Command1, Qt::LeftButton);
    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    const auto& message = toolkit_->messages.front();
    QCOMPARE(message.kind, MessageKind::kYesNo);
    QCOMPARE(message.text, QStringLiteral("Are You Sure ?"));
    QCOMPARE(message.title, QStringLiteral("Nimbrel Important Notice"));
    QCOMPARE(message.owner.data(), static_cast<QWidget*>(&page()));
    QCOMPARE(toolkit_->endings, yes ? 1 : 0);
    QCOMPARE(shown_totals(), (QStringList{"2", "2", "0"}));
    QCOMPARE(visible_windows(), QStringList{"results"});
  }

  // Either list, saved by each way the page offers, holds every address of
  // it, past the display limit, one per LF line, its bytes as stored; a
  // file already there is replaced whole, and nothing else is left beside.
  void saving_writes_the_whole_list_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("unique");
    QTest::addColumn<bool>("existing");  // a longer file stands there already
    QTest::newRow("Save... > Unique addresses...") << "menu" << true << false;
    QTest::newRow("Save... > Duplicate addresses..., over a longer file") << "menu" << false << true;
    QTest::newRow("List1 > Save list as...") << "context" << true << false;
    QTest::newRow("List2 > Save list as..., over a longer file") << "context" << false << true;
  }

  void saving_writes_the_whole_list() {
    QFETCH(QString, way);
    QFETCH(bool, unique);
    QFETCH(bool, existing);
    const LongList list = long_list();
    FixtureDir dir;
    show_after_run(list.file, dir.write(QStringLiteral("list.txt"), list.file));
    QVERIFY(rows(page().List1).endsWith(QStringLiteral(" ... list truncated")));
    QVERIFY(rows(page().List2).endsWith(QStringLiteral(" ... list truncated")));
    const QString target = dir.file(QStringLiteral("saved \u00e9.txt"));
    if (existing) dir.write(QStringLiteral("saved \u00e9.txt"), QByteArray(list.unique.size() * 2, 'x'));
    toolkit_->save_file_answers = {target};

    if (way == QLatin1String("menu")) {
      choose(page().mnu_save, [&] { QTest::mouseClick(page().cmd_save, Qt::LeftButton); },
             unique ? page().act_save_unique : page().act_save_duplicates);
    } else {
      AddressListBox* box = unique ? page().List1 : page().List2;
      const auto& menu = unique ? page().List1_menu : page().List2_menu;
      choose(menu.menu, [&] { open_context_menu(box); }, menu.save_as);
    }

    QVERIFY(toolkit_->messages.empty());
    QCOMPARE(read_file(target), unique ? list.unique : list.duplicates);
    QCOMPARE(folder_entries(dir.path()), (QStringList{"list.txt", "saved \u00e9.txt"}));
    QCOMPARE(toolkit_->save_dialogs.size(), std::size_t{1});
    QCOMPARE(toolkit_->save_dialogs.front().title,
             unique ? QStringLiteral("Save the unique addresses") : QStringLiteral("Save the duplicated addresses"));
    // The first dialog opens in the folder of the list read.
    QCOMPARE(QFileInfo(toolkit_->save_dialogs.front().start_path).absolutePath(), dir.path());
    QCOMPARE(page().mouse_pointer(), MousePointer::kDefault);
    QCOMPARE(visible_windows(), QStringList{"results"});
  }

  // Hovering over a repeat says where it stands and where its first
  // occurrence is, in the lines of the lists merged (CR LF, CR and several
  // addresses on a line); Save... > Report of repeats... saves the same as
  // a CSV.
  void repeats_tell_where_they_came_from() {
    FixtureDir dir;
    const QString a = dir.write(QStringLiteral("a.txt"), "Anna@x.org\r\nbob@x.org\r\n\r\n");
    const QString b = dir.write(QStringLiteral("b, 2.txt"), "carol@x.org\rBOB@x.org,anna@x.org\r");
    page().show_outcome(outcome_of_lists({a, b}));
    QCOMPARE(rows(page().List2), (QStringList{"bob@x.org", "anna@x.org"}));
    QCOMPARE(tooltip_of_row(page().List2, 1),
             QStringLiteral("This repeat: line 2 of %1\nFirst occurrence: line 1 of %2").arg(b, a));
    QCOMPARE(tooltip_of_row(page().List2, 0),
             QStringLiteral("This repeat: line 2 of %1\nFirst occurrence: line 2 of %2").arg(b, a));
    QCOMPARE(tooltip_of_row(page().List1, 0), QString());  // a short unique row says nothing

    const QString target = dir.file(QStringLiteral("repeats.csv"));
    toolkit_->save_file_answers = {target};
    QVERIFY(page().act_save_report->isEnabled());
    choose(page().mnu_save, [&] { QTest::mouseClick(page().cmd_save, Qt::LeftButton); }, page().act_save_report);
    QVERIFY(toolkit_->messages.empty());
    QCOMPARE(toolkit_->save_dialogs.front().title, QStringLiteral("Save the report of repeats"));
    QCOMPARE(read_file(target), "address,list,line,first_list,first_line\n"
                                "bob@x.org,\"" + QFile::encodeName(b) + "\",2," + QFile::encodeName(a) + ",2\n"
                                "anna@x.org,\"" + QFile::encodeName(b) + "\",2," + QFile::encodeName(a) + ",1\n");
  }

  // Save... > Unique addresses without a do-not-mail list...: the lists
  // asked for (several at once), then the file; what is saved, what the
  // user is told, and the outcome shown unchanged.
  void saving_unique_addresses_without_do_not_mail_lists_data() {
    QTest::addColumn<QStringList>("do_not_mail");  // names in the fixture folder
    QTest::addColumn<QStringList>("targets");      // save answers; empty: the dialog is not reached
    QTest::addColumn<QByteArray>("saved");         // what "mail.txt" holds; "<none>": nothing saved
    QTest::addColumn<QString>("message");          // the last message; %1: the fixture folder
    QTest::newRow("two lists") << QStringList{"unsubscribed.txt", "bounced.txt"} << QStringList{"mail.txt"}
                               << QByteArray("bob@x.org\n")
                               << "1 address saved.\n2 addresses left out: a do-not-mail list holds them.";
    QTest::newRow("nobody left out") << QStringList{"empty.txt"} << QStringList{"mail.txt"}
                                     << QByteArray("anna@x.org\nbob@x.org\ncarol@x.org\n")
                                     << "3 addresses saved.\n0 addresses left out: a do-not-mail list holds them.";
    QTest::newRow("cancelled") << QStringList{} << QStringList{} << QByteArray("<none>") << QString();
    QTest::newRow("missing list") << QStringList{"gone.txt"} << QStringList{} << QByteArray("<none>")
                                  << "The do-not-mail list\n%1/gone.txt\ncould not be read: cannot open: No such file "
                                     "or directory\n\nNothing was saved.";
    QTest::newRow("a do-not-mail list chosen to save in, then a new file")
        << QStringList{"bounced.txt"} << QStringList{"bounced.txt", "mail.txt"}
        << QByteArray("anna@x.org\nbob@x.org\n")
        << "2 addresses saved.\n1 address left out: a do-not-mail list holds it.";
  }

  void saving_unique_addresses_without_do_not_mail_lists() {
    QFETCH(QStringList, do_not_mail);
    QFETCH(QStringList, targets);
    QFETCH(QByteArray, saved);
    QFETCH(QString, message);
    FixtureDir dir;
    show_after_run("Anna@x.org\nbob@x.org\nANNA@x.org\ncarol@x.org\n",
                   dir.write(QStringLiteral("list.txt"), "Anna@x.org\nbob@x.org\nANNA@x.org\ncarol@x.org\n"));
    dir.write(QStringLiteral("unsubscribed.txt"), "ANNA@X.ORG\n");
    dir.write(QStringLiteral("bounced.txt"), "carol@x.org,nobody@x.org\n");
    dir.write(QStringLiteral("empty.txt"), "");
    QStringList picked;
    for (const QString& name : do_not_mail) picked << dir.file(name);
    toolkit_->open_files_answers = {picked};
    for (const QString& name : targets) toolkit_->save_file_answers.push_back(dir.file(name));

    choose(page().mnu_save, [&] { QTest::mouseClick(page().cmd_save, Qt::LeftButton); }, page().act_save_without);
    // The lists are read beside the window; the item is offered again once
    // they are read and the save is done.
    QTRY_VERIFY(page().act_save_without->isEnabled());

    QCOMPARE(toolkit_->multiple_pick_dialogs, 1);
    QCOMPARE(toolkit_->open_file_starts, QStringList{dir.path()});
    // The chooser says what it asks for.
    QCOMPARE(toolkit_->open_file_titles, QStringList{"Choose the do-not-mail lists"});
    QCOMPARE(toolkit_->save_dialogs.size(), static_cast<std::size_t>(targets.size()));
    QCOMPARE(QFile::exists(dir.file(QStringLiteral("mail.txt"))), saved != "<none>");
    if (saved != "<none>") QCOMPARE(read_file(dir.file(QStringLiteral("mail.txt"))), saved);
    QCOMPARE(read_file(dir.file(QStringLiteral("bounced.txt"))), QByteArray("carol@x.org,nobody@x.org\n"));
    if (message.isEmpty()) {
      QVERIFY(toolkit_->messages.empty());
    } else {
      QVERIFY(!toolkit_->messages.empty());
      QCOMPARE(toolkit_->messages.back().text, message.arg(dir.path()));
      QCOMPARE(toolkit_->messages.back().title, QStringLiteral("Nimbrel"));
    }
    // The outcome shown is as it was.
    QCOMPARE(rows(page().List1), (QStringList{"anna@x.org", "bob@x.org", "carol@x.org"}));
    QCOMPARE(page().mouse_pointer(), MousePointer::kDefault);
  }

  // An empty list saves as an empty file; a cancelled dialog writes nothing.
  void saving_an_empty_list_and_cancelling() {
    FixtureDir dir;
    show_after_run("a\n", dir.write(QStringLiteral("list.txt"), "a\n"));
    toolkit_->save_file_answers = {QString(), dir.file(QStringLiteral("none.txt"))};
    page().save_list(Page::Which::kDuplicates);  // cancelled
    QCOMPARE(folder_entries(dir.path()), QStringList{"list.txt"});
    page().save_list(Page::Which::kDuplicates);
    QCOMPARE(folder_entries(dir.path()), (QStringList{"list.txt", "none.txt"}));
    QCOMPARE(read_file(dir.file(QStringLiteral("none.txt"))), QByteArray());
    QVERIFY(toolkit_->messages.empty());
  }

  // A list that the run read, under whatever name, is never written: the
  // choice is refused with a message while the dialog is open, before it
  // would ask about replacing the file, and the user chooses again there.
  // Another file of the same folder is saved.
  void an_input_list_is_refused_as_target_data() {
    QTest::addColumn<bool>("merge");
    QTest::addColumn<QString>("target");  // in the fixture folder; %1: its path
    QTest::addColumn<bool>("refused");
    QTest::newRow("scan: the list itself") << false << "%1/a.txt" << true;
    QTest::newRow("scan: the list through ./ and ..") << false << "%1/./sub/../a.txt" << true;
    QTest::newRow("scan: a symbolic link to the list") << false << "%1/link.txt" << true;
    QTest::newRow("scan: a hard link to the list") << false << "%1/hard.txt" << true;
    QTest::newRow("scan: another file beside the list") << false << "%1/b.txt" << false;
    QTest::newRow("merge: the first list") << true << "%1/a.txt" << true;
    QTest::newRow("merge: the second list") << true << "%1/b.txt" << true;
    QTest::newRow("merge: a new file") << true << "%1/c.txt" << false;
  }

  void an_input_list_is_refused_as_target() {
    QFETCH(bool, merge);
    QFETCH(QString, target);
    QFETCH(bool, refused);
    FixtureDir dir;
    const PrivateTmpdir tmp;
    const QByteArray a = "x@a.com\ny@a.com\n";
    const QByteArray b = "x@a.com\nz@b.com\n";
    const QString path_a = dir.write(QStringLiteral("a.txt"), a);
    const QString path_b = dir.write(QStringLiteral("b.txt"), b);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(QFile::link(path_a, dir.file(QStringLiteral("link.txt"))));
    const QByteArray hard = QFile::encodeName(dir.file(QStringLiteral("hard.txt")));
    QVERIFY(::link(QFile::encodeName(path_a).constData(), hard.constData()) == 0);
    if (merge) {
      wizard_->store().merge_files = {QFile::encodeName(path_a).toStdString(),
                                      QFile::encodeName(path_b).toStdString()};
      wizard_->scan_2().show();
      QTest::mouseClick(wizard_->scan_2().cmd_merge, Qt::LeftButton);
      QVERIFY(run_to_end(*wizard_));
    } else {
      wizard_->store().selected_file = QFile::encodeName(path_a).toStdString();
      wizard_->scan_1().show();
      QTest::mouseClick(wizard_->scan_1().cmd_next, Qt::LeftButton);
      QVERIFY(run_to_end(*wizard_));
    }
    QCOMPARE(visible_windows(), QStringList{"results"});
    const QString chosen = target.arg(dir.path());
    const QString second = dir.file(QStringLiteral("saved.txt"));
    toolkit_->save_file_answers = {chosen};
    if (refused) toolkit_->save_file_answers.push_back(second);
    page().save_list(Page::Which::kUnique);

    QCOMPARE(read_file(path_a), a);
    const QByteArray saved = merge ? QByteArray("x@a.com\ny@a.com\nz@b.com\n") : QByteArray("x@a.com\ny@a.com\n");
    if (refused) {
      QCOMPARE(toolkit_->save_dialogs.size(), std::size_t{2});
      QCOMPARE(toolkit_->save_dialogs[1].start_path, chosen);
      QCOMPARE(read_file(second), saved);
      QCOMPARE(toolkit_->messages.size(), std::size_t{1});
      const auto& message = toolkit_->messages.front();
      QCOMPARE(message.kind, MessageKind::kInformation);
      QCOMPARE(message.title, QStringLiteral("Nimbrel"));
      QVERIFY2(message.text.startsWith(chosen + QStringLiteral("\n\nis a list that this run read.")),
               qPrintable(message.text));
      QCOMPARE(read_file(path_b), b);
      QCOMPARE(folder_entries(dir.path()),
               (QStringList{"a.txt", "b.txt", "hard.txt", "link.txt", "saved.txt", "sub"}));
    } else {
      QVERIFY(toolkit_->messages.empty());
      QCOMPARE(toolkit_->save_dialogs.size(), std::size_t{1});
      QCOMPARE(read_file(chosen), saved);
    }
  }

  // Every save that fails keeps the dialog open: the user is told which
  // file and why, over it, and chooses again there; the file chosen is left
  // as it was (absent if it was not there), with no temporary beside it. A
  // named pipe, a socket or a device is refused before it is opened, so that
  // a save never waits with the window frozen: not for a reader of a pipe,
  // nor on one that never reads; a watchdog ends the test should a save
  // wait all the same: it fails, never hangs.
  void a_failed_save_keeps_the_dialog_open_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");  // the system's words in the message, or the whole line after the name
    QTest::newRow("the target folder vanished") << "vanished" << "No such file or directory";
    QTest::newRow("a folder in place of the file") << "folder" << "directory";
    QTest::newRow("an unwritable folder") << "unwritable" << "";  // "Permission denied" or "Read-only file system"
    QTest::newRow("a name too long for the folder") << "long name" << "File name too long";
    QTest::newRow("full tmpfs, new file") << "full" << "No space left on device";
    QTest::newRow("full tmpfs, over an existing file") << "full existing" << "No space left on device";
    QTest::newRow("over the file-size limit") << "size limit" << "File too large";
    QTest::newRow("named pipe without a reader") << "fifo" << "cannot write: a named pipe, not an ordinary file";
    QTest::newRow("named pipe whose reader never reads")
        << "fifo with reader" << "cannot write: a named pipe, not an ordinary file";
    QTest::newRow("link to a named pipe") << "link" << "cannot write: a named pipe, not an ordinary file";
    QTest::newRow("socket") << "socket" << "cannot write: a socket, not an ordinary file";
    QTest::newRow("device") << "device" << "cannot write: a device, not an ordinary file";
  }

  void a_failed_save_keeps_the_dialog_open() {
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    const LongList list = long_list();
    FixtureDir dir;
    show_after_run(list.file, dir.write(QStringLiteral("list.txt"), list.file));
    const QString folder = dir.file(QStringLiteral("out"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    std::unique_ptr<nimbrel::testing::ScopedTmpfs> tmpfs;
    QString target = folder + QStringLiteral("/saved.txt");
    int reader = -1;
    int sock = -1;
    const auto close_both = qScopeGuard([&] {
      if (reader >= 0) ::close(reader);
      if (sock >= 0) ::close(sock);
      QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    if (fault == QLatin1String("vanished")) {
      QVERIFY(QDir(folder).removeRecursively());
    } else if (fault == QLatin1String("folder")) {
      QVERIFY(QDir(folder).mkdir(QStringLiteral("saved.txt")));
    } else if (fault == QLatin1String("unwritable")) {
      QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
      if (::access(QFile::encodeName(folder).constData(), W_OK) == 0) {
        // The superuser writes any folder: a read-only file system then.
        tmpfs = mount_tmpfs(folder, "size=16k");
        if (!tmpfs->make_read_only()) QSKIP("this process writes any folder and cannot mount a read-only one");
      }
    } else if (fault == QLatin1String("long name")) {
      target = folder + QLatin1Char('/') + QString(300, QLatin1Char('n'));
    } else if (fault == QLatin1String("size limit")) {
      QVERIFY(list.unique.size() > 4096);
    } else if (fault.startsWith(QLatin1String("full"))) {
      tmpfs = mount_tmpfs(folder, "size=16k");
      if (!tmpfs->mounted()) QSKIP("this process cannot mount a tmpfs");
      if (fault.endsWith(QLatin1String("existing"))) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old\n") == 4);
      }
    } else if (fault == QLatin1String("socket")) {
      const QByteArray native = QFile::encodeName(target);
      sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      QVERIFY(native.size() < static_cast<int>(sizeof address.sun_path));
      std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
      QCOMPARE(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      QCOMPARE(::listen(sock, 1), 0);
    } else if (fault == QLatin1String("device")) {
      target = QStringLiteral("/dev/null");
    } else if (fault == QLatin1String("link")) {
      QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("/fifo")).constData(), 0600), 0);
      QVERIFY(QFile::link(QStringLiteral("fifo"), target));
    } else {
      const QByteArray native = QFile::encodeName(target);
      QCOMPARE(::mkfifo(native.constData(), 0600), 0);
      if (fault.endsWith(QLatin1String("reader"))) {
        reader = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
      }
    }
    const bool folder_there = QFileInfo::exists(folder);
    const QStringList before = folder_there ? folder_entries(folder) : QStringList();
    // What an ordinary file (or none) holds; anything else is never read here.
    const bool plain = !QFileInfo(target).exists() || QFileInfo(target).isFile();
    const QByteArray old_bytes = plain ? read_file(target) : QByteArray();
    // Chosen again in the open dialog: a file beside the list.
    const QString second = dir.file(QStringLiteral("second.txt"));
    toolkit_->save_file_answers = {target, second};
    // As `ulimit -f 4`, for the first save only: past it the system sends
    // SIGXFSZ, which ends a program that does not ignore it.
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    if (fault == QLatin1String("size limit")) {
      const rlimit small{4096, old_limit.rlim_max};
      QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    toolkit_->on_message = [&](const ScriptedToolkit::Message&) {
      ::setrlimit(RLIMIT_FSIZE, &old_limit);
      // The dialog is open again only after the message, at the file chosen.
      QCOMPARE(toolkit_->save_dialogs.size(), std::size_t{1});
      QCOMPARE(page().mouse_pointer(), MousePointer::kDefault);
    };
    {
      const Watchdog watchdog(std::chrono::seconds(20), "saving to " + fault.toStdString() + " waited");
      page().save_list(Page::Which::kUnique);
    }
    ::setrlimit(RLIMIT_FSIZE, &old_limit);

    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    const auto& message = toolkit_->messages.front();
    QCOMPARE(message.kind, MessageKind::kInformation);
    QCOMPARE(message.title, QStringLiteral("Nimbrel"));
    const QString head = QStringLiteral("The list could not be saved as\n") + target + QLatin1Char('\n');
    QVERIFY2(message.text.startsWith(head), qPrintable(message.text));
    QVERIFY2(message.text.endsWith(QStringLiteral("\n\nNothing was written.")), qPrintable(message.text));
    const QString said = message.text.mid(head.size()).chopped(QStringLiteral("\n\nNothing was written.").size());
    if (reason.startsWith(QLatin1String("cannot write: "))) {
      QCOMPARE(said, reason);
    } else if (reason.isEmpty()) {
      QVERIFY2(said.contains(QLatin1String("Permission denied")) || said.contains(QLatin1String("Read-only file system")),
               qPrintable(said));
    } else {
      QVERIFY2(said.contains(reason), qPrintable(said));
    }
    QCOMPARE(toolkit_->save_dialogs.size(), std::size_t{2});
    QCOMPARE(toolkit_->save_dialogs[1].start_path, target);
    QCOMPARE(read_file(second), list.unique);

    if (reader >= 0) {
      int pending = -1;
      QCOMPARE(::ioctl(reader, FIONREAD, &pending), 0);
      QCOMPARE(pending, 0);
    }
    QCOMPARE(QFileInfo::exists(folder), folder_there);
    if (folder_there) QCOMPARE(folder_entries(folder), before);
    if (fault == QLatin1String("folder")) QVERIFY(QFileInfo(target).isDir());
    if (fault.endsWith(QLatin1String("existing"))) QCOMPARE(old_bytes, QByteArray("old\n"));
    if (plain) QCOMPARE(read_file(target), old_bytes);
    QCOMPARE(page().mouse_pointer(), MousePointer::kDefault);
  }

  // The chosen name is shown with its control characters escaped: it
  // cannot add a line of its own to the message.
  void control_characters_in_a_name_are_escaped() {
    const LongList list = long_list();
    FixtureDir dir;
    show_after_run(list.file, dir.write(QStringLiteral("list.txt"), list.file));
    const QString target = dir.file(QStringLiteral("gone/saved\nAll is well.\r\x1b[2J.txt"));
    toolkit_->save_file_answers = {target};
    page().save_list(Page::Which::kUnique);

    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    QCOMPARE(toolkit_->messages.front().text,
             QStringLiteral("The list could not be saved as\n") + dir.path() +
                 QStringLiteral("/gone/saved\\nAll is well.\\r\\x1b[2J.txt\n"
                                "cannot create: No such file or directory\n\nNothing was written."));
  }

  // A save writes beside the window: while its writing is held, the
  // window thread serves what is posted to it, the page offers no second
  // save (and starts none), and the file is not there yet; once released,
  // the file appears whole and the page offers its saves again.
  void a_held_save_leaves_the_window_served() {
    FixtureDir dir;
    show_after_run("a\nb\n", dir.write(QStringLiteral("list.txt"), "a\nb\n"));
    const QString target = dir.file(QStringLiteral("held.txt"));
    toolkit_->save_file_answers = {target};
    HeldWrite held({"x@y.org", "z@y.org", "w@y.org"}, 1);
    bool served = false;
    bool offered = true;
    std::size_t dialogs = 0;
    QStringList entries;
    held.on_held = [&] {
      served = !held.timed_out();
      offered = page().act_save_unique->isEnabled() || page().List1_menu.save_as->isEnabled();
      toolkit_->save_file_answers.push_back(dir.file(QStringLiteral("second.txt")));
      page().save_list(Page::Which::kUnique);
      dialogs = toolkit_->save_dialogs.size();
      entries = folder_entries(dir.path());
      held.release();
    };
    QVERIFY(page().save_lines({"Save the held lines", "held.txt"}, held.maker()));

    QVERIFY(served);
    QVERIFY(!offered);
    QCOMPARE(dialogs, std::size_t{1});
    QCOMPARE(entries, QStringList{"list.txt"});
    QCOMPARE(read_file(target), QByteArray("x@y.org\nz@y.org\nw@y.org\n"));
    QCOMPARE(folder_entries(dir.path()), (QStringList{"held.txt", "list.txt"}));
    QVERIFY(toolkit_->messages.empty());
    QVERIFY(page().act_save_unique->isEnabled());
    QVERIFY(page().List1_menu.save_as->isEnabled());
    QCOMPARE(page().mouse_pointer(), MousePointer::kDefault);
  }

  // Closing the page while a save is held ends the program (the dialog
  // with it) and stops the writing at its next block: neither the file nor
  // its named work file is left, though the work file was there meanwhile.
  void closing_during_a_held_save_leaves_no_file() {
    FixtureDir dir;
    show_after_run("a\nb\n", dir.write(QStringLiteral("list.txt"), "a\nb\n"));
    page().temporaries = nimbrel::Temporaries::kNamed;
    toolkit_->save_file_answers = {dir.file(QStringLiteral("held.txt"))};
    HeldWrite held({"x@y.org", "z@y.org", "w@y.org"}, 1);
    QStringList entries;
    bool served = false;
    held.on_held = [&] {
      served = !held.timed_out();
      entries = folder_entries(dir.path());
      QVERIFY(!page().close());
      held.release();
    };
    QVERIFY(!page().save_lines({"Save the held lines", "held.txt"}, held.maker()));
    QCOMPARE(toolkit_->endings, 1);
    QTRY_VERIFY_WITH_TIMEOUT(held.over(), 20000);

    QVERIFY(served);
    QCOMPARE(entries.size(), 2);  // the list and the work file
    QCOMPARE(folder_entries(dir.path()), QStringList{"list.txt"});
    QVERIFY(toolkit_->messages.empty());
  }

  // Save... (either list) and Copy all act on exactly the lists on screen,
  // the last finished run's, whatever a later run does: while it runs, and
  // after it has failed.
  void actions_take_the_lists_shown_whatever_a_later_run_does_data() {
    QTest::addColumn<QString>("later");  // "mid-way" or "failed"
    QTest::addColumn<QString>("action");
    for (const char* later : {"mid-way", "failed"}) {
      for (const char* action : {"save unique", "save duplicates", "copy all"}) {
        QTest::newRow(qPrintable(QStringLiteral("later run %1, %2").arg(QLatin1String(later), QLatin1String(action))))
            << QString::fromLatin1(later) << QString::fromLatin1(action);
      }
    }
  }

  void actions_take_the_lists_shown_whatever_a_later_run_does() {
    QFETCH(QString, later);
    QFETCH(QString, action);
    FixtureDir dir;
    const PrivateTmpdir tmp;
    wizard_->store().selected_file =
        QFile::encodeName(dir.write(QStringLiteral("first.txt"), "One@x.com\ntwo@x.com\none@x.com\n")).toStdString();
    wizard_->scan_1().show();
    QTest::mouseClick(wizard_->scan_1().cmd_next, Qt::LeftButton);
    QVERIFY(run_to_end(*wizard_));
    QCOMPARE(visible_windows(), QStringList{"results"});
    const QStringList shown_unique = rows(page().List1);
    const QStringList shown_duplicates = rows(page().List2);
    QCOMPARE(shown_unique, (QStringList{"one@x.com", "two@x.com"}));
    QCOMPARE(shown_duplicates, QStringList{"one@x.com"});

    const QString target = dir.file(QStringLiteral("saved.txt"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    auto act = [&] {
      toolkit_->save_file_answers = {target};
      if (action == QLatin1String("save unique")) {
        page().save_list(Page::Which::kUnique);
      } else if (action == QLatin1String("save duplicates")) {
        page().save_list(Page::Which::kDuplicates);
      } else {
        page().copy_all(Page::Which::kUnique);
      }
    };

    // A later merge: of lists that differ from the first, or of a list gone.
    QByteArray big;
    for (int i = 0; i < 5000; ++i) big += "other" + QByteArray::number(i % 4000) + "@y.com\n";
    const QString second = later == QLatin1String("failed") ? dir.file(QStringLiteral("gone.txt"))
                                                            : dir.write(QStringLiteral("second.txt"), big);
    wizard_->store().merge_files = {QFile::encodeName(dir.write(QStringLiteral("third.txt"), big)).toStdString(),
                                    QFile::encodeName(second).toStdString()};
    auto& merge = wizard_->scan_2();
    merge.show();
    WhenTitle working(merge, QStringLiteral("Working"), act);
    QTest::mouseClick(merge.cmd_merge, Qt::LeftButton);
    QVERIFY(run_to_end(*wizard_));
    if (later == QLatin1String("failed")) {
      QVERIFY(!working.ran());
      QCOMPARE(toolkit_->messages.size(), std::size_t{1});  // the merge has stopped
      act();
    } else {
      QVERIFY(working.ran());
    }

    if (action == QLatin1String("copy all")) {
      QCOMPARE(QGuiApplication::clipboard()->text(), shown_unique.join(QLatin1Char('\n')));
    } else {
      const QStringList& shown = action == QLatin1String("save unique") ? shown_unique : shown_duplicates;
      QCOMPARE(read_file(target), (shown.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
    if (later == QLatin1String("mid-way")) {
      // The later run, finished, is shown and acted on from now on.
      QCOMPARE(page().lbl_total[0]->text(), QStringLiteral("10000"));
      QCOMPARE(page().lbl_unique[0]->text(), QStringLiteral("4000"));
    } else {
      QCOMPARE(rows(page().List1), shown_unique);
      QCOMPARE(rows(page().List2), shown_duplicates);
    }
    merge.hide();
    page().hide();
  }

  // Copy all puts every address of the list on the clipboard as shown,
  // past the display limit, one per line.
  void copy_all_copies_the_whole_list_data() {
    QTest::addColumn<bool>("unique");
    QTest::newRow("List1") << true;
    QTest::newRow("List2") << false;
  }

  void copy_all_copies_the_whole_list() {
    QFETCH(bool, unique);
    const LongList list = long_list();
    FixtureDir dir;
    show_after_run(list.file, dir.write(QStringLiteral("list.txt"), list.file));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    AddressListBox* box = unique ? page().List1 : page().List2;
    const auto& menu = unique ? page().List1_menu : page().List2_menu;
    choose(menu.menu, [&] { open_context_menu(box); }, menu.copy_all);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             (unique ? list.shown_unique : list.shown_duplicates).join(QLatin1Char('\n')));
  }

  // Ctrl+C on a list box copies the selected row; with none selected the
  // clipboard keeps what it held.
  void ctrl_c_copies_the_selected_row_data() {
    QTest::addColumn<bool>("unique");
    QTest::addColumn<int>("row");  // -1: none selected
    QTest::addColumn<QString>("copied");
    QTest::newRow("List1, a Windows-1252 row") << true << 0 << "caf\u00e9@x.com";
    QTest::newRow("List1, a UTF-8 row") << true << 1 << "\u00c9t\u00e9@y.com";
    QTest::newRow("List2, its first row") << false << 0 << "a32729@x.com";
    QTest::newRow("List1, the truncation row") << true << 32726 << " ... list truncated";
    QTest::newRow("List2, nothing selected") << false << -1 << "before";
  }

  void ctrl_c_copies_the_selected_row() {
    QFETCH(bool, unique);
    QFETCH(int, row);
    QFETCH(QString, copied);
    const LongList list = long_list();
    FixtureDir dir;
    show_after_run(list.file, dir.write(QStringLiteral("list.txt"), list.file));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    AddressListBox* box = unique ? page().List1 : page().List2;
    // The current row differs from the selected one, so copying the wrong
    // one shows.
    box->selectionModel()->setCurrentIndex(box->model()->index(5, 0), QItemSelectionModel::NoUpdate);
    if (row >= 0) box->selectionModel()->select(box->model()->index(row, 0), QItemSelectionModel::Select);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
  }

  // A row shows at most kRowDisplayChars characters of an address and an
  // ellipsis; Ctrl+C still copies the whole address.
  void long_address_row_is_cut_but_copied_whole() {
    const int limit = nimbrel::ui::pages::kRowDisplayChars;
    const QByteArray address = QByteArray(limit + 500, 'x') + "@x.com";
    const QByteArray file = "short@x.com\n" + address + "\n";
    FixtureDir dir;
    show_after_run(file, dir.write(QStringLiteral("list.txt"), file));
    QCOMPARE(page().List1->row_text(0), QStringLiteral("short@x.com"));
    QCOMPARE(page().List1->row_text(1), QString::fromLatin1(address.left(limit)) + QChar(0x2026));
    page().List1->selectionModel()->select(page().List1->model()->index(1, 0), QItemSelectionModel::Select);
    QTest::keyClick(page().List1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromLatin1(address));
  }

 private:
  using Page = nimbrel::ui::pages::results;
  Page& page() { return wizard_->results(); }

  // Opens `menu` by `open`, checks that it pops up without blocking, and
  // chooses `action` in it by keyboard, as a user would.
  static void choose(QMenu* menu, const std::function<void()>& open, QAction* action) {
    open();
    QVERIFY(menu->isVisible());
    const QList<QAction*> actions = menu->actions();
    QVERIFY(actions.contains(action));
    // The keys pass over disabled and hidden entries.
    const auto steps = std::count_if(actions.cbegin(), actions.cbegin() + actions.indexOf(action) + 1,
                                     [](const QAction* entry) { return entry->isEnabled() && entry->isVisible(); });
    for (qsizetype i = 0; i < steps; ++i) QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->activeAction(), action);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!menu->isVisible());
  }

  // A right click on the middle of list's rows.
  static void open_context_menu(QListView* list) {
    const QPoint point = list->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, list->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(list->viewport(), &event);
  }

  // The outcome of a scan of the list at `path` (one of these bytes in a
  // folder of its own when no path is given).
  std::unique_ptr<nimbrel::RunOutcome> outcome_of(const QByteArray& bytes, const QString& path = {}) {
    FixtureDir dir;
    return outcome_of_lists({path.isEmpty() ? dir.write(QStringLiteral("list.txt"), bytes) : path});
  }

  // The outcome of a run over `lists`, as the run pages ask for it.
  std::unique_ptr<nimbrel::RunOutcome> outcome_of_lists(const QStringList& lists) {
    std::vector<std::string> paths;
    for (const QString& list : lists) paths.push_back(QFile::encodeName(list).toStdString());
    nimbrel::RunOptions options;
    options.origins = true;
    return nimbrel::run_lists(paths, seen_, nimbrel::null_progress_sink(), nimbrel::null_event_pump(), options);
  }

  // As at the end of a run over a list of these bytes: the outcome handed
  // over, and the page shown, and so loaded, for the first time.
  void show_after_run(const QByteArray& bytes) { page().show_outcome(outcome_of(bytes)); }

  // As at the end of a scan of the list at `path`, which holds these bytes.
  void show_after_run(const QByteArray& bytes, const QString& path) { page().show_outcome(outcome_of(bytes, path)); }

  QStringList shown_totals() {
    return {page().lbl_total[0]->text(), page().lbl_unique[0]->text(), page().lbl_duplicates[0]->text()};
  }

  nimbrel::SeenSet seen_;
};

QTEST_MAIN(tst_results)
#include "tst_results.moc"
