// What the two run pages share: the instruction, the progress display (the
// track Picture2 with its fill Picture3, and the line of percentage,
// "Completed" and count under it), the Back button, the status titles, and
// the parts of a run that both pages perform alike.
#ifndef NIMBREL_UI_PAGES_SCAN_PAGE_H_
#define NIMBREL_UI_PAGES_SCAN_PAGE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nimbrel/engine.h"
#include "nimbrel/run.h"
#include "nimbrel/run_channel.h"
#include "page_frame.h"

namespace nimbrel::ui::pages {

class ScanPage : public HeadedPage, public ProgressSink {
  Q_OBJECT

 public:
  // How the percent text is written.
  enum class PercentStyle {
    kWhole,        // the nearest whole number, halves to even: "38 %"
    kTwoDecimals,  // the nearest hundredth, halves to even, in the general
                   // number format with the locale's decimal separator: "37.5 %"
  };

  enum class Status { kIdle, kLoading, kWorking, kFinished };

  std::array<QLabel*, 1> Label5{};
  PictureBox* Picture2;   // progress track
  PictureBox* Picture3;   // progress fill, inside Picture2; one pixel wide at first
  QLabel* lbl_completed;  // the percentage; hidden until a run starts
  QLabel* Label6;         // "Completed"; hidden until a run starts
  QLabel* Label7;         // the number of addresses loaded
  QPushButton* cmd_back;

  // How a run's merge work file is made (tests of the named fallback ask
  // for Temporaries::kNamed).
  Temporaries temporaries = Temporaries::kNameless;

  // Sets the fill to Picture2's outer width times position / total
  // (truncated), and, unless that fraction is zero or the total is zero, the
  // percent text. A total of zero changes nothing. Never throws: a step that
  // fails is skipped.
  //
  // It is called once per entry, so it remembers up to which position of
  // the same total neither the width nor the text changes, and returns at
  // once for a report below it; widgets are touched only when what they
  // show changes.
  void show_progress(std::int32_t position, std::int32_t total) noexcept final;

 protected:
  // `run_name` names the run in messages: "scan" or "merge".
  ScanPage(Wizard& wizard, const char* name, const char* instruction, PercentStyle style, const char* run_name);

  // The button that starts the page's run.
  virtual QPushButton* run_button() const = 0;

  void set_status(Status status);

  // If another run is going, tells the user so and returns true; the caller
  // then starts nothing.
  bool refuse_while_another_run_goes();

  // Starts the page's run over `lists` (one: a scan; several: a merge) on
  // a thread of its own and returns: the run button disabled, the
  // hourglass, the loading title and the progress display until the
  // entries are loaded, then their count and the working title until
  // classification ends; then finish_run(), or stop_run() when the run
  // cannot finish. While another run is going it tells the user so and
  // starts nothing.
  void run(std::vector<std::string> lists);

 private:
  SeenSet seen;  // the page's seen-set

  // Shows what the run has reported since it last did; at its end, its
  // outcome (null when it failed).
  void show_run(const RunChannel::Taken& taken, std::unique_ptr<RunOutcome> outcome);

  // The idle state: title, default pointer, run button enabled, the
  // progress display as first shown.
  void show_idle();

  // Before a run over `lists`: when one of them looks like a table with an
  // address column or a list of "Name <address>" items, asks the user
  // whether to read only the addresses. Returns the reading to use: the
  // classic one unless the user answered Yes. A spreadsheet has no other
  // reading: with one among the lists the question is about it, and No
  // returns nullopt (no run).
  std::optional<ReadingOptions> ask_reading(const std::vector<std::string>& lists);

  // Tells the user that the run stopped, naming `paths` and `reason`, and
  // puts the page back into its idle state so that the user can go back and
  // choose again.
  void stop_run(const std::vector<std::string>& paths, const std::string& reason);

  // The end of a successful run: the finished title, the default pointer,
  // the page hidden and the results shown with the outcome, handed over to
  // them; then a message for each warning of the outcome, over the results.
  void finish_run(std::unique_ptr<RunOutcome> outcome);

  // "of <n> addresses" in Label7.
  void show_count(std::int32_t n);

  // Places the line under the bar so that it reads as one phrase ("37.5 %
  // Completed of 1204 addresses"): each label where the layout puts it,
  // unless the text before it reaches further, and then one blank after
  // that text. Called whenever the percentage changes.
  void flow_progress_line();

  int fill_width(std::int32_t position, std::int32_t total) const noexcept;
  double percent(std::int32_t position, std::int32_t total) const noexcept;
  // The first position after `position` (up to total + 1) at which the fill
  // width or the percent text differs from theirs at `position`.
  std::int64_t next_change(std::int32_t position, std::int32_t total) const noexcept;

  PercentStyle style_;
  const char* run_name_;
  int shown_width_;            // Picture3's width as last set here
  double shown_percent_ = -1;  // the value the percent text shows; -1: none
  // Reports (p, settled_total_) with settled_from_ <= p < settled_until_
  // change nothing on screen.
  std::int32_t settled_total_ = -1;
  std::int32_t settled_from_ = 0;
  std::int64_t settled_until_ = 0;
};

}  // namespace nimbrel::ui::pages

#endif  // NIMBREL_UI_PAGES_SCAN_PAGE_H_
