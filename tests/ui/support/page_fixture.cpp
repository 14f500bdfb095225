/*
 * Sets up and tears down the toolkit and wizard of a page test and compares pages with their
 * expected controls. A failed QCOMPARE or QVERIFY normally returns only from the function it
 * stands in, so a calling test goes on unless it checks for the failure itself.
 */
#include "page_fixture.h"

#include <QTest>
#include <QWidget>

#include "page_events.h"

namespace nimbrel::ui::testing {

// The wizard is built on a reference to the toolkit, hence the order. Call destroy_wizard() before
// calling this again, or the old toolkit would go before its wizard.
void PageTestFixture::make_wizard() {
  toolkit_ = std::make_unique<ScriptedToolkit>();
  wizard_ = std::make_unique<Wizard>(*toolkit_);
}

void PageTestFixture::destroy_wizard() {
  // Copied because the checks come after the toolkit is gone; that way a failed check cannot leave
  // either object behind.
  const std::vector<ScriptedToolkit::Message> messages = toolkit_ ? toolkit_->messages : decltype(messages){};
  wizard_.reset();
  toolkit_.reset();
  QCOMPARE(visible_windows(), QStringList());
  // Every message the test met ends its last sentence, but the texts that
  // the pages show as they were written.
  static const QStringList kAsWritten = {
      QStringLiteral("Please select an option"), QStringLiteral("Please select a filename first"),
      QStringLiteral("Please select a filename that exists first"),
      QStringLiteral("Please select at least 2 files to merge")};
  for (const ScriptedToolkit::Message& message : messages) {
    if (kAsWritten.contains(message.text)) continue;
    QVERIFY2(message.text.endsWith(QLatin1Char('.')) || message.text.endsWith(QLatin1Char('?')),
             qPrintable(QStringLiteral("no full stop: ") + message.text));
  }
}

void check_no_control_beyond(const QWidget& page, std::span<const ControlRow> rows, const QStringList& extra) {
  QStringList names;
  for (const ControlRow& row : rows) names << QString::fromLatin1(row.name);
  names << extra;
  names.sort();
  QCOMPARE(control_names(page), names);
}

void check_tab_order_and_first_focus(const QWidget& page, const QStringList& order) {
  // `order` must not be empty, as front() is taken from it.
  QCOMPARE(tab_order(page, order.front()), order);
  QVERIFY(page.focusWidget() != nullptr);
  QCOMPARE(page.focusWidget()->objectName(), order.front());
}

}  // namespace nimbrel::ui::testing
