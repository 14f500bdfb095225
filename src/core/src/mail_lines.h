// The lines of a file of mail as the mail reader takes them, and the small
// rules of such lines.
#ifndef NIMBREL_MAIL_LINES_H_
#define NIMBREL_MAIL_LINES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "mail.h"
#include "record_text.h"

namespace nimbrel {

// Returns s without blanks, CRs and LFs at its ends.
inline std::string_view trim_mail(std::string_view s) noexcept {
  while (!s.empty() && (blank(s.front()) || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (blank(s.back()) || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// Returns the length of the field name that starts line (printable ASCII but
// ':', blanks allowed before the colon, as the obsolete syntax does), or 0
// when line is no header field.
std::size_t field_name_length(std::string_view line) noexcept;

// Returns true iff line is an mbox's "From " separator line.
inline bool is_separator(std::string_view line) noexcept { return line.size() > 5 && line.starts_with("From "); }

// Returns line without the CR that ends it, if any.
inline std::string_view without_cr(std::string_view line) noexcept {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The lines of one file, read a block at a time into a buffer that holds one
// line of up to kMaxMailHeader bytes; a longer line is given cut.
class MailReader::Lines {
 public:
  // The file's bytes from `offset` on start with `held`; `more` reads the
  // rest.
  Lines(std::int64_t offset, std::string_view held, ReadMore more);

  // Gives the next line without its line end (LF, or CR LF); begin() and
  // number() then tell where it starts. `cut` says it is longer than
  // kMaxMailHeader and given by its start. Returns false at the end.
  bool next(std::string_view& line, bool& cut);

  // Gives the last line again at the next call of next().
  // REQUIRES: the last line was not cut and next() has not been called since.
  void unread() noexcept {
    offset_ = begin_;
    from_ = from_line_;
    --number_;
  }
  bool can_unread() const noexcept { return unread_ok_; }

  // Returns true iff no byte is left to give.
  bool at_end();

  // Reads to the end without looking at the lines.
  void drain();

  std::int64_t begin() const noexcept { return begin_; }    // of the last line given
  std::int64_t number() const noexcept { return number_; }  // of the last line given, from 1
  std::int64_t offset() const noexcept { return offset_; }  // of everything given

 private:
  void consume(std::size_t n) noexcept {
    from_ += n;
    offset_ += static_cast<std::int64_t>(n);
  }
  // Moves what is held to the buffer's start and reads a block after it.
  void fill();
  void pass_cut_line();

  std::int64_t offset_;         // the file offset of buffer_[from_]
  std::size_t cap_;
  std::unique_ptr<char[]> buffer_;
  ReadMore more_;
  std::size_t from_ = 0;       // buffer_[from_, to_) is held and not yet given
  std::size_t to_ = 0;
  std::size_t from_line_ = 0;  // where the last line given starts in the buffer
  std::int64_t begin_ = 0;
  std::int64_t number_ = 0;
  bool eof_ = false;
  bool skip_ = false;          // the rest of a cut line is still to pass over
  bool unread_ok_ = false;
};

}  // namespace nimbrel

#endif  // NIMBREL_MAIL_LINES_H_
