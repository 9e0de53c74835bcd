// The files one archive handle has put in place, by a key made from their
// names, with what their data was: the sources that later hard links and
// copies may be made from, and the check those must pass.
//
// Kept small for archives of millions of entries: no names, 24 bytes a slot in
// an open-addressed table at most three quarters full.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "rar/entry_header.h"

namespace installer::rar {

// The key of a file placed at `relative` (a judged name) below `base`: the
// first 64 bits of its BLAKE2s. Never 0.
std::uint64_t NameKey(std::string_view base, std::string_view relative);

class CommittedChecks {
 public:
  // Records (or replaces) what the file under `key` holds.
  void Remember(std::uint64_t key, const DataCheck& check);
  // What the file under `key` held when it was put in place; null if no file
  // was put there.
  const DataCheck* Find(std::uint64_t key) const;
  std::size_t size() const { return used_; }

 private:
  struct Slot {
    std::uint64_t key = 0;  // 0: free
    DataCheck check;
  };
  std::size_t Position(std::uint64_t key) const;
  void Grow();

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

}  // namespace installer::rar
