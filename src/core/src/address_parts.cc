#include "nimbrel/address_parts.h"

#include <algorithm>
#include <array>
#include <vector>

#include "record_text.h"

namespace nimbrel {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Bytes an address may not hold.
constexpr std::array<bool, 256> kNotInAddress = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c <= 0x20; ++c) t[c] = true;
  t[0x7F] = t[','] = t['"'] = t['<'] = t['>'] = true;
  return t;
}();

// Bytes that send a text down the careful path of for_each_address_part().
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> t{};
  for (const char c : std::string_view(";,:<>()\" \t\r\n\v\f")) t[static_cast<unsigned char>(c)] = true;
  t[0xC2] = t[0xE2] = t[0xE3] = t[0xEF] = true;
  return t;
}();

// Returns true iff the quote at text[i] opens a quoted string: another
// quote follows it. A lone quote (a quoted name folded over two lines leaves
// one behind) is an ordinary character, so that it hides nothing after it.
bool opens_quote(std::string_view text, std::size_t i) noexcept { return text.find('"', i + 1) != npos; }

// What a token offers as an address: without enclosing quotes or angle
// brackets, a "mailto:" prefix and its "?query", and ";" or "," at its ends.
std::string_view candidate(std::string_view token) noexcept {
  token = trim_spaces(token, ";,");
  if (token.size() >= 2 && token.front() == '<' && token.back() == '>') token = trim_spaces(token.substr(1, token.size() - 2), ";,");
  if (token.size() >= 2 && token.front() == '"' && token.back() == '"') token = trim_spaces(token.substr(1, token.size() - 2), ";,");
  if (starts_ci(token, "mailto:")) {
    token.remove_prefix(7);
    token = token.substr(0, token.find('?'));
    token = trim_spaces(token, ";,");
  }
  return token;
}

// One part (between separators) of for_each_address_part().
void one_part(std::string_view part, AddressParts& parts) {
  part = trim_spaces(part);
  if (part.empty()) return;
  // Angle brackets outside quotes give the addresses; the rest is names.
  int found = 0;
  bool quoted = false;
  bool angles = false;
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (c == '"' && (quoted || opens_quote(part, i))) {
      quoted = !quoted;
    } else if (c == '<' && !quoted) {
      const std::size_t close = part.find('>', i + 1);
      if (close == npos) break;
      angles = true;
      const std::string_view inner = candidate(part.substr(i + 1, close - i - 1));
      if (is_address(inner)) {
        parts.address(inner);
        ++found;
      }
      i = close;
    }
  }
  if (angles) {
    if (found == 0) parts.other(part);
    return;
  }
  // Tokens between blanks outside quotes; "(comments)" separate them too
  // and are left out. Addresses come only from a part whose every other
  // token is quoted: a bare word beside one may be the address's own start
  // ("business 3@x.org"), and an address is never cut out of it.
  std::vector<std::string_view> addresses;
  bool bare_word = false;
  std::size_t i = 0;
  while (i < part.size()) {
    const std::size_t start = i;
    bool in_quote = false;
    while (i < part.size()) {
      const char c = part[i];
      if (c == '"' && (in_quote || opens_quote(part, i))) {
        in_quote = !in_quote;
      } else if (!in_quote) {
        if (c == '(' || space_at(part, i) > 0) break;
      }
      ++i;
    }
    const std::string_view raw = part.substr(start, i - start);
    const std::string_view token = candidate(raw);
    if (is_address(token)) {
      addresses.push_back(token);
    } else if (!token.empty() && raw.front() != '"') {
      bare_word = true;
    }
    if (i < part.size() && part[i] == '(') {
      int depth = 0;
      for (; i < part.size(); ++i) {
        if (part[i] == '(') ++depth;
        if (part[i] == ')' && --depth == 0) break;
      }
      if (i < part.size()) ++i;
    } else if (i < part.size()) {
      i += space_at(part, i);
    }
  }
  if (addresses.empty() || bare_word) {
    parts.other(part);
    return;
  }
  for (const std::string_view address : addresses) parts.address(address);
}

}  // namespace

bool is_address(std::string_view text) noexcept {
  const std::size_t at = text.find('@');
  if (at == 0 || at == npos || at + 1 == text.size()) return false;
  if (text.find('@', at + 1) != npos) return false;
  return std::none_of(text.begin(), text.end(), [](char c) { return kNotInAddress[static_cast<unsigned char>(c)]; });
}

void for_each_address_part(std::string_view text, AddressParts& parts) {
  // The common case, one bare address or one plain word, without a copy.
  if (std::none_of(text.begin(), text.end(), [](char c) { return kSpecial[static_cast<unsigned char>(c)]; })) {
    if (text.empty()) return;
    if (is_address(text)) {
      parts.address(text);
    } else {
      parts.other(text);
    }
    return;
  }
  // Parts end at ";", "," and ":::" outside quotes, angle brackets and
  // parentheses.
  std::size_t start = 0;
  bool quoted = false;
  int angle = 0;
  int paren = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') {
      quoted = opens_quote(text, i);
    } else if (c == '<') {
      ++angle;
    } else if (c == '>') {
      if (angle > 0) --angle;
    } else if (c == '(') {
      ++paren;
    } else if (c == ')') {
      if (paren > 0) --paren;
    } else if (angle == 0 && paren == 0) {
      if (c == ';' || c == ',') {
        one_part(text.substr(start, i - start), parts);
        start = i + 1;
      } else if (c == ':' && text.substr(i, 3) == ":::") {
        one_part(text.substr(start, i - start), parts);
        start = i + 3;
        i += 2;
      }
    }
  }
  one_part(text.substr(start), parts);
}

}  // namespace nimbrel
