// The archive comment's text. Stored comments are taken as they are;
// compressed ones are unpacked by libarchive, wrapped as the one entry of a
// small archive made in memory for the purpose.
#pragma once

#include <optional>
#include <string>

#include "install/rar_headers.h"

namespace installer::rar {

enum class CommentStatus { kNone, kText, kBroken };

struct CommentText {
  CommentStatus status = CommentStatus::kNone;
  std::string text;
};

// kNone when there is no comment or it cannot be unpacked (RAR 1.5/2.0
// compression, or a decoder failure), kBroken when a stored comment's check
// value does not match.
CommentText ReadComment(const PackedComment& comment, Format format);

}  // namespace installer::rar
