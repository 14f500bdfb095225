// The interface between the engine and its mail module, nimbrel-mail.so: the
// one part of the engine that links GMime, and with it GLib, GObject and GIO.
// The engine loads the module the first time it reads mail, so that a run
// that reads none maps none of those libraries: they cost every run about
// 2.8 MiB of resident memory at start-up, before it has read a byte.
//
// Plain C types only: the module is found and called through dlsym().
#ifndef NIMBREL_MAIL_MODULE_H_
#define NIMBREL_MAIL_MODULE_H_

extern "C" {

// Receives the mailboxes of one address-list header.
struct NimbrelMailSink {
  void* context;
  // Returns true iff addr (a mailbox's address, NUL-terminated) was taken as
  // an address; when not, the module calls other() with the mailbox as
  // written.
  bool (*address)(void* context, const char* addr);
  // A mailbox whose address was not taken, as text (NUL-terminated).
  void (*other)(void* context, const char* text);
};

// Parses text (an unfolded header value, NUL-terminated) by the RFC 5322
// address-list grammar, calling the sink for every mailbox in order, the
// members of groups included. Returns true iff the value held any mailbox or
// group. Thread-safe. The sink's functions may throw: what the module holds
// is freed as the exception passes.
using NimbrelMailParse = bool (*)(const char* text, const NimbrelMailSink* sink);

}  // extern "C"

// The name of the module's one entry point, a NimbrelMailParse. A change to
// the interface above changes the name, so that a module of another version
// is refused instead of called wrongly.
inline constexpr char kNimbrelMailParse[] = "nimbrel_mail_parse_v1";

#endif  // NIMBREL_MAIL_MODULE_H_
