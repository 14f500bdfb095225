#include "wizard.h"

#include <QRadioButton>

#include "accessibility.h"
#include "fonts.h"
#include "pages/frm_null.h"
#include "pages/options.h"
#include "pages/results.h"
#include "pages/scan_1.h"
#include "pages/scan_2.h"
#include "pages/select_file_1.h"
#include "pages/select_file_2.h"
#include "pages/splash.h"

namespace nimbrel::ui {
namespace {

template <typename Page>
Page& instance(std::unique_ptr<Page>& slot, Wizard& wizard) {
  if (!slot) slot = std::make_unique<Page>(wizard);
  return *slot;
}

}  // namespace

Wizard::Wizard() {
  install_font_substitutions();
  install_accessibility();
}

// Pages go before the store and the pump they refer to.
Wizard::~Wizard() = default;

void Wizard::start(const QStringList& lists) {
  if (lists.size() == 1) {
    options().optiona[0]->setChecked(true);
    select_file_1().take_file(lists.front());
  } else if (lists.size() > 1) {
    options().optiona[1]->setChecked(true);
    select_file_2().take_files(lists);
  }
  splash().show();
}

pages::splash& Wizard::splash() { return instance(splash_, *this); }
pages::options& Wizard::options() { return instance(options_, *this); }
pages::select_file_1& Wizard::select_file_1() { return instance(select_file_1_, *this); }
pages::select_file_2& Wizard::select_file_2() { return instance(select_file_2_, *this); }
pages::scan_1& Wizard::scan_1() { return instance(scan_1_, *this); }
pages::scan_2& Wizard::scan_2() { return instance(scan_2_, *this); }
pages::results& Wizard::results() { return instance(results_, *this); }
pages::frmNull& Wizard::frmNull() { return instance(frm_null_, *this); }

}  // namespace nimbrel::ui
