// Whether a file in a volume's place is the volume that the set expects next,
// judged before any of its data is used: its headers are walked to its end
// (only the headers are read), and its number, its flags and its first entry
// are held against what the volumes before it said.
#pragma once

#include <cstdint>
#include <string>

#include "rar/entry_header.h"
#include "rar/volume_file.h"

namespace installer::rar {

// What a volume's headers say about it.
struct VolumeSurvey {
  bool archive = false;        // a signature of the set's format and a main header
  bool intact = false;         // every header whole, every block's data inside the file
  bool volume = false;         // the main header marks a volume
  bool first_volume = false;   // ... the first of its set
  bool encrypted_headers = false;
  bool has_number = false;     // the volume's number, where the archiver wrote it
  std::uint64_t number = 0;    // 0 for the first volume
  bool end_block = false;      // ends with an end-of-archive header
  bool has_entry = false;
  bool first_entry_continues = false;  // the first entry is the rest of one begun before
  std::string first_entry_name;
};

VolumeSurvey SurveyVolume(const VolumeFile& file, Format format);

// What the set expects of the volume to come.
struct ExpectedVolume {
  std::uint64_t index = 0;       // 1: the second volume
  bool end_blocks = false;       // the set's volumes end with an end-of-archive header
  const std::string* continued = nullptr;  // must begin with the rest of this entry; none: with a new one
};

bool IsExpectedVolume(const VolumeSurvey& survey, const ExpectedVolume& expected);

}  // namespace installer::rar
