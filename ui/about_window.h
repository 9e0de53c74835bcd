// The about window: credits and the Ok button, the program's own way out.
#pragma once

#include "toolkit/form.h"

namespace installer::toolkit {
class TImage;
class TLabel;
}  // namespace installer::toolkit

namespace installer::ui {

using toolkit::TMouseButton;

class TForm6 : public toolkit::TForm {
 public:
  TForm6() : TForm("Form6") {}

  toolkit::TImage* Image1 = nullptr;
  toolkit::TLabel* Label1 = nullptr;  // title
  toolkit::TLabel* Label2 = nullptr;
  toolkit::TLabel* Label3 = nullptr;
  toolkit::TLabel* Label4 = nullptr;  // Ok
  toolkit::TLabel* Label5 = nullptr;

  void BindComponents() override;
  void Label4Click();
  bool FormCloseQuery() override;
  void Label4MouseDown(TMouseButton button, int x, int y);
  void Label4MouseMove(int x, int y);
  void Image1MouseMove(int x, int y);
};

}  // namespace installer::ui
