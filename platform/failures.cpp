#include "platform/failures.h"

#include <dlfcn.h>

namespace installer {

namespace {

std::uintptr_t OffsetInImage(const void* address) {
  Dl_info info{};
  if (address != nullptr && dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
    return reinterpret_cast<std::uintptr_t>(address) -
           reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  }
  return reinterpret_cast<std::uintptr_t>(address);
}

}  // namespace

// Not inlined, so that the return address is the code that raised the failure.
__attribute__((noinline)) Exception::Exception(std::string message)
    : message_(std::move(message)),
      raise_offset_(OffsetInImage(__builtin_extract_return_addr(__builtin_return_address(0)))) {}

EInOutError::EInOutError(int code) : Exception(IOErrorMessage(code)), code_(code) {}

std::string IOErrorMessage(int code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
  }
}

}  // namespace installer
