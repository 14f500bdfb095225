#include "nimbrel/engine.h"

#include <algorithm>
#include <array>
#include <boost/container_hash/hash.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <memory>

#include "file_io.h"
#include "list_format.h"
#include "nimbrel/error.h"
#include "nimbrel/large_allocator.h"
#include "nimbrel/list_reader.h"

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

// Size of the blocks in which a list file is read.
constexpr std::size_t kReadBlock = std::size_t{1} << 20;

constexpr std::array<unsigned char, 256> kFoldTable = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(fold_byte(static_cast<char>(c)));
  return t;
}();

// Writes the splitter's items straight into the entries' arena.
class EntrySink {
 public:
  static constexpr bool kStoresBytes = true;
  EntrySink(EntryList& entries, EventPump& pump) : entries_(entries), pump_(pump) {}

  char* grow(std::size_t pending, std::size_t n) { return entries_.writable_tail(pending, n); }
  void item(std::size_t length) {
    if (length > 0) entries_.commit_item(length);
    pump_.pump();
  }

 private:
  EntryList& entries_;
  EventPump& pump_;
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

// The set holds indices into the bound entry list; lookups by text are
// transparent, so no entry is ever copied into the set.
struct SeenSet::Impl {
  const EntryList* source = nullptr;

  struct Hash {
    using is_transparent = void;
    const Impl* impl;
    std::size_t operator()(std::string_view s) const noexcept {
      return boost::hash_range(s.begin(), s.end());
    }
    std::size_t operator()(std::uint32_t i) const noexcept {
      return (*this)(impl->source->read(static_cast<std::int32_t>(i)));
    }
  };
  struct Equal {
    using is_transparent = void;
    const Impl* impl;
    std::string_view text(std::uint32_t i) const noexcept {
      return impl->source->read(static_cast<std::int32_t>(i));
    }
    std::string_view text(std::string_view s) const noexcept { return s; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
      return text(a) == text(b);
    }
  };

  boost::unordered_flat_set<std::uint32_t, Hash, Equal, LargeAllocator<std::uint32_t>> set{
      0, Hash{this}, Equal{this}};
};

SeenSet::SeenSet() : impl_(std::make_unique<Impl>()) {}
SeenSet::~SeenSet() = default;

bool SeenSet::contains(std::string_view text) const {
  return impl_->source != nullptr && impl_->set.contains(text);
}

std::size_t SeenSet::size() const noexcept { return impl_->set.size(); }

void SeenSet::clear() noexcept {
  impl_->set.clear();
  impl_->source = nullptr;
}

void reset_run(Store& store, SeenSet& seen) {
  seen.clear();
  store.entries.reset();
  store.unique_addresses.reset();
  store.duplicate_addresses.reset();
  store.unique_count = 0;
  store.duplicate_count = 0;
}

std::int32_t load_entries(Store& store, const std::string& path, EventPump& pump) {
  EntryList& entries = store.entries;
  try {
    InputFile file(path);
    entries.reserve(static_cast<std::size_t>(file.size()), 0);
    // A small list needs no megabyte of buffer: one byte past its length
    // lets the first read see the end.
    const std::size_t block_size = static_cast<std::size_t>(
        std::clamp<std::int64_t>(file.size() + 1, 4096, static_cast<std::int64_t>(kReadBlock)));
    std::unique_ptr<char[]> buffer(new char[block_size]);
    EntrySink sink(entries, pump);
    ListSplitter splitter;
    bool first = true;
    while (!splitter.stopped()) {
      const std::size_t got = file.read(buffer.get(), block_size);
      if (got == 0) break;
      std::string_view block(buffer.get(), got);
      if (first) {
        first = false;
        switch (detect_bom(block)) {
          case ByteOrderMark::kUtf8:
            block.remove_prefix(kUtf8Bom.size());
            break;
          case ByteOrderMark::kUtf16:
            throw utf16_refused(path);
          case ByteOrderMark::kNone:
            break;
        }
      }
      splitter.feed(block, kFoldTable.data(), sink);
    }
    splitter.finish(sink);
    return entries.upper_bound();
  } catch (const Error& e) {
    entries.reset();
    if (e.path().empty()) throw Error(e.kind(), path, e.reason());
    throw;
  } catch (...) {
    entries.reset();
    throw;
  }
}

void classify_entries(Store& store, SeenSet& seen, ProgressSink& progress, EventPump& pump) {
  const EntryList& entries = store.entries;
  const std::int32_t total = entries.upper_bound();
  SeenSet::Impl& impl = *seen.impl_;
  impl.source = &entries;
  impl.set.reserve(static_cast<std::size_t>(total));
  for (std::int32_t i = 0; i <= total; ++i) {
    progress.show_progress(i, total);
    if (i < total) {
      if (impl.set.insert(static_cast<std::uint32_t>(i)).second) {
        store.unique_addresses.append(i);
        ++store.unique_count;
      } else {
        store.duplicate_addresses.append(i);
        ++store.duplicate_count;
      }
    }
    pump.pump();
  }
}

}  // namespace nimbrel
