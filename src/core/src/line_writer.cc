/*
 * Gathers lines into one block and passes it to write_all(), which repeats write() until every
 * byte is taken. The pump runs between the system calls, so what it throws can leave the output
 * cut in the middle of a line.
 */
#include "line_writer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "config.h"
#include "nimbrel/error.h"

namespace nimbrel {
namespace {

constexpr std::size_t kBlockBytes = config::kWriteBlock;
constexpr int kFullWaitMs = static_cast<int>(config::kFullOutputWait.count());

}  // namespace

void write_all(int fd, const std::string& name, const char* data, std::size_t n, EventPump& pump) {
  while (n > 0) {
    const ssize_t put = ::write(fd, data, n);
    if (put < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd waiting{fd, POLLOUT, 0};
        // An error or hangup on fd also makes poll() return more than 0; the next write() then
        // reports it.
        if (::poll(&waiting, 1, kFullWaitMs) <= 0) pump.pump();
        continue;
      }
      const int error = errno;
      if (error == EPIPE) {
        const Error failure = io_error(name, "cannot write", error);
        throw Error(ErrorKind::kReaderGone, failure.path(), failure.reason());
      }
      if (error != EINTR) throw io_error(name, "cannot write", error);
      pump.pump();
      continue;
    }
    data += put;
    n -= static_cast<std::size_t>(put);
    // A short write is no failure: with 10 bytes left and 4 taken, the loop goes on with the other
    // 6.
    if (n > 0) pump.pump();
  }
}

void write_lines(int fd, const std::string& name, const Lines& lines, EventPump& pump) {
  std::vector<char> block(kBlockBytes);
  std::size_t used = 0;
  auto flush = [&] {
    write_all(fd, name, block.data(), used, pump);
    used = 0;
    pump.pump();
  };
  const std::string_view separator = lines.separator;
  for (std::int64_t i = 0; i < lines.count; ++i) {
    const std::string_view text = lines.line(i);
    const std::size_t size = text.size() + separator.size();
    // With a one-byte separator, a line of kBlockBytes - 1 bytes just fills an empty block. One
    // byte more and it is written directly, after the gathered lines, so that the order holds.
    if (used + size > kBlockBytes) {
      if (used > 0) flush();
      if (size > kBlockBytes) {  // a line larger than a block
        write_all(fd, name, text.data(), text.size(), pump);
        write_all(fd, name, separator.data(), separator.size(), pump);
        pump.pump();
        continue;
      }
    }
    std::memcpy(block.data() + used, text.data(), text.size());
    used += text.size();
    std::memcpy(block.data() + used, separator.data(), separator.size());
    used += separator.size();
  }
  if (used > 0) flush();
}

}  // namespace nimbrel
