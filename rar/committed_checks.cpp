#include "rar/committed_checks.h"

#include "rar/blake2s.h"

namespace installer::rar {

std::uint64_t NameKey(std::string_view base, std::string_view relative) {
  Blake2s hash;
  hash.Update(base.data(), base.size());
  const char separator = '\0';  // no name holds a NUL: "a" + "bc" is not "ab" + "c"
  hash.Update(&separator, 1);
  hash.Update(relative.data(), relative.size());
  std::array<std::uint8_t, 32> digest = hash.Final();
  std::uint64_t key = 0;
  for (int i = 0; i < 8; ++i) key |= std::uint64_t{digest[i]} << (8 * i);
  return key != 0 ? key : 1;
}

// Linear probing from the key's low bits (the key is already a hash); the
// slot holding `key`, or the free slot where it would go.
std::size_t CommittedChecks::Position(std::uint64_t key) const {
  std::size_t mask = slots_.size() - 1;
  std::size_t at = static_cast<std::size_t>(key) & mask;
  while (slots_[at].key != 0 && slots_[at].key != key) at = (at + 1) & mask;
  return at;
}

void CommittedChecks::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  for (const Slot& slot : old)
    if (slot.key != 0) slots_[Position(slot.key)] = slot;
}

void CommittedChecks::Remember(std::uint64_t key, const DataCheck& check) {
  if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
  Slot& slot = slots_[Position(key)];
  if (slot.key == 0) ++used_;
  slot.key = key;
  slot.check = check;
}

const DataCheck* CommittedChecks::Find(std::uint64_t key) const {
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[Position(key)];
  return slot.key == key ? &slot.check : nullptr;
}

}  // namespace installer::rar
