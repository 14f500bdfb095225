// The engine's sizes and thresholds, each with the reason for its value. They
// tune speed and memory only: no result depends on any of them.
#ifndef NIMBREL_CONFIG_H_
#define NIMBREL_CONFIG_H_

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace nimbrel::config {

// --- Reading ---

// A list is read this much at a time: large enough that a read costs little
// per byte, small enough that the pump runs often during a huge item.
inline constexpr std::size_t kReadBlock = std::size_t{1} << 20;
// The most memory reserved up front from the size a file reports; past it
// memory grows with what is read, so a sparse file that ends early at a
// Ctrl-Z costs what it holds.
inline constexpr std::int64_t kMaxReservation = std::int64_t{1} << 30;
// A small list's buffer: no smaller than a page, so a first read of a tiny
// file still sees its end.
inline constexpr std::size_t kMinReadBuffer = 4096;
// From this size on a list is split on two threads: below it, handing half a
// block to a helper costs more than splitting it.
inline constexpr std::int64_t kMinParallelBytes = std::int64_t{1} << 20;
// A load on two threads reads an eighth of the file at a time (within
// [kMinReadBuffer, kReadBlock]), so that even a small list forced onto two
// threads is read in several rounds.
inline constexpr std::int64_t kParallelRoundsPerFile = 8;
// Offsets reserved for the whole file are guessed from the first block's
// density, this much over, so that a slightly denser rest does not make the
// array grow and move.
inline constexpr double kOffsetGuessMargin = 1.05;
inline constexpr std::size_t kOffsetGuessSlack = 1024;

// A mail header field is read up to this length, and cut there with a
// warning: address headers stay far below it (RFC 5322 lines hold at most
// 998 bytes, and a thousand recipients fit in 64 KiB), and it bounds what
// one message costs, however long a line of a mailbox runs.
inline constexpr std::size_t kMaxMailHeader = std::size_t{1} << 20;

// --- Threads ---

// The most threads classification uses, the caller's included: past four,
// the appends on the caller's thread bound the run.
inline constexpr unsigned kMaxWorkers = 4;
// The most threads any step starts, whatever a caller asks: a mistaken
// count must not ask the system for thousands of threads.
inline constexpr unsigned kMostWorkers = 64;
// Below this many entries a list is classified on the caller's thread alone:
// starting threads and handing chunks over costs more than it saves.
inline constexpr std::size_t kMinParallelEntries = 16384;
// How long the caller waits for the helpers before it runs the pump again:
// short against a frame (about 15 ms), long against a thread switch.
inline constexpr std::chrono::milliseconds kWaitSlice{5};
// Data that one thread writes all the time is kept on cache lines of its own,
// of this size, so that no other thread's reads or writes make them move.
inline constexpr std::size_t kCacheLine = 64;

// --- Classification ---

// Entries per partition of the seen-set: small enough for a partition's
// table to stay in the processor's cache; with kPartitionSlack more, just
// within the largest load of a table of 2048 groups, so that the tables'
// memory is well used whatever the length of the list.
inline constexpr std::size_t kPartitionEntries = 26000;
// A partition's room is its even share plus a 32nd: five standard deviations
// of a partition's share, so that a table almost never grows.
inline constexpr std::size_t kPartitionSlackNum = 33;
inline constexpr std::size_t kPartitionSlackDen = 32;
// More partitions than this would make each too small to be worth a table.
inline constexpr std::size_t kMaxPartitions = 4096;
// Memory of a table for one group of the flat set: 15 slots of 4 bytes and 16
// bytes of hash bits; and the table's own header, rounded up.
inline constexpr std::size_t kTableGroupBytes = 15 * 4 + 16;
inline constexpr std::size_t kTableHeaderBytes = 64;
// The smallest block the tables' memory is taken in: one page.
inline constexpr std::size_t kMinTableBlock = 4096;
// Entries are decided at one go in chunks of at most 1/kChunksPerList of a
// list, so the reports follow the work; at least kMinChunkEntries, so a short
// list is not cut finer than the work per chunk is worth; at most
// kMaxChunkEntries, so the per-chunk arrays stay small.
inline constexpr std::size_t kChunksPerList = 64;
inline constexpr std::size_t kMinChunkEntries = 4096;
inline constexpr std::size_t kMaxChunkEntries = std::size_t{1} << 20;
// While a chunk is decided, the pump runs once per this many hashes or probes
// of the caller's share: a few hundred microseconds of work.
inline constexpr std::size_t kPumpStride = 4096;
// A sweep looks up this many probes ahead the elements a probe will compare
// with, and fetches their texts half as far ahead: far enough for the memory
// to arrive in time, near enough to stay in the cache.
inline constexpr std::size_t kLookaheadDistance = 8;

// --- Memory ---

// From this size on a block is mapped from the system on huge pages; smaller
// ones come from the heap, where a mapping would waste most of a page.
inline constexpr std::size_t kLargeBlock = std::size_t{1} << 20;
// The size of a huge page on x86-64 and most other 64-bit systems.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
// The size of a small page, the unit memory is made resident in.
inline constexpr std::size_t kPage = 4096;
// A growing list of entries takes at least this much more text room at a
// time, so that many short items do not make it grow once each.
inline constexpr std::size_t kMinArenaGrowth = 4096;

// --- Rows kept ---

// The records kept for rows output are copied into blocks of this size: few
// enough allocations for a million rows, and nothing moved as they grow.
inline constexpr std::size_t kRowBlock = std::size_t{4} << 20;
// The first block, for a short list: a list of a few rows costs no more.
inline constexpr std::size_t kFirstRowBlock = std::size_t{64} << 10;

// --- Writing ---

// Output lines are gathered into blocks of this size before each write, so
// that a list of millions of addresses costs a few hundred system calls.
inline constexpr std::size_t kWriteBlock = std::size_t{1} << 20;
// How long a write waits on a full pipe or device before the pump runs
// again: short enough for the window to stay live, long enough to cost
// nothing.
inline constexpr std::chrono::milliseconds kFullOutputWait{100};
// The most symbolic links followed from an output's name to the file it
// writes, as the system's own limit (ELOOP past it), so that a loop of links
// ends with an error.
inline constexpr int kMaxLinkHops = 40;

// --- Process-wide records ---

// The inherited descriptors noted at start-up, in a fixed table (noting
// allocates nothing, so it may run before anything else); descriptors past
// it are not taken for the caller's.
inline constexpr int kMaxInherited = 256;
// The files the engine has created under a name and not yet removed or put
// in place: every output of a set and a work file, with some to spare. A
// fixed table, as a signal handler reads it.
inline constexpr int kLiveSlots = 16;

}  // namespace nimbrel::config

#endif  // NIMBREL_CONFIG_H_
