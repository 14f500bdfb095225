// Transfer encodings that exports use inside a value: base64 (LDIF "attr::",
// vCard ENCODING=b) and quoted-printable (vCard 2.1).
#ifndef NIMBREL_DECODING_H_
#define NIMBREL_DECODING_H_

#include <string>
#include <string_view>

namespace nimbrel {

// Decodes base64 (either alphabet), skipping whatever is not of it.
std::string from_base64(std::string_view text);

// Decodes quoted-printable "=XX" escapes; anything else stays as written.
std::string from_quoted_printable(std::string_view text);

}  // namespace nimbrel

#endif  // NIMBREL_DECODING_H_
