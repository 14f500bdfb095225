// What counts as an address in a piece of text, and how a text falls apart
// into addresses and parts that hold none. Every format reader judges its
// values by these rules, so an address means the same in every format.
#ifndef NIMBREL_ADDRESS_PARTS_H_
#define NIMBREL_ADDRESS_PARTS_H_

#include <string_view>

namespace nimbrel {

// Returns true iff text is an address here: exactly one '@', something on
// both sides, and no blank, control character, comma, double quote or angle
// bracket. Nothing further of address syntax is judged.
bool is_address(std::string_view text) noexcept;

// Calls parts.address() for every address in text and parts.other() for
// every part of it that holds none. Parts are separated by ";", ",", ":::"
// and, outside quotes, angle brackets and parentheses, by blanks and
// invisible spaces (no-break, zero-width, a byte-order mark). A part with
// "<...>" gives the addresses between its angle brackets; "(comments)" are
// left out; "mailto:" and its "?query" are dropped; ";" and "," at an
// address's ends are trimmed. An address is what is_address() accepts.
class AddressParts {
 public:
  virtual ~AddressParts() = default;
  virtual void address(std::string_view address) = 0;
  virtual void other(std::string_view part) = 0;
};
void for_each_address_part(std::string_view text, AddressParts& parts);

}  // namespace nimbrel

#endif  // NIMBREL_ADDRESS_PARTS_H_
