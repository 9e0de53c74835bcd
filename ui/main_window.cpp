#include "ui/main_window.h"

#include "app/window_set.h"
#include "platform/directory.h"
#include "toolkit/directory_list_box.h"
#include "toolkit/edit.h"
#include "toolkit/image.h"
#include "toolkit/label.h"
#include "toolkit/media_player.h"
#include "ui/about_window.h"
#include "ui/destination_window.h"
#include "ui/text_button.h"
#include "ui/viewer_window.h"

namespace installer::ui {

using namespace toolkit;

void TForm1::BindComponents() {
  Image1 = Component<TImage>("Image1");
  Label1 = Component<TLabel>("Label1");
  Label2 = Component<TLabel>("Label2");
  Label3 = Component<TLabel>("Label3");
  Label4 = Component<TLabel>("Label4");
  Label5 = Component<TLabel>("Label5");
  Label6 = Component<TLabel>("Label6");
  Label7 = Component<TLabel>("Label7");
  Label8 = Component<TLabel>("Label8");
  Label9 = Component<TLabel>("Label9");
  Label10 = Component<TLabel>("Label10");
  DirectoryListBox1 = Component<TDirectoryListBox>("DirectoryListBox1");
  MediaPlayer1 = Component<TMediaPlayer>("MediaPlayer1");
  Edit1 = Component<TEdit>("Edit1");

  Label3->OnClick = [this] { Label3Click(); };
  Label4->OnClick = [this] { Label4Click(); };
  Label5->OnClick = [this] { Label5Click(); };
  Label6->OnClick = [this] { Label6Click(); };
  Label3->OnMouseDown = [this](TMouseButton b, int x, int y) { Label3MouseDown(b, x, y); };
  Label4->OnMouseDown = [this](TMouseButton b, int x, int y) { Label4MouseDown(b, x, y); };
  Label5->OnMouseDown = [this](TMouseButton b, int x, int y) { Label5MouseDown(b, x, y); };
  Label6->OnMouseDown = [this](TMouseButton b, int x, int y) { Label6MouseDown(b, x, y); };
  Label3->OnMouseMove = [this](int x, int y) { Label3MouseMove(x, y); };
  Label4->OnMouseMove = [this](int x, int y) { Label4MouseMove(x, y); };
  Label5->OnMouseMove = [this](int x, int y) { Label5MouseMove(x, y); };
  Label6->OnMouseMove = [this](int x, int y) { Label6MouseMove(x, y); };
  Image1->OnMouseMove = [this](int x, int y) { Image1MouseMove(x, y); };
}

// Reads install.ini from the start directory, then starts the tune. A failure
// ends the handler; the fields read so far keep their values.
void TForm1::FormCreate() {
  ReadReleaseDescription(StartDirectory(), *this);
  MediaPlayer1->Play();
}

void TForm1::Label4Click() {
  Form2->SetVisible(true);  // its first showing fills the free-space figure
  Form2->SetRequiredFigure(RequiredMegabytes() + " Mb.");
  SetEnabled(false);
}

void TForm1::Label5Click() { Form5->ShowTextFile(InfoFileName()); }

void TForm1::Label6Click() { Form5->ShowTextFile(DescriptionFileName()); }

void TForm1::Label3Click() {
  SetEnabled(false);
  Form6->Show();
}

void TForm1::Label3MouseDown(TMouseButton, int, int) { PressButton(*Label3); }
void TForm1::Label4MouseDown(TMouseButton, int, int) { PressButton(*Label4); }
void TForm1::Label5MouseDown(TMouseButton, int, int) { PressButton(*Label5); }
void TForm1::Label6MouseDown(TMouseButton, int, int) { PressButton(*Label6); }
void TForm1::Label3MouseMove(int, int) { PointAtButton(*Label3); }
void TForm1::Label4MouseMove(int, int) { PointAtButton(*Label4); }
void TForm1::Label5MouseMove(int, int) { PointAtButton(*Label5); }
void TForm1::Label6MouseMove(int, int) { PointAtButton(*Label6); }

void TForm1::Image1MouseMove(int, int) {
  RestButton(*Label3);
  RestButton(*Label4);
  RestButton(*Label5);
  RestButton(*Label6);
}

std::string TForm1::Title() const { return Label1->Caption(); }
std::string TForm1::Subtitle() const { return Label2->Caption(); }
std::string TForm1::InfoFileName() const { return Label5->Caption(); }
std::string TForm1::DescriptionFileName() const { return Label6->Caption(); }
std::string TForm1::DefaultFolderName() const { return Label7->Caption(); }
std::string TForm1::ArchivePath() const { return Label8->Caption(); }
std::string TForm1::SourceDirectory() const { return Label9->Caption(); }
std::string TForm1::RequiredMegabytes() const { return Label10->Caption(); }
std::string TForm1::RegistryFileName() const { return Edit1->Text(); }
std::string TForm1::StartDirectory() const { return DirectoryListBox1->Directory(); }

void TForm1::SetTitle(const std::string& text) { Label1->SetCaption(text); }
void TForm1::SetSubtitle(const std::string& text) { Label2->SetCaption(text); }
void TForm1::SetInfoFileName(const std::string& text) { Label5->SetCaption(text); }
void TForm1::SetDescriptionFileName(const std::string& text) { Label6->SetCaption(text); }
void TForm1::SetDefaultFolderName(const std::string& text) { Label7->SetCaption(text); }
void TForm1::SetArchivePath(const std::string& text) { Label8->SetCaption(text); }
void TForm1::SetSourceDirectory(const std::string& text) { Label9->SetCaption(text); }
void TForm1::SetRequiredMegabytes(const std::string& text) { Label10->SetCaption(text); }
void TForm1::SetRegistryFileName(const std::string& text) { Edit1->SetText(text); }

}  // namespace installer::ui
