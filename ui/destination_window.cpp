#include "ui/destination_window.h"

#include "app/window_set.h"
#include "install/extraction_window.h"
#include "toolkit/directory_list_box.h"
#include "toolkit/drive_combo_box.h"
#include "toolkit/image.h"
#include "toolkit/label.h"
#include "ui/main_window.h"
#include "ui/new_folder_window.h"

namespace installer::ui {

using namespace toolkit;

void TForm2::BindComponents() {
  Image1 = Component<TImage>("Image1");
  DriveComboBox1 = Component<TDriveComboBox>("DriveComboBox1");
  DirectoryListBox1 = Component<TDirectoryListBox>("DirectoryListBox1");
  Label1 = Component<TLabel>("Label1");
  Label2 = Component<TLabel>("Label2");
  Label3 = Component<TLabel>("Label3");
  Label4 = Component<TLabel>("Label4");
  Label5 = Component<TLabel>("Label5");
  Label6 = Component<TLabel>("Label6");
  Label7 = Component<TLabel>("Label7");
  Label8 = Component<TLabel>("Label8");
  Label1->OnClick = [this] { Label1Click(); };
  Label2->OnClick = [this] { Label2Click(); };
  Label3->OnClick = [this] { Label3Click(); };
}

void TForm2::FirstShowing() {}

void TForm2::DriveComboBox1Change() {}

void TForm2::SetRequiredFigure(const std::string& text) { Label8->SetCaption(text); }

// ok: on to the extraction window; the main window stays disabled.
void TForm2::Label1Click() {
  Form4->Show();
  Hide();
}

// cancel: back to the main window.
void TForm2::Label2Click() {
  Form1->SetEnabled(true);
  Hide();
}

// makedir: the new-folder window.
void TForm2::Label3Click() {
  Hide();
  Form3->Show();
}

}  // namespace installer::ui
