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

namespace {

std::vector<ControlRow> layout() {
  std::vector<ControlRow> rows = heading_rows();
  const std::vector<ControlRow> own = {
      {"Frame1", Kind::kFrame, 2400, 1800, 5415, 1335, ""},
      {"optiona[0]", Kind::kOption, 120, 120, 4575, 375, "Remove duplicated email addresses from a list", Font::kBody},
      {"optiona[1]", Kind::kOption, 120, 720, 5295, 375, "Create a list of unique addresses from multiple lists",
       Font::kBody},
      {"cmd_next", Kind::kButton, 5520, 3840, 975, 375, "Next >", Font::kBody},
  };
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
}

}  // namespace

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

  void controls_data() { add_control_rows(layout()); }

  void controls() { check_fetched_control(page()); }

  void no_control_beyond_the_table() { check_no_control_beyond(page(), layout()); }

  void tab_order_and_first_focus() { check_tab_order_and_first_focus(page(), {"cmd_next", "Picture1", "optiona[1]", "optiona[0]"}); }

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
