#include "page_layouts.h"

#include <QtGlobal>
#include <initializer_list>

namespace nimbrel::ui::testing {
namespace {

// The rows of a page: those of its frame, then its own.
std::vector<ControlRow> with_frame(std::vector<ControlRow> frame, std::initializer_list<ControlRow> own) {
  frame.insert(frame.end(), own.begin(), own.end());
  return frame;
}

// The first line of a page's text, below the heading.
ControlRow instruction(const char* text, int width = 5175) {
  return {"Label5[0]", Kind::kLabel, 2400, 1440, width, 255, text, Font::kBody, Align::kLeft};
}

// Back and Next, where a page has them as most pages do.
const ControlRow kBack{"cmd_back", Kind::kButton, 3480, 3840, 975, 375, "< Back", Font::kBody};
const ControlRow kNext{"cmd_next", Kind::kButton, 5520, 3840, 975, 375, "Next >", Font::kBody};

std::vector<ControlRow> splash_controls() {
  return with_frame(heading_rows(), {
      instruction("Welcome to Corvanth Technologies' Nimbrel."),
      {"Label5[1]", Kind::kLabel, 2400, 2040, 5175, 615,
       "Nimbrel removes duplicated e-mail address from an e-mail list, quickly and effictively.", Font::kBody,
       Align::kLeft},
      {"cmd_back", Kind::kButton, 3480, 3840, 975, 375, "< Back", Font::kBody, Align::kNone, true, false},
      kNext,
  });
}

std::vector<ControlRow> options_controls() {
  return with_frame(heading_rows(), {
      {"Frame1", Kind::kFrame, 2400, 1800, 5415, 1335, ""},
      {"optiona[0]", Kind::kOption, 120, 120, 4575, 375, "Remove duplicated email addresses from a list", Font::kBody},
      {"optiona[1]", Kind::kOption, 120, 720, 5295, 375, "Create a list of unique addresses from multiple lists",
       Font::kBody},
      kNext,
  });
}

std::vector<ControlRow> select_file_1_controls() {
  return with_frame(heading_rows(), {
      instruction("Select the file you would like to check for duplicates."),
      {"cmd_select", Kind::kButton, 2400, 2040, 1335, 375, "Select File", Font::kDefault},
      {"Text1", Kind::kTextBox, 2400, 2520, 4935, 315, "", Font::kDefault, Align::kNone, false},
      kBack,
      kNext,
  });
}

std::vector<ControlRow> select_file_2_controls() {
  return with_frame(heading_rows(), {
      instruction("Select the files to be merged. Minimum of 2 Allowed."),
      {"cmd_add", Kind::kButton, 2400, 2040, 1335, 375, "Add File", Font::kDefault},
      {"Command1", Kind::kButton, 2400, 2400, 1335, 375, "Remove File", Font::kDefault},
      {"lstFiles", Kind::kListBox, 3840, 1980, 3855, 840, "", Font::kDefault},
      kBack,
      kNext,
  });
}

// The two run pages: an instruction, the progress display (a track with
// its fill, the percentage, "Completed" and the status line), Back and the
// page's own button.
std::vector<ControlRow> run_page_controls(const char* text, const ControlRow& start) {
  return with_frame(heading_rows(), {
      instruction(text, 5295),
      {"Picture2", Kind::kPictureBox, 3120, 2160, 2775, 275, "", Font::kNone, Align::kNone, true, true, Border::kSunken,
       "#ffffff"},
      {"Picture3", Kind::kPictureBox, 0, 0, 15, 275, "", Font::kNone, Align::kNone, true, true, Border::kNone,
       "#c0c0ff"},
      {"lbl_completed", Kind::kLabel, 3120, 2520, 615, 255, "", Font::kBody, Align::kLeft, false},
      {"Label6", Kind::kLabel, 3720, 2520, 975, 255, "Completed", Font::kBody, Align::kLeft, false},
      {"Label7", Kind::kLabel, 4800, 2520, 2295, 255, "", Font::kBody, Align::kLeft},
      kBack,
      start,
  });
}

std::vector<ControlRow> scan_1_controls() {
  return run_page_controls(
      "Press 'Scan' to begin scanning for duplicates.",
      {"cmd_next", Kind::kButton, 5520, 3840, 975, 375, "Scan", Font::kBody});
}

std::vector<ControlRow> scan_2_controls() {
  return run_page_controls(
      "Press 'Merge' to begin merging files.",
      {"cmd_merge", Kind::kButton, 5520, 3840, 975, 375, "Merge", Font::kBody});
}

std::vector<ControlRow> results_controls() {
  return with_frame(footer_rows(), {
      // The numbers reach left to the lists' edge, so that 2147483647 fits.
      {"lbl_total[0]", Kind::kLabel, 2280, 360, 1410, 255, "0", Font::kNumber, Align::kRight},
      {"lbl_total[1]", Kind::kLabel, 3990, 360, 2415, 255, "Total Original Addresses", Font::kBody, Align::kLeft},
      {"lbl_unique[0]", Kind::kLabel, 2280, 720, 1410, 255, "0", Font::kNumber, Align::kRight},
      {"lbl_unique[1]", Kind::kLabel, 3990, 720, 2295, 255, "Total Unique Addresses", Font::kBody, Align::kLeft},
      {"lbl_duplicates[0]", Kind::kLabel, 2280, 1080, 1410, 255, "0", Font::kNumber, Align::kRight},
      {"lbl_duplicates[1]", Kind::kLabel, 3990, 1080, 2415, 255, "Total Duplicated Addresses", Font::kBody,
       Align::kLeft},
      {"List1", Kind::kAddressList, 2280, 1560, 2775, 2205, "", Font::kDefault},
      {"List2", Kind::kAddressList, 5160, 1560, 2775, 2205, "", Font::kDefault},
      {"Command1", Kind::kButton, 6600, 3840, 975, 375, "Quit", Font::kDefault},
      // Added beyond the layout: left of Quit, in its size and font.
      {"cmd_save", Kind::kButton, 5520, 3840, 975, 375, "Save...", Font::kDefault},
      // Under the unique list, left of Save...: the count of items set aside
      // (hidden, without text, until a run sets some aside).
      {"cmd_set_aside", Kind::kButton, 2280, 3840, 3135, 375, "", Font::kDefault, Align::kNone, false},
  });
}

}  // namespace

const std::vector<PageLayout>& page_layouts() {
  static const std::vector<PageLayout> layouts = {
      {"splash", splash_controls(), {}, {"Picture1", "cmd_next", "cmd_back"}},
      {"options", options_controls(), {}, {"cmd_next", "Picture1", "optiona[1]", "optiona[0]"}},
      {"select_file_1", select_file_1_controls(), {}, {"Picture1", "cmd_select", "Text1", "cmd_next", "cmd_back"}},
      {"select_file_2", select_file_2_controls(), {}, {"cmd_back", "cmd_next", "cmd_add", "Picture1", "lstFiles", "Command1"}},
      {"scan_1", scan_1_controls(), {}, {"Picture1", "cmd_next", "cmd_back", "Picture2"}},
      {"scan_2", scan_2_controls(), {}, {"cmd_back", "cmd_merge", "Picture1", "Picture2"}},
      // Save... comes just before Quit; the layout's order is otherwise kept.
      {"results", results_controls(), {"mnu_List1", "mnu_List2", "mnu_save"}, {"Picture1", "cmd_set_aside", "cmd_save", "Command1", "List1", "List2"}},
  };
  return layouts;
}

const PageLayout& page_layout(const QString& name) {
  for (const PageLayout& layout : page_layouts()) {
    if (name == QLatin1String(layout.page)) return layout;
  }
  qFatal("no layout for page %s", qPrintable(name));
}

}  // namespace nimbrel::ui::testing
