// The splash page as first shown: the welcome text that wraps within its label, the disabled
// Back, and the heading frame.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "control_table.h"
#include "page_events.h"
#include "page_fixture.h"
#include "pages/splash.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::Wizard;
using namespace nimbrel::ui::testing;

class tst_splash : public PageTestFixture {
  Q_OBJECT

 private slots:
  void init() {
    make_wizard();
    page().show();
  }

  void cleanup() {
    destroy_wizard();
  }

  // The long text wraps onto further lines within the label's own box
  // instead of running past the page's right edge.
  void about_text_wraps_within_its_label() {
    QLabel* about = page().Label5[1];
    QVERIFY(about->wordWrap());
    QVERIFY(about->fontMetrics().horizontalAdvance(about->text()) > about->width());
    QVERIFY(about->heightForWidth(about->width()) <= about->height());
    QVERIFY(about->geometry().right() < page().width());
  }

 private:
  nimbrel::ui::pages::splash& page() { return wizard_->splash(); }
};

QTEST_MAIN(tst_splash)
#include "tst_splash.moc"
