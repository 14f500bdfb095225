// The scan_1 page as first shown: instruction, the empty progress bar, the hidden
// percentage and "Completed", the empty count, Back and Scan.
#include <QTest>
#include <memory>

#include "control_table.h"
#include "page_events.h"
#include "pages/scan_1.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::Wizard;
using namespace nimbrel::ui::testing;

namespace {

std::vector<ControlRow> layout() {
  std::vector<ControlRow> rows = heading_rows();
  const std::vector<ControlRow> own = {
      {"Label5[0]", Kind::kLabel, 2400, 1440, 5295, 255, "Press 'Scan' to begin scanning for duplicates.", Font::kBody,
       Align::kLeft},
      {"Picture2", Kind::kPictureBox, 3120, 2160, 2775, 275, "", Font::kNone, Align::kNone, true, true, Border::kSunken,
       "#ffffff"},
      {"Picture3", Kind::kPictureBox, 0, 0, 15, 275, "", Font::kNone, Align::kNone, true, true, Border::kNone,
       "#c0c0ff"},
      {"lbl_completed", Kind::kLabel, 3120, 2520, 615, 255, "", Font::kBody, Align::kLeft, false},
      {"Label6", Kind::kLabel, 3720, 2520, 975, 255, "Completed", Font::kBody, Align::kLeft, false},
      {"Label7", Kind::kLabel, 4800, 2520, 2295, 255, "", Font::kBody, Align::kLeft},
      {"cmd_back", Kind::kButton, 3480, 3840, 975, 375, "< Back", Font::kBody},
      {"cmd_next", Kind::kButton, 5520, 3840, 975, 375, "Scan", Font::kBody},
  };
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
}

}  // namespace

class tst_scan_1 : public QObject {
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
    const QStringList order = {"Picture1", "cmd_next", "cmd_back", "Picture2", "Picture3"};
    QCOMPARE(tab_order(page(), order.front()), order);
    QVERIFY(page().focusWidget() != nullptr);
    QCOMPARE(page().focusWidget()->objectName(), QStringLiteral("Picture1"));
  }

  void fill_sits_inside_the_track() { QCOMPARE(page().Picture3->parentWidget(), page().Picture2); }

 private:
  nimbrel::ui::pages::scan_1& page() { return wizard_->scan_1(); }

  std::unique_ptr<ScriptedToolkit> toolkit_;
  std::unique_ptr<Wizard> wizard_;
};

QTEST_MAIN(tst_scan_1)
#include "tst_scan_1.moc"
