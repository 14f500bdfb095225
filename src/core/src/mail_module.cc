// The mail module: GMime's address-list parser behind the plain interface of
// mail_module.h. Built as nimbrel-mail.so, loaded by mail.cc on first use.
#include "mail_module.h"

#include <memory>
#include <mutex>
#include <type_traits>

#include <gmime/gmime.h>

namespace {

struct Unref {
  void operator()(InternetAddressList* list) const noexcept { g_object_unref(list); }
};
struct Free {
  void operator()(char* text) const noexcept { g_free(text); }
};

// Walks a parsed list; returns whether it held any mailbox or group.
bool walk(InternetAddressList* list, const NimbrelMailSink& sink) {
  bool any = false;
  const int n = internet_address_list_length(list);
  for (int i = 0; i < n; ++i) {
    InternetAddress* a = internet_address_list_get_address(list, i);
    any = true;
    if (INTERNET_ADDRESS_IS_GROUP(a)) {
      walk(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), sink);
      continue;
    }
    if (!INTERNET_ADDRESS_IS_MAILBOX(a)) continue;
    const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
    if (addr != nullptr && sink.address(sink.context, addr)) continue;
    const std::unique_ptr<char, Free> shown(internet_address_to_string(a, nullptr, FALSE));
    sink.other(sink.context, shown ? shown.get() : (addr != nullptr ? addr : ""));
  }
  return any;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool nimbrel_mail_parse_v1(const char* text,
                                                                            const NimbrelMailSink* sink) {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
  const std::unique_ptr<InternetAddressList, Unref> list(internet_address_list_parse(nullptr, text));
  return list && walk(list.get(), *sink);
}

// The entry point's type is the one the engine looks up.
static_assert(std::is_same_v<decltype(&nimbrel_mail_parse_v1), NimbrelMailParse>);
