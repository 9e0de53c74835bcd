#include "rar/entry_name.h"

namespace installer::rar {
namespace {

bool HasControlByte(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasDriveLetter(std::string_view text) {
  auto first = static_cast<unsigned char>(text.size() >= 2 ? text[0] : 0);
  return ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) && text[1] == ':';
}

// Calls `each` with every part of `text` between separators, empty ones too.
template <typename Each>
void ForEachPart(std::string_view text, Each each) {
  while (true) {
    std::size_t at = 0;
    while (at < text.size() && !IsSeparator(text[at])) ++at;
    each(text.substr(0, at));
    if (at == text.size()) return;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

JudgedName JudgeName(std::string_view stored) {
  JudgedName judged;
  if (HasControlByte(stored)) {
    judged.refused = true;
    return judged;
  }
  if (HasDriveLetter(stored)) stored.remove_prefix(2);
  ForEachPart(stored, [&](std::string_view part) {
    if (part.empty() || part == ".") return;
    if (part == "..") {
      judged.parts.clear();
      return;
    }
    judged.parts.emplace_back(part);
  });
  return judged;
}

bool LinkStaysInside(const std::vector<std::string>& link_parts, std::string_view target) {
  if (link_parts.empty() || target.empty() || HasControlByte(target) || IsSeparator(target[0]) ||
      HasDriveLetter(target))
    return false;
  // How deep below the destination the resolution stands; the link's own
  // folder to begin with.
  std::size_t depth = link_parts.size() - 1;
  bool named = false;  // a part other than ".." has been passed
  bool inside = true;
  ForEachPart(target, [&](std::string_view part) {
    if (!inside || part.empty() || part == ".") return;
    if (part == "..") {
      if (named || depth == 0) inside = false;
      else --depth;
      return;
    }
    // A drive letter further in ("\??\C:\...") begins with separators and is
    // refused above; one after a named part is a plain name on this system.
    named = true;
    ++depth;
  });
  return inside;
}

void JudgeEntryNames(EntryHeader& entry) {
  JudgedName name = JudgeName(entry.name);
  entry.parts = std::move(name.parts);
  entry.name_refused = name.refused;
  entry.target_parts.clear();
  entry.target_refused = false;
  switch (entry.kind) {
    case EntryKind::kHardlink:
    case EntryKind::kFileCopy: {
      JudgedName target = JudgeName(entry.link_target);
      entry.target_parts = std::move(target.parts);
      entry.target_refused = target.refused || entry.target_parts.empty();
      break;
    }
    case EntryKind::kSymlink:
      if (!entry.link_target_in_data)
        entry.target_refused = !LinkStaysInside(entry.parts, entry.link_target);
      break;
    case EntryKind::kFile:
    case EntryKind::kDirectory: break;
  }
}

}  // namespace installer::rar
