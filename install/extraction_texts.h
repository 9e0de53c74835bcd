// The status line's texts for the archive library's failure codes.
#pragma once

#include <optional>
#include <string>

namespace installer::install {

// The text for a failed open, with the archive name exactly as passed to the
// run; none for a code without a text.
std::optional<std::string> OpenFailureText(int code, const std::string& archive_name);

// The text for a failed entry; none for a code without a text.
std::optional<std::string> EntryFailureText(int code);

}  // namespace installer::install
