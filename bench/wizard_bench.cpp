// nimbrel-wizard-bench: times the wizard's own pages, offscreen, from the
// press of "Scan" (or "Merge") until the results page is filled.
//
// Usage: nimbrel-wizard-bench [--runs N] scan LIST
//        nimbrel-wizard-bench [--runs N] merge LIST LIST...
//
// Each run builds a fresh wizard, walks it from the introduction page to the
// run page with the real page handlers (the open-file dialog answers with
// the given lists), presses the run button with the real event pump, and
// stops the clock when the handler has returned, which is once the results
// page is filled, and one more event pass has laid it out and painted it.
// A 1 ms timer stands for a user who keeps the window busy: the longest
// pause between two event passes until the run has finished shows how soon
// a repaint or a close would be answered (the results page itself is filled
// without event passes). What the progress display painted while the
// entries were classified (from the working title to the finished one)
// shows whether the bar moved through the run: the distinct percentages
// painted between 0 % and 100 %, the distinct widths of the bar painted,
// and the longest time the painted bar stood still (the titles bound the
// first and last stretch, so a bar that jumps from empty to full stands
// still for the whole phase). Prints one line per run, the mean, and the
// same work done by the engine alone in this process:
//   run 1: 0.412 s (loading 0.050, classifying 0.320, results 0.042), longest pause between event passes 19 ms, bar painted 18 percentages and 20 widths, still at most 21 ms
//   mean 0.415 s over 5 runs; read 1000000, unique 700123, duplicates 299877
//   engine alone in this process: mean 0.330 s over 5 runs
// A run during which the process was stopped (SIGSTOP, Ctrl+Z) and
// continued measures the stop, not the wizard: it is run again, at most
// kTries times, and said so on stderr.
// Exits 1 when a run does not end on the results page.
#include <QApplication>
#include <QEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "nimbrel/engine.h"
#include "nimbrel/run.h"
#include "pages/options.h"
#include "pages/results.h"
#include "pages/scan_1.h"
#include "pages/scan_2.h"
#include "pages/select_file_1.h"
#include "pages/select_file_2.h"
#include "pages/splash.h"
#include "controls.h"
#include "toolkit.h"
#include "wizard.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often a run that was stopped from outside is tried before its figures
// are taken as they are.
constexpr int kTries = 3;

// Counts the times the process was continued after a stop.
volatile std::sig_atomic_t continued = 0;
extern "C" void note_continued(int) { continued = continued + 1; }

// Answers the open-file dialog with the lists; any message ends the bench,
// since a run of the benchmark must never stop on one.
class BenchToolkit final : public nimbrel::ui::Toolkit {
 public:
  std::deque<QString> files;

  void inform(QWidget*, const QString& text, const QString& title) override {
    std::fprintf(stderr, "nimbrel-wizard-bench: message \"%s\": %s\n", qPrintable(title), qPrintable(text));
    std::exit(1);
  }
  bool ask_yes_no(QWidget*, const QString&, const QString&) override { return false; }
  QString open_file(QWidget*, const QString&, const QString&) override {
    if (files.empty()) return {};
    QString file = files.front();
    files.pop_front();
    return file;
  }
  void end_program() override {
    std::fprintf(stderr, "nimbrel-wizard-bench: the program was ended during the run\n");
    std::exit(1);
  }
};

struct Outcome {
  double seconds = 0;
  double longest_pause_ms = 0;  // between event passes, until the run finished
  double loading_s = 0;         // from the press to the working title
  double working_s = 0;         // classification: to the finished title
  double results_s = 0;         // filling the results page and laying it out
  // What the progress display painted while the entries were classified.
  int percentages_painted = 0;  // distinct texts strictly between 0 % and 100 %
  int widths_painted = 0;       // distinct widths of the bar
  double longest_still_ms = 0;  // the longest time the painted bar did not change
  QString totals;
};

// Notes when the run page's title changes to "Working" and "Finished",
// which mark the run's phases.
class TitleWatch final : public QObject {
 public:
  explicit TitleWatch(Clock::time_point start) : working(start), finished(start) {}
  Clock::time_point working;
  Clock::time_point finished;
  bool has_working = false;
  bool has_finished = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::WindowTitleChange) return false;
    const QString title = static_cast<QWidget*>(watched)->windowTitle();
    if (title.endsWith(QLatin1String("Working"))) {
      working = Clock::now();
      has_working = true;
    }
    if (title.endsWith(QLatin1String("Finished"))) {
      finished = Clock::now();
      has_finished = true;
    }
    return false;
  }
};

double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Notes what the run page's progress display paints while `titles` says
// the entries are being classified: each paint of the fill (its width) and
// of the percent text (its text), as they are on the screen.
class PaintWatch final : public QObject {
 public:
  PaintWatch(const TitleWatch& titles, QWidget* fill, QWidget* percent)
      : titles_(titles), fill_(fill), percent_(percent) {
    fill_->installEventFilter(this);
    percent_->installEventFilter(this);
  }
  ~PaintWatch() override {
    fill_->removeEventFilter(this);
    percent_->removeEventFilter(this);
  }
  PaintWatch(const PaintWatch&) = delete;
  PaintWatch& operator=(const PaintWatch&) = delete;

  // Fills the paint figures of outcome; call once the run has finished.
  void sum_up(Outcome& outcome) const {
    outcome.percentages_painted = static_cast<int>(percentages_.size());
    outcome.widths_painted = static_cast<int>(widths_.size());
    // From the working title through every change of the painted bar to the
    // finished title.
    Clock::time_point last = titles_.working;
    Clock::duration longest = Clock::duration::zero();
    for (Clock::time_point change : changes_) {
      longest = std::max(longest, change - last);
      last = change;
    }
    longest = std::max(longest, titles_.finished - last);
    outcome.longest_still_ms = std::chrono::duration<double, std::milli>(longest).count();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !classifying()) return false;
    if (watched == fill_) {
      const int width = fill_->width();
      if (width != last_width_) {
        changes_.push_back(Clock::now());
        last_width_ = width;
        if (std::find(widths_.begin(), widths_.end(), width) == widths_.end()) widths_.push_back(width);
      }
    } else if (watched == percent_) {
      const QString text = static_cast<QLabel*>(percent_)->text();
      if (!text.isEmpty() && text != QLatin1String("0 %") && text != QLatin1String("100 %") &&
          !percentages_.contains(text)) {
        percentages_ << text;
      }
    }
    return false;
  }

 private:
  bool classifying() const { return titles_.has_working && !titles_.has_finished; }

  const TitleWatch& titles_;
  QWidget* fill_;
  QWidget* percent_;
  int last_width_ = -1;
  std::vector<int> widths_;
  QStringList percentages_;
  std::vector<Clock::time_point> changes_;
};

// The same work with the engine alone, in this process, without pages,
// pump or progress display: the floor the pages are measured against.
double engine_alone(bool merge, const QStringList& lists) {
  std::vector<std::string> paths;
  for (const QString& list : lists) paths.push_back(QFile::encodeName(list).toStdString());
  if (!merge) paths.resize(1);
  nimbrel::SeenSet seen;
  const Clock::time_point start = Clock::now();
  const auto outcome = nimbrel::run_lists(paths, seen, nimbrel::null_progress_sink(), nimbrel::null_event_pump());
  return seconds_between(start, Clock::now());
}

int usage() {
  std::fprintf(stderr,
               "Usage: nimbrel-wizard-bench [--runs N] scan LIST\n"
               "       nimbrel-wizard-bench [--runs N] merge LIST LIST...\n");
  return 2;
}

// One run on a fresh wizard. Returns false when it did not end on the
// results page.
bool run_once(bool merge, const QStringList& lists, Outcome& outcome) {
  BenchToolkit toolkit;
  bool ok = false;
  {
    nimbrel::ui::Wizard wizard(toolkit);
    wizard.start();
    wizard.splash().cmd_next->click();
    auto& options = wizard.options();
    options.optiona[merge ? 1 : 0]->setChecked(true);
    options.cmd_next->click();
    QPushButton* run_button = nullptr;
    nimbrel::ui::pages::ScanPage* run_page = nullptr;
    if (merge) {
      auto& page = wizard.select_file_2();
      for (const QString& list : lists) {
        toolkit.files.push_back(list);
        page.cmd_add->click();
      }
      page.cmd_next->click();
      run_button = wizard.scan_2().cmd_merge;
      run_page = &wizard.scan_2();
    } else {
      auto& page = wizard.select_file_1();
      toolkit.files.push_back(lists.front());
      page.cmd_select->click();
      page.cmd_next->click();
      run_button = wizard.scan_1().cmd_next;
      run_page = &wizard.scan_1();
    }
    QCoreApplication::processEvents();

    const Clock::time_point start = Clock::now();
    TitleWatch titles(start);
    run_page->installEventFilter(&titles);
    PaintWatch paints(titles, run_page->Picture3, run_page->lbl_completed);

    // Every pass of the event loop runs this timer once it is due.
    Clock::time_point last_pass = start;
    Clock::duration longest = Clock::duration::zero();
    QTimer busy;
    busy.setInterval(1);
    QObject::connect(&busy, &QTimer::timeout, [&] {
      if (titles.has_finished) return;
      const Clock::time_point now = Clock::now();
      longest = std::max(longest, now - last_pass);
      last_pass = now;
    });
    busy.start();

    run_button->click();  // starts the run beside the window
    // The window thread serves its events until the results page is filled.
    while (wizard.run_going()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // One more event pass lays out and paints the filled page.
    QCoreApplication::processEvents();
    const Clock::time_point end = Clock::now();
    busy.stop();
    run_page->removeEventFilter(&titles);
    longest = std::max(longest, titles.finished - last_pass);
    outcome.loading_s = seconds_between(start, titles.working);
    outcome.working_s = seconds_between(titles.working, titles.finished);
    outcome.results_s = seconds_between(titles.finished, end);
    paints.sum_up(outcome);

    auto& results = wizard.results();
    ok = results.isVisible() && !results.lbl_total[0]->text().isEmpty();
    outcome.seconds = std::chrono::duration<double>(end - start).count();
    outcome.longest_pause_ms = std::chrono::duration<double, std::milli>(longest).count();
    outcome.totals =
        QStringLiteral("read %1, unique %2, duplicates %3")
            .arg(results.lbl_total[0]->text(), results.lbl_unique[0]->text(), results.lbl_duplicates[0]->text());
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  int runs = 1;
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "--runs") == 0) {
    runs = std::atoi(argv[i + 1]);
    i += 2;
  }
  if (runs < 1 || i >= argc) return usage();
  const bool merge = std::strcmp(argv[i], "merge") == 0;
  if (!merge && std::strcmp(argv[i], "scan") != 0) return usage();
  QStringList lists;
  for (++i; i < argc; ++i) lists << QString::fromLocal8Bit(argv[i]);
  if (merge ? lists.size() < 2 : lists.size() != 1) return usage();

  std::signal(SIGCONT, note_continued);
  double total = 0;
  Outcome outcome;
  for (int run = 1; run <= runs; ++run) {
    for (int attempt = 1;; ++attempt) {
      const std::sig_atomic_t before = continued;
      if (!run_once(merge, lists, outcome)) {
        std::fprintf(stderr, "nimbrel-wizard-bench: run %d did not end on the results page\n", run);
        return 1;
      }
      if (continued == before) break;
      std::fprintf(stderr, "nimbrel-wizard-bench: run %d was stopped and continued from outside (%.3f s)%s\n", run,
                   outcome.seconds, attempt < kTries ? "; running it again" : "; keeping it");
      if (attempt == kTries) break;
    }
    std::printf(
        "run %d: %.3f s (loading %.3f, classifying %.3f, results %.3f), longest pause between event passes %.0f ms, "
        "bar painted %d percentages and %d widths, still at most %.0f ms\n",
        run, outcome.seconds, outcome.loading_s, outcome.working_s, outcome.results_s, outcome.longest_pause_ms,
        outcome.percentages_painted, outcome.widths_painted, outcome.longest_still_ms);
    std::fflush(stdout);
    total += outcome.seconds;
  }
  std::printf("mean %.3f s over %d runs; %s\n", total / runs, runs, qPrintable(outcome.totals));
  double engine_total = 0;
  for (int run = 1; run <= runs; ++run) engine_total += engine_alone(merge, lists);
  std::printf("engine alone in this process: mean %.3f s over %d runs\n", engine_total / runs, runs);
  return 0;
}
