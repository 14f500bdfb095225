#include "results.h"

#include <sys/stat.h>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <algorithm>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "../file_names.h"
#include "../toolkit.h"
#include "../wizard.h"
#include "nimbrel/error.h"
#include "nimbrel/exclusion.h"
#include "nimbrel/file_services.h"
#include "nimbrel/misc.h"
#include "nimbrel/output.h"
#include "nimbrel/repeat_report.h"
#include "nimbrel/run_channel.h"
#include "nimbrel/text.h"

namespace nimbrel::ui::pages {
namespace {

namespace layout {
// The numbers keep their right edge and reach left to the lists' left edge,
// so that the largest count, 2147483647, fits in the bold font.
constexpr TwipRect lbl_total_0{2280, 360, 1410, 255};
constexpr TwipRect lbl_total_1{3990, 360, 2415, 255};
constexpr TwipRect lbl_unique_0{2280, 720, 1410, 255};
constexpr TwipRect lbl_unique_1{3990, 720, 2295, 255};
constexpr TwipRect lbl_duplicates_0{2280, 1080, 1410, 255};
constexpr TwipRect lbl_duplicates_1{3990, 1080, 2415, 255};
constexpr TwipRect List1{2280, 1560, 2775, 2205};
constexpr TwipRect List2{5160, 1560, 2775, 2205};
constexpr TwipRect Command1{6600, 3840, 975, 375};
// Not in the layout: the free space left of Quit, where the other pages
// have Next, with Quit's size; it touches no control of the layout.
constexpr TwipRect cmd_save{5520, 3840, 975, 375};
// Not in the layout either: the free space under the unique list, left of
// Save...; shown only after a run that set items aside.
constexpr TwipRect cmd_set_aside{2280, 3840, 3135, 375};
}  // namespace layout

constexpr const char* kTitle = "Results of Scanning";
constexpr const char* kTotalCaption = "Total Original Addresses";
constexpr const char* kUniqueCaption = "Total Unique Addresses";
constexpr const char* kDuplicatesCaption = "Total Duplicated Addresses";
constexpr const char* kQuit = "Quit";
constexpr const char* kAreYouSure = "Are You Sure ?";
constexpr const char* kNoticeTitle = "Nimbrel Important Notice";
constexpr const char* kSave = "Save...";
constexpr const char* kSaveUnique = "Unique addresses...";
constexpr const char* kSaveDuplicates = "Duplicate addresses...";
constexpr const char* kSaveListAs = "Save list as...";
constexpr const char* kCopyAll = "Copy all";

constexpr const char* kSaveSetAside = "Items set aside...";
constexpr const char* kSaveUniqueRows = "Unique rows...";
constexpr const char* kSaveDuplicateRows = "Duplicate rows...";
constexpr const char* kSetAsideTitle = "Items set aside";
constexpr const char* kNoRows =
    "Rows can be saved only when every list read is a table with one header line, or every list is vCard, or "
    "every list is LDIF.";

// What the save dialog of each list is titled and which name it proposes.
using ListNames = results::ListNames;
constexpr ListNames kUniqueNames{"Save the unique addresses", "unique addresses.txt"};
constexpr ListNames kDuplicateNames{"Save the duplicated addresses", "duplicate addresses.txt"};
constexpr ListNames kSetAsideNames{"Save the items set aside", "items set aside.txt"};
constexpr ListNames kUniqueRowsNames{"Save the unique rows", "unique rows"};
constexpr ListNames kDuplicateRowsNames{"Save the duplicated rows", "duplicate rows"};

// The report of where repeats came from, and the unique addresses saved
// without those that do-not-mail lists hold.
constexpr const char* kSaveReport = "Report of repeats...";
constexpr const char* kSaveWithout = "Unique addresses without a do-not-mail list...";
constexpr const char* kChooseDoNotMail = "Choose the do-not-mail lists";
constexpr ListNames kReportNames{"Save the report of repeats", "repeats.csv"};
constexpr ListNames kWithoutNames{"Save the unique addresses without the do-not-mail lists",
                                  "unique addresses to mail.txt"};

// "1 address" or "N addresses".
QString addresses_text(std::size_t n) {
  return n == 1 ? QStringLiteral("1 address")
                : QStringLiteral("%1 addresses").arg(QString::fromStdString(integer_text(static_cast<std::int64_t>(n))));
}

// What the user is told when `path` is a list that the run read, or a
// do-not-mail list chosen for this save.
QString read_list_refusal(const std::string& path, bool do_not_mail = false) {
  return QStringLiteral("%1\n\nis %2. Nimbrel never writes over the lists it reads: please choose another file.")
      .arg(QDir::toNativeSeparators(path_text(path)),
           do_not_mail ? QStringLiteral("a do-not-mail list chosen for this save")
                       : QStringLiteral("a list that this run read"));
}

QString number_text(std::int32_t n) { return QString::fromStdString(integer_text(n)); }

// The lists of `outcome`; every list empty without one.
const RunLists& lists_of(const RunOutcome* outcome) noexcept {
  static const RunLists kNone;
  return outcome != nullptr ? outcome->lists : kNone;
}

const EntryRefList& list_in(const RunOutcome* outcome, results::Which which) noexcept {
  const RunLists& lists = lists_of(outcome);
  return which == results::Which::kUnique ? lists.unique_addresses : lists.duplicate_addresses;
}

// What the user is told when the save at `chosen` failed with `error`;
// `refuse` words the refusal of a list read.
QString save_failure(const std::exception_ptr& error, const std::string& chosen,
                     const std::function<QString(const QString&)>& refuse) {
  std::string reason;
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    if (e.kind() == ErrorKind::kInputTarget) {
      const QString why = refuse(QFile::decodeName(QByteArray::fromStdString(chosen)));
      return why.isEmpty() ? read_list_refusal(chosen) : why;
    }
    reason = e.reason();
  } catch (const std::bad_alloc&) {
    reason = "there is not enough memory";
  } catch (const std::exception& e) {
    reason = e.what();
  }
  return QStringLiteral("The list could not be saved as\n%1\n%2\n\nNothing was written.")
      .arg(QDir::toNativeSeparators(path_text(chosen)), QString::fromStdString(escaped_name(reason)));
}

// Keeps a list box from repainting while it is alive.
class DrawingFreeze {
 public:
  explicit DrawingFreeze(QWidget* widget) : widget_(widget) { widget_->setUpdatesEnabled(false); }
  ~DrawingFreeze() { widget_->setUpdatesEnabled(true); }
  DrawingFreeze(const DrawingFreeze&) = delete;
  DrawingFreeze& operator=(const DrawingFreeze&) = delete;

 private:
  QWidget* widget_;
};

// Shows addresses in box with its drawing frozen meanwhile.
void fill_list(AddressListBox* box, const EntryRefList& addresses) {
  const DrawingFreeze freeze(box);
  box->show_list(&addresses);
}

// A total: its number, right-aligned, and its caption to the right of it.
void add_total(results& page, std::array<QLabel*, 2>& total, const char* name, const TwipRect& number,
               const TwipRect& caption, const char* caption_text) {
  total[0] = add_label(&page, array_name(name, 0), number, QString(), FontStyle::kNumber, Qt::AlignRight);
  total[1] = add_label(&page, array_name(name, 1), caption, QString::fromUtf8(caption_text), FontStyle::kBody);
  // A listener hears the number with what it counts.
  total[0]->setAccessibleDescription(QString::fromUtf8(caption_text));
}

}  // namespace

namespace {

// A list box of addresses at rect, with the default font, empty.
AddressListBox* add_address_list_box(QWidget* parent, const QString& name, const TwipRect& rect) {
  auto* box = new AddressListBox(parent);
  box->setObjectName(name);
  box->setGeometry(rect.to_pixels().translated(parent->contentsRect().topLeft()));
  return box;
}

}  // namespace

results::results(Wizard& wizard) : FramedPage(wizard, "results", kTitle) {
  add_total(*this, lbl_total, "lbl_total", layout::lbl_total_0, layout::lbl_total_1, kTotalCaption);
  add_total(*this, lbl_unique, "lbl_unique", layout::lbl_unique_0, layout::lbl_unique_1, kUniqueCaption);
  add_total(*this, lbl_duplicates, "lbl_duplicates", layout::lbl_duplicates_0, layout::lbl_duplicates_1,
            kDuplicatesCaption);
  List1 = add_address_list_box(this, QStringLiteral("List1"), layout::List1);
  List2 = add_address_list_box(this, QStringLiteral("List2"), layout::List2);
  List1->setAccessibleName(QStringLiteral("Unique addresses"));
  List2->setAccessibleName(QStringLiteral("Duplicate addresses"));
  Command1 =
      add_button(this, QStringLiteral("Command1"), layout::Command1, QString::fromUtf8(kQuit), FontStyle::kDefault);

  cmd_save =
      add_button(this, QStringLiteral("cmd_save"), layout::cmd_save, QString::fromUtf8(kSave), FontStyle::kDefault);
  mnu_save = new QMenu(this);
  mnu_save->setObjectName(QStringLiteral("mnu_save"));
  mnu_save->setToolTipsVisible(true);
  act_save_unique = mnu_save->addAction(QString::fromUtf8(kSaveUnique));
  act_save_duplicates = mnu_save->addAction(QString::fromUtf8(kSaveDuplicates));
  act_save_set_aside = mnu_save->addAction(QString::fromUtf8(kSaveSetAside));
  act_save_set_aside->setEnabled(false);
  act_save_report = mnu_save->addAction(QString::fromUtf8(kSaveReport));
  act_save_report->setEnabled(false);
  act_save_without = mnu_save->addAction(QString::fromUtf8(kSaveWithout));
  List2->set_row_tip([this](std::int32_t row) { return repeat_tip(row); });
  act_save_unique_rows = mnu_save->addAction(QString::fromUtf8(kSaveUniqueRows));
  act_save_duplicate_rows = mnu_save->addAction(QString::fromUtf8(kSaveDuplicateRows));
  act_save_unique_rows->setVisible(false);
  act_save_duplicate_rows->setVisible(false);
  cmd_set_aside = add_button(this, QStringLiteral("cmd_set_aside"), layout::cmd_set_aside, QString(),
                             FontStyle::kDefault);
  cmd_set_aside->setAccessibleName(QString::fromUtf8(kSetAsideTitle));
  cmd_set_aside->hide();
  List1_menu = add_list_menu(List1, Which::kUnique);
  List2_menu = add_list_menu(List2, Which::kDuplicates);

  connect(Command1, &QPushButton::clicked, this, &results::Command1_Click);
  connect(cmd_save, &QPushButton::clicked, this, &results::cmd_save_Click);
  connect(act_save_unique, &QAction::triggered, this, [this] { save_list(Which::kUnique); });
  connect(act_save_duplicates, &QAction::triggered, this, [this] { save_list(Which::kDuplicates); });
  connect(act_save_set_aside, &QAction::triggered, this, &results::save_set_aside);
  connect(act_save_report, &QAction::triggered, this, &results::save_report);
  connect(act_save_without, &QAction::triggered, this, &results::save_unique_without_do_not_mail);
  connect(act_save_unique_rows, &QAction::triggered, this, [this] { save_rows(Which::kUnique); });
  connect(act_save_duplicate_rows, &QAction::triggered, this, [this] { save_rows(Which::kDuplicates); });
  connect(cmd_set_aside, &QPushButton::clicked, this, &results::cmd_set_aside_Click);
  // Save... joins the focus order just before Quit; the rest keeps its order.
  set_focus_order({Picture1, cmd_set_aside, cmd_save, Command1, List1, List2});
}

results::ListMenu results::add_list_menu(AddressListBox* list, Which which) {
  ListMenu added;
  added.menu = new QMenu(this);
  added.menu->setObjectName(QStringLiteral("mnu_") + list->objectName());
  added.origin = added.menu->addAction(QString());
  added.origin->setEnabled(false);  // it tells; it does nothing
  added.origin->setVisible(false);
  added.save_as = added.menu->addAction(QString::fromUtf8(kSaveListAs));
  added.copy_all = added.menu->addAction(QString::fromUtf8(kCopyAll));
  connect(added.save_as, &QAction::triggered, this, [this, which] { save_list(which); });
  connect(added.copy_all, &QAction::triggered, this, [this, which] { copy_all(which); });

  list->setContextMenuPolicy(Qt::CustomContextMenu);
  // A list box reports the point in the coordinates of its viewport.
  connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& point) {
    pop_list_menu(list, point, list->indexAt(point).row());
  });
  list->installEventFilter(this);
  return added;
}

void results::pop_list_menu(AddressListBox* list, const QPoint& point, int row) {
  const ListMenu& menu = list == List1 ? List1_menu : List2_menu;
  const QString tip = list == List2 && row >= 0 ? repeat_tip(row) : QString();
  menu.origin->setText(QString(tip).replace(QLatin1Char('\n'), QStringLiteral("; ")));
  menu.origin->setVisible(!tip.isEmpty());
  menu.menu->popup(list->viewport()->mapToGlobal(point));
}

bool results::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == List1 || watched == List2) && event->type() == QEvent::KeyPress) {
    auto* list = static_cast<AddressListBox*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy)) {
      copy_selected_row(list);
      return true;
    }
    if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
      const QModelIndex current = list->currentIndex();
      pop_list_menu(list, current.isValid() ? list->visualRect(current).center() : QPoint(0, 0), current.row());
      return true;
    }
  }
  if ((watched == List1 || watched == List2) && event->type() == QEvent::ContextMenu &&
      static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
    return true;  // the key press has opened it
  }
  return FramedPage::eventFilter(watched, event);
}

void results::load() {
  center_form(*this);
  fill();
}

const RunLists& results::shown_lists() const noexcept { return lists_of(outcome_.get()); }

const EntryRefList& results::shown_list(Which which) const noexcept { return list_in(outcome_.get(), which); }

void results::fill() {
  const RunLists& lists = shown_lists();
  lbl_unique[0]->setText(number_text(lists.unique_count));
  lbl_duplicates[0]->setText(number_text(lists.duplicate_count));
  lbl_total[0]->setText(number_text(lists.entries.upper_bound()));
  offer_saves();
  const std::size_t aside = outcome_ ? outcome_->set_aside.size() : 0;
  cmd_set_aside->setText(aside == 0   ? QString()
                         : aside == 1 ? QStringLiteral("1 item set aside...")
                                      : QStringLiteral("%1 items set aside...")
                                            .arg(QString::fromStdString(integer_text(static_cast<std::int64_t>(aside)))));
  cmd_set_aside->setVisible(aside > 0);
  if (set_aside_window != nullptr) {
    if (aside > 0) {
      fill_set_aside_window();
    } else {
      set_aside_window->hide();
    }
  }
  show();
  set_mouse_pointer(MousePointer::kHourglass);
  fill_list(List1, lists.unique_addresses);
  fill_list(List2, lists.duplicate_addresses);
  set_mouse_pointer(MousePointer::kDefault);
}

void results::offer_saves() {
  const bool free = !saving_;
  for (QAction* action : {act_save_unique, act_save_duplicates, act_save_without, List1_menu.save_as,
                          List2_menu.save_as}) {
    action->setEnabled(free);
  }
  act_save_set_aside->setEnabled(free && outcome_ && !outcome_->set_aside.empty());
  act_save_report->setEnabled(free && outcome_ && outcome_->origins.known());
  // The row items show after every addresses-only run; they are offered
  // only when its records were kept, and say why not otherwise.
  const bool addresses_only = outcome_ && outcome_->reading == Reading::kAddresses;
  const bool rows = outcome_ && outcome_->rows && outcome_->rows->kept();
  const QString why_not = rows || !addresses_only ? QString() : QString::fromUtf8(kNoRows);
  for (QAction* action : {act_save_unique_rows, act_save_duplicate_rows}) {
    action->setVisible(addresses_only);
    action->setEnabled(free && rows);
    action->setToolTip(why_not);
    action->setStatusTip(why_not);
  }
}

void results::set_saving(bool saving) {
  saving_ = saving;
  offer_saves();
}

void results::show_outcome(std::unique_ptr<RunOutcome> outcome) {
  // The list boxes read the outcome shown: they let go of it before it goes.
  List1->show_list(nullptr);
  List2->show_list(nullptr);
  outcome_ = std::move(outcome);
  if (!loaded()) {
    show();
  } else {
    fill();
  }
  // Whatever box is open, the results come up on top of the pages.
  raise();
  activateWindow();
}

const std::vector<std::string>& results::run_inputs() const noexcept {
  static const std::vector<std::string> kNone;
  return outcome_ ? outcome_->inputs : kNone;
}

void results::Command1_Click() {
  if (toolkit().ask_yes_no(this, QString::fromUtf8(kAreYouSure), QString::fromUtf8(kNoticeTitle))) {
    wizard_.end_program();
  }
}

void results::cmd_set_aside_Click() {
  if (set_aside_window == nullptr) {
    // A dialog over the page (closing it ends nothing), owned by the page:
    // Close and Escape close it.
    auto* dialog = new QDialog(this);
    set_aside_window = dialog;
    dialog->setObjectName(QStringLiteral("set_aside_window"));
    dialog->setWindowTitle(QString::fromUtf8(kSetAsideTitle));
    auto* box = new QVBoxLayout(dialog);
    lst_set_aside = new QListWidget(dialog);
    lst_set_aside->setObjectName(QStringLiteral("lst_set_aside"));
    lst_set_aside->setAccessibleName(QString::fromUtf8(kSetAsideTitle));
    lst_set_aside->setUniformItemSizes(true);
    box->addWidget(lst_set_aside);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    buttons->setObjectName(QStringLiteral("btn_set_aside"));
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    box->addWidget(buttons);
    dialog->resize(640, 360);
  }
  fill_set_aside_window();
  // Centred on the page, whose button opened it.
  QRect place(QPoint(0, 0), set_aside_window->size());
  place.moveCenter(frameGeometry().center());
  set_aside_window->move(place.topLeft());
  set_aside_window->show();
  set_aside_window->raise();
  set_aside_window->activateWindow();
  lst_set_aside->setFocus(Qt::OtherFocusReason);
}

void results::fill_set_aside_window() {
  const DrawingFreeze freeze(lst_set_aside);
  lst_set_aside->clear();
  if (!outcome_) return;
  const Lines lines = set_aside_lines(outcome_->set_aside);
  const std::int64_t shown = std::min<std::int64_t>(lines.count, kListDisplayLimit);
  QStringList rows;
  rows.reserve(static_cast<qsizetype>(shown) + 1);
  for (std::int64_t i = 0; i < shown; ++i) rows << QString::fromStdString(display_text(lines.line(i)));
  if (lines.count > shown) rows << QString::fromUtf8(kTruncationRow);
  lst_set_aside->addItems(rows);
}

void results::cmd_save_Click() { mnu_save->popup(cmd_save->mapToGlobal(QPoint(0, cmd_save->height()))); }

void results::save_list(Which which) {
  save_lines(which == Which::kUnique ? kUniqueNames : kDuplicateNames,
             [shown = outcome_, which] { return lines_of(list_in(shown.get(), which)); });
}

void results::save_set_aside() {
  save_lines(kSetAsideNames, [shown = outcome_] {
    static const std::vector<SetAsideItem> kNone;
    return set_aside_lines(shown ? shown->set_aside : kNone);
  });
}

QString results::dialog_folder() const {
  if (!save_folder_.isEmpty() || run_inputs().empty()) return save_folder_;
  return QFileInfo(QFile::decodeName(QByteArray::fromStdString(run_inputs().front()))).absolutePath();
}

void results::save_report() {
  if (!outcome_ || !outcome_->origins.known()) return;
  save_lines(kReportNames,
             [shown = outcome_] { return repeat_report_lines(shown->lists, shown->origins, shown->inputs); });
}

QString results::repeat_tip(std::int32_t repeat) const {
  if (!outcome_ || !outcome_->origins.known() || repeat >= outcome_->lists.duplicate_count) return {};
  const RepeatPlaces at = repeat_places(outcome_->lists, outcome_->origins, repeat);
  auto list = [this](std::size_t i) { return QDir::toNativeSeparators(path_text(outcome_->inputs[i])); };
  return QStringLiteral("This repeat: line %1 of %2\nFirst occurrence: line %3 of %4")
      .arg(QString::fromStdString(integer_text(at.line)), list(at.list),
           QString::fromStdString(integer_text(at.first_line)), list(at.first_list));
}

void results::save_unique_without_do_not_mail() {
  if (saving_) return;
  const QStringList chosen = toolkit().open_files(this, dialog_folder(), QString::fromUtf8(kChooseDoNotMail));
  if (chosen.isEmpty()) return;
  std::vector<std::string> lists;
  for (const QString& path : chosen) lists.push_back(QFile::encodeName(path).toStdString());
  set_mouse_pointer(MousePointer::kHourglass);
  // Read beside the window, as runs are, and parted there too: no other
  // save while it goes on.
  set_saving(true);
  const std::shared_ptr<const RunOutcome> shown = outcome_;
  auto split = std::make_shared<ExclusionSplit>();
  wizard_.start_job(
      [lists, shown, split](RunChannel& channel) {
        // Ordinary files only (the default sources), so that reading one
        // never waits.
        const ExclusionSet excluded(lists, shown ? shown->reading : Reading::kClassic, channel.pump());
        *split = split_unique(list_in(shown.get(), Which::kUnique), excluded);
      },
      [this, lists, shown, split](const RunChannel::Taken& taken) {
        if (!taken.finished) return;
        set_saving(false);
        set_mouse_pointer(MousePointer::kDefault);
        if (taken.error) {
          tell_do_not_mail_failure(taken.error);
        } else {
          save_without(lists, shown, split);
        }
      });
}

void results::tell_do_not_mail_failure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const RunStopped&) {
    // The program is ending.
  } catch (const Error& e) {
    toolkit().inform(this,
                     QStringLiteral("The do-not-mail list\n%1\ncould not be read: %2\n\nNothing was saved.")
                         .arg(QDir::toNativeSeparators(path_text(e.path())), QString::fromStdString(escaped_name(e.reason()))),
                     QString::fromUtf8(kMessageTitle));
  } catch (const std::bad_alloc&) {
    toolkit().inform(this,
                     QStringLiteral("There is not enough memory to read these do-not-mail lists.\n\nNothing was saved."),
                     QString::fromUtf8(kMessageTitle));
  } catch (const std::exception& e) {
    toolkit().inform(this,
                     QStringLiteral("The do-not-mail lists could not be read: %1\n\nNothing was saved.")
                         .arg(QString::fromStdString(escaped_name(e.what()))),
                     QString::fromUtf8(kMessageTitle));
  }
}

void results::save_without(const std::vector<std::string>& lists, const std::shared_ptr<const RunOutcome>& shown,
                           const std::shared_ptr<const ExclusionSplit>& split) {
  const auto kept = [shown, split] {
    const EntryList& entries = lists_of(shown.get()).entries;
    return Lines{static_cast<std::int64_t>(split->kept.size()), [&entries, split](std::int64_t i) {
                   return entries.read(split->kept[static_cast<std::size_t>(i)]);
                 }};
  };
  if (!save_lines(kWithoutNames, kept, lists)) return;
  toolkit().inform(this,
                   QStringLiteral("%1 saved.\n%2 left out: a do-not-mail list holds %3.")
                       .arg(addresses_text(split->kept.size()), addresses_text(split->left_out.size()),
                            split->left_out.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")),
                   QString::fromUtf8(kMessageTitle));
}

void results::save_rows(Which which) {
  const KeptRows* rows = outcome_ ? outcome_->rows.get() : nullptr;
  if (rows == nullptr || !rows->kept()) return;
  // The proposed name takes the ending of the first list read (".csv",
  // ".vcf", ...), so that the file opens where the list came from.
  const std::string suffix = QFileInfo(QFile::decodeName(QByteArray::fromStdString(run_inputs().front())))
                                 .suffix()
                                 .toStdString();
  const ListNames& base = which == Which::kUnique ? kUniqueRowsNames : kDuplicateRowsNames;
  const std::string proposed = std::string(base.proposed_file) + (suffix.empty() ? ".txt" : "." + suffix);
  // A spreadsheet's rows are made into its file here too, beside the window.
  save_lines(ListNames{base.dialog_title, proposed.c_str()}, [shown = outcome_, which] {
    return which == Which::kUnique ? shown->rows->unique_rows() : shown->rows->duplicate_rows();
  });
}

bool results::save_lines(const ListNames& names, LinesMaker make_lines, const std::vector<std::string>& also_read) {
  if (saving_) return false;
  set_saving(true);
  const auto saved = qScopeGuard([this] { set_saving(false); });
  const QString folder = dialog_folder();
  const QString proposed = QString::fromUtf8(names.proposed_file);
  const QString start = folder.isEmpty() ? proposed : QDir(folder).filePath(proposed);
  std::vector<std::string> inputs = run_inputs();
  inputs.insert(inputs.end(), also_read.begin(), also_read.end());
  // A list that the run read is refused while the dialog is open, before
  // it asks whether to replace the file; writing refuses it again.
  const auto refuse = [inputs, also_read](const QString& path) {
    const std::string chosen = QFile::encodeName(path).toStdString();
    for (const std::string& input : also_read) {
      if (same_file(chosen, input)) return read_list_refusal(chosen, true);
    }
    for (const std::string& input : inputs) {
      if (same_file(chosen, input)) return read_list_refusal(chosen);
    }
    return QString();
  };
  // Written beside the window while the dialog is open, which a failure
  // leaves open. The page outlives the job (the wizard ends jobs first).
  auto warnings = std::make_shared<std::vector<Error>>();
  const auto save = [this, make_lines = std::move(make_lines), inputs, refuse, warnings](const QString& path,
                                                                                        Toolkit::SaveDone done) {
    const std::string chosen = QFile::encodeName(path).toStdString();
    set_mouse_pointer(MousePointer::kHourglass);
    auto written = std::make_shared<std::vector<Error>>();
    wizard_.start_job(
        [make_lines, chosen, inputs, written, temporaries = temporaries](RunChannel& channel) {
          // Ordinary files only: a named pipe, socket or device is refused
          // before it is opened, so that a save never waits on one. The
          // channel's pump stops the writing, before its commit, as the
          // program ends.
          *written = write_lines_to(chosen, make_lines(), inputs, OutputKinds::kNamedFiles, temporaries,
                                    channel.pump());
        },
        [this, chosen, refuse, warnings, written, done = std::move(done)](const RunChannel::Taken& taken) {
          if (!taken.finished) return;
          set_mouse_pointer(MousePointer::kDefault);
          if (!taken.error) *warnings = std::move(*written);
          done(taken.error ? save_failure(taken.error, chosen, refuse) : QString());
        });
  };
  const QString target =
      toolkit().save_file_checked(this, QString::fromUtf8(names.dialog_title), start, {refuse, save});
  if (target.isEmpty()) return false;
  save_folder_ = QFileInfo(target).absolutePath();
  for (const Error& warning : *warnings) {
    toolkit().inform(this,
                     QStringLiteral("The list was saved, but the old file that it replaced is still kept as\n%1\n%2\n\n"
                                    "Please delete it once you no longer need it.")
                         .arg(QDir::toNativeSeparators(path_text(warning.path())), QString::fromStdString(escaped_name(warning.reason()))),
                     QString::fromUtf8(kMessageTitle));
  }
  return true;
}

void results::copy_all(Which which) {
  const EntryRefList& addresses = shown_list(which);
  QStringList lines;
  lines.reserve(addresses.upper_bound());
  for (std::int32_t i = 0; i < addresses.upper_bound(); ++i) lines << shown_text(addresses.read(i));
  QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void results::copy_selected_row(const AddressListBox* list) {
  const int row = list->selected_row();
  if (row < 0) return;
  // An address row copies the whole address from the outcome, even where
  // the row shows only its beginning; the truncation row copies its text.
  const EntryRefList& addresses = shown_list(list == List1 ? Which::kUnique : Which::kDuplicates);
  QGuiApplication::clipboard()->setText(row < std::min(addresses.upper_bound(), kListDisplayLimit)
                                            ? shown_text(addresses.read(row))
                                            : list->row_text(row));
}

}  // namespace nimbrel::ui::pages
