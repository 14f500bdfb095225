// Test doubles and readers shared by the engine's tests.
#ifndef NIMBREL_TESTS_ENGINE_DOUBLES_H_
#define NIMBREL_TESTS_ENGINE_DOUBLES_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "nimbrel/engine.h"

namespace nimbrel::testing {

using Items = std::vector<std::string>;
using Reports = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Records every progress report.
class RecordingSink : public ProgressSink {
 public:
  void show_progress(std::int32_t position, std::int32_t total) override {
    reports.emplace_back(position, total);
  }
  Reports reports;
};

// Counts the event passes.
class CountingPump : public EventPump {
 public:
  void pump() override { ++calls; }
  int calls = 0;
};

// Returns the stored texts of an address list, checking its spare slot.
template <class List>
Items items_of(const List& list) {
  Items items;
  for (std::int32_t i = 0; i < list.upper_bound(); ++i) items.emplace_back(list.read(i));
  EXPECT_EQ(list.read(list.upper_bound()), "") << "spare slot not empty";
  return items;
}

// Returns the entries that reading the list file at path gives.
inline Items entries_of(const std::string& path) {
  RunLists store;
  SeenSet seen;
  reset_run(store, seen);
  load_entries(store, path, null_event_pump());
  return items_of(store.entries);
}

}  // namespace nimbrel::testing

#endif  // NIMBREL_TESTS_ENGINE_DOUBLES_H_
