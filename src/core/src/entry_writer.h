// The loader's way of writing into an EntryList: items split straight into
// the arena, and the memory ahead made resident from another thread.
#ifndef NIMBREL_ENTRY_WRITER_H_
#define NIMBREL_ENTRY_WRITER_H_

#include <cstddef>

#include "nimbrel/address_list.h"
#include "nimbrel/large_allocator.h"

namespace nimbrel {

class EntryWriter {
 public:
  explicit EntryWriter(EntryList& entries) noexcept : entries_(entries) {}

  // Returns the start of the current item, of which `pending` bytes are
  // already written behind the last stored text, with room for `pending + n`
  // bytes in all. The pointer is invalidated by the next call.
  char* grow(std::size_t pending, std::size_t n) { return entries_.writable_tail(pending, n); }

  // Makes the `length` bytes written at the tail the next text.
  // REQUIRES: length > 0. Throws Error(kOverflow) and changes nothing when
  // the list already holds max_count() texts.
  void commit(std::size_t length) { entries_.commit_item(length); }

  // What the next `bytes` bytes of text and the next `count` offsets will
  // take, within what is reserved now (the rest is not reserved yet).
  using Ahead = EntryList::Room;
  Ahead ahead(std::size_t bytes, std::size_t count) const noexcept { return entries_.room_ahead(bytes, count); }

  // Makes the memory of `ahead` resident, from the calling thread, while
  // another thread appends to the list. This is safe: populate_large()
  // changes no byte, so it cannot clash with the appends' writes to the same
  // pages; and when an append outgrows the reservation, the list moves to a
  // new block and frees the old one, after which populating the old range
  // finds it unmapped (the system refuses the request) or, if the range was
  // mapped again meanwhile, only makes someone's pages resident early. No
  // byte is read or written through these addresses.
  static void populate(const Ahead& ahead) noexcept {
    populate_large(ahead.text, ahead.text_bytes);
    populate_large(ahead.offsets, ahead.offset_bytes);
  }

 private:
  EntryList& entries_;
};

}  // namespace nimbrel

#endif  // NIMBREL_ENTRY_WRITER_H_
