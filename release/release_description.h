// Reading the release description, install.ini.
#pragma once

#include <string>

namespace installer {

// Receives the fields of the release description one by one, as they are
// read; implemented by the main window, which holds them as component texts.
// A field that is never set keeps whatever the sink held before.
struct ReleaseFieldSink {
  virtual ~ReleaseFieldSink() = default;
  virtual void SetTitle(const std::string&) = 0;
  virtual void SetSubtitle(const std::string&) = 0;
  virtual void SetInfoFileName(const std::string&) = 0;
  virtual void SetDescriptionFileName(const std::string&) = 0;
  virtual void SetDefaultFolderName(const std::string&) = 0;
  virtual void SetArchivePath(const std::string&) = 0;
  virtual void SetSourceDirectory(const std::string&) = 0;
  virtual void SetRequiredMegabytes(const std::string&) = 0;
  virtual void SetRegistryFileName(const std::string&) = 0;
};

// The name of the release description file, looked up in the current directory.
inline constexpr const char* kReleaseDescriptionFileName = "install.ini";

// Steps 1 to 9 of the main window's creation handler: opens
// "install.ini" in the current directory and reads eight lines by the rules
// of the text line reader, storing each field in the sink as soon as it is read:
//   line 1 Title, 2 Subtitle, 3 InfoFileName, 4 DescriptionFileName,
//   5 DefaultFolderName, 6 -> ArchivePath = P + line 6, then
//   SourceDirectory = P, where P = start_directory + "/" (always: at the
//   root this gives "//"), 7 RequiredMegabytes, 8 RegistryFileName.
// Every value handed to the sink is cut before its first NUL byte. Lines
// after the eighth are not read; missing lines give empty values. The file is
// closed afterwards.
//
// Raises EInOutError when the file cannot be opened (no field is set then),
// when a read fails (the fields set before keep their values, later ones are
// not set) or when the close fails (all fields are set). Starting the music,
// step 10, is the caller's.
void ReadReleaseDescription(const std::string& start_directory, ReleaseFieldSink& sink);

// A value as it is stored as a component text: its bytes up to, not
// including, its first NUL byte.
std::string StoredText(const std::string& value);

}  // namespace installer
