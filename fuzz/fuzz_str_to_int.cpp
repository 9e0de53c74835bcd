// The whole-number conversion on arbitrary text: a number or EConvertError
// with the text in its message (up to a NUL byte), and a number converts back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/failures.h"
#include "release/str_to_int.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::int32_t value;
  try {
    value = installer::StrToInt(text);
  } catch (const installer::EConvertError& error) {
    // what() is a C string: a NUL in the text ends the message there.
    const std::string message = "'" + text + "' is not a valid integer value";
    if (error.what() != message.substr(0, message.find('\0'))) std::abort();
    return 0;
  }
  if (installer::StrToInt(std::to_string(value)) != value) std::abort();
  return 0;
}
