#include "ui/new_folder_window.h"

#include "app/window_set.h"
#include "toolkit/edit.h"
#include "toolkit/image.h"
#include "toolkit/label.h"
#include "ui/destination_window.h"
#include "ui/main_window.h"

namespace installer::ui {

using namespace toolkit;

void TForm3::BindComponents() {
  Edit1 = Component<TEdit>("Edit1");
  Label2 = Component<TLabel>("Label2");
  Label3 = Component<TLabel>("Label3");
  Image1 = Component<TImage>("Image1");
  Label1 = Component<TLabel>("Label1");
  Label2->OnClick = [this] { Label2Click(); };
  Label3->OnClick = [this] { Label3Click(); };
}

// Proposes the release's default folder name, once for the whole run.
void TForm3::FormCreate() { Edit1->SetText(Form1->DefaultFolderName()); }

void TForm3::Label2Click() {}

// cancel: back to the destination window; the typed name stays.
void TForm3::Label3Click() {
  Hide();
  Form2->Show();
}

}  // namespace installer::ui
