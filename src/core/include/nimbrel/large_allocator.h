// An allocator for the engine's big arrays. Blocks of a megabyte or more are
// mapped straight from the system and marked for huge pages where the system
// offers them: a list of millions of entries then costs a few hundred page
// faults instead of hundreds of thousands, and the seen-set's random probes
// miss the TLB far less. Smaller blocks come from the ordinary heap.
#ifndef NIMBREL_LARGE_ALLOCATOR_H_
#define NIMBREL_LARGE_ALLOCATOR_H_

#include <cstddef>
#include <new>

namespace nimbrel {

// Returns at least `bytes` bytes, aligned for any type. Throws std::bad_alloc.
void* allocate_large(std::size_t bytes);
// REQUIRES: p came from allocate_large(bytes) with the same bytes.
void deallocate_large(void* p, std::size_t bytes) noexcept;

// Makes the memory pages that [p, p + bytes) covers resident now, from the
// calling thread, changing no byte: a helper thread can take the cost of
// the system clearing fresh pages before another thread writes to them.
// A hint: does nothing where the system cannot, or for memory not mapped.
void populate_large(const void* p, std::size_t bytes) noexcept;

// Gives back to the system the pages of a block from allocate_large(bytes)
// that lie wholly at or past its first `used` bytes, which read as zeros
// when next touched; the block stays whole and usable. A huge page that a
// few used bytes reached (or that populate_large() made resident ahead) is
// otherwise resident whole. Does nothing for a block on the heap.
void release_unused_large(void* p, std::size_t used, std::size_t bytes) noexcept;

template <class T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() noexcept = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(allocate_large(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { deallocate_large(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace nimbrel

#endif  // NIMBREL_LARGE_ALLOCATOR_H_
