// Test driver: opens one wizard page with the real toolkit and closes it.
//
//   nimbrel_close_driver PAGE [--work-file]
//   nimbrel_close_driver --during-merge PAGE LIST LIST...
//   nimbrel_close_driver --signal-during-merge SIGNAL LIST LIST...
//   nimbrel_close_driver --signal-while-busy LIST LIST...
//
// With --work-file it first creates a merge work file with a name and
// prints its path.
// With --during-merge it chooses the lists on select_file_2, presses Merge,
// and as soon as the merge page shows the working title (the lists copied
// into the work file, which the run is sorting) closes PAGE: scan_2 itself,
// or select_file_2 after pressing Back. Just before the close it prints
// "work files: N", the number of work files at that moment.
// Closing the page must end the process at once with status 0; the exit
// statuses below tell what went wrong otherwise.
// With --signal-during-merge it sets the wizard's signal ending up, as the
// wizard's main does, and at the working title prints "work files: N" and
// sends itself SIGNAL (INT, TERM, HUP or QUIT); the merge then goes on, and
// the signal must end the process as that signal does, leaving no work
// file. "work files: N" counts the work files there with a name and those
// without one that the process holds open.
// With --signal-while-busy it does the same with SIGTERM, and then opens a
// real message box, modal, which nobody answers: one signal must end the
// busy wizard all the same.
// A merge that runs to its end makes the driver exit with kMergeEnded.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "nimbrel/merge.h"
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

constexpr int kUsage = 2;
constexpr int kHandlerRanOn = 3;    // code after the close still ran
constexpr int kEventLoopEnded = 4;  // the event loop returned normally
constexpr int kMergeEnded = 5;      // the merge ran to its end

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

// Runs `action` as soon as the merge page shows the working title, while
// the run sorts the work file's entries beside the window.
class AtWorkingTitle final : public QObject {
 public:
  AtWorkingTitle(QWidget& page, std::function<void()> action) : page_(page), action_(std::move(action)) {
    page.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!posted_ && watched == &page_ && event->type() == QEvent::WindowTitleChange &&
        page_.windowTitle().endsWith(QLatin1String("Working"))) {
      posted_ = true;
      action_();
    }
    return false;
  }

 private:
  QWidget& page_;
  std::function<void()> action_;
  bool posted_ = false;
};

// The merge work files of the temporary folder: those with a name ("nbl…")
// and those without one (shown as "#N (deleted)") that this process holds.
long long work_files() {
  const std::string folder = nimbrel::temp_folder();  // ends with '/'
  std::set<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("nbl", 0) == 0) files.insert(folder + name);
  }
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(e.path(), error).string();
    if (!error && target.rfind(folder + "#", 0) == 0) files.insert(target);
  }
  return static_cast<long long>(files.size());
}

// Chooses `lists` on select_file_2, presses Merge, runs `at_working` at the
// working title, and serves events until the program ends; the merge must
// not run to its end.
int merge(nimbrel::ui::Wizard& wizard, int argc, char** argv, int first_list,
          const std::function<void(nimbrel::ui::pages::select_file_2&, nimbrel::ui::pages::scan_2&)>& at_working) {
  auto& choose = wizard.select_file_2();
  choose.show();
  for (int i = first_list; i < argc; ++i) choose.lstFiles->addItem(QString::fromLocal8Bit(argv[i]));
  choose.cmd_next_Click();
  auto& merge = wizard.scan_2();
  AtWorkingTitle at_working_title(merge, [&] { at_working(choose, merge); });
  merge.cmd_merge->click();
  // A run that ends is a fault only if nothing ends the program soon after:
  // on a loaded machine the merge may finish before the window thread has
  // served a signal sent at the working title, which must still end it.
  QTimer ended;
  QObject::connect(&ended, &QTimer::timeout, [&ended, &wizard] {
    if (wizard.run_going()) return;
    ended.stop();
    QTimer::singleShot(5000, [] { std::_Exit(kMergeEnded); });
  });
  ended.start(10);
  QApplication::exec();
  return kEventLoopEnded;
}

int signal_during_merge(int argc, char** argv, int first_list, int signo, bool busy) {
  if (argc < first_list + 2) return kUsage;
  const rlimit no_core{0, 0};  // SIGQUIT would leave a core file
  ::setrlimit(RLIMIT_CORE, &no_core);
  nimbrel::ui::Wizard wizard(nimbrel::ui::qt_toolkit());
  nimbrel::ui::end_program_on_signals([&wizard](int s) { wizard.end_by_signal(s); });
  return merge(wizard, argc, argv, first_list, [&](auto&, auto& page) {
    std::printf("work files: %lld\n", work_files());
    std::fflush(stdout);
    ::kill(::getpid(), signo);
    if (busy) {
      wizard.toolkit().inform(&page, QStringLiteral("Busy"), QStringLiteral("Nimbrel"));
      std::_Exit(kHandlerRanOn);
    }
  });
}

int signal_during_merge(int argc, char** argv) {
  if (argc < 5) return kUsage;
  int signo = 0;
  for (const auto& [name, number] : {std::pair{"INT", SIGINT}, std::pair{"TERM", SIGTERM}, std::pair{"HUP", SIGHUP},
                                     std::pair{"QUIT", SIGQUIT}}) {
    if (std::strcmp(argv[2], name) == 0) signo = number;
  }
  if (signo == 0) return kUsage;
  return signal_during_merge(argc, argv, 3, signo, false);
}

int close_during_merge(int argc, char** argv) {
  if (argc < 5) return kUsage;
  const QString close = QString::fromLatin1(argv[2]);
  if (close != QLatin1String("scan_2") && close != QLatin1String("select_file_2")) return kUsage;
  nimbrel::ui::Wizard wizard(nimbrel::ui::qt_toolkit());
  return merge(wizard, argc, argv, 3, [&](auto& choose, auto& merge) {
    nimbrel::ui::PageWindow* page = &merge;
    if (close == QLatin1String("select_file_2")) {
      merge.cmd_back->click();
      page = &choose;
    }
    std::printf("work files: %lld\n", work_files());
    std::fflush(stdout);
    page->close();
    std::_Exit(kHandlerRanOn);
  });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  if (argc < 2) return kUsage;
  if (std::strcmp(argv[1], "--during-merge") == 0) return close_during_merge(argc, argv);
  if (std::strcmp(argv[1], "--signal-during-merge") == 0) return signal_during_merge(argc, argv);
  if (std::strcmp(argv[1], "--signal-while-busy") == 0) return signal_during_merge(argc, argv, 2, SIGTERM, true);
  nimbrel::ui::Wizard wizard(nimbrel::ui::qt_toolkit());
  nimbrel::ui::PageWindow* page = page_named(wizard, argv[1]);
  if (page == nullptr) return kUsage;

  // Owned by nobody: only the end of the program may remove it.
  nimbrel::WorkFile* work_file = nullptr;
  if (argc > 2 && std::strcmp(argv[2], "--work-file") == 0) {
    // One with a name, which the ending must remove: one without goes
    // with the process whatever happens.
    work_file = new nimbrel::WorkFile(nimbrel::temp_file_name(nimbrel::Temporaries::kNamed));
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
