#include "ui/about_window.h"

#include "app/window_set.h"
#include "toolkit/image.h"
#include "toolkit/label.h"
#include "ui/main_window.h"
#include "ui/text_button.h"

namespace installer::ui {

using namespace toolkit;

void TForm6::BindComponents() {
  Image1 = Component<TImage>("Image1");
  Label1 = Component<TLabel>("Label1");
  Label2 = Component<TLabel>("Label2");
  Label3 = Component<TLabel>("Label3");
  Label4 = Component<TLabel>("Label4");
  Label5 = Component<TLabel>("Label5");
  Label4->OnClick = [this] { Label4Click(); };
  Label4->OnMouseDown = [this](TMouseButton b, int x, int y) { Label4MouseDown(b, x, y); };
  Label4->OnMouseMove = [this](int x, int y) { Label4MouseMove(x, y); };
  Image1->OnMouseMove = [this](int x, int y) { Image1MouseMove(x, y); };
}

// Ok closes the main window, which ends the program.
void TForm6::Label4Click() { Form1->Close(); }

// The about window is the way out: a close request is Ok.
bool TForm6::FormCloseQuery() {
  Label4Click();
  return false;
}

void TForm6::Label4MouseDown(TMouseButton, int, int) { PressButton(*Label4); }
void TForm6::Label4MouseMove(int, int) { PointAtButton(*Label4); }
void TForm6::Image1MouseMove(int, int) { RestButton(*Label4); }

}  // namespace installer::ui
