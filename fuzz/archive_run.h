// A whole run through the archive binding, as the extraction window makes it:
// open for extraction with a comment buffer, then read every header and
// extract its entry below the current directory, going on after a failed
// entry as far as the archive lets it. A volume asked for is given up, unless
// `answer` puts something in its place and says to try again.
#pragma once

#include <functional>
#include <string>

namespace fuzz {

// Called for a volume request with the name asked for: true to try again.
using VolumeRequestAnswer = std::function<bool(const std::string& name)>;

// Returns the open result, or the code of the header read that ended the run.
int RunArchive(const std::string& first_volume, const VolumeRequestAnswer& answer = {});

}  // namespace fuzz
