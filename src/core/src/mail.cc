// The rules of mail that need no reader: which headers are read, how an
// address-list header falls into addresses (GMime's parser, in the mail
// module), and how a list's first bytes show it is mail.
#include "mail.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "mail_lines.h"
#include "mail_module.h"
#include "nimbrel/addresses.h"
#include "nimbrel/error.h"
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

// The mail module, loaded once: its entry point, or why it could not be had.
struct MailModule {
  NimbrelMailParse parse = nullptr;
  std::string problem;
};

// The module's file: NIMBREL_MAIL_MODULE, a path relative to the folder of
// the running program (the package installs both, so that they stay in
// step), never a name the library search path or anything the user types
// could point elsewhere.
std::string mail_module_path(std::string& problem) {
  std::string exe(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= exe.size()) {
    problem = std::string("cannot find the program's own folder: ") + std::strerror(n < 0 ? errno : ENAMETOOLONG);
    return {};
  }
  exe.resize(static_cast<std::size_t>(n));
  return (std::filesystem::path(exe).parent_path() / NIMBREL_MAIL_MODULE).lexically_normal();
}

const MailModule& mail_module() {
  static MailModule module;
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string path = mail_module_path(module.problem);
    if (path.empty()) return;
    // Never unloaded: GLib's types, once registered, stay for the process.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      module.problem = "the program's mail reader cannot be loaded: " + std::string(why != nullptr ? why : path);
      return;
    }
    module.parse = reinterpret_cast<NimbrelMailParse>(::dlsym(handle, kNimbrelMailParse));
    if (module.parse == nullptr) {
      module.problem = "the program's mail reader " + path + " is of another version (it has no " +
                       kNimbrelMailParse + ")";
    }
  });
  return module;
}

}  // namespace

void need_mail_reader(const std::string& list) {
  const MailModule& module = mail_module();
  if (module.parse == nullptr) throw Error(ErrorKind::kIo, list, "cannot read its mail: " + module.problem);
}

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
  const MailModule& module = mail_module();
  if (module.parse == nullptr) throw Error(ErrorKind::kIo, {}, "cannot read mail: " + module.problem);
  const std::string text(trimmed);  // the parser wants it NUL-terminated
  NimbrelMailSink sink{&out,
                       [](void* context, const char* addr) {
                         if (!is_address(addr)) return false;
                         static_cast<MailAddresses*>(context)->address(addr);
                         return true;
                       },
                       [](void* context, const char* shown) { static_cast<MailAddresses*>(context)->other(shown); }};
  if (!module.parse(text.c_str(), &sink)) out.other(trimmed);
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
