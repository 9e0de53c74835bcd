// The viewer window: a tool window that shows one of the release's text files,
// white on black, in the DOS code page, one view line per file line.
#pragma once

#include "toolkit/form.h"

namespace installer::toolkit {
class TMemo;
}

namespace installer::ui {

class TForm5 : public toolkit::TForm {
 public:
  TForm5() : TForm("Form5") {}

  toolkit::TMemo* Memo1 = nullptr;

  void BindComponents() override;
  // Loads the file `name`, relative to the source directory, and shows it.
  // A file that does not exist gives no message.
  void ShowTextFile(const std::string& name);

 private:
  void SetOuterHeight(int height);
  // The text view's height: the window's outer height less 30.
  void FitTextView();
};

}  // namespace installer::ui
