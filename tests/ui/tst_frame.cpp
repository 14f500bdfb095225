// The window that every wizard page shares: title, fixed client size, title
// bar buttons, taskbar entry, icon, side picture, and no default button.
#include <QPushButton>
#include <QTest>
#include <memory>

#include "controls.h"
#include "page_events.h"
#include "page_window.h"
#include "page_fixture.h"
#include "pages.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::PageWindow;
using nimbrel::ui::Wizard;
namespace testing = nimbrel::ui::testing;

class tst_frame : public testing::PageTestFixture {
  Q_OBJECT

 private slots:
  void init() { make_wizard(); }
  void cleanup() { destroy_wizard(); }

  void page_window_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    const char* const titles[] = {
        "Corvanth Technologies' Nimbrel - Introduction",
        "Corvanth Technologies' Nimbrel - What would you like to do ?",
        "Corvanth Technologies' Nimbrel - Please Select File",
        "Corvanth Technologies' Nimbrel - Please Select File",
        "Corvanth Technologies' Nimbrel - Status : Idle",
        "Corvanth Technologies' Nimbrel - Status : Idle",
        "Corvanth Technologies' Nimbrel - Results of Scanning",
    };
    for (int i = 0; i < 7; ++i) {
      QTest::newRow(testing::kWizardPages[i])
          << QString::fromLatin1(testing::kWizardPages[i]) << QString::fromLatin1(titles[i]);
    }
  }

  void page_window() {
    QFETCH(QString, page);
    QFETCH(QString, title);
    PageWindow& window = testing::page_named(*wizard_, page);
    window.show();

    QCOMPARE(window.objectName(), page);
    QCOMPARE(window.windowTitle(), title);

    // A top-level window of its own, so it has its own taskbar entry.
    QVERIFY(window.isWindow());
    QCOMPARE(window.parentWidget(), nullptr);
    const Qt::WindowFlags flags = window.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(flags.testFlags(Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint));
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    // Client area 8055 x 4650 twips, not resizable.
    QCOMPARE(window.size(), QSize(537, 310));
    QCOMPARE(window.minimumSize(), QSize(537, 310));
    QCOMPARE(window.maximumSize(), QSize(537, 310));

    const QList<QSize> icon_sizes = window.windowIcon().availableSizes();
    QVERIFY2(icon_sizes.contains(QSize(32, 32)) && icon_sizes.contains(QSize(16, 16)), "icon with 32 and 16 px images");

    // The side picture at its natural size.
    const auto* picture = window.findChild<nimbrel::ui::PictureBox*>(QStringLiteral("Picture1"));
    QVERIFY(picture != nullptr);
    QCOMPARE(picture->picture().size(), QSize(124, 275));
    QCOMPARE(picture->contentsRect().size(), QSize(124, 275));

    // Enter and Escape trigger no button.
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
      QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
    }
    window.hide();
  }
};

QTEST_MAIN(tst_frame)
#include "tst_frame.moc"
