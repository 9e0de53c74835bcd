// TMediaPlayer: the invisible player of the background tune. With "open at
// creation" it opens its file when its window's components have been loaded.
#pragma once

#include <memory>
#include <string>

#include "toolkit/component.h"
#include "toolkit/layout.h"

namespace installer::audio {
class Tune;
}

namespace installer::toolkit {

class TMediaPlayer : public TComponent {
 public:
  TMediaPlayer();
  ~TMediaPlayer() override;  // closes the device

  const std::string& FileName() const { return file_name_; }
  void SetFileName(const std::string& name) { file_name_ = name; }
  bool AutoOpen() const { return auto_open_; }
  void SetAutoOpen(bool auto_open) { auto_open_ = auto_open; }

  void Loaded() override;
  void Open();   // raises EMCIDeviceError
  void Play();   // returns at once; a failure to play is silent
  void Close();
  const audio::Tune& Device() const { return *tune_; }

  static void Create(TForm& form, const ComponentLayout& layout);

 private:
  std::string file_name_;
  bool auto_open_ = false;
  std::unique_ptr<audio::Tune> tune_;
};

}  // namespace installer::toolkit
