// The running wizard: the toolkit it was handed, the address store that the
// pages share, the long work going on beside the window (a run, a reading
// of do-not-mail lists, a save), the end of the program, and the one
// instance of each page, created the first time it is asked for and kept,
// hidden or shown, until the end.
#ifndef NIMBREL_UI_WIZARD_H_
#define NIMBREL_UI_WIZARD_H_

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "background_job.h"
#include "nimbrel/misc.h"

namespace nimbrel::ui {

namespace pages {
class splash;
class options;
class select_file_1;
class select_file_2;
class scan_1;
class scan_2;
class results;
class frmNull;
}  // namespace pages

class Toolkit;

class Wizard {
 public:
  // Registers the font substitutes and the pages' accessible interfaces.
  // Every dialog and the end of the program go through `toolkit`, which
  // outlives the wizard.
  // REQUIRES: a QApplication.
  explicit Wizard(Toolkit& toolkit);
  // Stops any work still going and waits for it.
  ~Wizard();
  Wizard(const Wizard&) = delete;
  Wizard& operator=(const Wizard&) = delete;

  // Start-up: shows splash, running its Load first. With lists given (paths,
  // as from the command line) the user's choice is made ahead, nothing
  // checked: one list chooses the one-list task on options and is taken by
  // select_file_1 as if picked there; two or more choose the merge task and
  // go into select_file_2's list, in order.
  void start(const QStringList& lists = {});

  Toolkit& toolkit() noexcept { return toolkit_; }
  Store& store() noexcept { return store_; }

  // Starts `work` on a thread of its own (see BackgroundJob). The wizard
  // owns it until it has finished, and stops it when the program ends.
  void start_job(BackgroundJob::Work work, BackgroundJob::Show show);

  // Starts a scan or merge run as start_job() does; run_going() is then
  // true until its last Show has returned, or the run is stopped. The run pages start nothing while
  // it is true: one run at a time.
  // REQUIRES: !run_going().
  void start_run(BackgroundJob::Work work, BackgroundJob::Show show);
  bool run_going() const noexcept { return run_ && run_->going(); }

  // Ends the program through the toolkit, as closing a page or Quit does:
  // work going on is asked to stop, and given up to a second to unwind
  // (its work file removed), first.
  void end_program();
  // As end_program(), for the ending signal `signo`.
  void end_by_signal(int signo);

  // Each returns the page's one instance, creating it on first use.
  pages::splash& splash();
  pages::options& options();
  pages::select_file_1& select_file_1();
  pages::select_file_2& select_file_2();
  pages::scan_1& scan_1();
  pages::scan_2& scan_2();
  pages::results& results();
  pages::frmNull& frmNull();

 private:
  // Asks every job going to stop and waits up to `wait_ms` for them all
  // (negative: as long as they take).
  void stop_jobs(int wait_ms);

  Toolkit& toolkit_;
  Store store_;
  QObject jobs_;  // the parent of every job going
  QPointer<BackgroundJob> run_;
  std::unique_ptr<pages::splash> splash_;
  std::unique_ptr<pages::options> options_;
  std::unique_ptr<pages::select_file_1> select_file_1_;
  std::unique_ptr<pages::select_file_2> select_file_2_;
  std::unique_ptr<pages::scan_1> scan_1_;
  std::unique_ptr<pages::scan_2> scan_2_;
  std::unique_ptr<pages::results> results_;
  std::unique_ptr<pages::frmNull> frm_null_;
};

}  // namespace nimbrel::ui

#endif  // NIMBREL_UI_WIZARD_H_
