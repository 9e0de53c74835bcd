// Conversion of a text to a 32-bit whole number, as the required size of a
// release is converted.
#pragma once

#include <cstdint>
#include <string>

namespace installer {

// Accepts optional leading spaces, then either an optional "+" or "-" and one
// or more decimal digits within -2147483648..2147483647, or "$" and one or
// more hexadecimal digits (either case) whose value fits in 32 bits, taken as a
// two's-complement pattern ("$FFFFFFFF" is -1). Nothing may follow the digits.
// Anything else raises EConvertError "'<text>' is not a valid integer value".
std::int32_t StrToInt(const std::string& text);

}  // namespace installer
