// The committed screenshots (docs/screenshots) against what the program
// renders now: scripts/screenshots' own renderer is run into a scratch
// folder and every image must match its committed copy within a small
// tolerance, so that a change of look cannot leave the pictures stale.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>

class tst_screenshots : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void matches_the_committed_image_data();
  void matches_the_committed_image();

 private:
  QTemporaryDir rendered_;
};

void tst_screenshots::initTestCase() {
  QVERIFY(rendered_.isValid());
  QProcess renderer;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  renderer.setProcessEnvironment(environment);
  renderer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  renderer.start(QStringLiteral(NIMBREL_SCREENSHOTS),
                 {rendered_.path(), QStringLiteral(NIMBREL_SOURCE_DIR "/samples/example-list.txt")});
  QVERIFY(renderer.waitForFinished(120000));
  QCOMPARE(renderer.exitStatus(), QProcess::NormalExit);
  QCOMPARE(renderer.exitCode(), 0);
}

void tst_screenshots::matches_the_committed_image_data() {
  QTest::addColumn<QString>("name");
  // The share of pixels that may differ. A run page is caught halfway
  // through a run, at whatever percentage it had reached (its bar and
  // percent text move by a few pixels); every other page must match but for
  // a few pixels of font smoothing.
  QTest::addColumn<double>("tolerance");
  const QDir committed(QStringLiteral(NIMBREL_SOURCE_DIR "/docs/screenshots"));
  const QStringList names = committed.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
  QVERIFY(!names.isEmpty());
  for (const QString& name : names) {
    const bool running = name.endsWith(QStringLiteral("_running.png"));
    QTest::newRow(qPrintable(name)) << name << (running ? 0.02 : 0.001);
  }
}

void tst_screenshots::matches_the_committed_image() {
  QFETCH(QString, name);
  QFETCH(double, tolerance);
  const QImage committed =
      QImage(QStringLiteral(NIMBREL_SOURCE_DIR "/docs/screenshots/") + name).convertToFormat(QImage::Format_RGB32);
  const QImage rendered = QImage(rendered_.filePath(name)).convertToFormat(QImage::Format_RGB32);
  QVERIFY2(!rendered.isNull(), qPrintable(name + QStringLiteral(" was not rendered")));
  QCOMPARE(rendered.size(), committed.size());
  qint64 differing = 0;
  for (int y = 0; y < committed.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(committed.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(rendered.constScanLine(y));
    for (int x = 0; x < committed.width(); ++x) {
      const int step = std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x])) +
                       std::abs(qBlue(a[x]) - qBlue(b[x]));
      if (step > 48) ++differing;
    }
  }
  const double share = double(differing) / (double(committed.width()) * committed.height());
  QVERIFY2(share <= tolerance,
           qPrintable(QStringLiteral("%1: %2 pixels (%3 %) differ from what the program renders now; "
                                     "run scripts/screenshots and commit the images")
                          .arg(name)
                          .arg(differing)
                          .arg(share * 100, 0, 'f', 2)));
}

QTEST_GUILESS_MAIN(tst_screenshots)
#include "tst_screenshots.moc"
