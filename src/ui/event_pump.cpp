#include "event_pump.h"

#include <QCoreApplication>

namespace nimbrel::ui {

QtEventPump::QtEventPump(NowFunction now) : now_(now), last_run_(now_()) {}

void QtEventPump::pump() {
  if (interval_ > Clock::duration::zero()) {
    const Clock::time_point now = now_();
    if (now - last_run_ < interval_) return;
    last_run_ = now;
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace nimbrel::ui
