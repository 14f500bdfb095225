// The select_file_1 page as first shown: instruction, Select File, the hidden path box, Back and
// Next.
#include <QTest>
#include <memory>

#include "control_table.h"
#include "page_events.h"
#include "pages/select_file_1.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::Wizard;
using namespace nimbrel::ui::testing;

namespace {

std::vector<ControlRow> layout() {
  std::vector<ControlRow> rows = heading_rows();
  const std::vector<ControlRow> own = {
      {"Label5[0]", Kind::kLabel, 2400, 1440, 5175, 255, "Select the file you would like to check for duplicates.",
       Font::kBody, Align::kLeft},
      {"cmd_select", Kind::kButton, 2400, 2040, 1335, 375, "Select File", Font::kDefault},
      {"Text1", Kind::kTextBox, 2400, 2520, 4935, 315, "", Font::kDefault, Align::kNone, false},
      {"cmd_back", Kind::kButton, 3480, 3840, 975, 375, "< Back", Font::kBody},
      {"cmd_next", Kind::kButton, 5520, 3840, 975, 375, "Next >", Font::kBody},
  };
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
}

}  // namespace

class tst_select_file_1 : public QObject {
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
    const QStringList order = {"Picture1", "cmd_select", "Text1", "cmd_next", "cmd_back"};
    QCOMPARE(tab_order(page(), order.front()), order);
    QVERIFY(page().focusWidget() != nullptr);
    QCOMPARE(page().focusWidget()->objectName(), QStringLiteral("Picture1"));
  }

 private:
  nimbrel::ui::pages::select_file_1& page() { return wizard_->select_file_1(); }

  std::unique_ptr<ScriptedToolkit> toolkit_;
  std::unique_ptr<Wizard> wizard_;
};

QTEST_MAIN(tst_select_file_1)
#include "tst_select_file_1.moc"
