#include "rar/bit_reader.h"

namespace installer::rar {

BitReader::BitReader(PackedInput& input, std::size_t buffer_size)
    : input_(input),
      buffer_(new std::uint8_t[buffer_size < 64 ? 64 : buffer_size]),
      buffer_size_(buffer_size < 64 ? 64 : buffer_size) {}

bool BitReader::FetchBuffer() {
  if (input_done_) return false;
  std::ptrdiff_t got = input_.Read(buffer_.get(), buffer_size_);
  if (got <= 0) {
    if (got < 0) failed_ = true;
    input_done_ = true;
    return false;
  }
  next_ = buffer_.get();
  end_ = next_ + got;
  data_bits_ += static_cast<std::uint64_t>(got) * 8;
  return true;
}

void BitReader::Refill() {
  if (end_ - next_ >= 8) {
    TopUpByWord(reservoir_, next_, available_);
    return;
  }
  RefillSlow();
}

void BitReader::RefillSlow() {
  reservoir_ &= available_ == 0 ? 0 : ~std::uint64_t{0} << (64 - available_);
  // Whole bytes up to 56 to 63 bits, as TopUpByWord leaves it: never all 64,
  // which its next top-up could not add to.
  while (available_ < 56) {
    if (next_ == end_ && !FetchBuffer()) {
      available_ += 8;  // past the end: zero bits
      continue;
    }
    reservoir_ |= std::uint64_t{*next_++} << (56 - available_);
    available_ += 8;
  }
}

bool BitReader::AtEnd() {
  if (next_ == end_ && !input_done_) FetchBuffer();
  return input_done_ && next_ == end_ && consumed_ >= data_bits_;
}

}  // namespace installer::rar
