// The frame that the wizard pages share: the side picture and the footer on
// every page, and on all but the results page the heading block (maker,
// product, version) with the rules above and below the page's own controls.
#ifndef NIMBREL_UI_PAGES_PAGE_FRAME_H_
#define NIMBREL_UI_PAGES_PAGE_FRAME_H_

#include <QString>

#include "../controls.h"
#include "../page_window.h"
#include "../twips.h"

class QLabel;
class QPushButton;

namespace nimbrel::ui {
class Toolkit;
class Wizard;
}

namespace nimbrel::ui::pages {

#ifndef NIMBREL_SHOWN_VERSION
#error "NIMBREL_SHOWN_VERSION must be defined by the build"
#endif

// Texts that stand alike on every page that has them.
namespace frame_text {
inline constexpr const char* kMaker = "Corvanth Technologies";
inline constexpr const char* kProduct = "Nimbrel";
inline constexpr const char* kDesignVersion = "Version : 2.2";  // replaced on Load
// "v", then the build's major and minor version ("v3.2").
inline constexpr const char* kVersion = NIMBREL_SHOWN_VERSION;
inline constexpr const char* kFooter =
    "Copyright \u00a9 Corvanth Technologies. All rights reserved. www.corvanth.example";
inline constexpr const char* kBack = "< Back";
inline constexpr const char* kNext = "Next >";
inline constexpr const char* kTitlePrefix = "Corvanth Technologies' Nimbrel - ";
}  // namespace frame_text

// The title of every message box of the pages: the product's name.
inline constexpr const char* kMessageTitle = frame_text::kProduct;

// Where the frame's controls stand, in twips; the same on every page.
namespace frame_layout {
inline constexpr TwipRect Picture1{120, 120, 1920, 4185};
inline constexpr TwipRect Label1{3360, 120, 2895, 375};
inline constexpr TwipRect Label2{3360, 480, 2895, 495};
inline constexpr TwipRect Label3{3360, 960, 2895, 255};
inline constexpr TwipLine Line1{2265, 1320, 7665, 1320};
inline constexpr TwipLine Line2{2280, 3480, 7680, 3480};
inline constexpr TwipRect Label4{120, 4320, 7815, 255};
inline constexpr TwipRect cmd_back{3480, 3840, 975, 375};
inline constexpr TwipRect cmd_next{5520, 3840, 975, 375};
inline constexpr TwipRect Label5_0{2400, 1440, 5175, 255};
}  // namespace frame_layout

// A page with the side picture and the footer.
class FramedPage : public PageWindow {
  Q_OBJECT

 public:
  PictureBox* Picture1;
  QLabel* Label4;

 protected:
  // `title` is the text after the common prefix of every page title.
  FramedPage(Wizard& wizard, const char* name, const char* title);

  // The toolkit of the wizard's dialogs.
  Toolkit& toolkit() const noexcept;
};

// A page with the whole frame: side picture, heading block, rules, footer.
class HeadedPage : public FramedPage {
  Q_OBJECT

 public:
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  LineControl* Line1;
  LineControl* Line2;

 protected:
  HeadedPage(Wizard& wizard, const char* name, const char* title);

  // Form_Load: puts the version text into Label3 and centres the page.
  void load() override;

  // The frame's Back and Next buttons at their places, with the body font.
  QPushButton* add_back_button();
  QPushButton* add_next_button(const char* name, const char* text);
};

}  // namespace nimbrel::ui::pages

#endif  // NIMBREL_UI_PAGES_PAGE_FRAME_H_
