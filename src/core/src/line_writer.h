// Writing lines to one descriptor: whole, in large blocks, and never deaf to
// a signal or to a reader that has gone away.
#ifndef NIMBREL_LINE_WRITER_H_
#define NIMBREL_LINE_WRITER_H_

#include <cstddef>
#include <string>

#include "nimbrel/engine.h"
#include "nimbrel/output.h"

namespace nimbrel {

// Writes all n bytes of data to fd; `name` names it in errors. pump.pump()
// runs after a write cut short by a signal, and every 100 ms while fd (when
// non-blocking) cannot take more, so that a reader that never reads does not
// keep a signal from being noticed; what it throws ends the writing.
// Throws Error(kReaderGone) when nothing reads the pipe any more (EPIPE),
// Error(kIo) "cannot write: <reason>" on any other failure.
void write_all(int fd, const std::string& name, const char* data, std::size_t n, EventPump& pump);

// Writes lines.line(0) .. lines.line(count - 1) to fd, each followed by
// lines.separator, gathered into large blocks; pump.pump() runs after every block and as
// write_all() says. Throws as write_all() does.
void write_lines(int fd, const std::string& name, const Lines& lines, EventPump& pump);

}  // namespace nimbrel

#endif  // NIMBREL_LINE_WRITER_H_
