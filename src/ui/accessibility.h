// How the wizard presents itself to assistive technology (AT-SPI on Linux):
// each page is a window named by its title, a picture box a picture, and a
// progress display a progress bar whose value is the percentage shown.
#ifndef NIMBREL_UI_ACCESSIBILITY_H_
#define NIMBREL_UI_ACCESSIBILITY_H_

namespace nimbrel::ui {

// Installs, once per process, the interfaces that give page windows and
// picture boxes their roles. Idempotent. REQUIRES: a QApplication.
void install_accessibility();

}  // namespace nimbrel::ui

#endif  // NIMBREL_UI_ACCESSIBILITY_H_
