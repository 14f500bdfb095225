#include "scan_page.h"

#include <QColor>
#include <QLabel>
#include <QPushButton>

namespace nimbrel::ui::pages {
namespace {

namespace layout {
constexpr TwipRect Label5_0{2400, 1440, 5295, 255};
constexpr TwipRect Picture2{3120, 2160, 2775, 275};
constexpr TwipRect Picture3{0, 0, 15, 275};  // inside Picture2
constexpr TwipRect lbl_completed{3120, 2520, 615, 255};
constexpr TwipRect Label6{3720, 2520, 975, 255};
constexpr TwipRect Label7{4800, 2520, 2295, 255};
}  // namespace layout

constexpr const char* kTitle = "Status : Idle";
constexpr const char* kCompleted = "Completed";
constexpr QRgb kTrackColour = qRgb(255, 255, 255);  // white
constexpr QRgb kFillColour = qRgb(192, 192, 255);   // pale blue

}  // namespace

ScanPage::ScanPage(Wizard& wizard, const char* name, const char* instruction) : HeadedPage(wizard, name, kTitle) {
  Label5[0] =
      add_label(this, array_name("Label5", 0), layout::Label5_0, QString::fromUtf8(instruction), FontStyle::kBody);
  Picture2 = add_picture_box(this, QStringLiteral("Picture2"), layout::Picture2);
  Picture2->set_background(QColor(kTrackColour));
  Picture3 = add_picture_box(Picture2, QStringLiteral("Picture3"), layout::Picture3);
  Picture3->set_border(false);
  Picture3->set_background(QColor(kFillColour));
  lbl_completed = add_label(this, QStringLiteral("lbl_completed"), layout::lbl_completed, QString(), FontStyle::kBody);
  lbl_completed->hide();
  Label6 = add_label(this, QStringLiteral("Label6"), layout::Label6, QString::fromUtf8(kCompleted), FontStyle::kBody);
  Label6->hide();
  Label7 = add_label(this, QStringLiteral("Label7"), layout::Label7, QString(), FontStyle::kBody);
  cmd_back = add_back_button();
}

}  // namespace nimbrel::ui::pages
