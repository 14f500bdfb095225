/*
 * Builds the controls that wizard pages share, in two layers: the base constructor adds the
 * picture and footer, and the derived one adds the heading labels and rules. Both run before a
 * concrete page's own constructor adds its controls. Work that belongs to the first show is left
 * to load().
 */
#include "page_frame.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "../wizard.h"

namespace nimbrel::ui::pages {

FramedPage::FramedPage(Wizard& wizard, const char* name, const char* title)
    : PageWindow(wizard, QString::fromLatin1(name), QString::fromUtf8(frame_text::kTitlePrefix) + QString::fromUtf8(title)) {
  Picture1 = add_picture_box(this, QStringLiteral("Picture1"), frame_layout::Picture1);
  Picture1->set_picture(QPixmap(QStringLiteral(":/images/side.bmp")));
  // The picture holds no text; a listener hears the product's name.
  Picture1->setAccessibleName(QString::fromUtf8(frame_text::kProduct));
  Label4 = add_label(this, QStringLiteral("Label4"), frame_layout::Label4, QString::fromUtf8(frame_text::kFooter),
                     FontStyle::kBody, Qt::AlignHCenter);
}

// Defined here because the header only forward-declares Wizard, and this call needs the full type.
Toolkit& FramedPage::toolkit() const noexcept { return wizard_.toolkit(); }

HeadedPage::HeadedPage(Wizard& wizard, const char* name, const char* title) : FramedPage(wizard, name, title) {
  Label1 = add_label(this, QStringLiteral("Label1"), frame_layout::Label1, QString::fromUtf8(frame_text::kMaker),
                     FontStyle::kMakerLine, Qt::AlignHCenter);
  Label2 = add_label(this, QStringLiteral("Label2"), frame_layout::Label2, QString::fromUtf8(frame_text::kProduct),
                     FontStyle::kProductName, Qt::AlignHCenter);
  // This text is a placeholder until load() replaces it.
  Label3 = add_label(this, QStringLiteral("Label3"), frame_layout::Label3,
                     QString::fromUtf8(frame_text::kDesignVersion), FontStyle::kBody, Qt::AlignHCenter);
  Line1 = add_line(this, QStringLiteral("Line1"), frame_layout::Line1);
  Line2 = add_line(this, QStringLiteral("Line2"), frame_layout::Line2);
}

// Runs while the window is still invisible, so neither the placeholder version nor the move to the
// centre is seen. A page that overrides this must call it to keep both steps.
void HeadedPage::load() {
  Label3->setText(QString::fromUtf8(frame_text::kVersion));
  center_form(*this);
}

QPushButton* HeadedPage::add_back_button() {
  return add_button(this, QStringLiteral("cmd_back"), frame_layout::cmd_back, QString::fromUtf8(frame_text::kBack),
                    FontStyle::kBody);
}

// The place is fixed whatever the name. The button comes back unconnected, so the calling page
// must connect its clicked signal.
QPushButton* HeadedPage::add_next_button(const char* name, const char* text) {
  return add_button(this, QString::fromLatin1(name), frame_layout::cmd_next, QString::fromUtf8(text), FontStyle::kBody);
}

}  // namespace nimbrel::ui::pages
