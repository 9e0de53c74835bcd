// A decoder's window: one block of memory whose pages the system backs only
// when they are first written, so that a large declared dictionary costs
// nothing until the data fills it. A window of up to kLargestFromHeap bytes
// comes from the C library's heap, which keeps a freed window's pages for the
// next archive's decoder (opening one small archive after another then costs
// no system call and no fresh page for the window); a larger one is mapped
// on its own and given back whole when released.
//
// The memory is not cleared: a decoder copies and hands on only bytes it has
// written (a match reaches back only into bytes written since its window's
// reset).
#pragma once

#include <cstddef>
#include <cstdint>

namespace installer::rar {

class WindowMemory {
 public:
  static constexpr std::size_t kLargestFromHeap = std::size_t{32} << 20;

  WindowMemory() = default;
  ~WindowMemory();
  WindowMemory(const WindowMemory&) = delete;
  WindowMemory& operator=(const WindowMemory&) = delete;

  // Takes `size` bytes (replacing any earlier block). False when the system
  // refuses (it does for a size beyond what the machine could ever back);
  // the object is then empty.
  bool Allocate(std::size_t size);

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void Release();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;  // mapped on its own, not from the heap
};

}  // namespace installer::rar
