// The outcome of a run: the three totals and the unique and duplicated
// addresses side by side. The only way on is the end of the program.
#ifndef NIMBREL_UI_PAGES_RESULTS_H_
#define NIMBREL_UI_PAGES_RESULTS_H_

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "address_list_box.h"
#include "nimbrel/exclusion.h"
#include "nimbrel/output.h"
#include "nimbrel/run.h"
#include "nimbrel/temporaries.h"
#include "page_frame.h"

class QAction;
class QListWidget;
class QMenu;

namespace nimbrel::ui::pages {

class results final : public FramedPage {
  Q_OBJECT

 public:
  explicit results(Wizard& wizard);

  // [0] the number, [1] its caption.
  std::array<QLabel*, 2> lbl_total{};
  std::array<QLabel*, 2> lbl_unique{};
  std::array<QLabel*, 2> lbl_duplicates{};
  AddressListBox* List1;  // unique addresses
  AddressListBox* List2;  // duplicated addresses
  QPushButton* Command1;  // "Quit"

  // Saving and copying the lists. These stand where no control of the
  // layout stands and leave every control of the layout as it is.
  QPushButton* cmd_save;         // "Save...", left of Quit; pops up mnu_save
  QMenu* mnu_save;               // the two lists that can be saved
  QAction* act_save_unique;      // "Unique addresses..."
  QAction* act_save_duplicates;  // "Duplicate addresses..."
  QAction* act_save_set_aside;   // "Items set aside..."; enabled when the run set some aside
  QAction* act_save_report;      // "Report of repeats..."; enabled when the run kept where they came from
  QAction* act_save_without;     // "Unique addresses without a do-not-mail list..."
  // "Unique rows..." and "Duplicate rows...": shown only after a run that
  // kept the records of its lists (addresses-only, over tables, vCard or
  // LDIF files).
  QAction* act_save_unique_rows;
  QAction* act_save_duplicate_rows;
  // Left of Save...: "N items set aside...", shown when the run set some
  // aside; it opens set_aside_window, a window beside the page that lists
  // them as "list:line: item" (cut as the list boxes are).
  QPushButton* cmd_set_aside;
  QWidget* set_aside_window = nullptr;   // a dialog, made on first use
  QListWidget* lst_set_aside = nullptr;  // its list
  // The context menu of one list box.
  // It opens by the right mouse button, the context menu key and
  // Shift+F10, for the row pointed at (or the current row, from the keys).
  struct ListMenu {
    QMenu* menu = nullptr;
    QAction* origin = nullptr;    // where a repeat came from; shown for such a row
    QAction* save_as = nullptr;   // "Save list as..."
    QAction* copy_all = nullptr;  // "Copy all"
  };
  ListMenu List1_menu;
  ListMenu List2_menu;

  // The two lists of a run, as the store holds them.
  enum class Which { kUnique, kDuplicates };

  // Asks "Are You Sure ?" and ends the program on Yes.
  void Command1_Click();

  // Shows set_aside_window, filled with the items the run shown set aside.
  void cmd_set_aside_Click();

  // Pops mnu_save up under the button and returns at once.
  void cmd_save_Click();

  // Asks for a file through the save dialog and writes the whole list
  // `which` of the outcome shown: every address, never cut, one per line
  // (LF) in the order shown, its bytes as stored. The list is written
  // beside the window while the dialog is open, busy; the page offers no
  // other save meanwhile. Every failure keeps the dialog open with a
  // message, for the user to choose again: a file that the run read is
  // refused before anything is written, and so is anything but an ordinary
  // file (a named pipe, a socket, a device), which is never opened, so that
  // saving never waits; a write that fails names the file and the reason,
  // and leaves the file as it was (absent if it did not exist) with no
  // temporary beside it. An old file kept during the replacement that
  // cannot be removed is named in a message once the dialog has closed.
  // Ending the program during the write stops it at its next block: the
  // file is then left as it was, with no temporary beside it.
  void save_list(Which which);

  // What the save dialog is titled and which file it proposes.
  struct ListNames {
    const char* dialog_title;
    const char* proposed_file;
  };

  // As save_list(), for the items that the run shown set aside, one per
  // line as "list:line: item".
  void save_set_aside();

  // Saves the report of repeats of the outcome shown (the CSV that
  // nimbrel-dedupe --report writes), as save_list() saves a list.
  void save_report();

  // Asks for one or more do-not-mail lists and returns; reads them, as the
  // run read its lists, on a thread of its own (the page offers no other
  // save meanwhile); then asks for a file and
  // saves there the unique addresses of the outcome shown that none of
  // them holds, as save_list() saves a list (never over a do-not-mail list
  // either), and says how many were left out. The outcome shown does not
  // change. A do-not-mail list that cannot be read is named in a message,
  // and nothing is saved.
  void save_unique_without_do_not_mail();

  // What hovering over row `repeat` of List2 adds: where that repeat stands
  // and where its first occurrence is; empty when the run did not keep it.
  QString repeat_tip(std::int32_t repeat) const;
  // As save_list(), for the whole records of list `which` of the outcome
  // shown, as written in the lists read: a table's header line first, then
  // each row (card, entry) with its own line end.
  // REQUIRES: the outcome shown kept its records (the actions are shown).
  void save_rows(Which which);

  // Puts every address of list `which` of the outcome shown on the
  // clipboard, never cut, as shown on screen, one per line (LF between
  // lines).
  void copy_all(Which which);

  // Puts the text of the selected row of `list` on the clipboard (the
  // truncation row as its text); with no row selected, does nothing.
  void copy_selected_row(const AddressListBox* list);

  // Takes over the outcome of the run that has just finished and shows it:
  // the first time through Load, afterwards by filling the page again, so
  // that it never goes on showing an earlier run. From then on Save...,
  // Save list as..., Copy all and Ctrl+C act on exactly this outcome,
  // whatever later runs do until the next one finishes.
  void show_outcome(std::unique_ptr<RunOutcome> outcome);

  // The outcome shown; nullptr before any run has finished.
  const RunOutcome* outcome() const noexcept { return outcome_.get(); }

  // Gives, on the thread that writes a save, the lines to write. It keeps
  // alive whatever they refer to, so that the lines stay valid whatever
  // the page shows meanwhile.
  using LinesMaker = std::function<Lines()>;

  // Asks for a file and writes there the lines that make_lines gives, as
  // save_list() says, never over a file of also_read either. Returns true
  // iff the lines were saved; false at once while another save goes on.
  bool save_lines(const ListNames& names, LinesMaker make_lines, const std::vector<std::string>& also_read = {});

  // How a save makes its temporary file (tests take the named one, to see
  // that none is left).
  Temporaries temporaries = Temporaries::kNameless;

  // The lists that the run shown here read, as it opened them; no list is
  // ever saved over one of them.
  const std::vector<std::string>& run_inputs() const noexcept;

 protected:
  // Form_Load: centres the page, then fills it.
  void load() override;

  // Ctrl+C on List1 or List2 copies the selected row (the list boxes' own
  // copy would take the current row, which need not be selected).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ListMenu add_list_menu(AddressListBox* list, Which which);
  // Pops `list`'s menu up at `point` (in its viewport) for row `row`.
  void pop_list_menu(AddressListBox* list, const QPoint& point, int row);

  // The end of save_unique_without_do_not_mail(): the message for a
  // reading that failed, and the save of the unique addresses of `shown`
  // that `split` keeps, once do-not-mail lists `lists` have been read.
  void tell_do_not_mail_failure(const std::exception_ptr& error);
  void save_without(const std::vector<std::string>& lists, const std::shared_ptr<const RunOutcome>& shown,
                    const std::shared_ptr<const ExclusionSplit>& split);

  // Marks a save as going on (or over): while one goes, no save item of
  // the page is offered.
  void set_saving(bool saving);
  // Offers the save items that the outcome shown allows, unless a save
  // goes on.
  void offer_saves();

  // The folder a dialog of this page starts in: where the last save went,
  // else that of the first list read; empty when there is neither.
  QString dialog_folder() const;

  // Fills lst_set_aside from the outcome shown.
  void fill_set_aside_window();

  // Sets the three totals, makes the page visible and shows the outcome's
  // lists in both list boxes (all zero and empty without one), each with
  // its drawing frozen, cut after kListDisplayLimit addresses. Rows show
  // each entry's bytes as UTF-8 where they are valid UTF-8, as Windows-1252
  // otherwise.
  void fill();

  // The lists of the outcome shown (empty ones without an outcome).
  const RunLists& shown_lists() const noexcept;
  const EntryRefList& shown_list(Which which) const noexcept;

  // Shared with the saves that write from it, which keep it alive until
  // they end, whatever outcome the page shows by then. Nothing changes it.
  std::shared_ptr<const RunOutcome> outcome_;
  QString save_folder_;  // where the last save went; empty before the first
  bool saving_ = false;  // a save (or the reading before it) goes on
};

}  // namespace nimbrel::ui::pages

#endif  // NIMBREL_UI_PAGES_RESULTS_H_
