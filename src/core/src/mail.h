// Addresses from saved mail: one message (.eml), an mbox (messages after
// "From " lines) or a Maildir folder (one message a file in cur/ and new/).
// Only the header blocks are looked at, and of them only the address headers
// chosen; bodies are passed over line by line, never held or decoded, so a
// mailbox of any size costs a read buffer and its longest chosen header.
#ifndef NIMBREL_MAIL_H_
#define NIMBREL_MAIL_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel/records.h"

namespace nimbrel {

class EventPump;
class InputFile;

// Returns true iff the header field `name` is read: one of `chosen`, or of
// the address headers (From, Sender, Reply-To, To, Cc, Bcc and their
// Resent- forms) when chosen is empty. Names compare in any case.
bool reads_mail_header(std::string_view name, const std::vector<std::string>& chosen) noexcept;

// Returns how the headers read are named to a user: "the From, To and Cc
// headers" for the address headers, else "the X header", "the X and Y
// headers", ...
std::string describe_mail_headers(const std::vector<std::string>& chosen);

// Receives what one address-list header gives.
class MailAddresses {
 public:
  virtual ~MailAddresses() = default;
  virtual void address(std::string_view address) = 0;  // what is_address() accepts
  virtual void other(std::string_view text) = 0;       // a mailbox or value that is none
};

// Makes sure mail can be read: loads the mail module (GMime's parser, kept
// out of runs that read no mail) unless it is loaded. Throws Error naming
// list when it cannot be loaded. Thread-safe.
void need_mail_reader(const std::string& list);

// Parses an unfolded header value by the RFC 5322 address-list grammar
// (GMime's parser, in the mail module: display names quoted or not, groups, comments anywhere,
// obsolete routes, RFC 2047 encoded words, UTF-8), calling out.address() for
// every mailbox's address, in order, and out.other() for a mailbox whose
// address is no address here, or for the whole value when it gives nothing
// at all. An empty group ("undisclosed-recipients:;") gives nothing.
// Throws Error when the mail module cannot be loaded (see need_mail_reader).
// Thread-safe.
void for_each_mail_address(std::string_view value, MailAddresses& out);

// How a list's first bytes (without a byte-order mark) look.
enum class MailStart {
  kNone,     // not mail
  kMessage,  // one message: header fields up to a blank line, one of them a
             // field that only mail has (From, Date, Received, Message-ID, ...)
  kMbox,     // a "From " line, then such a message
};
MailStart mail_start(std::string_view window) noexcept;

// Reads messages, one Record each: begin/end span the message (an mbox's
// separator line included), line is its first line, addresses come from
// the chosen headers, each at the line its header starts on; text is empty,
// as a message is not held. A message without any address is set aside
// whole, as a sentence saying so.
class MailReader {
 public:
  // Reads at most n bytes into buffer; returns 0 only at the end.
  using ReadMore = std::function<std::size_t(char* buffer, std::size_t n)>;

  // One file of mail named `name` (a message, or an mbox when `shape` says
  // so) whose bytes from `offset` on start with `held`, read already; `more`
  // reads the rest.
  MailReader(std::string name, MailStart shape, std::int64_t offset, std::string_view held, ReadMore more,
             std::vector<std::string> headers);
  // Every message of the Maildir at path, in the order of their file names;
  // record.file names each one's file ("cur/..."). pump, when given, runs
  // after every block read. Throws Error naming path when it cannot be
  // listed.
  MailReader(const std::string& path, std::vector<std::string> headers, EventPump* pump);
  ~MailReader();
  MailReader(const MailReader&) = delete;
  MailReader& operator=(const MailReader&) = delete;

  // Reads the next message into record (whose views stay valid until the
  // next call). Returns false after the last. Throws Error naming the file.
  bool next(Record& record);

  // Remarks on the mail that did not stop its reading, in the order met.
  const std::vector<ListWarning>& warnings() const noexcept { return warnings_; }

 private:
  class Lines;
  bool next_file();
  void read_headers(Record& record);
  void skip_body();
  void take_header(Record& record);
  void warn(std::int64_t line, std::string message);

  std::string name_;      // the list as named
  std::string file_name_; // the file read now, for warnings
  std::vector<std::string> headers_;
  bool mbox_ = false;
  EventPump* pump_ = nullptr;
  std::unique_ptr<Lines> lines_;
  std::vector<ListWarning> warnings_;
  std::deque<std::string> scratch_;  // texts the record's views point into
  // The header field being gathered: its name's end, its line, whether it is read.
  std::string field_;
  std::int64_t field_line_ = 0;
  bool field_read_ = false;
  bool field_cut_ = false;
  bool no_headers_ = false;        // the message read has no header block
  bool body_after_blank_ = false;  // its headers ended at a blank line
  // The separator line that starts the next message, when met.
  bool at_separator_ = false;
  std::int64_t separator_begin_ = 0;
  std::int64_t separator_line_ = 0;
  bool started_ = false;
  // A Maildir: its message files, relative to it, in order; the next one.
  std::vector<std::string> files_;
  std::size_t next_file_ = 0;
  std::unique_ptr<InputFile> input_;
};

}  // namespace nimbrel

#endif  // NIMBREL_MAIL_H_
