// Memory that the engine's threads write: big buffers on huge pages, and
// per-thread data on cache lines of its own.
#ifndef NIMBREL_BUFFERS_H_
#define NIMBREL_BUFFERS_H_

#include <cstddef>
#include <new>
#include <utility>

#include "config.h"
#include "nimbrel/large_allocator.h"

namespace nimbrel {

// A buffer from allocate_large(): a big one sits on huge pages, and costs a
// few page faults instead of one per 4 KiB. Its bytes start uninitialised.
class LargeBuffer {
 public:
  LargeBuffer() = default;
  // Throws std::bad_alloc.
  explicit LargeBuffer(std::size_t bytes) : data_(static_cast<char*>(allocate_large(bytes))), size_(bytes) {}
  LargeBuffer(LargeBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  LargeBuffer& operator=(LargeBuffer&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~LargeBuffer() { deallocate_large(data_, size_); }

  char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

// An allocator whose blocks start on a cache line and fill whole lines, so
// that a container one thread writes all the time shares no line with
// anything another thread touches.
template <class T>
struct CacheLineAllocator {
  using value_type = T;
  CacheLineAllocator() noexcept = default;
  template <class U>
  CacheLineAllocator(const CacheLineAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    return static_cast<T*>(::operator new(lines(n), std::align_val_t{config::kCacheLine}));
  }
  // The unsized form: clang declares sized deallocation only on request.
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t{config::kCacheLine}); }
  template <class U>
  bool operator==(const CacheLineAllocator<U>&) const noexcept {
    return true;
  }

 private:
  static std::size_t lines(std::size_t n) {
    if (n > (static_cast<std::size_t>(-1) - config::kCacheLine) / sizeof(T)) throw std::bad_alloc();
    return (n * sizeof(T) + config::kCacheLine - 1) / config::kCacheLine * config::kCacheLine;
  }
};

// A value on cache lines of its own (see CacheLineAllocator).
template <class T>
struct alignas(config::kCacheLine) Padded {
  T value{};
};

}  // namespace nimbrel

#endif  // NIMBREL_BUFFERS_H_
