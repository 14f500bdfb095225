// The rules of mail that need no reader: which headers are read, how an
// address-list header falls into addresses (GMime's parser), and how a
// list's first bytes show it is mail.
#include "mail.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <mutex>

#include <gmime/gmime.h>

#include "mail_lines.h"
#include "nimbrel/addresses.h"
#include "record_text.h"

namespace nimbrel {
namespace {

// The address headers read when none are chosen, as a user would write them.
constexpr std::array<std::string_view, 11> kAddressHeaders = {
    "From",        "Sender",        "Reply-To",        "To",        "Cc",        "Bcc",
    "Resent-From", "Resent-Sender", "Resent-Reply-To", "Resent-To", "Resent-Cc"};
constexpr std::string_view kResentBcc = "Resent-Bcc";

// Fields that only a mail header block holds: one of them tells a message
// from a list that happens to start with "word:" lines.
constexpr std::array<std::string_view, 8> kMailOnly = {"from",        "date",         "received",     "return-path",
                                                       "message-id",  "mime-version", "delivered-to", "x-mozilla-status"};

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

}  // namespace

bool reads_mail_header(std::string_view name, const std::vector<std::string>& chosen) noexcept {
  if (!chosen.empty()) {
    return std::any_of(chosen.begin(), chosen.end(), [&](const std::string& c) { return equals_ci(trim_mail(c), name); });
  }
  return equals_ci(name, kResentBcc) ||
         std::any_of(kAddressHeaders.begin(), kAddressHeaders.end(), [&](std::string_view h) { return equals_ci(h, name); });
}

std::string describe_mail_headers(const std::vector<std::string>& chosen) {
  if (chosen.empty()) return "the From, To and Cc headers";
  std::string text = "the ";
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (i > 0) text += i + 1 == chosen.size() ? " and " : ", ";
    text += trim_mail(chosen[i]);
  }
  return text + (chosen.size() == 1 ? " header" : " headers");
}

void for_each_mail_address(std::string_view value, MailAddresses& out) {
  const std::string_view trimmed = trim_mail(value);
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
    const bool whole = e != std::string_view::npos;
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

}  // namespace nimbrel
