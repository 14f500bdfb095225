// The select_file_2 page as first shown: instruction, Add File, Remove File, the empty list of
// paths, Back and Next.
#include <QListWidget>
#include <QTest>
#include <memory>

#include "control_table.h"
#include "page_events.h"
#include "pages/select_file_2.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::Wizard;
using namespace nimbrel::ui::testing;

namespace {

std::vector<ControlRow> layout() {
  std::vector<ControlRow> rows = heading_rows();
  const std::vector<ControlRow> own = {
      {"Label5[0]", Kind::kLabel, 2400, 1440, 5175, 255, "Select the files to be merged. Minimum of 2 Allowed.",
       Font::kBody, Align::kLeft},
      {"cmd_add", Kind::kButton, 2400, 2040, 1335, 375, "Add File", Font::kDefault},
      {"Command1", Kind::kButton, 2400, 2400, 1335, 375, "Remove File", Font::kDefault},
      {"lstFiles", Kind::kListBox, 3840, 1980, 3855, 840, "", Font::kDefault},
      {"cmd_back", Kind::kButton, 3480, 3840, 975, 375, "< Back", Font::kBody},
      {"cmd_next", Kind::kButton, 5520, 3840, 975, 375, "Next >", Font::kBody},
  };
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
}

}  // namespace

class tst_select_file_2 : public QObject {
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
    const QStringList order = {"cmd_back", "cmd_next", "cmd_add", "Picture1", "lstFiles", "Command1"};
    QCOMPARE(tab_order(page(), order.front()), order);
    QVERIFY(page().focusWidget() != nullptr);
    QCOMPARE(page().focusWidget()->objectName(), QStringLiteral("cmd_back"));
  }

  // Rows stay in the order added, and one row at most is selected.
  void list_keeps_order_and_single_selection() {
    QListWidget* list = page().lstFiles;
    list->addItems({QStringLiteral("/b"), QStringLiteral("/a"), QStringLiteral("/b")});
    QCOMPARE(list->item(0)->text(), QStringLiteral("/b"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("/a"));
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);
    QCOMPARE(list->selectedItems().size(), 1);
  }

 private:
  nimbrel::ui::pages::select_file_2& page() { return wizard_->select_file_2(); }

  std::unique_ptr<ScriptedToolkit> toolkit_;
  std::unique_ptr<Wizard> wizard_;
};

QTEST_MAIN(tst_select_file_2)
#include "tst_select_file_2.moc"
