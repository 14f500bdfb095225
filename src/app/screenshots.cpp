// Renders each wizard page, as it looks when first shown, to
// <folder>/<page>.png; the results page shows the outcome of a scan of LIST
// when one is given. With LIST, it also renders both run pages halfway
// through a real run, to <folder>/<page>_running.png: scan_2 merging LIST
// with itself, scan_1 scanning LIST. Meant to run offscreen:
// QT_QPA_PLATFORM=offscreen.
//
//   nimbrel_screenshots FOLDER [LIST]
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>
#include <functional>

#include "nimbrel/file_services.h"
#include "pages/options.h"
#include "pages/results.h"
#include "pages/scan_1.h"
#include "pages/scan_2.h"
#include "pages/select_file_1.h"
#include "pages/select_file_2.h"
#include "pages/splash.h"
#include "toolkit.h"
#include "wizard.h"

namespace {

bool save(QWidget& page, const QDir& folder, const QString& name) {
  const QString path = folder.filePath(name + QStringLiteral(".png"));
  if (!page.grab().save(path)) {
    std::fprintf(stderr, "nimbrel_screenshots: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

// Runs `run` to its end, then shows `page` as it stands at the first
// report of its classification that fills half the bar, and grabs it. A
// run over a short list ends within one frame, before the page is told of
// its middle, so the middle is shown from the run's own count. Returns
// false if the run did not end on the results or the image could not be
// written.
bool save_running(nimbrel::ui::Wizard& wizard, nimbrel::ui::pages::ScanPage& page, const QDir& folder,
                  const std::function<void()>& run) {
  run();
  while (wizard.run_going()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  bool counted = false;
  const int total = wizard.results().lbl_total[0]->text().toInt(&counted);
  if (!counted || total <= 0) {
    std::fprintf(stderr, "nimbrel_screenshots: %s ended without results\n", qPrintable(page.objectName()));
    return false;
  }
  page.show_progress((total + 1) / 2, total);
  page.show();
  QApplication::processEvents();
  const bool saved = save(page, folder, page.objectName() + QStringLiteral("_running"));
  page.hide();
  return saved;
}

}  // namespace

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
  nimbrel::ui::Wizard wizard(nimbrel::ui::qt_toolkit());
  nimbrel::ui::PageWindow* const pages[] = {&wizard.splash(),        &wizard.options(), &wizard.select_file_1(),
                                            &wizard.select_file_2(), &wizard.scan_1(),  &wizard.scan_2(),
                                            &wizard.results()};
  for (nimbrel::ui::PageWindow* page : pages) {
    if (page == &wizard.results() && argc == 3) {
      nimbrel::Store& store = wizard.store();
      store.merge_files = {argv[2], argv[2]};
      wizard.scan_2().show();
      if (!save_running(wizard, wizard.scan_2(), folder, [&] { wizard.scan_2().cmd_merge->click(); })) return 1;
      wizard.results().hide();
      // The scan hides its page and shows the results.
      store.selected_file = argv[2];
      wizard.scan_1().show();
      if (!save_running(wizard, wizard.scan_1(), folder, [&] { wizard.scan_1().run_scan(); })) return 1;
    }
    page->show();
    QApplication::processEvents();
    if (!save(*page, folder, page->objectName())) return 1;
    page->hide();
  }
  return 0;
}
