// Renders each wizard page, as it looks when first shown, to
// <folder>/<page>.png; the results page shows the outcome of a scan of LIST
// when one is given. Meant to run offscreen: QT_QPA_PLATFORM=offscreen.
//
//   nimbrel_screenshots FOLDER [LIST]
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <cstdio>

#include "nimbrel/file_services.h"
#include "pages/options.h"
#include "pages/results.h"
#include "pages/scan_1.h"
#include "pages/scan_2.h"
#include "pages/select_file_1.h"
#include "pages/select_file_2.h"
#include "pages/splash.h"
#include "wizard.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: nimbrel_screenshots FOLDER [LIST]\n");
    return 2;
  }
  // Checked first: a list that cannot be read would stop on a message box.
  if (argc == 3 && !nimbrel::file_exists(argv[2])) {
    std::fprintf(stderr, "nimbrel_screenshots: %s is not a list file\n", argv[2]);
    return 1;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "nimbrel_screenshots: cannot create %s\n", argv[1]);
    return 1;
  }
  nimbrel::ui::Wizard wizard;
  nimbrel::ui::PageWindow* const pages[] = {&wizard.splash(),        &wizard.options(), &wizard.select_file_1(),
                                            &wizard.select_file_2(), &wizard.scan_1(),  &wizard.scan_2(),
                                            &wizard.results()};
  for (nimbrel::ui::PageWindow* page : pages) {
    if (page == &wizard.results() && argc == 3) {
      // The scan hides its page and shows the results.
      wizard.store().selected_file = argv[2];
      wizard.scan_1().run_scan();
    }
    page->show();
    QApplication::processEvents();
    const QString path = folder.filePath(page->objectName() + QStringLiteral(".png"));
    if (!page->grab().save(path)) {
      std::fprintf(stderr, "nimbrel_screenshots: cannot write %s\n", qPrintable(path));
      return 1;
    }
    std::printf("%s\n", qPrintable(path));
    page->hide();
  }
  return 0;
}
