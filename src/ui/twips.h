// Page layout units. Every position and size of a page is written in twips
// (1/1440 inch) and turned into device pixels in one place, here, at the fixed
// scale of 15 twips to the pixel that the page layouts were drawn for.
#ifndef NIMBREL_UI_TWIPS_H_
#define NIMBREL_UI_TWIPS_H_

#include <QLine>
#include <QRect>

namespace nimbrel::ui {

// The one scale between layout units and pixels.
inline constexpr int kTwipsPerPixel = 15;

// Returns the whole pixel nearest to `twips`. Since the scale is odd, no
// whole number of twips lies exactly halfway between two pixels.
constexpr int to_pixels(int twips) noexcept {
  return (twips >= 0 ? twips + kTwipsPerPixel / 2 : twips - kTwipsPerPixel / 2) / kTwipsPerPixel;
}

// Returns `twips` in pixels, unrounded (a window position may end in half a
// twip; only the window system makes it a whole pixel).
constexpr double to_pixels_exact(double twips) noexcept { return twips / kTwipsPerPixel; }

constexpr int to_twips(int pixels) noexcept { return pixels * kTwipsPerPixel; }

// A control's outer rectangle, in twips, from its container's client area.
struct TwipRect {
  int left;
  int top;
  int width;
  int height;

  QRect to_pixels() const noexcept {
    return {ui::to_pixels(left), ui::to_pixels(top), ui::to_pixels(width), ui::to_pixels(height)};
  }
};

// A line control, given by its two end points in twips.
struct TwipLine {
  int x1;
  int y1;
  int x2;
  int y2;

  QLine to_pixels() const noexcept {
    return {ui::to_pixels(x1), ui::to_pixels(y1), ui::to_pixels(x2), ui::to_pixels(y2)};
  }
};

}  // namespace nimbrel::ui

#endif  // NIMBREL_UI_TWIPS_H_
