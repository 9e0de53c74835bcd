#include "rar/ppmd_model.h"

#include <new>

#include "rar/ppmd_context_model.h"
#include "rar/ppmd_range_decoder.h"

namespace installer::rar {

struct PpmdModel::State {
  ppmd::ContextModel model;
  ppmd::RangeDecoder coder;
  bool ready = false;
};

// The model's tables are made at the first restart: an archive without PPM
// blocks never needs them.
PpmdModel::PpmdModel() = default;
PpmdModel::~PpmdModel() = default;

bool PpmdModel::Restart(unsigned max_order, std::size_t memory_bytes) {
  if (state_ != nullptr) state_->ready = false;
  if (max_order < ppmd::kMinOrder || max_order > ppmd::kMaxOrder) return false;
  if (state_ == nullptr) {
    state_.reset(new (std::nothrow) State);
    if (state_ == nullptr) return false;
  }
  if (!state_->model.Reserve(memory_bytes)) return false;
  state_->model.Start(max_order);
  state_->ready = true;
  return true;
}

bool PpmdModel::Ready() const { return state_ != nullptr && state_->ready; }

void PpmdModel::StartCoder(BitReader& bits) {
  if (state_ != nullptr) state_->coder.Start(bits);
}

int PpmdModel::DecodeByte(BitReader& bits) {
  if (state_ == nullptr || !state_->ready) return -1;
  State& st = *state_;
  st.coder.Attach(bits);
  const int symbol = st.model.DecodeSymbol(st.coder);
  if (symbol < 0 || st.coder.Damaged() || bits.Overrun()) {
    st.ready = false;
    return -1;
  }
  return symbol;
}

}  // namespace installer::rar
