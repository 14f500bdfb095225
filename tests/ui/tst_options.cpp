// The options page as first shown: two exclusive task options in a borderless frame, Next,
// no Back and no instruction.
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "control_table.h"
#include "page_events.h"
#include "page_fixture.h"
#include "pages/options.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::Wizard;
using namespace nimbrel::ui::testing;

class tst_options : public PageTestFixture {
  Q_OBJECT

 private slots:
  void init() {
    make_wizard();
    page().show();
  }

  void cleanup() {
    destroy_wizard();
  }

  void options_exclude_each_other_and_start_unchosen() {
    auto& options = page();
    QCOMPARE(options.Frame1->frameWidth(), 0);
    QVERIFY(!options.optiona[0]->isChecked() && !options.optiona[1]->isChecked());
    QTest::mouseClick(options.optiona[0], Qt::LeftButton);
    QTest::mouseClick(options.optiona[1], Qt::LeftButton);
    QVERIFY(!options.optiona[0]->isChecked());
    QVERIFY(options.optiona[1]->isChecked());
  }

 private:
  nimbrel::ui::pages::options& page() { return wizard_->options(); }
};

QTEST_MAIN(tst_options)
#include "tst_options.moc"
