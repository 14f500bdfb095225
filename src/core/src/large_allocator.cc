#include "nimbrel/large_allocator.h"

#include <cstdint>

#include "config.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace nimbrel {
namespace {

constexpr std::size_t kLargeBlock = config::kLargeBlock;
constexpr std::size_t kHugePage = config::kHugePage;

std::size_t mapped_size(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void* allocate_large(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= kLargeBlock) {
    // Map one huge page more than needed and trim, so the block starts on a
    // huge-page boundary.
    const std::size_t size = mapped_size(bytes);
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t end = start + size + kHugePage;
    if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    // Huge pages only where the block covers them whole: a last, partial
    // one stays in small pages, so that touching the block's end does not
    // make the unused rest of a huge page resident too.
    if (const std::size_t whole = bytes & ~(kHugePage - 1); whole > 0) {
      ::madvise(reinterpret_cast<void*>(aligned), whole, MADV_HUGEPAGE);
    }
    return reinterpret_cast<void*>(aligned);
  }
#endif
  return ::operator new(bytes);
}

void deallocate_large(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= kLargeBlock) {
    ::munmap(p, mapped_size(bytes));
    return;
  }
#endif
  ::operator delete(p);
}

void populate_large(const void* p, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t kPage = config::kPage;
  const auto begin = reinterpret_cast<std::uintptr_t>(p) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes + kPage - 1) & ~(kPage - 1);
  if (p != nullptr && end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

void release_unused_large(void* p, std::size_t used, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (p == nullptr || bytes < kLargeBlock) return;
  constexpr std::uintptr_t kPage = config::kPage;
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + used + kPage - 1) & ~(kPage - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(p) + mapped_size(bytes);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
#else
  (void)p;
  (void)used;
  (void)bytes;
#endif
}

}  // namespace nimbrel
