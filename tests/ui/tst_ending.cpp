// Closing any page ends the real process at once with status 0, and a merge
// work file that exists at that moment is removed, also in the middle of a
// merge. Each case runs the driver as a child process with a temporary
// folder of its own.
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kTimeoutMs = 60000;  // a hang, not a measurement

// Writes two lists of 400,000 addresses each into `folder`, long enough for
// the merge to be still sorting when the driver acts at its working title,
// and returns their paths.
QStringList write_lists(const QTemporaryDir& folder) {
  QStringList paths;
  for (const char* name : {"a.txt", "b.txt"}) {
    QFile list(folder.filePath(QString::fromLatin1(name)));
    if (!list.open(QIODevice::WriteOnly)) return {};
    QByteArray bytes;
    for (int i = 0; i < 400000; ++i) bytes += QByteArray(name) + QByteArray::number(i) + "@x.com\n";
    list.write(bytes);
    paths << list.fileName();
  }
  return paths;
}

}  // namespace

class tst_ending : public QObject {
  Q_OBJECT

 private slots:
  void closing_a_page_ends_the_process_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("work_file");
    for (const char* page : {"splash", "options", "select_file_1", "select_file_2", "scan_1", "scan_2", "results"}) {
      QTest::newRow(page) << QString::fromLatin1(page) << false;
    }
    QTest::newRow("scan_2 with a live merge work file") << QStringLiteral("scan_2") << true;
  }

  void closing_a_page_ends_the_process() {
    QFETCH(QString, page);
    QFETCH(bool, work_file);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());

    QProcess driver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    driver.setProcessEnvironment(environment);
    QStringList arguments{page};
    if (work_file) arguments << QStringLiteral("--work-file");
    driver.start(QStringLiteral(NIMBREL_CLOSE_DRIVER), arguments);
    QVERIFY2(driver.waitForFinished(kTimeoutMs), "the driver did not end");

    QCOMPARE(driver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(driver.exitCode(), 0);
    if (work_file) {
      const QString path = QString::fromLocal8Bit(driver.readAllStandardOutput()).trimmed();
      QVERIFY2(path.startsWith(temp.path()), qPrintable(path));
      QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    }
    const QStringList left = QDir(temp.path()).entryList({QStringLiteral("nbl*")}, QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList());
  }

  void closing_a_page_during_a_merge_data() {
    QTest::addColumn<QString>("page");
    QTest::newRow("the merge page") << QStringLiteral("scan_2");
    QTest::newRow("select_file_2, after Back") << QStringLiteral("select_file_2");
  }

  void closing_a_page_during_a_merge() {
    QFETCH(QString, page);
    QTemporaryDir temp;
    QTemporaryDir lists;
    QVERIFY(temp.isValid() && lists.isValid());
    const QStringList arguments = QStringList{QStringLiteral("--during-merge"), page} + write_lists(lists);
    QCOMPARE(arguments.size(), 4);

    QProcess driver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    driver.setProcessEnvironment(environment);
    driver.start(QStringLiteral(NIMBREL_CLOSE_DRIVER), arguments);
    QVERIFY2(driver.waitForFinished(kTimeoutMs), "the driver did not end");

    QCOMPARE(driver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(driver.exitCode(), 0);
    // The page was closed while the work file existed.
    QCOMPARE(QString::fromLocal8Bit(driver.readAllStandardOutput()).trimmed(), QStringLiteral("work files: 1"));
    QCOMPARE(QDir(temp.path()).entryList({QStringLiteral("nbl*")}, QDir::Files | QDir::Hidden), QStringList());
  }

  // SIGINT, SIGTERM, SIGHUP or SIGQUIT during a merge end the wizard as
  // that signal ends a program, and leave no work file.
  void a_signal_during_a_merge_data() {
    QTest::addColumn<QString>("signal");
    QTest::addColumn<int>("number");
    QTest::newRow("SIGINT") << QStringLiteral("INT") << int{SIGINT};
    QTest::newRow("SIGTERM") << QStringLiteral("TERM") << int{SIGTERM};
    QTest::newRow("SIGHUP") << QStringLiteral("HUP") << int{SIGHUP};
    QTest::newRow("SIGQUIT") << QStringLiteral("QUIT") << int{SIGQUIT};
  }

  void a_signal_during_a_merge() {
    QFETCH(QString, signal);
    QFETCH(int, number);
    QTemporaryDir temp;
    QTemporaryDir lists;
    QTemporaryDir runtime;  // Qt's own, kept out of TMPDIR
    QVERIFY(temp.isValid() && lists.isValid() && runtime.isValid());
    const QStringList arguments = QStringList{QStringLiteral("--signal-during-merge"), signal} + write_lists(lists);
    QCOMPARE(arguments.size(), 4);

    QProcess driver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    driver.setProcessEnvironment(environment);
    driver.start(QStringLiteral(NIMBREL_CLOSE_DRIVER), arguments);
    QVERIFY2(driver.waitForFinished(kTimeoutMs), "the driver did not end");

    QCOMPARE(driver.exitStatus(), QProcess::CrashExit);
    QCOMPARE(driver.exitCode(), number);
    // The signal came while the work file existed.
    QCOMPARE(QString::fromLocal8Bit(driver.readAllStandardOutput()).trimmed(), QStringLiteral("work files: 1"));
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
  }

  // One SIGTERM ends the wizard busy with a merge while a modal message box
  // waits for an answer: the process ends by that signal, with no work
  // file left, and neither the box nor the merge comes back.
  void one_sigterm_ends_a_busy_wizard() {
    QTemporaryDir temp;
    QTemporaryDir lists;
    QTemporaryDir runtime;
    QVERIFY(temp.isValid() && lists.isValid() && runtime.isValid());
    const QStringList arguments = QStringList{QStringLiteral("--signal-while-busy")} + write_lists(lists);
    QCOMPARE(arguments.size(), 3);
    QProcess driver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    driver.setProcessEnvironment(environment);
    driver.start(QStringLiteral(NIMBREL_CLOSE_DRIVER), arguments);
    QVERIFY2(driver.waitForFinished(kTimeoutMs), "the driver did not end");
    QCOMPARE(driver.exitStatus(), QProcess::CrashExit);
    QCOMPARE(driver.exitCode(), int{SIGTERM});
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
  }
};

QTEST_MAIN(tst_ending)
#include "tst_ending.moc"
