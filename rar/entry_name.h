// How an archive's names are judged: the one place that decides under which
// parts below the destination an entry lands, whether a hard link's or copy's
// target can be used, and whether a symbolic link may be made.
//
// A name is split into parts once, where the header is read. "\" is a
// separator as "/" is, a drive letter and leading separators are dropped,
// "." and empty parts too, and of a name with ".." parts only what follows
// the last of them is kept; nothing left means the destination itself. A name
// with a NUL or any other control byte is refused whole: the system would cut
// it at the NUL or show something else than it holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rar/entry_header.h"

namespace installer::rar {

struct JudgedName {
  std::vector<std::string> parts;
  bool refused = false;  // control bytes: nothing may be made under this name
};

JudgedName JudgeName(std::string_view stored);

// Whether a symbolic link at `link_parts` (the link's own judged name) whose
// target is `target` stays inside the destination. The target is resolved
// from the link's folder without looking at the disk: an absolute target, a
// drive letter (also "\??\C:" forms), a control byte, an empty target, more
// ".." than the link's folder is deep, or a ".." after a named part (which
// could be a link leading elsewhere) is refused.
bool LinkStaysInside(const std::vector<std::string>& link_parts, std::string_view target);

// Judges an entry's name and, for links and copies, its target, as the header
// readers have filled them: sets `parts`, `name_refused`, `target_parts` and
// `target_refused`. A RAR 1.5-4.x link keeps its target in its data; that is
// judged with LinkStaysInside once unpacked.
void JudgeEntryNames(EntryHeader& entry);

}  // namespace installer::rar
