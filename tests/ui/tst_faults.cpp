// Faults met by a scan or a merge, driven through the real pages: the lists
// picked in the open-file dialog, Next, then Scan or Merge. A fault ends in
// one "Nimbrel" message naming the file and the system's reason, with the
// page idle again, nothing loaded, the results never shown and no work file
// left in the temporary folder; the page then runs the next list normally.
// A list that is unusual but readable (one huge line, NUL bytes, random
// bytes, no line end at the end) ends in its correct outcome. One more case
// runs ten million addresses through scan_1; it is slow and runs as a test
// of its own.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QStorageInfo>
#include <QTest>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <random>

#include "fixtures.h"
#include "nimbrel/misc.h"
#include "nimbrel/text.h"
#include "page_events.h"
#include "pages/results.h"
#include "pages/scan_1.h"
#include "pages/scan_2.h"
#include "pages/select_file_1.h"
#include "pages/select_file_2.h"
#include "run_checks.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::MessageKind;
using nimbrel::ui::Wizard;
using namespace nimbrel::ui::testing;

namespace {

constexpr int kShown = nimbrel::ui::pages::kListDisplayLimit;

// What a results list box shows for these addresses: the first kShown, then
// the truncation row if any were left out.
QStringList shown_rows(const QList<QByteArray>& addresses) {
  QStringList texts;
  for (qsizetype i = 0; i < addresses.size() && i < kShown; ++i) {
    QString text = QString::fromStdString(nimbrel::display_text(addresses[i].toStdString()));
    if (text.size() > nimbrel::ui::pages::kRowDisplayChars) {
      text.truncate(nimbrel::ui::pages::kRowDisplayChars);
      text += QChar(0x2026);
    }
    texts << text;
  }
  if (addresses.size() > kShown) texts << QString::fromLatin1(nimbrel::ui::pages::kTruncationRow);
  return texts;
}

// The items of one list by the list rules, done the plain way on the whole
// input, folded: the oracle for the lists below.
QList<QByteArray> reference_items(QByteArray in) {
  if (in.startsWith("\xEF\xBB\xBF")) in.remove(0, 3);
  if (const qsizetype z = in.indexOf('\x1A'); z >= 0) in.truncate(z);
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const auto line_end = [](char c) { return c == '\r' || c == '\n'; };
  const auto delimiter = [&](char c) { return c == ',' || line_end(c); };

  QList<QByteArray> items;
  qsizetype i = 0;
  const qsizetype n = in.size();
  while (i < n) {
    while (i < n && blank(in[i])) ++i;
    QByteArray item;
    if (i < n && in[i] == '"') {
      qsizetype j = i + 1;
      while (j < n && in[j] != '"' && !line_end(in[j])) ++j;
      item = in.mid(i + 1, j - i - 1);
      if (j < n && in[j] == '"') {
        ++j;
        while (j < n && !delimiter(in[j])) ++j;
      }
      i = j;
    } else {
      qsizetype j = i;
      while (j < n && !delimiter(in[j])) ++j;
      qsizetype end = j;
      while (end > i && blank(in[end - 1])) --end;
      item = in.mid(i, end - i);
      i = j;
    }
    if (!item.isEmpty()) items << QByteArray::fromStdString(nimbrel::fold_case(item.toStdString()));
    if (i < n) {
      if (in[i] == '\r' && i + 1 < n && in[i + 1] == '\n') ++i;
      ++i;
    }
  }
  return items;
}

// `size` bytes from a fixed seed. Without `ctrl_z` no byte is 26, which
// would end the list there. Never starts with a UTF-16 byte-order mark,
// which is refused rather than read.
QByteArray random_bytes(qsizetype size, unsigned seed, bool ctrl_z) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  QByteArray bytes(size, Qt::Uninitialized);
  for (char& c : bytes) {
    int b = byte(generator);
    if (!ctrl_z && b == 26) b = 27;
    c = static_cast<char>(b);
  }
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) bytes[0] = 'x';
  return bytes;
}

// A kernel attribute that stat() calls an ordinary file and that opens for
// reading, but whose read() fails: write-only attributes fail so even for
// root. Empty when this system has none.
QString unreadable_attribute() {
  for (const char* path : {"/sys/bus/pci/rescan", "/sys/fs/cgroup/memory/memory.force_empty",
                           "/sys/fs/cgroup/blkio/blkio.reset_stats", "/sys/fs/cgroup/devices/devices.allow"}) {
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char byte;
    const bool fails = ::read(fd, &byte, 1) < 0;
    ::close(fd);
    if (fails) return QString::fromLatin1(path);
  }
  return {};
}


// The process's peak resident memory, in bytes, since the last reset_peak().
qint64 peak_memory() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
  }
  return -1;
}
bool reset_peak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// Address i of the generated long list, as it first appears.
QByteArray generated_address(qint64 i) {
  return "user" + QByteArray::number(i) + "@host" + QByteArray::number(i % 97) + ".example";
}

// Appends address i, in capitals if asked, and line_end to out, without
// the temporaries of generated_address(): ten million are written.
void append_address(QByteArray& out, qint64 i, bool capitals, const char* line_end) {
  char digits[24];
  out += capitals ? "USER" : "user";
  out.append(digits, std::to_chars(digits, digits + sizeof digits, i).ptr - digits);
  out += capitals ? "@HOST" : "@host";
  out.append(digits, std::to_chars(digits, digits + sizeof digits, i % 97).ptr - digits);
  out += capitals ? ".EXAMPLE" : ".example";
  out += line_end;
}

}  // namespace

// `n` lines "u@x.com", one address repeated: long to read, one entry a line.
QByteArray many_addresses(int n) {
  QByteArray bytes;
  bytes.reserve(static_cast<qsizetype>(n) * 8);
  for (int i = 0; i < n; ++i) bytes += "u@x.com\n";
  return bytes;
}

class tst_faults : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    toolkit_ = std::make_unique<ScriptedToolkit>();
    tmpdir_ = std::make_unique<PrivateTmpdir>();
    dir_ = std::make_unique<FixtureDir>();
    wizard_ = std::make_unique<Wizard>(*toolkit_);
  }

  void cleanup() {
    QCOMPARE(toolkit_->endings, 0);
    QCOMPARE(toolkit_->unscripted, 0);
    QVERIFY(!wizard_->run_going());
    QCOMPARE(tmpdir_->work_files(), QStringList());
    wizard_.reset();
    dir_.reset();
    tmpdir_.reset();
    toolkit_.reset();
    QCOMPARE(visible_windows(), QStringList());
  }

  // One row per fault and page. `reason` is part of the system's reason
  // that the message must give.
  void fault_stops_the_run_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    const QString no_such = QStringLiteral("No such file or directory");
    QTest::newRow("scan_1: list removed after it was chosen") << "scan_1" << "removed" << no_such;
    QTest::newRow("scan_1: folder in place of the list") << "scan_1" << "folder" << "is a folder";
    QTest::newRow("scan_1: list that cannot be read") << "scan_1" << "unreadable" << "cannot read: ";
    QTest::newRow("scan_1: list rewritten while it is read") << "scan_1" << "changed" << "changed while it was read";
    QTest::newRow("scan_2: list removed after it was chosen") << "scan_2" << "removed" << no_such;
    QTest::newRow("scan_2: list removed while the first is copied") << "scan_2" << "removed mid-run" << no_such;
    QTest::newRow("scan_2: folder chosen as a list") << "scan_2" << "folder" << "is a folder";
    QTest::newRow("scan_2: list that cannot be read") << "scan_2" << "unreadable" << "cannot read: ";
    QTest::newRow("scan_2: list rewritten while it is copied") << "scan_2" << "changed" << "changed while it was read";
    QTest::newRow("scan_2: temporary folder missing") << "scan_2" << "no tmp" << no_such;
    QTest::newRow("scan_2: temporary folder is a file") << "scan_2" << "tmp is a file" << "not a folder";
    QTest::newRow("scan_2: temporary folder read-only") << "scan_2" << "read-only tmp" << "Read-only file system";
    QTest::newRow("scan_2: disk fills while the work file is written")
        << "scan_2" << "full" << "is full.\n\nFree some space there, or start Nimbrel with TMPDIR set";
  }

  void fault_stops_the_run() {
    QFETCH(QString, page);
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    const bool merge = page == QLatin1String("scan_2");
    const bool mid_run = fault == QLatin1String("changed") || fault == QLatin1String("removed mid-run");
    // A faulty list read while it is read is long, so that the run is still
    // reading it when the fault comes.
    const QString first = dir_->write(QStringLiteral("first.txt"),
                                      merge && mid_run ? many_addresses(3000000) : QByteArray(100000, 'a') + "\n");
    QString list = dir_->write(QStringLiteral("list.txt"), !merge && mid_run ? many_addresses(3000000) : "b@x.com\n");
    QString named = list;  // what the message must name

    if (fault == QLatin1String("unreadable")) {
      list = named = unreadable_attribute();
      if (list.isEmpty()) QSKIP("no kernel attribute here whose read fails");
    } else if (fault == QLatin1String("folder") && merge) {
      list = named = dir_->file(QStringLiteral("folder"));
      QVERIFY(QDir().mkdir(list));
    }

    if (merge) {
      choose_merge({first, list});
    } else {
      choose_scan(list);
    }

    std::unique_ptr<nimbrel::testing::ScopedTmpfs> tmpfs;
    // Done once the run has opened the list it reads first.
    std::function<void()> during;
    if (fault == QLatin1String("removed")) {
      QVERIFY(QFile::remove(list));
    } else if (fault == QLatin1String("folder") && !merge) {
      QVERIFY(QFile::remove(list));
      QVERIFY(QDir().mkdir(list));
    } else if (fault == QLatin1String("changed")) {
      // A new modification time, as a save by another program gives.
      named = merge ? first : list;
      const QByteArray changed = QFile::encodeName(named);
      during = [changed] {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
        QVERIFY(::utimensat(AT_FDCWD, changed.constData(), times, 0) == 0);
      };
    } else if (fault == QLatin1String("removed mid-run")) {
      during = [list] { QVERIFY(QFile::remove(list)); };
    } else if (fault == QLatin1String("no tmp")) {
      named = dir_->file(QStringLiteral("nowhere"));
      tmpdir_->point_at(named);
    } else if (fault == QLatin1String("tmp is a file")) {
      named = dir_->write(QStringLiteral("plain-file"), "");
      tmpdir_->point_at(named);
    } else if (fault == QLatin1String("read-only tmp")) {
      named = dir_->file(QStringLiteral("ro"));
      tmpfs = mount_tmpfs(named, "size=64k,mode=0777");
      if (!tmpfs->mounted() || !tmpfs->make_read_only()) QSKIP("cannot mount a read-only tmpfs here");
      tmpdir_->point_at(named);
    } else if (fault == QLatin1String("full")) {
      const QString small = dir_->file(QStringLiteral("small"));
      named = small + QStringLiteral("/\n");  // the folder, on a line of its own
      tmpfs = mount_tmpfs(small, "size=16k");
      if (!tmpfs->mounted()) QSKIP("cannot mount a small tmpfs here");
      tmpdir_->point_at(small);
    }

    auto& run_page = merge ? static_cast<nimbrel::ui::pages::ScanPage&>(wizard_->scan_2())
                           : static_cast<nimbrel::ui::pages::ScanPage&>(wizard_->scan_1());
    QPushButton* run = merge ? wizard_->scan_2().cmd_merge : wizard_->scan_1().cmd_next;
    click(run);
    if (during) {
      QVERIFY2(wait_until([&] { return is_open(merge ? first : list); }), "the run never opened the list");
      during();
    }
    QVERIFY(run_to_end(*wizard_));

    // Nothing partly read is shown as an outcome.
    QVERIFY2(!wizard_->results().loaded(), "the run went on to the results");
    QCOMPARE(visible_windows(), QStringList{page});
    QVERIFY2(wizard_->results().outcome() == nullptr, "a stopped run handed an outcome over");
    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    const auto& message = toolkit_->messages.front();
    QCOMPARE(message.kind, MessageKind::kInformation);
    QCOMPARE(message.title, QStringLiteral("Nimbrel"));
    QCOMPARE(message.owner.data(), static_cast<QWidget*>(&run_page));
    QVERIFY2(message.text.contains(named), qPrintable(message.text));
    QVERIFY2(message.text.contains(reason), qPrintable(message.text));
    check_idle(run_page, *run);
    if (QTest::currentTestFailed()) return;
    if (tmpfs) QCOMPARE(work_files_in(QFile::decodeName(QByteArray::fromStdString(tmpfs->where()))), QStringList());
    tmpfs.reset();

    // The page runs usable lists as before.
    tmpdir_->point_at(tmpdir_->path());
    const QString good = dir_->write(QStringLiteral("good.txt"), "c@x.com\nC@X.COM\n");
    dir_->write(QStringLiteral("first.txt"), QByteArray(100000, 'a') + "\n");
    if (merge) {
      wizard_->store().merge_files = {QFile::encodeName(first).toStdString(), QFile::encodeName(good).toStdString()};
    } else {
      wizard_->store().selected_file = QFile::encodeName(good).toStdString();
    }
    click(run);
    QVERIFY(run_to_end(*wizard_));
    QCOMPARE(visible_windows(), QStringList{"results"});
    QCOMPARE(totals(), merge ? (QStringList{"3", "2", "1"}) : (QStringList{"2", "1", "1"}));
    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    wizard_->results().hide();
  }

  // A work file that cannot be removed once the merge has finished (the
  // temporary folder turned read-only by a read-only bind mount over it
  // while the lists are copied) leaves the results shown, with one message
  // over them naming the work file and the reason.
  void undeletable_work_file_leaves_the_results_with_a_warning() {
    // Only a work file with a name can fail to be removed: as on a file
    // system without nameless files.
    wizard_->scan_2().temporaries = nimbrel::Temporaries::kNamed;
    const QString tmp = tmpdir_->path();
    const QByteArray folder = QFile::encodeName(tmp);
    // Long, so that the merge is still going once its work file is seen.
    choose_merge({dir_->write(QStringLiteral("a.txt"), "a@x.com\nb@x.com\n" + many_addresses(3000000)),
                  dir_->write(QStringLiteral("b.txt"), "A@X.COM\n")});
    bool mounted = false;
    QStringList work;
    click(wizard_->scan_2().cmd_merge);
    QVERIFY(wait_until([&] { return !(work = tmpdir_->work_files()).isEmpty(); }));
    mounted = ::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) == 0;
    if (mounted && ::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      ::umount(folder.constData());
      mounted = false;
    }
    QVERIFY(run_to_end(*wizard_));
    if (!mounted) {
      wizard_->results().hide();
      QSKIP("cannot make the temporary folder read-only here");
    }
    QVERIFY(::umount(folder.constData()) == 0);
    QCOMPARE(work.size(), 1);
    const QString path = tmp + QLatin1Char('/') + work.front();

    QCOMPARE(visible_windows(), QStringList{"results"});
    QCOMPARE(totals(), (QStringList{"3000003", "3", "3000000"}));
    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    const auto& message = toolkit_->messages.front();
    QCOMPARE(message.kind, MessageKind::kInformation);
    QCOMPARE(message.title, QStringLiteral("Nimbrel"));
    QCOMPARE(message.owner.data(), static_cast<QWidget*>(&wizard_->results()));
    QVERIFY2(message.text.contains(QLatin1Char('\n') + path + QLatin1Char('\n')), qPrintable(message.text));
    QVERIFY2(message.text.contains(QStringLiteral("cannot remove: Read-only file system")), qPrintable(message.text));
    // Emptied, so that no copy of the addresses stays.
    QCOMPARE(QFileInfo(path).size(), 0);
    QVERIFY(QFile::remove(path));
    wizard_->results().hide();
  }

  // Lists that are odd but readable, each with the outcome that the list
  // rules give (computed by reference_items above, list by list).
  void unusual_list_gives_its_outcome_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QList<QByteArray>>("lists");
    QTest::addColumn<bool>("tmp_missing");
    const QByteArray nul_only(65536, '\0');
    // A reader that stopped at a NUL would take the first three for one address.
    const QByteArray nul_inside("a\0b\nA\0C\na\0c\n\0\n\0\n", 16);
    QTest::newRow("scan_1: NUL bytes only") << "scan_1" << QList<QByteArray>{nul_only} << false;
    QTest::newRow("scan_1: NUL bytes inside addresses") << "scan_1" << QList<QByteArray>{nul_inside} << false;
    QTest::newRow("scan_2: NUL bytes, no line end between lists")
        << "scan_2" << QList<QByteArray>{nul_inside.left(7), nul_inside.mid(8)} << false;
    // Byte 26 (Ctrl-Z) ends a list; in random bytes it comes within the
    // first few hundred. Without it, 4 MB give some 48000 addresses, a few
    // hundred of them repeats: past the display limit of List1.
    QTest::newRow("scan_1: random bytes") << "scan_1" << QList<QByteArray>{random_bytes(1 << 20, 1, true)} << false;
    QTest::newRow("scan_1: random bytes without Ctrl-Z")
        << "scan_1" << QList<QByteArray>{random_bytes(4 << 20, 2, false)} << false;
    QTest::newRow("scan_2: random bytes")
        << "scan_2" << QList<QByteArray>{random_bytes(1 << 20, 3, true), random_bytes(1 << 20, 4, true)} << false;
    QTest::newRow("scan_2: random bytes without Ctrl-Z")
        << "scan_2" << QList<QByteArray>{random_bytes(2 << 20, 5, false), random_bytes(2 << 20, 6, false)} << false;
    QTest::newRow("scan_1: last line without line end")
        << "scan_1" << QList<QByteArray>{"a@x.com\r\nB@x.com"} << false;
    QTest::newRow("scan_1: last line an open quote without line end")
        << "scan_1" << QList<QByteArray>{"a@x.com\n\"b@x.com"} << false;
    QTest::newRow("scan_2: last lines without line end")
        << "scan_2" << QList<QByteArray>{"a@x.com\r\nB@x.com", "\"c@x.com", "b@x.com"} << false;
    QTest::newRow("scan_1: temporary folder missing, which a scan does not need")
        << "scan_1" << QList<QByteArray>{"a@x.com\nA@X.COM\n"} << true;
  }

  void unusual_list_gives_its_outcome() {
    QFETCH(QString, page);
    QFETCH(QList<QByteArray>, lists);
    QFETCH(bool, tmp_missing);
    const bool merge = page == QLatin1String("scan_2");
    QStringList paths;
    QList<QByteArray> entries;
    for (qsizetype i = 0; i < lists.size(); ++i) {
      paths << dir_->write(QStringLiteral("list%1.txt").arg(i), lists[i]);
      entries << reference_items(lists[i]);
    }
    QList<QByteArray> unique;
    QList<QByteArray> repeats;
    QSet<QByteArray> met;
    for (const QByteArray& e : entries) {
      if (met.contains(e)) {
        repeats << e;
      } else {
        met.insert(e);
        unique << e;
      }
    }
    if (tmp_missing) tmpdir_->point_at(dir_->file(QStringLiteral("nowhere")));

    // Bytes that happen to hold a "Name <address>" item make the page ask
    // which reading to use; No keeps the classic one, which this checks.
    toolkit_->yes_no_answers = {false};
    if (merge) {
      choose_merge(paths);
      click(wizard_->scan_2().cmd_merge);
      QVERIFY(run_to_end(*wizard_));
    } else {
      choose_scan(paths.front());
      click(wizard_->scan_1().cmd_next);
      QVERIFY(run_to_end(*wizard_));
    }
    std::erase_if(toolkit_->messages, [](const auto& m) { return m.kind == MessageKind::kYesNo; });
    toolkit_->yes_no_answers.clear();

    QVERIFY2(toolkit_->messages.empty(), qPrintable(toolkit_->messages.empty() ? QString() : toolkit_->messages.front().text));
    QCOMPARE(visible_windows(), QStringList{"results"});
    QCOMPARE(totals(), (QStringList{QString::number(entries.size()), QString::number(unique.size()),
                                    QString::number(repeats.size())}));
    const auto& results = wizard_->results();
    QCOMPARE(rows(results.List1), shown_rows(unique));
    QCOMPARE(rows(results.List2), shown_rows(repeats));
    wizard_->results().hide();
  }

  // One line of 200 MB is one address: it is loaded, counted and shown,
  // and drawing the results list with it neither fails nor stalls.
  void a_200_mb_line_is_one_address_data() {
    QTest::addColumn<QString>("page");
    QTest::newRow("scan_1") << "scan_1";
    QTest::newRow("scan_2") << "scan_2";
  }

  void a_200_mb_line_is_one_address() {
    QFETCH(QString, page);
    const bool merge = page == QLatin1String("scan_2");
    constexpr qsizetype kLength = 200 * 1000 * 1000;
    if (QStorageInfo(dir_->path()).bytesAvailable() < 3 * kLength) QSKIP("not enough disk for a 200 MB list");
    const QString path = dir_->file(QStringLiteral("long.txt"));
    {
      QFile out(path);
      QVERIFY(out.open(QIODevice::WriteOnly));
      const QByteArray block(1 << 20, 'A');
      for (qsizetype done = 0; done < kLength; done += block.size()) {
        const qsizetype n = std::min<qsizetype>(block.size(), kLength - done);
        QCOMPARE(out.write(block.constData(), n), n);
      }
      QCOMPARE(out.write("\r\n"), qint64{2});
    }

    if (merge) {
      choose_merge({path, dir_->write(QStringLiteral("short.txt"), "")});
    } else {
      choose_scan(path);
    }
    const bool peak_known = reset_peak();
    const qint64 before = peak_memory();
    click(merge ? wizard_->scan_2().cmd_merge : wizard_->scan_1().cmd_next);
    QVERIFY(run_to_end(*wizard_));

    QVERIFY(toolkit_->messages.empty());
    QCOMPARE(visible_windows(), QStringList{"results"});
    QCOMPARE(totals(), (QStringList{"1", "1", "0"}));
    auto& results = wizard_->results();
    QCOMPARE(results.List1->count(), 1);
    QCOMPARE(results.List2->count(), 0);
    // The row shows the address, or as much of its beginning as fits.
    const QString row = results.List1->row_text(0);
    QVERIFY(!row.isEmpty() && row.size() <= kLength);
    QCOMPARE(row.left(64), QString(std::min<qsizetype>(64, row.size()), QLatin1Char('a')));
    QVERIFY(!results.List1->grab().isNull());
    const qint64 peak = peak_memory();
    if (peak_known && before > 0 && peak > 0) {
      // The entry once in the store and once as the row's UTF-16 text,
      // with room for the copies made along the way; many times that means
      // the line is copied or measured glyph by glyph.
      const qint64 grew = peak - before;
      qInfo("peak memory grew by %lld MB", grew / 1000000);
      QVERIFY2(grew < 6 * kLength, qPrintable(QStringLiteral("grew by %1 MB").arg(grew / 1000000)));
    }
    results.hide();
  }

  // Ten million addresses, 7M distinct and 3M repeats placed by
  // construction, through select_file_1 and scan_1 with the wizard's own
  // event pump.
  void ten_million_addresses_through_scan_1() {
    if (!qEnvironmentVariableIsSet("NIMBREL_SLOW_TESTS")) QSKIP("slow: it runs as the test tst_faults_10m");
    constexpr qint64 blocks = 1000000;  // 7 new addresses and 3 repeats each
    constexpr qint64 total = blocks * 10;
    if (QStorageInfo(dir_->path()).bytesAvailable() < total * 40) QSKIP("not enough disk for the list");

    // Block b holds addresses 7b .. 7b+6, then 7b, 7b+3 and 7b+6 again, the
    // first and last of these in capitals.
    const QString path = dir_->file(QStringLiteral("ten-million.txt"));
    {
      std::FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
      QVERIFY(out != nullptr);
      QByteArray buffer;
      buffer.reserve(2 << 20);
      bool written = true;
      for (qint64 b = 0; b < blocks; ++b) {
        for (qint64 i = 7 * b; i < 7 * b + 7; ++i) append_address(buffer, i, false, "\n");
        append_address(buffer, 7 * b, true, "\n");
        append_address(buffer, 7 * b + 3, false, "\n");
        append_address(buffer, 7 * b + 6, true, "\r\n");
        if (buffer.size() > (1 << 20) || b + 1 == blocks) {
          written = written && std::fwrite(buffer.constData(), 1, buffer.size(), out) == std::size_t(buffer.size());
          buffer.clear();
        }
      }
      QVERIFY(std::fclose(out) == 0 && written);
    }

    choose_scan(path);
    QElapsedTimer timer;
    timer.start();
    click(wizard_->scan_1().cmd_next);
    QVERIFY(run_to_end(*wizard_));
    qInfo("%lld addresses: Scan to results in %.1f s", total, timer.elapsed() / 1000.0);

    QVERIFY(toolkit_->messages.empty());
    QCOMPARE(visible_windows(), QStringList{"results"});
    QCOMPARE(wizard_->scan_1().Label7->text(), QStringLiteral("of %1 addresses").arg(total));
    QCOMPARE(totals(), (QStringList{QString::number(total), QString::number(blocks * 7), QString::number(blocks * 3)}));
    QStringList first;
    QStringList again;
    for (int k = 0; k < kShown; ++k) {
      first << QString::fromLatin1(generated_address(k));
      again << QString::fromLatin1(generated_address(7 * (k / 3) + 3 * (k % 3)));
    }
    first << QString::fromLatin1(nimbrel::ui::pages::kTruncationRow);
    again << QString::fromLatin1(nimbrel::ui::pages::kTruncationRow);
    QCOMPARE(rows(wizard_->results().List1), first);
    QCOMPARE(rows(wizard_->results().List2), again);
    QCOMPARE(tmpdir_->work_files(), QStringList());
    wizard_->results().hide();
  }

 private:
  // select_file_1: the dialog answers `path`, then Next; scan_1 is shown.
  QWidget& run_page_named(const QString& page) {
    return page == QLatin1String("scan_2") ? static_cast<QWidget&>(wizard_->scan_2())
                                           : static_cast<QWidget&>(wizard_->scan_1());
  }

  void choose_scan(const QString& path) {
    auto& choose = wizard_->select_file_1();
    choose.show();
    toolkit_->open_file_answers.push_back(path);
    click(choose.cmd_select);
    click(choose.cmd_next);
    QCOMPARE(visible_windows(), QStringList{"scan_1"});
  }

  // select_file_2: the dialog answers each of `paths`, then Next; scan_2 is shown.
  void choose_merge(const QStringList& paths) {
    auto& choose = wizard_->select_file_2();
    choose.show();
    for (const QString& path : paths) {
      toolkit_->open_file_answers.push_back(path);
      click(choose.cmd_add);
    }
    click(choose.cmd_next);
    QCOMPARE(visible_windows(), QStringList{"scan_2"});
  }

  QStringList totals() {
    auto& results = wizard_->results();
    return {results.lbl_total[0]->text(), results.lbl_unique[0]->text(), results.lbl_duplicates[0]->text()};
  }

  std::unique_ptr<ScriptedToolkit> toolkit_;
  std::unique_ptr<PrivateTmpdir> tmpdir_;
  std::unique_ptr<FixtureDir> dir_;
  std::unique_ptr<Wizard> wizard_;
};

QTEST_MAIN(tst_faults)
#include "tst_faults.moc"
