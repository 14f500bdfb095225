// The options page as first shown: two exclusive task options in a borderless frame, Next,
// no Back and no instruction; each option chosen by a click anywhere in its box.
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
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

  // The whole box of an option is the control: a click on its empty part,
  // where the style draws neither circle nor text, chooses it as a click on
  // the text does.
  void a_click_anywhere_in_an_option_chooses_it_data() {
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("where");
    for (int option : {0, 1}) {
      for (const char* where : {"on the text", "right end", "bottom right corner", "top left corner"}) {
        QTest::addRow("optiona[%d] %s", option, where) << option << QString::fromLatin1(where);
      }
    }
  }

  void a_click_anywhere_in_an_option_chooses_it() {
    QFETCH(int, option);
    QFETCH(QString, where);
    QRadioButton* button = page().optiona[static_cast<std::size_t>(option)];
    QRadioButton* other = page().optiona[static_cast<std::size_t>(1 - option)];
    // 305 and 353 by 25 pixels, as the layout gives them.
    QCOMPARE(button->size(), option == 0 ? QSize(305, 25) : QSize(353, 25));
    QStyleOptionButton style_option;
    style_option.initFrom(button);
    style_option.text = button->text();
    const QRect drawn = button->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &style_option, button);
    const QRect box = button->rect();
    QPoint point = drawn.center();
    if (where == QLatin1String("right end")) point = QPoint(box.right() - 1, box.center().y());
    if (where == QLatin1String("bottom right corner")) point = box.bottomRight();
    if (where == QLatin1String("top left corner")) point = box.topLeft();
    // Every point but the text's lies where the style alone would not choose.
    QCOMPARE(drawn.contains(point), where == QLatin1String("on the text"));
    QTest::mouseClick(other, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, point);
    QVERIFY(button->isChecked());
    QVERIFY(!other->isChecked());
    QCOMPARE(page().focusWidget(), button);
  }

 private:
  nimbrel::ui::pages::options& page() { return wizard_->options(); }
};

QTEST_MAIN(tst_options)
#include "tst_options.moc"
