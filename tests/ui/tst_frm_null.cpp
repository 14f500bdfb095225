// frmNull: the hidden page that holds the shared open-file dialog. It is
// never shown, and its dialog goes through the toolkit.
#include <QTest>
#include <memory>

#include "page_events.h"
#include "page_fixture.h"
#include "pages/frm_null.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::Wizard;
using namespace nimbrel::ui::testing;

class tst_frm_null : public PageTestFixture {
  Q_OBJECT

 private slots:
  void init() {
    make_wizard();
  }

  void cleanup() {
    destroy_wizard();
  }

  void hidden_page_design() {
    auto& page = wizard_->frmNull();
    QCOMPARE(page.objectName(), QStringLiteral("frmNull"));
    QCOMPARE(page.windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(page.geometry(), QRect(0, 0, 70, 61));
    QVERIFY(page.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(page.windowType(), Qt::Tool);  // no taskbar entry
    QVERIFY(page.windowIcon().isNull());
    QCOMPARE(page.palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(!page.isEnabled());
    QVERIFY(!page.isVisible());
  }

  void is_never_shown() {
    auto& page = wizard_->frmNull();
    page.show();
    page.setVisible(true);
    QVERIFY(!page.isVisible());
    QCOMPARE(visible_windows(), QStringList());
  }

  // The dialog yields the path picked or nothing, and starts where the last
  // pick was made.
  void common_dialog_picks_through_the_toolkit() {
    auto& dialog = wizard_->frmNull().CommonDialog1;
    toolkit_->open_file_answers = {QString(), QStringLiteral("/lists/a.txt"), QString()};

    dialog.ShowOpen(nullptr);
    QCOMPARE(dialog.FileName(), QString());
    dialog.ShowOpen(nullptr);
    QCOMPARE(dialog.FileName(), QStringLiteral("/lists/a.txt"));
    dialog.ShowOpen(nullptr);
    QCOMPARE(dialog.FileName(), QString());

    QCOMPARE(toolkit_->open_file_starts, (QStringList{QString(), QString(), QStringLiteral("/lists/a.txt")}));
    QCOMPARE(toolkit_->unscripted, 0);
  }

};

QTEST_MAIN(tst_frm_null)
#include "tst_frm_null.moc"
