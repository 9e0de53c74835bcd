// The extraction window: the status line, the title line naming the volume,
// the extract button and the progress bar of the current entry.
#pragma once

#include <cstdint>

#include "toolkit/form.h"

namespace installer::toolkit {
class TImage;
class TLabel;
class TProgressBar;
}  // namespace installer::toolkit

namespace installer::install {

class TForm4 : public toolkit::TForm {
 public:
  TForm4() : TForm("Form4") {}

  toolkit::TImage* Image1 = nullptr;
  toolkit::TLabel* Label1 = nullptr;  // status line
  toolkit::TLabel* Label2 = nullptr;  // extract
  toolkit::TLabel* Label3 = nullptr;  // title line
  toolkit::TProgressBar* ProgressBar1 = nullptr;

  double Done = 0;              // percentage of the current entry processed
  std::int32_t EntrySize = 0;   // unpacked size of the current entry

  void BindComponents() override;
  void Label2Click();
};

}  // namespace installer::install
