// Which header names name an e-mail address column.
#include "nimbrel/records.h"

#include <algorithm>

#include "nimbrel/list_format.h"
#include "record_text.h"

namespace nimbrel {
namespace {

// A header names an address column when, A-Z folded and without blanks,
// hyphens, underscores, dots, apostrophes, parentheses and digits, it is a word for an
// e-mail address with at most one qualifier in front ("primary", "work",
// ...) and one behind ("address", "value", ...), in the languages that
// address books export in: "Primäre E-Mail-Adresse", "Adresse e-mail",
// "Correo electrónico", "E-postadress", "Adres e-mail". "Email Format" or
// "E-mail 1 - Type" is about an address, not one. Letters outside A-Z are
// compared as written (UTF-8).
constexpr std::string_view kQualifiersBefore[] = {
    "", "primary", "secondary", "work", "home", "other", "business", "personal", "private", "main", "alternate",
    "alternative", "alt", "additional", "contact", "second", "mozillasecond", "subscriber", "customer", "your",
    "user",
    // German
    "prim\xC3\xA4re", "sekund\xC3\xA4re", "weitere", "private", "gesch\xC3\xA4" "ftliche", "dienstliche",
    // French, Spanish, Italian, Portuguese, Polish, Dutch
    "adresse", "adressede", "adressedu", "direcci\xC3\xB3n", "direcci\xC3\xB3nde", "direccionde", "indirizzo",
    "indirizzodi", "endere\xC3\xA7o", "endere\xC3\xA7ode", "enderecode", "adres", "adresy", "primaire",
    "tweede", "zakelijk", "priv\xC3\xA9"};
constexpr std::string_view kWords[] = {
    "email", "mail", "courriel", "m\xC3\xA9l", "adresse\xC3\xA9lectronique", "adresseelectronique",
    "correoelectr\xC3\xB3nico", "correoelectronico", "correo", "postaelettronica", "correioeletr\xC3\xB3nico",
    "correioeletr\xC3\xB4nico", "correioeletronico", "epost", "eposta", "s\xC3\xA4hk\xC3\xB6posti"};
constexpr std::string_view kQualifiersAfter[] = {
    "", "address", "addr", "value", "adresse", "adres", "adress", "adresa", "adresi", "indirizzo", "osoite",
    "principale", "principal", "secondaire", "secondario", "secundario", "secundaria", "primaria", "privat",
    "priv\xC3\xA9" "e", "professionnelle", "personnelle", "gesch\xC3\xA4" "ftlich"};

std::string header_key(std::string_view header) {
  std::string key;
  for (const char c : trim_spaces(header)) {
    if (std::string_view(" \t-_.'()").find(c) != std::string_view::npos || (c >= '0' && c <= '9')) continue;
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
