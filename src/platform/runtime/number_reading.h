#pragma once

#include <string_view>

namespace platform {

// The number at the start of a text: leading blanks and tabs are skipped, then an optional sign,
// digits and an optional decimal fraction are taken ("  -3.7xyz" -> -3.7, "9, 1, 9" -> 9,
// "+.5" -> 0.5). Reading stops at the first character that cannot continue the number, a blank
// included; a text that does not start with a number reads as 0. No exponent and no "&H" prefix
// is read: nothing the program reads carries them. A number too large for a double reads as the
// largest double of its sign.
double ReadNumber(std::string_view text);

}  // namespace platform
