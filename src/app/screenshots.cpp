// Renders each wizard page, as it looks when first shown, to
// <folder>/<page>.png. Meant to run offscreen: QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>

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
  if (argc != 2) {
    std::fprintf(stderr, "usage: nimbrel_screenshots FOLDER\n");
    return 2;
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
