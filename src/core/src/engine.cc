// What a run starts from: the null pump and sink, and reset_run(). Loading is
// in loader.cc, classification in classifier.cc.
#include "nimbrel/engine.h"

namespace nimbrel {
namespace {

class NullPump final : public EventPump {
 public:
  void pump() override {}
};

class NullSink final : public ProgressSink {
 public:
  void show_progress(std::int32_t, std::int32_t) override {}
};

}  // namespace

EventPump& null_event_pump() noexcept {
  static NullPump pump;
  return pump;
}

ProgressSink& null_progress_sink() noexcept {
  static NullSink sink;
  return sink;
}

void reset_run(RunLists& store, SeenSet& seen) {
  seen.clear();
  store.entries.reset();
  store.unique_addresses.reset();
  store.duplicate_addresses.reset();
  store.unique_count = 0;
  store.duplicate_count = 0;
}

}  // namespace nimbrel
