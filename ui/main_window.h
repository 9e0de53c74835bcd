// The main window: the release's title and subtitle over the main picture,
// the four text buttons (install, information file, description file, quit),
// and, in hidden components, the release description and the music player.
#pragma once

#include "release/release_description.h"
#include "toolkit/form.h"

namespace installer::toolkit {
class TDirectoryListBox;
class TEdit;
class TImage;
class TLabel;
class TMediaPlayer;
}  // namespace installer::toolkit

namespace installer::ui {

using toolkit::TMouseButton;

class TForm1 : public toolkit::TForm, public ReleaseFieldSink {
 public:
  TForm1() : TForm("Form1") {}

  toolkit::TImage* Image1 = nullptr;
  toolkit::TLabel* Label1 = nullptr;   // Title
  toolkit::TLabel* Label2 = nullptr;   // Subtitle
  toolkit::TLabel* Label3 = nullptr;   // quit
  toolkit::TLabel* Label4 = nullptr;   // install
  toolkit::TLabel* Label5 = nullptr;   // information file: InfoFileName
  toolkit::TLabel* Label6 = nullptr;   // description file: DescriptionFileName
  toolkit::TLabel* Label7 = nullptr;   // DefaultFolderName
  toolkit::TLabel* Label8 = nullptr;   // ArchivePath
  toolkit::TLabel* Label9 = nullptr;   // SourceDirectory
  toolkit::TLabel* Label10 = nullptr;  // RequiredMegabytes
  toolkit::TDirectoryListBox* DirectoryListBox1 = nullptr;  // StartDirectory
  toolkit::TMediaPlayer* MediaPlayer1 = nullptr;
  toolkit::TEdit* Edit1 = nullptr;     // RegistryFileName

  void BindComponents() override;
  void FormCreate() override;

  void Label4Click();
  void Label5Click();
  void Label6Click();
  void Label3Click();
  void Label3MouseDown(TMouseButton button, int x, int y);
  void Label4MouseDown(TMouseButton button, int x, int y);
  void Label5MouseDown(TMouseButton button, int x, int y);
  void Label6MouseDown(TMouseButton button, int x, int y);
  void Label3MouseMove(int x, int y);
  void Label4MouseMove(int x, int y);
  void Label5MouseMove(int x, int y);
  void Label6MouseMove(int x, int y);
  void Image1MouseMove(int x, int y);

  // The release description, as the other windows read it.
  std::string Title() const;
  std::string Subtitle() const;
  std::string InfoFileName() const;
  std::string DescriptionFileName() const;
  std::string DefaultFolderName() const;
  std::string ArchivePath() const;
  std::string SourceDirectory() const;
  std::string RequiredMegabytes() const;
  std::string RegistryFileName() const;
  std::string StartDirectory() const;

 private:
  void SetTitle(const std::string& text) override;
  void SetSubtitle(const std::string& text) override;
  void SetInfoFileName(const std::string& text) override;
  void SetDescriptionFileName(const std::string& text) override;
  void SetDefaultFolderName(const std::string& text) override;
  void SetArchivePath(const std::string& text) override;
  void SetSourceDirectory(const std::string& text) override;
  void SetRequiredMegabytes(const std::string& text) override;
  void SetRegistryFileName(const std::string& text) override;
};

}  // namespace installer::ui
