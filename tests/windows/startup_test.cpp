// Start-up: the window set, the release description read into the main window,
// and the error box when install.ini cannot be read.
#include <QApplication>

#include "app/window_set.h"
#include "audio/tune.h"
#include "install/extraction_window.h"
#include "platform/failures.h"
#include "tests/support/window_test_support.h"
#include "toolkit/edit.h"
#include "toolkit/label.h"
#include "toolkit/media_player.h"
#include "ui/about_window.h"
#include "ui/destination_window.h"
#include "ui/main_window.h"
#include "ui/new_folder_window.h"
#include "ui/viewer_window.h"

namespace installer {
namespace {

using testing::WindowSetTest;
using testing::WriteFile;
using toolkit::BoxIcon;

class StartupTest : public WindowSetTest {};

TEST_F(StartupTest, CreatesSixHiddenWindowsInOrderWithTheMainWindowFirst) {
  WriteFile(start_dir_ / "install.ini", testing::ExampleReleaseDescription());
  CreateWindows();
  const auto& forms = testing::TheApplication().Forms();
  ASSERT_EQ(forms.size(), 6u);
  EXPECT_EQ(forms[0], Form1);
  EXPECT_EQ(forms[1], Form2);
  EXPECT_EQ(forms[2], Form3);
  EXPECT_EQ(forms[3], static_cast<toolkit::TForm*>(Form4));
  EXPECT_EQ(forms[4], Form5);
  EXPECT_EQ(forms[5], Form6);
  EXPECT_EQ(testing::TheApplication().MainForm(), Form1);
  struct Size {
    toolkit::TForm* form;
    int width, height;
  };
  for (const Size& s : {Size{Form1, 452, 425}, Size{Form2, 252, 300}, Size{Form3, 250, 118},
                        Size{Form4, 250, 118}, Size{Form5, 652, 330}, Size{Form6, 250, 120}}) {
    EXPECT_FALSE(s.form->Visible()) << s.form->LayoutName();
    EXPECT_EQ(s.form->width(), s.width) << s.form->LayoutName();
    EXPECT_EQ(s.form->height(), s.height) << s.form->LayoutName();
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(StartupTest, WorkedExampleFillsTheReleaseDescriptionAndStartsTheTune) {
  WriteFile(start_dir_ / "install.ini", testing::ExampleReleaseDescription());
  CreateWindows();
  const std::string start = start_dir_.string();
  EXPECT_EQ(Form1->Title(), "Example Suite 2.0");
  EXPECT_EQ(Form1->Subtitle(), "Complete Edition, 3 volumes");
  EXPECT_EQ(Form1->InfoFileName(), "release.nfo");
  EXPECT_EQ(Form1->DescriptionFileName(), "file_id.diz");
  EXPECT_EQ(Form1->DefaultFolderName(), "ExampleSuite");
  EXPECT_EQ(Form1->StartDirectory(), start);
  EXPECT_EQ(Form1->SourceDirectory(), start + "/");
  EXPECT_EQ(Form1->ArchivePath(), start + "/suite.rar");
  EXPECT_EQ(Form1->RequiredMegabytes(), "120");
  EXPECT_EQ(Form1->RegistryFileName(), "suite.reg");
  // The main window shows them; the new-folder window proposes the folder name.
  EXPECT_EQ(Form1->Label1->Caption(), "Example Suite 2.0");
  EXPECT_EQ(Form1->Label5->Caption(), "release.nfo");
  EXPECT_EQ(Form3->Edit1->Text(), "ExampleSuite");
  EXPECT_NE(Form1->MediaPlayer1->Device().State(), audio::PlayState::kNotStarted);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(StartupTest, MissingReleaseDescriptionShowsFileNotFoundAndKeepsTheInitialTexts) {
  CreateWindows();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "Installer");
  EXPECT_EQ(boxes_[0].text, "File not found.");
  EXPECT_EQ(boxes_[0].icon, BoxIcon::Stop);
  EXPECT_EQ(Form1->Title(), "TITLEMAIN");
  EXPECT_EQ(Form1->Subtitle(), "TITLESUB");
  EXPECT_EQ(Form1->InfoFileName(), "GROUP.nfo");
  EXPECT_EQ(Form1->DescriptionFileName(), "file_id.diz");
  EXPECT_EQ(Form1->DefaultFolderName(), "Label7");
  EXPECT_EQ(Form1->ArchivePath(), "Label8");
  EXPECT_EQ(Form1->SourceDirectory(), "Label9");
  EXPECT_EQ(Form1->RequiredMegabytes(), "Label10");
  EXPECT_EQ(Form1->RegistryFileName(), "Edit1");
  EXPECT_EQ(Form1->StartDirectory(), start_dir_.string());
  EXPECT_EQ(Form3->Edit1->Text(), "Label7");
  // The tune is open but silent.
  EXPECT_TRUE(Form1->MediaPlayer1->Device().IsOpen());
  EXPECT_EQ(Form1->MediaPlayer1->Device().State(), audio::PlayState::kNotStarted);
}

TEST_F(StartupTest, AFolderNamedLikeTheReleaseDescriptionIsAccessDenied) {
  std::filesystem::create_directory(start_dir_ / "install.ini");
  CreateWindows();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "File access denied.");
  EXPECT_EQ(Form1->Title(), "TITLEMAIN");
}

TEST_F(StartupTest, MissingTuneEndsStartUpBeforeTheReleaseDescriptionIsRead) {
  std::filesystem::remove(start_dir_ / "install.mid");
  WriteFile(start_dir_ / "install.ini", testing::ExampleReleaseDescription());
  try {
    CreateWindows();
    FAIL() << "start-up went on without the tune";
  } catch (const EMCIDeviceError& failure) {
    EXPECT_FALSE(failure.Message().empty());
  }
  EXPECT_EQ(Form1, nullptr);
  EXPECT_EQ(Form2, nullptr);
  EXPECT_TRUE(testing::TheApplication().Forms().empty());
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(StartupTest, ErrorBoxKeepsInputFromTheOtherWindowsWhileItIsUp) {
  WriteFile(start_dir_ / "install.ini", "Title\r\n");
  CreateWindows();
  Form1->SetVisible(true);
  Form6->SetVisible(true);
  Form6->SetEnabled(false);
  bool main_enabled_while_up = true;
  while_box_up_ = [&](const toolkit::MessageBoxRequest&) { main_enabled_while_up = Form1->Enabled(); };
  testing::TheApplication().Dispatch([] { throw EInOutError(32); });
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "I/O error 32.");
  EXPECT_FALSE(main_enabled_while_up);
  EXPECT_TRUE(Form1->Enabled());
  EXPECT_FALSE(Form6->Enabled());  // disabled before the box, disabled after it
}

TEST_F(StartupTest, ErrorBoxAddsOnePeriodAlwaysAndSilentFailuresShowNothing) {
  WriteFile(start_dir_ / "install.ini", "");
  CreateWindows();
  struct Case {
    std::string message, shown;
  };
  for (const Case& c : {Case{"", "."}, Case{"Done.", "Done.."}, Case{"'x' is not a valid integer value",
                                                                     "'x' is not a valid integer value."}}) {
    boxes_.clear();
    testing::TheApplication().Dispatch([&] { throw EConvertError(c.message); });
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, c.shown);
  }
  boxes_.clear();
  testing::TheApplication().Dispatch([] { throw EAbort(); });
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(StartupTest, LastChanceBoxNamesTheKindModuleAndPosition) {
  WriteFile(start_dir_ / "install.ini", "");
  CreateWindows();
  testing::TheApplication().ShowLastChance(EMCIDeviceError("Cannot find the file"), "installer");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "Application Error");
  EXPECT_EQ(boxes_[0].icon, BoxIcon::Stop);
  EXPECT_FALSE(boxes_[0].application_modal);
  const std::string& text = boxes_[0].text;
  const std::string head = "Exception EMCIDeviceError in module installer at ";
  ASSERT_EQ(text.substr(0, head.size()), head);
  const std::string position = text.substr(head.size(), 8);
  EXPECT_EQ(position.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;
  EXPECT_EQ(text.substr(head.size() + 8), ".\nCannot find the file.");
}

}  // namespace
}  // namespace installer
