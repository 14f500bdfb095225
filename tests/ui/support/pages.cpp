/*
 * Turns a page's name into a call of the wizard method of that name, comparing exactly and with
 * case. A new page needs a line here besides its entry in kWizardPages.
 */
#include "pages.h"

#include <QtGlobal>

#include "pages/options.h"
#include "pages/results.h"
#include "pages/scan_1.h"
#include "pages/scan_2.h"
#include "pages/select_file_1.h"
#include "pages/select_file_2.h"
#include "pages/splash.h"
#include "wizard.h"

namespace nimbrel::ui::testing {

PageWindow& page_named(Wizard& wizard, const QString& name) {
  if (name == QLatin1String("splash")) return wizard.splash();
  if (name == QLatin1String("options")) return wizard.options();
  if (name == QLatin1String("select_file_1")) return wizard.select_file_1();
  if (name == QLatin1String("select_file_2")) return wizard.select_file_2();
  if (name == QLatin1String("scan_1")) return wizard.scan_1();
  if (name == QLatin1String("scan_2")) return wizard.scan_2();
  if (name == QLatin1String("results")) return wizard.results();
  // qFatal does not return, so callers need not handle a missing page.
  qFatal("no page named %s", qPrintable(name));
}

}  // namespace nimbrel::ui::testing
