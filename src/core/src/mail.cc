// MailReader: a line reader over a fixed buffer, a header block gathered
// field by field (only the chosen fields are kept), and bodies passed over.
// The address-list grammar is GMime's.
#include "mail.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <gmime/gmime.h>

#include "config.h"
#include "file_io.h"
#include "format_reader.h"
#include "list_input.h"
#include "nimbrel/addresses.h"
#include "nimbrel/engine.h"
#include "nimbrel/error.h"
#include "nimbrel/list_format.h"
#include "nimbrel/misc.h"

namespace nimbrel {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// The address headers read when none are chosen, as a user would write them.
constexpr std::array<std::string_view, 11> kAddressHeaders = {
    "From",        "Sender",        "Reply-To",        "To",        "Cc",        "Bcc",
    "Resent-From", "Resent-Sender", "Resent-Reply-To", "Resent-To", "Resent-Cc"};
constexpr std::string_view kResentBcc = "Resent-Bcc";

// Fields that only a mail header block holds: one of them tells a message
// from a list that happens to start with "word:" lines.
constexpr std::array<std::string_view, 8> kMailOnly = {"from",        "date",         "received",     "return-path",
                                                       "message-id",  "mime-version", "delivered-to", "x-mozilla-status"};

bool blank(char c) noexcept { return c == ' ' || c == '\t'; }

bool equals_ci(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold_byte(a[i]) != fold_byte(b[i])) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) noexcept {
  while (!s.empty() && (blank(s.front()) || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (blank(s.back()) || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// The length of the field name that starts line (printable ASCII but ':',
// blanks allowed before the colon, as the obsolete syntax does), or 0 when
// line is no header field.
std::size_t field_name_length(std::string_view line) noexcept {
  std::size_t i = 0;
  while (i < line.size() && line[i] > ' ' && line[i] < 127 && line[i] != ':') ++i;
  const std::size_t name = i;
  if (name == 0) return 0;
  while (i < line.size() && blank(line[i])) ++i;
  return i < line.size() && line[i] == ':' ? name : 0;
}

bool is_separator(std::string_view line) noexcept { return line.size() > 5 && line.starts_with("From "); }

std::string_view without_cr(std::string_view line) noexcept {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void start_gmime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

// Walks a parsed list; returns whether it held any mailbox or group.
bool walk(InternetAddressList* list, MailAddresses& out) {
  bool any = false;
  const int n = internet_address_list_length(list);
  for (int i = 0; i < n; ++i) {
    InternetAddress* a = internet_address_list_get_address(list, i);
    any = true;
    if (INTERNET_ADDRESS_IS_GROUP(a)) {
      walk(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), out);
      continue;
    }
    if (!INTERNET_ADDRESS_IS_MAILBOX(a)) continue;
    const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
    if (addr != nullptr && is_address(addr)) {
      out.address(addr);
    } else {
      char* shown = internet_address_to_string(a, nullptr, FALSE);
      out.other(shown != nullptr ? std::string_view(shown) : std::string_view(addr != nullptr ? addr : ""));
      g_free(shown);
    }
  }
  return any;
}

// Lists the message files of a Maildir's cur/ and new/, in the order of
// their names (a Maildir name starts with its time of delivery).
std::vector<std::string> maildir_files(const std::string& path) {
  struct Found {
    std::string name, folder;
  };
  std::vector<Found> found;
  for (const char* folder : {"cur", "new"}) {
    const std::string dir = path + "/" + folder;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) throw io_error(dir, "cannot read", errno);
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;  // ".", ".." and hidden files are no messages
      bool file = e->d_type == DT_REG;
      if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
        struct stat st {};
        file = ::stat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
      }
      if (file) found.push_back({e->d_name, folder});
      errno = 0;
    }
    const int failed = errno;
    ::closedir(d);
    if (failed != 0) throw io_error(dir, "cannot read", failed);
  }
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.name != b.name ? a.name < b.name : a.folder < b.folder; });
  std::vector<std::string> files;
  files.reserve(found.size());
  for (const Found& f : found) files.push_back(f.folder + "/" + f.name);
  return files;
}

}  // namespace

bool reads_mail_header(std::string_view name, const std::vector<std::string>& chosen) noexcept {
  if (!chosen.empty()) {
    return std::any_of(chosen.begin(), chosen.end(), [&](const std::string& c) { return equals_ci(trim(c), name); });
  }
  return equals_ci(name, kResentBcc) ||
         std::any_of(kAddressHeaders.begin(), kAddressHeaders.end(), [&](std::string_view h) { return equals_ci(h, name); });
}

std::string describe_mail_headers(const std::vector<std::string>& chosen) {
  if (chosen.empty()) return "the From, To and Cc headers";
  std::string text = "the ";
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (i > 0) text += i + 1 == chosen.size() ? " and " : ", ";
    text += trim(chosen[i]);
  }
  return text + (chosen.size() == 1 ? " header" : " headers");
}

void for_each_mail_address(std::string_view value, MailAddresses& out) {
  const std::string_view trimmed = trim(value);
  if (trimmed.empty()) return;
  start_gmime();
  const std::string text(trimmed);  // GMime wants it NUL-terminated
  InternetAddressList* list = internet_address_list_parse(nullptr, text.c_str());
  bool any = false;
  if (list != nullptr) {
    any = walk(list, out);
    g_object_unref(list);
  }
  if (!any) out.other(trimmed);
}

MailStart mail_start(std::string_view window) noexcept {
  std::size_t at = 0;
  auto next_line = [&](std::string_view& line) {
    if (at >= window.size()) return false;
    std::size_t e = window.find('\n', at);
    const bool whole = e != npos;
    if (!whole) e = window.size();
    line = without_cr(window.substr(at, e - at));
    at = whole ? e + 1 : e;
    return true;
  };
  std::string_view line;
  if (!next_line(line)) return MailStart::kNone;
  MailStart kind = MailStart::kMessage;
  if (is_separator(line)) {
    // An mbox: its first message's headers follow at once.
    if (!next_line(line) || field_name_length(line) == 0) return MailStart::kNone;
    kind = MailStart::kMbox;
  }
  // A message: header fields, one of them only mail has, up to a blank line
  // (or a line that is no field, where damage ends the headers early).
  bool mail_only = false;
  bool first = true;
  do {
    if (line.empty()) break;
    if (!first && blank(line.front())) continue;
    const std::size_t n = field_name_length(line);
    if (n == 0) {
      if (first) return MailStart::kNone;
      break;
    }
    const std::string_view name = line.substr(0, n);
    mail_only = mail_only ||
                std::any_of(kMailOnly.begin(), kMailOnly.end(), [&](std::string_view m) { return equals_ci(m, name); });
    first = false;
  } while (next_line(line));
  return mail_only || kind == MailStart::kMbox ? kind : MailStart::kNone;
}

bool is_maildir(const std::string& path) noexcept {
  struct stat st {};
  auto folder = [&](const std::string& p) { return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode); };
  return folder(path) && folder(path + "/cur") && folder(path + "/new");
}

// ---------------------------------------------------------------------------

// The lines of one file, read a block at a time into a buffer that holds one
// line of up to kMaxMailHeader bytes; a longer line is given cut.
class MailReader::Lines {
 public:
  Lines(std::int64_t offset, std::string_view held, ReadMore more)
      : offset_(offset),
        cap_(std::max(config::kMaxMailHeader, held.size()) + config::kReadBlock),
        buffer_(new char[cap_]),
        more_(std::move(more)) {
    if (!held.empty()) std::memcpy(buffer_.get(), held.data(), held.size());
    to_ = held.size();
  }

  // Gives the next line without its line end (LF, or CR LF); begin() and
  // number() then tell where it starts. `cut` says it is longer than
  // kMaxMailHeader and given by its start. Returns false at the end.
  bool next(std::string_view& line, bool& cut) {
    if (skip_) pass_cut_line();
    begin_ = offset_;
    from_line_ = from_;
    for (;;) {
      const char* s = buffer_.get() + from_;
      const std::size_t n = to_ - from_;
      if (const auto* lf = static_cast<const char*>(std::memchr(s, '\n', n))) {
        const auto length = static_cast<std::size_t>(lf - s);
        line = without_cr({s, length});
        consume(length + 1);
        cut = false;
        break;
      }
      if (eof_) {
        if (n == 0) return false;
        line = without_cr({s, n});
        consume(n);
        cut = false;
        break;
      }
      if (n >= config::kMaxMailHeader) {
        line = {s, config::kMaxMailHeader};
        consume(n);
        cut = true;
        skip_ = true;
        break;
      }
      fill();
      from_line_ = from_;
    }
    ++number_;
    unread_ok_ = !cut;
    return true;
  }

  // Gives the last line again at the next call of next().
  // REQUIRES: the last line was not cut and next() has not been called since.
  void unread() noexcept {
    offset_ = begin_;
    from_ = from_line_;
    --number_;
  }
  bool can_unread() const noexcept { return unread_ok_; }

  // Returns true iff no byte is left to give.
  bool at_end() {
    if (skip_) pass_cut_line();
    if (from_ == to_ && !eof_) fill();
    return from_ == to_ && eof_;
  }

  // Reads to the end without looking at the lines.
  void drain() {
    while (!eof_) {
      consume(to_ - from_);
      fill();
    }
    consume(to_ - from_);
    skip_ = false;
  }

  std::int64_t begin() const noexcept { return begin_; }    // of the last line given
  std::int64_t number() const noexcept { return number_; }  // of the last line given, from 1
  std::int64_t offset() const noexcept { return offset_; }  // of everything given

 private:
  void consume(std::size_t n) noexcept {
    from_ += n;
    offset_ += static_cast<std::int64_t>(n);
  }

  // Moves what is held to the buffer's start and reads a block after it.
  void fill() {
    if (from_ > 0) {
      std::memmove(buffer_.get(), buffer_.get() + from_, to_ - from_);
      to_ -= from_;
      from_ = 0;
    }
    const std::size_t got = more_(buffer_.get() + to_, cap_ - to_);
    if (got == 0) eof_ = true;
    to_ += got;
  }

  void pass_cut_line() {
    skip_ = false;
    for (;;) {
      const char* s = buffer_.get() + from_;
      if (const auto* lf = static_cast<const char*>(std::memchr(s, '\n', to_ - from_))) {
        consume(static_cast<std::size_t>(lf - s) + 1);
        return;
      }
      consume(to_ - from_);
      if (eof_) return;
      fill();
    }
  }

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

MailReader::MailReader(std::string name, MailStart shape, std::int64_t offset, std::string_view held, ReadMore more,
                       std::vector<std::string> headers)
    : name_(std::move(name)), file_name_(name_), headers_(std::move(headers)), mbox_(shape == MailStart::kMbox) {
  lines_ = std::make_unique<Lines>(offset, held, std::move(more));
  next_file_ = 1;  // no file after this one
}

MailReader::MailReader(const std::string& path, std::vector<std::string> headers, EventPump* pump)
    : name_(path), headers_(std::move(headers)), pump_(pump), files_(maildir_files(path)) {}

MailReader::~MailReader() = default;

void MailReader::warn(std::int64_t line, std::string message) {
  warnings_.push_back({file_name_, line, std::move(message)});
}

bool MailReader::next_file() {
  lines_.reset();
  input_.reset();
  if (next_file_ >= files_.size()) return false;
  const std::string& file = files_[next_file_++];
  file_name_ = name_ + "/" + file;
  input_ = std::make_unique<InputFile>(file_name_);
  InputFile* input = input_.get();
  lines_ = std::make_unique<Lines>(0, std::string_view(), [input, pump = pump_](char* buffer, std::size_t n) {
    const std::size_t got = input->read(buffer, std::min(n, config::kReadBlock));
    if (got < std::min(n, config::kReadBlock)) input->check_unchanged();
    if (pump != nullptr) pump->pump();
    return got;
  });
  mbox_ = false;
  started_ = false;
  at_separator_ = false;
  return true;
}

bool MailReader::next(Record& record) {
  scratch_.clear();
  record.file = {};
  for (;;) {
    if (lines_ == nullptr && !next_file()) return false;
    std::string_view line;
    bool cut = false;
    if (mbox_) {
      if (!started_) {
        started_ = true;
        // Up to the first separator, blank lines only are expected.
        while (!at_separator_ && lines_->next(line, cut)) {
          if (is_separator(line)) {
            at_separator_ = true;
            separator_begin_ = lines_->begin();
            separator_line_ = lines_->number();
          } else if (!trim(line).empty()) {
            warn(lines_->number(), "this line stands before the first message's \"From \" line and is not read");
          }
        }
      }
      if (!at_separator_) {
        lines_.reset();
        continue;
      }
      at_separator_ = false;
      record.begin = separator_begin_;
      record.line = separator_line_;
    } else {
      if (started_) {
        lines_.reset();
        continue;
      }
      started_ = true;
      record.begin = lines_->offset();
      record.line = 1;
      if (lines_->at_end()) {
        lines_.reset();
        continue;  // an empty file holds no message
      }
      // A message file may keep the "From " line it had in an mbox.
      if (lines_->next(line, cut) && !(is_separator(line) && !cut) && lines_->can_unread()) lines_->unread();
    }
    if (!files_.empty()) record.file = scratch_.emplace_back(files_[next_file_ - 1]);
    read_headers(record);
    skip_body();
    record.end = at_separator_ ? separator_begin_ : lines_->offset();
    record.text = {};
    if (record.addresses.empty() && record.set_aside.empty()) {
      const std::string& why = scratch_.emplace_back(
          no_headers_ ? std::string("a message without headers")
                      : "a message without an address in " + describe_mail_headers(headers_));
      record.set_aside.push_back({why, record.line});
    }
    return true;
  }
}

void MailReader::take_header(Record& record) {
  if (!field_read_) return;
  field_read_ = false;
  struct Into final : MailAddresses {
    Into(Record& r, std::deque<std::string>& s, std::int64_t l) : record(r), scratch(s), line(l) {}
    void address(std::string_view a) override { record.addresses.push_back({scratch.emplace_back(a), line}); }
    void other(std::string_view t) override { record.set_aside.push_back({scratch.emplace_back(t), line}); }
    Record& record;
    std::deque<std::string>& scratch;
    std::int64_t line;
  } into(record, scratch_, field_line_);
  for_each_mail_address(field_, into);
}

void MailReader::read_headers(Record& record) {
  std::string_view line;
  bool cut = false;
  bool first = true;
  bool blank_line_ends = false;
  field_read_ = false;
  field_cut_ = false;
  no_headers_ = false;
  auto gather = [&](std::string_view text) {
    if (field_cut_) return;
    if (cut || field_.size() + text.size() > config::kMaxMailHeader) {
      field_cut_ = true;
      text = text.substr(0, config::kMaxMailHeader - std::min(field_.size(), config::kMaxMailHeader));
      warn(lines_->number(), "this header is longer than " + std::to_string(config::kMaxMailHeader >> 20) +
                                 " MiB; only its first " + std::to_string(config::kMaxMailHeader >> 20) +
                                 " MiB are read");
    }
    field_.append(text);
  };
  while (lines_->next(line, cut)) {
    if (line.empty()) {
      if (first) {
        warn(lines_->number(), "this message has no header; nothing is read from it");
        no_headers_ = true;
      }
      blank_line_ends = true;
      break;
    }
    if (!first && blank(line.front())) {
      if (field_read_) gather(line);
      continue;
    }
    const std::size_t name = field_name_length(line);
    if (name == 0) {
      warn(lines_->number(), first ? "this message has no header; nothing is read from it"
                                   : "this line is no header field, so the message's headers end before it");
      no_headers_ = first;
      if (lines_->can_unread()) lines_->unread();
      break;
    }
    take_header(record);
    first = false;
    field_read_ = reads_mail_header(line.substr(0, name), headers_);
    if (field_read_) {
      field_.clear();
      field_cut_ = false;
      field_line_ = lines_->number();
      gather(line.substr(line.find(':') + 1));
    }
  }
  take_header(record);
  body_after_blank_ = blank_line_ends;
}

void MailReader::skip_body() {
  at_separator_ = false;
  if (!mbox_) {
    lines_->drain();
    return;
  }
  std::string_view line;
  bool cut = false;
  bool after_blank = body_after_blank_;
  while (lines_->next(line, cut)) {
    if (is_separator(line)) {
      const std::int64_t begin = lines_->begin();
      const std::int64_t number = lines_->number();
      bool separator = after_blank;
      if (!separator) {
        // No blank line before it: a separator only when a header follows,
        // as when a writer left out the blank line.
        std::string_view after;
        bool after_cut = false;
        if (lines_->next(after, after_cut)) {
          separator = !after_cut && field_name_length(after) > 0;
          if (lines_->can_unread()) lines_->unread();
        }
        if (separator) warn(number, "no blank line stands before this message's \"From \" line");
      }
      if (separator) {
        at_separator_ = true;
        separator_begin_ = begin;
        separator_line_ = number;
        return;
      }
    }
    after_blank = line.empty();
  }
}

// ---------------------------------------------------------------------------

namespace {

// Mail behind the format table: the messages' warnings go to the list's.
class MailFormat final : public FormatReader {
 public:
  MailFormat(std::unique_ptr<MailReader> mail, ListInput& input) : mail_(std::move(mail)), input_(input) {}

  bool next(Record& record) override {
    const bool got = mail_->next(record);
    for (; copied_ < mail_->warnings().size(); ++copied_) input_.warn(mail_->warnings()[copied_]);
    return got;
  }

 private:
  std::unique_ptr<MailReader> mail_;
  ListInput& input_;
  std::size_t copied_ = 0;
};

bool ends_ci(std::string_view text, std::string_view suffix) noexcept {
  return text.size() >= suffix.size() && equals_ci(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

std::unique_ptr<FormatReader> open_mail(const ListStart& start, ListInput& input, ListShape& shape) {
  if (start.options.mode != Reading::kAddresses || table_forced(start.options)) return nullptr;
  MailStart kind = mail_start(start.window);
  if (kind == MailStart::kNone) {
    const bool named = ends_ci(start.name, ".eml") || ends_ci(start.name, ".mbox") || ends_ci(start.name, ".mbx");
    if (!named) return nullptr;
    if (!trim(start.window).empty()) {
      throw Error(ErrorKind::kFormat, std::string(start.name),
                  "is not mail: it starts with neither a header field nor an mbox \"From \" line");
    }
    kind = MailStart::kMessage;
  }
  shape.kind = ShapeKind::kMail;
  shape.headers = start.options.headers;
  // The mail's lines are read from the list's text on; what they have
  // passed, the input may drop.
  const std::int64_t from = input.text_start();
  MailReader::ReadMore more = [in = &input, next = from](char* to, std::size_t n) mutable -> std::size_t {
    while (next >= in->held_to()) {
      if (in->at_end()) return 0;
      in->more(next);
    }
    const auto k = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), in->held_to() - next));
    std::memcpy(to, in->bytes(next, next + static_cast<std::int64_t>(k)).data(), k);
    next += static_cast<std::int64_t>(k);
    return k;
  };
  return std::make_unique<MailFormat>(
      std::make_unique<MailReader>(std::string(start.name), kind, from, std::string_view(), std::move(more),
                                   start.options.headers),
      input);
}

std::unique_ptr<FormatReader> open_maildir(const std::string& path, const ReadingOptions& options, EventPump* pump,
                                           ListInput& input, ListShape& shape) {
  shape.kind = ShapeKind::kMail;
  shape.headers = options.headers;
  return std::make_unique<MailFormat>(std::make_unique<MailReader>(path, options.headers, pump), input);
}

}  // namespace nimbrel
