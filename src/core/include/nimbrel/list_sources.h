// What the engine reads as a list besides an ordinary file, per call. By
// default it reads ordinary files only and refuses anything else at once,
// because a front end with windows must never wait on a pipe that has no
// writer. A front end that sits in shell pipelines opts in to streams and to
// standard input.
#ifndef NIMBREL_LIST_SOURCES_H_
#define NIMBREL_LIST_SOURCES_H_

#include <string>

namespace nimbrel {

struct ListSources {
  // When true, a list that is a pipe, a named pipe, a socket or a character
  // device (a terminal, /dev/stdin, /dev/fd/N of a process substitution) is
  // read as a stream, to its end; opening a named pipe waits for a writer.
  // When false, such a list is refused at once ("is not an ordinary file").
  bool streams = false;

  // When non-empty, a list named exactly this is not opened by name: it is
  // read from the already open descriptor `descriptor`, from its current
  // position, and the descriptor is left open. Reading it again goes on from
  // where the last read stopped, so once the stream has ended a second
  // mention reads nothing (as "cat - -" does). Errors name it
  // `descriptor_label`. A folder there is refused; anything else is read.
  std::string descriptor_name;
  int descriptor = -1;
  std::string descriptor_label;
};

}  // namespace nimbrel

#endif  // NIMBREL_LIST_SOURCES_H_
