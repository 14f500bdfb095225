// Under a real window manager each page stands centred by its outer frame,
// title bar and borders included, the first time it is shown. Runs on an X
// server of its own under openbox (see with-openbox); the frame is read from
// the X server itself, not from the toolkit.
#include <QProcess>
#include <cstdlib>
#include <QRect>
#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "page_window.h"
#include "pages.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::PageWindow;
using nimbrel::ui::Wizard;
namespace testing = nimbrel::ui::testing;

namespace {

QString xwininfo(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xwininfo"), arguments);
  if (!process.waitForFinished(5000) || process.exitCode() != 0) return {};
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

long field(const QString& text, const char* label) {
  const QRegularExpression pattern(QStringLiteral("%1:\\s*(-?(0x)?[0-9a-fA-F]+)").arg(QLatin1String(label)));
  const QRegularExpressionMatch match = pattern.match(text);
  return match.hasMatch() ? match.captured(1).toLong(nullptr, 0) : -1;
}

// The outermost window that holds `window` below the root (the window
// manager's frame), with its X border, in screen pixels; null if unknown.
QRect outer_frame(WId window) {
  QString id = QStringLiteral("0x%1").arg(window, 0, 16);
  for (int depth = 0; depth < 8; ++depth) {
    const QString tree = xwininfo({QStringLiteral("-tree"), QStringLiteral("-id"), id});
    const long root = field(tree, "Root window id");
    const long parent = field(tree, "Parent window id");
    if (root < 0 || parent < 0) return {};
    if (parent == root) break;
    id = QStringLiteral("0x%1").arg(parent, 0, 16);
  }
  const QString info = xwininfo({QStringLiteral("-id"), id});
  const long border = field(info, "Border width");
  return QRect(int(field(info, "Absolute upper-left X")), int(field(info, "Absolute upper-left Y")),
               int(field(info, "Width") + 2 * border), int(field(info, "Height") + 2 * border));
}

QSize screen_size() {
  const QString root = xwininfo({QStringLiteral("-root")});
  return {int(field(root, "Width")), int(field(root, "Height"))};
}

// True iff `outer` stands within a pixel of the middle of `screen`.
bool centred(const QRect& outer, const QSize& screen) {
  const int left_gap = outer.left();
  const int right_gap = screen.width() - (outer.left() + outer.width());
  const int top_gap = outer.top();
  const int bottom_gap = screen.height() - (outer.top() + outer.height());
  return std::abs(left_gap - right_gap) <= 2 && std::abs(top_gap - bottom_gap) <= 2;
}

}  // namespace

class tst_window_manager : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(!xwininfo({QStringLiteral("-root")}).isEmpty(), "xwininfo (x11-utils) cannot read the X server");
    QVERIFY2(!xwininfo({QStringLiteral("-root"), QStringLiteral("-tree")}).isEmpty(), "no X server");
  }

  // One wizard for all rows, as in a real run: the first page shown is
  // framed only when mapped, the later ones by a frame already known.
  void outer_frame_is_centred_data() {
    QTest::addColumn<QString>("page");
    for (const char* page : testing::kWizardPages) QTest::newRow(page) << QString::fromLatin1(page);
  }

  void outer_frame_is_centred() {
    QFETCH(QString, page);
    PageWindow& window = testing::page_named(*wizard_, page);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize screen = screen_size();
    QRect outer;
    QVERIFY2(QTest::qWaitFor([&] { return (outer = outer_frame(window.winId())).height() > window.height(); }, 5000),
             "the window manager never framed the page");
    // A page is centred again once its frame is known: give that its time.
    (void)QTest::qWaitFor([&] { return centred(outer = outer_frame(window.winId()), screen); }, 3000);
    QVERIFY2(centred(outer, screen), qPrintable(QStringLiteral("outer frame %1,%2 %3x%4 on a %5x%6 screen")
                                                     .arg(outer.x())
                                                     .arg(outer.y())
                                                     .arg(outer.width())
                                                     .arg(outer.height())
                                                     .arg(screen.width())
                                                     .arg(screen.height())));
    window.hide();
  }

 private:
  std::unique_ptr<testing::ScriptedToolkit> toolkit_ = std::make_unique<testing::ScriptedToolkit>();
  std::unique_ptr<Wizard> wizard_ = std::make_unique<Wizard>(*toolkit_);
};

QTEST_MAIN(tst_window_manager)
#include "tst_window_manager.moc"
