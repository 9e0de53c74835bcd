// The one-line text field: the program's bytes kept exactly, and shown in the
// field from its first showing on, also when given while the field is hidden.
#include "tests/support/window_test_support.h"
#include "toolkit/edit.h"
#include "toolkit/text_codec.h"

namespace installer {
namespace {

TEST(EditTest, TextGivenWhileHiddenIsShownWhenTheFieldIs) {
  testing::TheApplication();  // before any widget
  toolkit::TEdit edit;
  edit.SetText(std::string("Caf\x82\0tail", 9));
  EXPECT_EQ(edit.Text(), "Caf\x82");
  edit.show();
  EXPECT_EQ(edit.text(), toolkit::FromWindowText("Caf\x82"));

  edit.SetText("shown");
  EXPECT_EQ(edit.text(), QStringLiteral("shown"));

  edit.hide();
  edit.SetText("again");
  EXPECT_EQ(edit.Text(), "again");
  edit.show();
  EXPECT_EQ(edit.text(), QStringLiteral("again"));
}

}  // namespace
}  // namespace installer
