#include "rar/volume_check.h"

#include "rar/archive_blocks.h"

namespace installer::rar {

VolumeSurvey SurveyVolume(const VolumeFile& file, Format format) {
  VolumeSurvey survey;
  Format found = Format::kNone;
  std::int64_t at = 0;
  if (!FindSignature(file, found, at) || found != format) return survey;
  MainHeader main;
  if (ReadMainHeader(format, file, at, main) != HeaderStatus::kOk) return survey;
  survey.archive = true;
  survey.volume = main.volume;
  survey.first_volume = main.first_volume;
  survey.encrypted_headers = main.encrypted_headers;
  survey.has_number = main.has_volume_number;
  survey.number = main.volume_number;
  if (main.encrypted_headers) return survey;
  // Each block starts after the one before, so the walk ends.
  for (std::int64_t pos = main.next;;) {
    Block block;
    HeaderStatus status = ReadBlock(format, file, pos, block);
    if (status == HeaderStatus::kEndOfFile) {
      survey.intact = true;
      return survey;
    }
    if (status != HeaderStatus::kOk || block.next > file.Size()) return survey;
    if (block.kind == BlockKind::kEntry && !survey.has_entry) {
      survey.has_entry = true;
      survey.first_entry_continues = block.entry.split_before;
      survey.first_entry_name = block.entry.name;
    }
    if (block.kind == BlockKind::kEndOfVolume) {
      survey.intact = true;
      survey.end_block = true;
      if (block.has_volume_number) {
        if (survey.has_number && survey.number != block.volume_number) survey.intact = false;
        survey.has_number = true;
        survey.number = block.volume_number;
      }
      return survey;
    }
    pos = block.next;
  }
}

bool IsExpectedVolume(const VolumeSurvey& survey, const ExpectedVolume& expected) {
  if (!survey.archive || !survey.intact || !survey.volume || survey.first_volume ||
      survey.encrypted_headers)
    return false;
  if (survey.has_number && survey.number != expected.index) return false;
  // Cut before its end-of-archive header.
  if (expected.end_blocks && !survey.end_block) return false;
  if (expected.continued != nullptr)
    return survey.has_entry && survey.first_entry_continues &&
           survey.first_entry_name == *expected.continued;
  return !(survey.has_entry && survey.first_entry_continues);
}

}  // namespace installer::rar
