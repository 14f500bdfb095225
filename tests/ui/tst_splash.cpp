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

namespace {

std::vector<ControlRow> layout() {
  std::vector<ControlRow> rows = heading_rows();
  const std::vector<ControlRow> own = {
      {"Label5[0]", Kind::kLabel, 2400, 1440, 5175, 255, "Welcome to Corvanth Technologies' Nimbrel.", Font::kBody,
       Align::kLeft},
      {"Label5[1]", Kind::kLabel, 2400, 2040, 5175, 615,
       "Nimbrel removes duplicated e-mail address from an e-mail list, quickly and effictively.", Font::kBody,
       Align::kLeft},
      {"cmd_back", Kind::kButton, 3480, 3840, 975, 375, "< Back", Font::kBody, Align::kNone, true, false},
      {"cmd_next", Kind::kButton, 5520, 3840, 975, 375, "Next >", Font::kBody},
  };
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
}

}  // namespace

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

  void controls_data() { add_control_rows(layout()); }

  void controls() { check_fetched_control(page()); }

  void no_control_beyond_the_table() { check_no_control_beyond(page(), layout()); }

  void tab_order_and_first_focus() { check_tab_order_and_first_focus(page(), {"Picture1", "cmd_next", "cmd_back"}); }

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
