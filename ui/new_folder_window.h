// The new-folder window: a name field proposing the release's default folder
// name, ok (create the folder and enter it) and cancel.
#pragma once

#include "toolkit/form.h"

namespace installer::toolkit {
class TEdit;
class TImage;
class TLabel;
}  // namespace installer::toolkit

namespace installer::ui {

class TForm3 : public toolkit::TForm {
 public:
  TForm3() : TForm("Form3") {}

  toolkit::TEdit* Edit1 = nullptr;
  toolkit::TLabel* Label2 = nullptr;  // ok
  toolkit::TLabel* Label3 = nullptr;  // cancel
  toolkit::TImage* Image1 = nullptr;
  toolkit::TLabel* Label1 = nullptr;  // title

  void BindComponents() override;
  void FormCreate() override;
  bool FormCloseQuery() override;
  void Label2Click();
  void Label3Click();
};

}  // namespace installer::ui
