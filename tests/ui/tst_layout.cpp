// Every wizard page as first shown, against the one table of their layouts:
// each control (kind, place, size, text, font, alignment, colours, border,
// visibility, enabled state), no control beyond the table, and Tab's order
// with the first focus. The results page is first shown at the end of a run
// (here over an empty list).
#include <QFile>
#include <QTest>
#include <memory>

#include "control_table.h"
#include "fixtures.h"
#include "nimbrel/engine.h"
#include "nimbrel/run.h"
#include "page_fixture.h"
#include "page_layouts.h"
#include "page_window.h"
#include "pages.h"
#include "pages/results.h"
#include "wizard.h"

using namespace nimbrel::ui::testing;
using nimbrel::ui::PageWindow;

class tst_layout : public PageTestFixture {
  Q_OBJECT

 private slots:
  void init() { make_wizard(); }
  void cleanup() { destroy_wizard(); }

  // The table covers every page, in flow order.
  void every_page_has_its_layout() {
    QStringList pages;
    for (const PageLayout& layout : page_layouts()) pages << QString::fromLatin1(layout.page);
    QCOMPARE(pages, QStringList(std::begin(kWizardPages), std::end(kWizardPages)));
  }

  void controls_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<ControlRow>("row");
    for (const PageLayout& layout : page_layouts()) {
      for (const ControlRow& row : layout.controls) {
        QTest::addRow("%s/%s", layout.page, row.name) << QString::fromLatin1(layout.page) << row;
      }
    }
  }

  void controls() {
    QFETCH(QString, page);
    QFETCH(ControlRow, row);
    check_control(first_shown(page), row);
  }

  void pages_data() {
    QTest::addColumn<QString>("page");
    for (const char* page : kWizardPages) QTest::newRow(page) << QString::fromLatin1(page);
  }

  void no_control_beyond_the_table_data() { pages_data(); }

  void no_control_beyond_the_table() {
    QFETCH(QString, page);
    PageWindow& window = page_named(*wizard_, page);
    window.show();
    const PageLayout& layout = page_layout(page);
    check_no_control_beyond(window, layout.controls, layout.not_controls);
  }

  void tab_order_and_first_focus_data() { pages_data(); }

  void tab_order_and_first_focus() {
    QFETCH(QString, page);
    PageWindow& window = page_named(*wizard_, page);
    window.show();
    check_tab_order_and_first_focus(window, page_layout(page).tab_order);
  }

 private:
  // Shows page as a user first sees it: results at the end of a run.
  PageWindow& first_shown(const QString& page) {
    if (page != QLatin1String("results")) {
      PageWindow& window = page_named(*wizard_, page);
      window.show();
      return window;
    }
    FixtureDir dir;
    const QString list = dir.write(QStringLiteral("list.txt"), QByteArray());
    wizard_->results().show_outcome(nimbrel::run_lists({QFile::encodeName(list).toStdString()}, seen_,
                                                       nimbrel::null_progress_sink(), nimbrel::null_event_pump()));
    return wizard_->results();
  }

  nimbrel::SeenSet seen_;
};

QTEST_MAIN(tst_layout)
#include "tst_layout.moc"
