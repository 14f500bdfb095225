// The results page as first shown: the three totals in right-aligned bold with their
// captions, the two empty lists, Quit, and only the side picture and footer
// of the frame.
#include <QTest>
#include <memory>

#include "control_table.h"
#include "page_events.h"
#include "pages/results.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::Wizard;
using namespace nimbrel::ui::testing;

namespace {

std::vector<ControlRow> layout() {
  std::vector<ControlRow> rows = footer_rows();
  const std::vector<ControlRow> own = {
      {"lbl_total[0]", Kind::kLabel, 2715, 360, 975, 255, "", Font::kNumber, Align::kRight},
      {"lbl_total[1]", Kind::kLabel, 3990, 360, 2415, 255, "Total Original Addresses", Font::kBody, Align::kLeft},
      {"lbl_unique[0]", Kind::kLabel, 2715, 720, 975, 255, "", Font::kNumber, Align::kRight},
      {"lbl_unique[1]", Kind::kLabel, 3990, 720, 2295, 255, "Total Unique Addresses", Font::kBody, Align::kLeft},
      {"lbl_duplicates[0]", Kind::kLabel, 2715, 1080, 975, 255, "", Font::kNumber, Align::kRight},
      {"lbl_duplicates[1]", Kind::kLabel, 3990, 1080, 2415, 255, "Total Duplicated Addresses", Font::kBody,
       Align::kLeft},
      {"List1", Kind::kListBox, 2280, 1560, 2775, 2205, "", Font::kDefault},
      {"List2", Kind::kListBox, 5160, 1560, 2775, 2205, "", Font::kDefault},
      {"Command1", Kind::kButton, 6600, 3840, 975, 375, "Quit", Font::kDefault},
  };
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
}

}  // namespace

class tst_results : public QObject {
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
    const QStringList order = {"Picture1", "Command1", "List1", "List2"};
    QCOMPARE(tab_order(page(), order.front()), order);
    QVERIFY(page().focusWidget() != nullptr);
    QCOMPARE(page().focusWidget()->objectName(), QStringLiteral("Picture1"));
  }

 private:
  nimbrel::ui::pages::results& page() { return wizard_->results(); }

  std::unique_ptr<ScriptedToolkit> toolkit_;
  std::unique_ptr<Wizard> wizard_;
};

QTEST_MAIN(tst_results)
#include "tst_results.moc"
