// Mail behind the table of formats: a message or an mbox known by its first
// bytes or its name, and a Maildir folder.
#include <algorithm>
#include <cstring>
#include <utility>

#include "format_reader.h"
#include "list_input.h"
#include "mail.h"
#include "mail_lines.h"
#include "nimbrel/error.h"
#include "record_text.h"

namespace nimbrel {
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

}  // namespace

std::unique_ptr<FormatReader> open_mail(const ListStart& start, ListInput& input, ListShape& shape) {
  if (start.options.mode != Reading::kAddresses || table_forced(start.options)) return nullptr;
  MailStart kind = mail_start(start.window);
  if (kind == MailStart::kNone) {
    const bool named = ends_ci(start.name, ".eml") || ends_ci(start.name, ".mbox") || ends_ci(start.name, ".mbx");
    if (!named) return nullptr;
    if (!trim_mail(start.window).empty()) {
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
