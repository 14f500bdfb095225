// Test driver: opens one wizard page with the real toolkit and closes it.
//
//   nimbrel_close_driver PAGE [--work-file]
//
// With --work-file it first creates a merge work file and prints its path.
// Closing the page must end the process at once with status 0; the exit
// statuses below tell what went wrong otherwise.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nimbrel/merge.h"
#include "pages/options.h"
#include "pages/results.h"
#include "pages/scan_1.h"
#include "pages/scan_2.h"
#include "pages/select_file_1.h"
#include "pages/select_file_2.h"
#include "pages/splash.h"
#include "wizard.h"

namespace {

constexpr int kUsage = 2;
constexpr int kHandlerRanOn = 3;    // code after the close still ran
constexpr int kEventLoopEnded = 4;  // the event loop returned normally

nimbrel::ui::PageWindow* page_named(nimbrel::ui::Wizard& wizard, const char* name) {
  if (std::strcmp(name, "splash") == 0) return &wizard.splash();
  if (std::strcmp(name, "options") == 0) return &wizard.options();
  if (std::strcmp(name, "select_file_1") == 0) return &wizard.select_file_1();
  if (std::strcmp(name, "select_file_2") == 0) return &wizard.select_file_2();
  if (std::strcmp(name, "scan_1") == 0) return &wizard.scan_1();
  if (std::strcmp(name, "scan_2") == 0) return &wizard.scan_2();
  if (std::strcmp(name, "results") == 0) return &wizard.results();
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  if (argc < 2) return kUsage;
  nimbrel::ui::Wizard wizard;
  nimbrel::ui::PageWindow* page = page_named(wizard, argv[1]);
  if (page == nullptr) return kUsage;

  // Owned by nobody: only the end of the program may remove it.
  nimbrel::WorkFile* work_file = nullptr;
  if (argc > 2 && std::strcmp(argv[2], "--work-file") == 0) {
    work_file = new nimbrel::WorkFile(nimbrel::temp_file_name());
    std::printf("%s\n", work_file->path().c_str());
    std::fflush(stdout);
  }

  if (page == &wizard.splash()) {
    wizard.start();
  } else {
    page->show();
  }
  QTimer::singleShot(0, page, [page] {
    page->close();
    std::_Exit(kHandlerRanOn);
  });
  QApplication::exec();
  return kEventLoopEnded;
}
