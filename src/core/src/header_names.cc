// Which header names name an e-mail address column.
#include "nimbrel/records.h"

#include <algorithm>

#include "nimbrel/list_format.h"
#include "record_text.h"

namespace nimbrel {
namespace {


// A header names an address column when, A-Z folded and without blanks,
// hyphens, underscores, dots and digits, it is a word for an e-mail address
// with at most one qualifier in front ("primary", "work", ...) and one
// behind ("address", "value", ...). "Email Format" or "E-mail 1 - Type" is
// about an address, not one.
constexpr std::string_view kQualifiersBefore[] = {
    "",        "primary",   "secondary", "work",       "home",   "other",         "business",
    "personal", "private",  "main",      "alternate",  "alternative", "alt",      "additional",
    "contact", "second",    "mozillasecond", "adresse", "adresse", "subscriber", "customer", "your", "user"};
constexpr std::string_view kWords[] = {"email", "mail", "courriel", "correoelectronico", "correoelectrónico",
                                       "correo"};
constexpr std::string_view kQualifiersAfter[] = {"", "address", "addr", "adresse", "adres", "value", "adresa",
                                                 "indirizzo"};

std::string header_key(std::string_view header) {
  std::string key;
  for (const char c : trim_spaces(header)) {
    if (c == ' ' || c == '\t' || c == '-' || c == '_' || c == '.' || (c >= '0' && c <= '9')) continue;
    key.push_back(fold_byte(c));
  }
  return key;
}

}  // namespace

bool names_address_column(std::string_view header) {
  const std::string key = header_key(header);
  for (const std::string_view before : kQualifiersBefore) {
    if (!std::string_view(key).starts_with(before)) continue;
    const std::string_view rest = std::string_view(key).substr(before.size());
    for (const std::string_view word : kWords) {
      if (!rest.starts_with(word)) continue;
      const std::string_view after = rest.substr(word.size());
      if (std::find(std::begin(kQualifiersAfter), std::end(kQualifiersAfter), after) != std::end(kQualifiersAfter)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace nimbrel
