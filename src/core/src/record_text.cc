/*
 * Answers questions about raw bytes held in string views, allocating nothing. space_at() decides
 * what a space is, and trim_spaces() applies it at both ends of a text. The line-end functions
 * scan for CR and LF, treating CR LF as one; without_line_end() removes a single one and
 * trailing_line_ends() repeats it. Trimmed results point into the caller's text, so they last only
 * as long as it does.
 */
#include "record_text.h"

#include <algorithm>

#include "nimbrel/list_format.h"

namespace nimbrel {

bool equals_ci(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold_byte(a[i]) != fold_byte(b[i])) return false;
  }
  return true;
}

bool starts_ci(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && equals_ci(text.substr(0, prefix.size()), prefix);
}

bool ends_ci(std::string_view text, std::string_view suffix) noexcept {
  // The size test must come first: for a longer suffix the subtraction would wrap, and substr()
  // would throw inside a noexcept function.
  return text.size() >= suffix.size() && equals_ci(text.substr(text.size() - suffix.size()), suffix);
}

std::size_t code_points(std::string_view text) noexcept {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::size_t space_at(std::string_view text, std::size_t i) noexcept {
  // Unsigned, since a plain char may be negative and would then never equal 0xC2 or 0xE2.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // Read unchecked: i must be less than text.size().
  const unsigned char c = byte(i);
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') return 1;
  const std::size_t left = text.size() - i;
  if (c == 0xC2 && left >= 2 && byte(i + 1) == 0xA0) return 2;
  // The tests below read two bytes past i.
  if (left < 3) return 0;
  if (c == 0xE2 && byte(i + 1) == 0x80 &&
      (byte(i + 2) == 0x8B || byte(i + 2) == 0x8C || byte(i + 2) == 0x8D || byte(i + 2) == 0xAF)) {
    return 3;
  }
  if (c == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) == 0xA0) return 3;
  if (c == 0xE3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80) return 3;
  if (c == 0xEF && byte(i + 1) == 0xBB && byte(i + 2) == 0xBF) return 3;
  return 0;
}

namespace {

// The length of the space (as space_at()) that ends text, or 0.
std::size_t space_before_end(std::string_view text) noexcept {
  for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
    // The match must reach the end exactly: in " x", n = 2 finds a space of length 1, which does
    // not end the text.
    if (space_at(text, text.size() - n) == n) return n;
  }
  return 0;
}

}  // namespace

std::string_view trim_spaces(std::string_view text, std::string_view also) noexcept {
  for (;;) {
    if (text.empty()) return text;
    // Each removal restarts the loop, so spaces and bytes of `also` go in any mixture.
    if (const std::size_t n = space_at(text, 0); n > 0) {
      text.remove_prefix(n);
    } else if (also.find(text.front()) != std::string_view::npos) {
      text.remove_prefix(1);
    } else {
      break;
    }
  }
  for (;;) {
    if (text.empty()) return text;
    if (const std::size_t n = space_before_end(text); n > 0) {
      text.remove_suffix(n);
    } else if (also.find(text.back()) != std::string_view::npos) {
      text.remove_suffix(1);
    } else {
      break;
    }
  }
  return text;
}

std::int64_t count_line_ends(std::string_view text) noexcept {
  std::int64_t n = std::count(text.begin(), text.end(), '\n');
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', cr + 1)) {
    // A CR LF was already counted by its LF, so "a\r\nb\rc\n" gives 2 + 1 = 3.
    if (cr + 1 == text.size() || text[cr + 1] != '\n') ++n;
  }
  return n;
}

std::string_view without_line_end(std::string_view text) noexcept {
  // LF before CR, so that "\r\n" goes whole, while "\n\r" loses only its CR.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

std::size_t line_end_after(std::string_view data, std::size_t at) noexcept {
  const std::size_t e = data.find_first_of("\r\n", at);
  if (e == std::string_view::npos) return data.size();
  // For "ab\r\ncd" and at = 0, e is 2 and the result 4.
  return e + 1 + (data[e] == '\r' && e + 1 < data.size() && data[e + 1] == '\n' ? 1 : 0);
}

std::string_view first_line_end(std::string_view text) noexcept {
  const std::size_t at = text.find_first_of("\r\n");
  if (at == std::string_view::npos) return {};
  if (text[at] == '\n') return "\n";
  // A CR in last place falls through to the empty result; KeptRows::keep() then asks again with
  // its next record.
  if (at + 1 < text.size()) return text[at + 1] == '\n' ? "\r\n" : "\r";
  return {};
}

int trailing_line_ends(std::string_view text) noexcept {
  int n = 0;
  for (;;) {
    const std::string_view shorter = without_line_end(text);
    if (shorter.size() == text.size()) return n;
    text = shorter;
    ++n;
  }
}

}  // namespace nimbrel
