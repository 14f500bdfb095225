// The running wizard: the address store that the pages share, the event
// pump handed to the engine, and the one instance of each page, created the
// first time it is asked for and kept, hidden or shown, until the end.
#ifndef NIMBREL_UI_WIZARD_H_
#define NIMBREL_UI_WIZARD_H_

#include <QStringList>
#include <memory>

#include "event_pump.h"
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

class Wizard {
 public:
  // Registers the font substitutes and the pages' accessible interfaces.
  // REQUIRES: a QApplication.
  Wizard();
  ~Wizard();
  Wizard(const Wizard&) = delete;
  Wizard& operator=(const Wizard&) = delete;

  // Start-up: shows splash, running its Load first. With lists given (paths,
  // as from the command line) the user's choice is made ahead, nothing
  // checked: one list chooses the one-list task on options and is taken by
  // select_file_1 as if picked there; two or more choose the merge task and
  // go into select_file_2's list, in order.
  void start(const QStringList& lists = {});

  Store& store() noexcept { return store_; }
  QtEventPump& event_pump() noexcept { return pump_; }

  // True from the start of a scan or merge run to its end. The runs share
  // the store, so a run page starts nothing while another run is going.
  bool run_going() const noexcept { return run_going_; }

  // Marks a run as going for its lifetime.
  // REQUIRES: !run_going() when constructed.
  class RunMark {
   public:
    explicit RunMark(Wizard& wizard) noexcept : wizard_(wizard) { wizard_.run_going_ = true; }
    ~RunMark() { wizard_.run_going_ = false; }
    RunMark(const RunMark&) = delete;
    RunMark& operator=(const RunMark&) = delete;

   private:
    Wizard& wizard_;
  };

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
  Store store_;
  QtEventPump pump_;
  bool run_going_ = false;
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
