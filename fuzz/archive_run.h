// A whole run through the archive binding, as the extraction window makes it:
// open for extraction with a comment buffer, then read every header and
// extract its entry below the current directory, going on after a failed
// entry as far as the archive lets it. A missing volume is not supplied.
#pragma once

#include <string>

namespace fuzz {

// Returns the open result, or the code of the header read that ended the run.
int RunArchive(const std::string& first_volume);

}  // namespace fuzz
