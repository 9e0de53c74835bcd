#include "app/window_set.h"

#include "install/extraction_window.h"
#include "toolkit/application.h"
#include "ui/about_window.h"
#include "ui/destination_window.h"
#include "ui/main_window.h"
#include "ui/new_folder_window.h"
#include "ui/viewer_window.h"

namespace installer {

ui::TForm1* Form1 = nullptr;
ui::TForm2* Form2 = nullptr;
ui::TForm3* Form3 = nullptr;
install::TForm4* Form4 = nullptr;
ui::TForm5* Form5 = nullptr;
ui::TForm6* Form6 = nullptr;

void CreateWindowSet(toolkit::TApplication& application) {
  application.CreateForm(Form1);
  application.CreateForm(Form2);
  application.CreateForm(Form3);
  application.CreateForm(Form4);
  application.CreateForm(Form5);
  application.CreateForm(Form6);
}

void DestroyWindowSet(toolkit::TApplication& application) {
  application.DestroyForms();
  Form1 = nullptr;
  Form2 = nullptr;
  Form3 = nullptr;
  Form4 = nullptr;
  Form5 = nullptr;
  Form6 = nullptr;
}

}  // namespace installer
