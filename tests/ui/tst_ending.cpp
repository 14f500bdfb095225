// Closing any page ends the real process at once with status 0, and a merge
// work file that exists at that moment is removed. Each case runs the
// driver as a child process with a temporary folder of its own.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kTimeoutMs = 60000;  // a hang, not a measurement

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
};

QTEST_MAIN(tst_ending)
#include "tst_ending.moc"
