// The splash page as first shown: the welcome text that wraps within its label, the disabled
// Back, and the heading frame.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "control_table.h"
#include "page_events.h"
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

class tst_splash : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    toolkit_ = std::make_unique<ScriptedToolkit>();
    wizard_ = std::make_unique<Wizard>();
    page().show();
  }

  void cleanup() {
    wizard_.reset();
    toolkit_.reset();
    QCOMPARE(visible_windows(), QStringList());
  }

  void controls_data() { add_control_rows(layout()); }

  void controls() {
    QFETCH(ControlRow, row);
    check_control(page(), row);
  }

  void no_control_beyond_the_table() {
    QStringList names;
    for (const ControlRow& row : layout()) names << QString::fromLatin1(row.name);
    names.sort();
    QCOMPARE(control_names(page()), names);
  }

  void tab_order_and_first_focus() {
    const QStringList order = {"Picture1", "cmd_next", "cmd_back"};
    QCOMPARE(tab_order(page(), order.front()), order);
    QVERIFY(page().focusWidget() != nullptr);
    QCOMPARE(page().focusWidget()->objectName(), QStringLiteral("Picture1"));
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

  std::unique_ptr<ScriptedToolkit> toolkit_;
  std::unique_ptr<Wizard> wizard_;
};

QTEST_MAIN(tst_splash)
#include "tst_splash.moc"
