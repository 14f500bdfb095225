// The wizard starts on its introduction page and from then on runs only in
// the pages' event handlers. It takes no arguments and ends only through the
// toolkit's end of the program (a closed page, Quit on the results, or a
// signal that ends programs).
#include <QApplication>

#include "toolkit.h"
#include "wizard.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Nimbrel"));
  // Hiding the last visible page during a page step must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  nimbrel::ui::end_program_on_signals();
  nimbrel::ui::Wizard wizard;
  wizard.start();
  return QApplication::exec();
}
