#include "rar/window_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace installer::rar {

WindowMemory::~WindowMemory() { Release(); }

bool WindowMemory::Allocate(std::size_t size) {
  Release();
  if (size == 0) return false;
  if (size <= kLargestFromHeap) {
    void* block = std::malloc(size);
    if (block == nullptr) return false;
    data_ = static_cast<std::uint8_t*>(block);
  } else {
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;
    data_ = static_cast<std::uint8_t*>(block);
    mapped_ = true;
  }
  size_ = size;
  return true;
}

void WindowMemory::Release() {
  if (data_ != nullptr) {
    if (mapped_) munmap(data_, size_);
    else std::free(data_);
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

}  // namespace installer::rar
