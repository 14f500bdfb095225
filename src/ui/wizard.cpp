#include "wizard.h"

#include <QDeadlineTimer>
#include <QRadioButton>
#include <algorithm>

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
#include "toolkit.h"

namespace nimbrel::ui {
namespace {

template <typename Page>
Page& instance(std::unique_ptr<Page>& slot, Wizard& wizard) {
  if (!slot) slot = std::make_unique<Page>(wizard);
  return *slot;
}

}  // namespace

// How long the end of the program waits for work going on to unwind. A
// job stops at its next block; a read that waits on a slow file system
// must not keep the program from ending.
constexpr int kStopWaitMs = 1000;

Wizard::Wizard(Toolkit& toolkit) : toolkit_(toolkit) {
  install_font_substitutions();
  install_accessibility();
}

// Jobs go first: they show on the pages. Pages go before the store they
// refer to.
Wizard::~Wizard() { stop_jobs(-1); }

void Wizard::start_job(BackgroundJob::Work work, BackgroundJob::Show show) {
  new BackgroundJob(std::move(work), std::move(show), &jobs_);
}

void Wizard::start_run(BackgroundJob::Work work, BackgroundJob::Show show) {
  run_ = new BackgroundJob(std::move(work), std::move(show), &jobs_);
}

void Wizard::stop_jobs(int wait_ms) {
  const QList<BackgroundJob*> jobs = jobs_.findChildren<BackgroundJob*>(Qt::FindDirectChildrenOnly);
  QDeadlineTimer deadline(wait_ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(wait_ms));
  for (BackgroundJob* job : jobs) {
    job->stop(wait_ms < 0 ? -1 : static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
  }
  if (wait_ms < 0) qDeleteAll(jobs);
}

void Wizard::end_program() {
  stop_jobs(kStopWaitMs);
  toolkit_.end_program();
}

void Wizard::end_by_signal(int signo) {
  stop_jobs(kStopWaitMs);
  toolkit_.end_by_signal(signo);
}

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
