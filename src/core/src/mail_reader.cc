// MailReader: a header block gathered field by field (only the chosen
// fields are kept), and bodies passed over; an mbox's messages apart at
// their "From " lines, a Maildir's one a file.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "config.h"
#include "file_io.h"
#include "mail.h"
#include "mail_lines.h"
#include "nimbrel/engine.h"
#include "nimbrel/error.h"

namespace nimbrel {
namespace {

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
    // readdir() returns null both at the end and on a failure, and only errno tells the two apart,
    // so it is cleared before each call.
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;  // ".", ".." and hidden files are no messages
      bool file = e->d_type == DT_REG;
      // Some file systems give no type, and a link must be followed, so stat() decides here: a
      // link to a regular file counts, and an entry stat() fails on is left out.
      if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
        struct stat st {};
        file = ::stat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
      }
      if (file) found.push_back({e->d_name, folder});
      // A failed stat() above may have left errno set, which would pass for a read failure.
      errno = 0;
    }
    // Kept now, since closedir() may change errno.
    const int failed = errno;
    ::closedir(d);
    if (failed != 0) throw io_error(dir, "cannot read", failed);
  }
  // Names are compared across both folders, so new/1 comes before cur/2; the same name in both
  // puts cur first.
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.name != b.name ? a.name < b.name : a.folder < b.folder; });
  std::vector<std::string> files;
  files.reserve(found.size());
  for (const Found& f : found) files.push_back(f.folder + "/" + f.name);
  return files;
}

}  // namespace

MailReader::MailReader(std::string name, MailStart shape, std::int64_t offset, std::string_view held, ReadMore more,
                       std::vector<std::string> headers)
    : name_(std::move(name)), file_name_(name_), headers_(std::move(headers)), mbox_(shape == MailStart::kMbox) {
  need_mail_reader(name_);
  lines_ = std::make_unique<Lines>(offset, held, std::move(more));
  next_file_ = 1;  // no file after this one
}

MailReader::MailReader(const std::string& path, std::vector<std::string> headers, EventPump* pump)
    : name_(path), headers_(std::move(headers)), pump_(pump) {
  need_mail_reader(name_);
  files_ = maildir_files(path);
}

MailReader::~MailReader() = default;

void MailReader::warn(std::int64_t line, std::string message) {
  warnings_.push_back({file_name_, line, std::move(message)});
}

// lines_ goes before input_, because its read function holds a bare pointer to that file. Returns
// false, with both gone, when files_ is used up, which for a reader of a single input is at once.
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
    // A read that gives less than asked is taken as the end of the file, the time to check that it
    // did not change meanwhile.
    if (got < std::min(n, config::kReadBlock)) input->check_unchanged();
    if (pump != nullptr) pump->pump();
    return got;
  });
  mbox_ = false;
  started_ = false;
  at_separator_ = false;
  return true;
}

// Strings made for a record live in scratch_, a deque whose elements stay in place as more are
// added, until the next call clears it. The record's address and set-aside lists are only added to
// here, so entries left in them would hide that a message gave none.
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
          } else if (!trim_mail(line).empty()) {
            warn(lines_->number(), "this line stands before the first message's \"From \" line and is not read");
          }
        }
      }
      if (!at_separator_) {
        lines_.reset();
        continue;
      }
      // Set by the search above for the first message and by skip_body() for each later one,
      // together with the separator's place.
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
    // next_file() has already moved next_file_ on, so the open file is one back: 1 after the first
    // file gives files_[0].
    if (!files_.empty()) record.file = scratch_.emplace_back(files_[next_file_ - 1]);
    read_headers(record);
    skip_body();
    // In an mbox a message ends where the next separator begins, a line skip_body() has already
    // read past.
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

// Called when a new field begins and again when the headers end; clearing field_read_ keeps a
// field from being parsed twice. Each mailbox gets field_line_, the line the field began on, even
// when it stood on a continuation line.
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
  // Once a field is cut, its later continuation lines are dropped without a second warning. With
  // 10 bytes of room left, a line of 30 adds its first 10. A line that arrives already cut also
  // ends the gathering.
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
      // The leading blank is kept, so the unfolded parts stay apart.
      if (field_read_) gather(line);
      continue;
    }
    const std::size_t name = field_name_length(line);
    if (name == 0) {
      warn(lines_->number(), first ? "this message has no header; nothing is read from it"
                                   : "this line is no header field, so the message's headers end before it");
      no_headers_ = first;
      // Put back so that skip_body() sees it: in an mbox it may be the next "From " line.
      if (lines_->can_unread()) lines_->unread();
      break;
    }
    // The field before is complete only now, and must be parsed before field_ and field_line_ are
    // reused.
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
      // Kept before the look ahead below, which moves lines_ on to another line.
      const std::int64_t begin = lines_->begin();
      const std::int64_t number = lines_->number();
      bool separator = after_blank;
      if (!separator) {
        // No blank line before it: a separator only when a header follows,
        // as when a writer left out the blank line.
        std::string_view after;
        bool after_cut = false;
        // At the end of the input nothing follows, and the line counts as body text.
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

}  // namespace nimbrel
