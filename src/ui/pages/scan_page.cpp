#include "scan_page.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <utility>

#include "../file_names.h"
#include "../toolkit.h"
#include "../wizard.h"
#include "nimbrel/addresses.h"
#include "nimbrel/merge.h"
#include "nimbrel/sheets.h"
#include "nimbrel/text.h"
#include "results.h"

namespace nimbrel::ui::pages {
namespace {

namespace layout {
constexpr TwipRect Label5_0{2400, 1440, 5295, 255};
constexpr TwipRect Picture2{3120, 2160, 2775, 275};
constexpr TwipRect Picture3{0, 0, 15, 275};  // inside Picture2
// The line under the bar: percentage, "Completed" and count. Each label
// stands here unless the text before it reaches further (see
// flow_progress_line()).
constexpr TwipRect lbl_completed{3120, 2520, 615, 255};
constexpr TwipRect Label6{3720, 2520, 975, 255};
constexpr TwipRect Label7{4800, 2520, 2295, 255};
}  // namespace layout

constexpr const char* kIdle = "Status : Idle";
constexpr const char* kLoading = "Status : Loading Entries";
constexpr const char* kWorking = "Status : Working";
constexpr const char* kFinished = "Status : Finished";
constexpr const char* kCompleted = "Completed";
constexpr QRgb kTrackColour = qRgb(255, 255, 255);  // white
constexpr QRgb kFillColour = qRgb(192, 192, 255);   // pale blue
// What assistive technology calls the progress display and its fill.
constexpr const char* kProgressName = "Progress";
constexpr const char* kFillName = "Progress fill";

}  // namespace

ScanPage::ScanPage(Wizard& wizard, const char* name, const char* instruction, PercentStyle style, const char* run_name)
    : HeadedPage(wizard, name, kIdle), style_(style), run_name_(run_name) {
  Label5[0] =
      add_label(this, array_name("Label5", 0), layout::Label5_0, QString::fromUtf8(instruction), FontStyle::kBody);
  Picture2 = add_picture_box(this, QStringLiteral("Picture2"), layout::Picture2);
  Picture2->set_background(QColor(kTrackColour));
  Picture2->set_role(PictureBox::Role::kProgressBar);
  Picture2->setAccessibleName(QString::fromUtf8(kProgressName));
  Picture3 = add_picture_box(Picture2, QStringLiteral("Picture3"), layout::Picture3);
  Picture3->set_border(false);
  Picture3->set_background(QColor(kFillColour));
  Picture3->set_role(PictureBox::Role::kIndicator);
  Picture3->setAccessibleName(QString::fromUtf8(kFillName));
  // The fill is part of the progress bar's drawing: the bar takes the focus
  // and tells the value, the fill neither.
  Picture3->setFocusPolicy(Qt::NoFocus);
  shown_width_ = Picture3->width();
  lbl_completed = add_label(this, QStringLiteral("lbl_completed"), layout::lbl_completed, QString(), FontStyle::kBody);
  lbl_completed->hide();
  Label6 = add_label(this, QStringLiteral("Label6"), layout::Label6, QString::fromUtf8(kCompleted), FontStyle::kBody);
  Label6->hide();
  Label7 = add_label(this, QStringLiteral("Label7"), layout::Label7, QString(), FontStyle::kBody);
  cmd_back = add_back_button();
}

int ScanPage::fill_width(std::int32_t position, std::int32_t total) const noexcept {
  // Reports never pass their total; the bound keeps a faulty one from
  // overflowing. Truncated, so the bar is full only when the work is.
  const double f = std::min(static_cast<double>(position) / static_cast<double>(total), 1.0);
  return static_cast<int>(Picture2->width() * f);
}

double ScanPage::percent(std::int32_t position, std::int32_t total) const noexcept {
  const double f = std::min(static_cast<double>(position) / static_cast<double>(total), 1.0);
  return style_ == PercentStyle::kWhole ? static_cast<double>(round_half_even(f * 100)) : round_half_even_2(f * 100);
}

std::int64_t ScanPage::next_change(std::int32_t position, std::int32_t total) const noexcept {
  // At 0 the text is left as it was, so the next position differs.
  if (position <= 0 || position >= total) return std::int64_t{position} + 1;
  const int width = fill_width(position, total);
  const double value = percent(position, total);
  const auto differs = [&](std::int64_t p) {
    const auto at = static_cast<std::int32_t>(p);
    return fill_width(at, total) != width || percent(at, total) != value;
  };
  // Both the width and the percent grow with the position, so "differs"
  // holds from some position on, at most total + 1.
  const std::int64_t first = std::int64_t{position} + 1;
  const std::int64_t end = std::int64_t{total} + 1;

  // Where the next pixel and the next step of the text begin, by
  // arithmetic: on a merge the text steps every ten-thousandth of the
  // total, so this runs thousands of times a run. Rounding can put the
  // guess a position or two off; a few steps put it right.
  const double track = Picture2->width();
  const double step = style_ == PercentStyle::kWhole ? 1.0 : 0.01;
  double guess = static_cast<double>(end);
  if (track > 0) guess = std::min(guess, std::ceil((width + 1) * static_cast<double>(total) / track));
  guess = std::min(guess, std::ceil((value + step / 2) * static_cast<double>(total) / 100.0));
  std::int64_t p = std::clamp(static_cast<std::int64_t>(guess), first, end);
  constexpr int kMostSteps = 8;
  int steps = 0;
  while (p > first && differs(p - 1) && ++steps <= kMostSteps) --p;
  while (p < end && !differs(p) && ++steps <= kMostSteps) ++p;
  if (steps <= kMostSteps) return p;

  // The guess was far off: bisect.
  std::int64_t low = first;
  std::int64_t high = end;
  while (low < high) {
    const std::int64_t middle = low + (high - low) / 2;
    if (differs(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

void ScanPage::show_progress(std::int32_t position, std::int32_t total) noexcept {
  if (total == settled_total_ && position >= settled_from_ && position < settled_until_) return;
  if (total <= 0 || position < 0) return;
  settled_total_ = -1;
  bool drawn = true;

  try {
    const int width = fill_width(position, total);
    if (width != shown_width_) {
      Picture3->set_width_pixels(width);
      shown_width_ = width;
    }
  } catch (...) {
    drawn = false;
  }

  if (position > 0) {
    try {
      const double value = percent(position, total);
      if (value != shown_percent_) {
        const std::string number = style_ == PercentStyle::kWhole
                                       ? integer_text(static_cast<std::int64_t>(value))
                                       : general_number_text(value, QLocale().decimalPoint().toStdString());
        const QString text = QString::fromStdString(number) + QStringLiteral(" %");
        lbl_completed->setText(text);
        flow_progress_line();
        shown_percent_ = value;
        Picture2->set_progress_value(value, text);
      }
    } catch (...) {
      drawn = false;
    }
  }

  if (drawn) {
    settled_total_ = total;
    settled_from_ = position;
    settled_until_ = next_change(position, total);
  }
}

void ScanPage::flow_progress_line() {
  // In fractions of a pixel, rounded up: a label a fraction too narrow
  // would wrap its text.
  const QFontMetricsF metrics(lbl_completed->font());
  const int blank = static_cast<int>(std::ceil(metrics.horizontalAdvance(QLatin1Char(' '))));
  const auto at = [this](const TwipRect& rect) { return rect.to_pixels().translated(contentsRect().topLeft()); };
  const auto text_end = [&metrics](const QLabel* label) {
    return label->x() + static_cast<int>(std::ceil(metrics.horizontalAdvance(label->text())));
  };
  // A percentage wider than its box ("99.99 %") widens it, to the right.
  lbl_completed->resize(std::max(at(layout::lbl_completed).width(), text_end(lbl_completed) - lbl_completed->x()),
                        lbl_completed->height());
  Label6->move(std::max(at(layout::Label6).x(), text_end(lbl_completed) + blank), Label6->y());
  Label7->move(std::max(at(layout::Label7).x(), text_end(Label6) + blank), Label7->y());
}

void ScanPage::set_status(Status status) {
  const char* title = kIdle;
  switch (status) {
    case Status::kIdle:
      title = kIdle;
      break;
    case Status::kLoading:
      title = kLoading;
      break;
    case Status::kWorking:
      title = kWorking;
      break;
    case Status::kFinished:
      title = kFinished;
      break;
  }
  setWindowTitle(QString::fromUtf8(frame_text::kTitlePrefix) + QString::fromUtf8(title));
}

bool ScanPage::refuse_while_another_run_goes() {
  if (!wizard_.run_going()) return false;
  toolkit().inform(this,
                   QStringLiteral("Another run is going. Please wait until it has finished, then press '%1' again.")
                       .arg(run_button()->text()),
                   QString::fromUtf8(kMessageTitle));
  return true;
}

void ScanPage::show_count(std::int32_t n) {
  Label7->setText(QStringLiteral("of ") + QString::fromStdString(integer_text(n)) + QStringLiteral(" addresses"));
}

void ScanPage::run(std::vector<std::string> lists) {
  if (refuse_while_another_run_goes()) return;
  run_button()->setEnabled(false);
  std::optional<ReadingOptions> reading = ask_reading(lists);
  if (!reading) {
    run_button()->setEnabled(true);
    return;
  }
  RunOptions options;
  options.temporaries = temporaries;
  options.reading = std::move(*reading);
  // The results page shows where each repeat stands and saves the report
  // of repeats.
  options.origins = true;
  // Read addresses-only, tables, vCard and LDIF files keep their records,
  // which the results page then offers to save as rows.
  if (options.reading.mode == Reading::kAddresses) options.rows = RowKeeping::kOffer;
  set_mouse_pointer(MousePointer::kHourglass);
  Label6->show();
  lbl_completed->show();
  set_status(Status::kLoading);
  // The run's thread alone touches the seen-set and the outcome until the
  // run has finished; the outcome then passes to this thread.
  auto outcome = std::make_shared<std::unique_ptr<RunOutcome>>();
  wizard_.start_run(
      [lists = std::move(lists), options = std::move(options), &seen = seen, outcome](RunChannel& channel) mutable {
        options.loaded = [&channel](std::int32_t n) { channel.loaded(n); };
        *outcome = run_lists(lists, seen, channel.sink(), channel.pump(), options);
      },
      [this, outcome](const RunChannel::Taken& taken) {
        show_run(taken, taken.finished ? std::move(*outcome) : nullptr);
      });
}

void ScanPage::show_run(const RunChannel::Taken& taken, std::unique_ptr<RunOutcome> outcome) {
  // In this order, what is shown is what showing every report in turn
  // would have left.
  if (taken.text) show_progress(taken.text->position, taken.text->total);
  if (taken.latest) show_progress(taken.latest->position, taken.latest->total);
  if (taken.loaded) {
    show_count(*taken.loaded);
    set_status(Status::kWorking);
  }
  // A run stopped as the program ends shows nothing more.
  if (!taken.finished || !wizard_.run_going()) return;
  if (!taken.error) {
    finish_run(std::move(outcome));
    return;
  }
  try {
    std::rethrow_exception(taken.error);
  } catch (const RunStopped&) {
    show_idle();  // the program is ending
  } catch (const RunError& e) {
    stop_run(e.paths(), escaped_name(e.reason()));
  } catch (const std::exception& e) {
    stop_run({}, escaped_name(e.what()));
  }
}

std::optional<ReadingOptions> ScanPage::ask_reading(const std::vector<std::string>& lists) {
  const auto sheet = std::find_if(lists.begin(), lists.end(), [](const std::string& l) { return is_spreadsheet_file(l); });
  for (const std::string& list : lists) {
    if (sheet != lists.end() && &list != &*sheet) continue;
    const ListForm form = detect_list_form(list);
    if (form.kind == ListForm::Kind::kPlain) continue;
    const QString subject =
        lists.size() == 1
            ? QStringLiteral("This list")
            : QStringLiteral("The list \"%1\"").arg(QFileInfo(path_text(list)).fileName());
    const QString found = QString::fromStdString(escaped_name(form.found));
    QString text;
    const QString columns =
        form.found.starts_with("the columns") ? QStringLiteral("those columns") : QStringLiteral("that column");
    switch (form.kind) {
      case ListForm::Kind::kTable:
        text = sheet != lists.end()
                   ? QStringLiteral("%1 is a spreadsheet, a table with %2. Read the addresses in %3?\n\nA "
                                    "spreadsheet is read by its address columns only: No reads nothing.")
                         .arg(subject, found, columns)
                   : QStringLiteral("%1 looks like a table with %2. Read only the addresses in %3?")
                         .arg(subject, found, columns);
        break;
      case ListForm::Kind::kVCard:
      case ListForm::Kind::kLdif:
      case ListForm::Kind::kMail:
        text = QStringLiteral("%1 holds %2. Read only the e-mail addresses in them?").arg(subject, found);
        break;
      case ListForm::Kind::kNamed:
      case ListForm::Kind::kPlain:
        text = QStringLiteral("%1 holds items that are not bare addresses, such as line %2:\n%3\n\nRead only the "
                              "addresses in it?")
                   .arg(subject, QString::number(form.example_line),
                        QString::fromStdString(escaped_name(form.example)));
        break;
    }
    if (lists.size() > 1) {
      text += QStringLiteral("\n\nEvery list is then read by itself: a table by its address columns, any other "
                             "list by the addresses in each item.");
    }
    if (toolkit().ask_yes_no(this, text, QString::fromUtf8(kMessageTitle))) {
      return ReadingOptions::addresses_only();
    }
    if (sheet != lists.end()) return std::nullopt;
    break;
  }
  return ReadingOptions{};
}

void ScanPage::stop_run(const std::vector<std::string>& paths, const std::string& reason) {
  show_idle();
  // The work file fills the temporary folder: the lists are not at fault.
  std::string folder;
  try {
    folder = temp_folder();
  } catch (const Error&) {
    // No temporary folder to blame: the message below names the file.
  }
  if (!folder.empty() && reason.find(std::strerror(ENOSPC)) != std::string::npos && paths.size() == 1 &&
      paths.front().starts_with(folder)) {
    toolkit().inform(this,
                     QStringLiteral("The %1 has stopped.\n\nThe temporary folder\n%2\nis full.\n\nFree some space "
                                    "there, or start Nimbrel with TMPDIR set to a folder with more room, then press "
                                    "'%3' again.")
                         .arg(QString::fromLatin1(run_name_), path_text(folder), run_button()->text()),
                     QString::fromUtf8(kMessageTitle));
    return;
  }
  QString text = QStringLiteral("The %1 has stopped.\n").arg(QString::fromLatin1(run_name_));
  for (const std::string& path : paths) text += QLatin1Char('\n') + path_text(path);
  text += QLatin1Char('\n') + QString::fromStdString(reason);
  text += QStringLiteral("\n\nPress '%1' to choose again.").arg(cmd_back->text());
  toolkit().inform(this, text, QString::fromUtf8(kMessageTitle));
}

void ScanPage::finish_run(std::unique_ptr<RunOutcome> outcome) {
  set_status(Status::kFinished);
  set_mouse_pointer(MousePointer::kDefault);
  hide();
  const std::vector<Error> warnings = outcome->warnings;
  const std::size_t set_aside = outcome->set_aside.size();
  const std::vector<ListWarning> list_warnings = outcome->list_warnings;
  pages::results& shown = wizard_.results();
  shown.show_outcome(std::move(outcome));
  for (const Error& warning : warnings) {
    toolkit().inform(&shown,
                     QStringLiteral("The %1 has finished and its results are shown, but its work file could not "
                                    "be removed:\n\n%2\n%3\n\nIt may still hold a copy of the addresses read: "
                                    "please delete it.")
                         .arg(QString::fromLatin1(run_name_), path_text(warning.path()),
                              QString::fromStdString(escaped_name(warning.reason()))),
                     QString::fromUtf8(kMessageTitle));
  }
  if (set_aside > 0) {
    const QString items = set_aside == 1 ? QStringLiteral("1 item held no address and was")
                                         : QStringLiteral("%1 items held no address and were")
                                               .arg(QString::fromStdString(integer_text(
                                                   static_cast<std::int64_t>(set_aside))));
    toolkit().inform(&shown,
                     QStringLiteral("%1 set aside: they are not among the addresses read.\n\nTo look at them, "
                                    "press '%2'; to keep them, press '%3' and choose '%4'.")
                         .arg(items, shown.cmd_set_aside->text(), shown.cmd_save->text(),
                              shown.act_save_set_aside->text()),
                     QString::fromUtf8(kMessageTitle));
  }
  if (!list_warnings.empty()) {
    QString text = QStringLiteral("The lists were read, with these remarks:\n");
    constexpr std::size_t kShown = 10;
    for (std::size_t i = 0; i < list_warnings.size() && i < kShown; ++i) {
      // Each remark a sentence of its own.
      const QString remark = QString::fromStdString(escaped_name(warning_line(list_warnings[i])));
      text += QLatin1Char('\n') + remark + (remark.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
    }
    if (list_warnings.size() > kShown) text += QStringLiteral("\n...");
    toolkit().inform(&shown, text, QString::fromUtf8(kMessageTitle));
  }
}

void ScanPage::show_idle() {
  set_status(Status::kIdle);
  set_mouse_pointer(MousePointer::kDefault);
  run_button()->setEnabled(true);
  lbl_completed->hide();
  lbl_completed->clear();
  Label6->hide();
  Label7->clear();
  flow_progress_line();
  Picture3->set_width_pixels(layout::Picture3.to_pixels().width());
  shown_width_ = Picture3->width();
  shown_percent_ = -1;
  Picture2->set_progress_value(0, QString());
  settled_total_ = -1;
}

}  // namespace nimbrel::ui::pages
