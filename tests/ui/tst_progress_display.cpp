// The progress display of both run pages, in one table over both: the
// examples of each page's text and fill, every report of a walk shown, and,
// as drawn, every text that the labels under the bar can show fitting its
// label on one line without running into the next, the percentage under the
// bar's left edge on the line of "Completed", and the fill inside the
// track's border.
#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPoint>
#include <QScopeGuard>
#include <QTest>
#include <memory>

#include "controls.h"
#include "nimbrel/text.h"
#include "page_events.h"
#include "page_fixture.h"
#include "pages.h"
#include "pages/results.h"
#include "pages/scan_page.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::PageWindow;
using nimbrel::ui::PictureBox;
using nimbrel::ui::Wizard;
using nimbrel::ui::pages::ScanPage;
namespace testing = nimbrel::ui::testing;

namespace {

// The rectangle, in the label's coordinates, that `text` takes when the label
// lays it out: its client area less the indent on the aligned side.
QRect text_rect(const QLabel& label, const QString& text) {
  QRect room = label.contentsRect();
  if (label.indent() > 0) {
    if (label.alignment() & Qt::AlignRight) room.setRight(room.right() - label.indent());
    if (label.alignment() & Qt::AlignLeft) room.setLeft(room.left() + label.indent());
  }
  return QFontMetrics(label.font()).boundingRect(room, int(label.alignment()) | Qt::TextWordWrap, text);
}

// The smallest rectangle of `area` in image that holds every pixel darker
// than mid-grey: where text is drawn.
QRect ink(const QImage& image, const QRect& area) {
  QRect found;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (qGray(image.pixel(x, y)) < 128) found |= QRect(x, y, 1, 1);
    }
  }
  return found;
}

}  // namespace

class tst_progress_display : public testing::PageTestFixture {
  Q_OBJECT

 private slots:
  void init() { make_wizard(); }
  void cleanup() { destroy_wizard(); }

  // The widest text each label can show: percentages with either decimal
  // separator (shown by the page's own report), the largest count, and the
  // largest total. The percentage's text starts at the bar's left edge and
  // stands on the line of "Completed", whichever page shows it.
  void worst_texts_fit_their_labels_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("report");  // position, total; (0, 0): the text is set as it is
    QTest::addColumn<QLocale>("locale");
    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    QTest::newRow("scan_1 whole 100") << "scan_1" << "lbl_completed" << "100 %" << QPoint(1, 1) << c;
    QTest::newRow("scan_1 whole 88") << "scan_1" << "lbl_completed" << "88 %" << QPoint(88, 100) << c;
    QTest::newRow("scan_2 two decimals") << "scan_2" << "lbl_completed" << "99.99 %" << QPoint(9999, 10000) << c;
    QTest::newRow("scan_2 decimal comma") << "scan_2" << "lbl_completed" << "10,61 %" << QPoint(1061, 10000)
                                          << german;
    QTest::newRow("scan_2 widest digits") << "scan_2" << "lbl_completed" << "88.88 %" << QPoint(8888, 10000) << c;
    QTest::newRow("scan_2 whole 100") << "scan_2" << "lbl_completed" << "100 %" << QPoint(1, 1) << c;
    QTest::newRow("scan_2 one decimal") << "scan_2" << "lbl_completed" << "37.5 %" << QPoint(3, 8) << c;
    QTest::newRow("scan_1 largest count") << "scan_1" << "Label7" << "of 2147483647 addresses" << QPoint() << c;
    QTest::newRow("scan_2 largest count") << "scan_2" << "Label7" << "of 2147483647 addresses" << QPoint() << c;
    for (const char* total : {"lbl_total[0]", "lbl_unique[0]", "lbl_duplicates[0]"}) {
      QTest::newRow(qPrintable(QStringLiteral("results %1").arg(QLatin1String(total))))
          << "results" << total << "2147483647" << QPoint() << c;
    }
  }

  void worst_texts_fit_their_labels() {
    QFETCH(QString, page);
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(QPoint, report);
    QFETCH(QLocale, locale);
    PageWindow& window = testing::page_named(*wizard_, page);
    auto* control = window.findChild<QLabel*>(label);
    QVERIFY(control != nullptr);
    if (report.isNull()) {
      control->setText(text);
    } else {
      const QLocale before;
      QLocale::setDefault(locale);
      static_cast<ScanPage&>(window).show_progress(report.x(), report.y());
      QLocale::setDefault(before);
      QCOMPARE(control->text(), text);
    }
    const QRect taken = text_rect(*control, text);
    const QFontMetrics metrics(control->font());
    QVERIFY2(taken.height() <= metrics.height(), qPrintable(QStringLiteral("wraps: %1 px tall").arg(taken.height())));
    QVERIFY2(control->contentsRect().contains(taken),
             qPrintable(QStringLiteral("%1 px wide in %2 px").arg(taken.width()).arg(control->contentsRect().width())));
    if (label != QLatin1String("lbl_completed")) return;

    // The percentage ends before "Completed" begins, and "Completed" before
    // the count.
    auto& run_page = static_cast<ScanPage&>(window);
    const int text_end = control->mapTo(&window, taken.topRight()).x();
    QVERIFY2(text_end < run_page.Label6->x(), qPrintable(QStringLiteral("ends at %1, \"Completed\" starts at %2")
                                                             .arg(text_end)
                                                             .arg(run_page.Label6->x())));
    const QRect completed = text_rect(*run_page.Label6, run_page.Label6->text());
    QVERIFY(run_page.Label6->mapTo(&window, completed.topRight()).x() < run_page.Label7->x());
    // As drawn: the first column of ink under the bar's left edge (a glyph's
    // side bearing at most to its right), the first row of ink on the row
    // of "Completed"'s (digits and capitals stand equally tall).
    control->show();
    run_page.Label6->show();
    const QImage image = window.grab().toImage();
    const QRect percent_ink = ink(image, control->geometry());
    const QRect completed_ink = ink(image, run_page.Label6->geometry());
    QVERIFY(!percent_ink.isEmpty() && !completed_ink.isEmpty());
    const int bar_left = run_page.Picture2->x();
    QVERIFY2(percent_ink.left() >= bar_left && percent_ink.left() <= bar_left + 3,
             qPrintable(QStringLiteral("text starts at %1, the bar at %2").arg(percent_ink.left()).arg(bar_left)));
    QCOMPARE(percent_ink.top(), completed_ink.top());
  }

  // The examples of the progress display on either page, one report each
  // after the report (1, 2), which shows "50 %" and 92 pixels: the text the
  // page then shows (an example that leaves the text keeps "50 %") and the
  // fill's width, the track's 185 pixels times position / total, truncated.
  void progress_examples_data() {
    struct Example {
      const char* name;
      int position, total;
      const char* scan_1_text;
      const char* scan_2_text;  // with a point as the decimal separator
      int width;
    };
    static constexpr Example kExamples[] = {
        {"0, 4", 0, 4, "50 %", "50 %", 0},      {"1, 8", 1, 8, "12 %", "12.5 %", 23},
        {"3, 8", 3, 8, "38 %", "37.5 %", 69},   {"1, 3", 1, 3, "33 %", "33.33 %", 61},
        {"2, 3", 2, 3, "67 %", "66.67 %", 123}, {"1, 800", 1, 800, "0 %", "0.12 %", 0},
        {"4, 4", 4, 4, "100 %", "100 %", 185},  {"0, 0", 0, 0, "50 %", "50 %", 92},
    };
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    for (const char* page : {"scan_1", "scan_2"}) {
      const bool whole = QLatin1String(page) == QLatin1String("scan_1");
      for (const Example& e : kExamples) {
        QTest::addRow("%s: %s", page, e.name)
            << QString::fromLatin1(page) << e.position << e.total
            << QString::fromLatin1(whole ? e.scan_1_text : e.scan_2_text) << e.width;
      }
    }
  }

  void progress_examples() {
    QFETCH(QString, page);
    QFETCH(int, position);
    QFETCH(int, total);
    QFETCH(QString, text);
    QFETCH(int, width);
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    auto& run_page = static_cast<ScanPage&>(testing::page_named(*wizard_, page));
    run_page.show_progress(1, 2);
    QCOMPARE(run_page.lbl_completed->text(), QStringLiteral("50 %"));
    QCOMPARE(run_page.Picture3->width(), 92);
    run_page.show_progress(position, total);
    QCOMPARE(run_page.lbl_completed->text(), text);
    QCOMPARE(run_page.Picture3->width(), width);
  }

  // The page skips reports that change nothing on screen; every report of a
  // walk must still leave exactly its own width and text. A walk over
  // another total (the next list of a merge) starts afresh, from its own
  // first report.
  void every_report_of_a_walk_is_shown_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QList<int>>("totals");  // walked in turn
    for (int total : {1, 7, 185, 800, 12345}) {
      QTest::addRow("scan_1: %d", total) << QStringLiteral("scan_1") << QList<int>{total};
    }
    QTest::newRow("scan_2: 3, 4097, 23456") << QStringLiteral("scan_2") << QList<int>{3, 4097, 23456};
  }

  void every_report_of_a_walk_is_shown() {
    QFETCH(QString, page);
    QFETCH(QList<int>, totals);
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    auto& run_page = static_cast<ScanPage&>(testing::page_named(*wizard_, page));
    const auto percent_text = [&page](double f) {
      const std::string number = page == QLatin1String("scan_1")
                                     ? nimbrel::integer_text(nimbrel::round_half_even(f * 100))
                                     : nimbrel::general_number_text(nimbrel::round_half_even_2(f * 100), ".");
      return QString::fromStdString(number) + QStringLiteral(" %");
    };
    QString text;
    for (const int total : totals) {
      for (int position = 0; position <= total; ++position) {
        run_page.show_progress(position, total);
        const double f = static_cast<double>(position) / total;
        if (position > 0) text = percent_text(f);
        QCOMPARE(run_page.Picture3->width(), static_cast<int>(185 * f));
        QCOMPARE(run_page.lbl_completed->text(), text);
      }
    }
    run_page.show_progress(1, 4);
    QCOMPARE(run_page.lbl_completed->text(), QStringLiteral("25 %"));
    QCOMPARE(run_page.Picture3->width(), 46);
  }

  // Idle (one pixel) and full, the fill shows inside the track's border
  // and never on it.
  void fill_stays_inside_the_track_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("full");
    for (const char* page : {"scan_1", "scan_2"}) {
      QTest::newRow(qPrintable(QStringLiteral("%1 idle").arg(QLatin1String(page)))) << page << false;
      QTest::newRow(qPrintable(QStringLiteral("%1 full").arg(QLatin1String(page)))) << page << true;
    }
  }

  void fill_stays_inside_the_track() {
    QFETCH(QString, page);
    QFETCH(bool, full);
    auto& window = static_cast<ScanPage&>(testing::page_named(*wizard_, page));
    if (full) window.show_progress(7, 7);
    QCOMPARE(window.Picture3->width(), full ? window.Picture2->width() : 1);
    const QImage image = window.Picture2->grab().toImage();
    const QRect inside = window.Picture2->contentsRect();
    const QRgb fill = window.Picture3->background().rgb();
    int fill_inside = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const bool is_fill = image.pixel(x, y) == fill;
        if (inside.contains(x, y)) {
          fill_inside += is_fill;
        } else {
          QVERIFY2(!is_fill, qPrintable(QStringLiteral("fill colour on the border at %1,%2").arg(x).arg(y)));
        }
      }
    }
    // Idle, one column of the client area; full, all of it.
    QCOMPARE(fill_inside, full ? inside.width() * inside.height() : inside.height());
  }
};

QTEST_MAIN(tst_progress_display)
#include "tst_progress_display.moc"
