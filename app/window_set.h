// The window set: one reference per window, set once at start-up, through
// which every handler reaches the other windows.
#pragma once

namespace installer::toolkit {
class TApplication;
}

namespace installer {

namespace ui {
class TForm1;
class TForm2;
class TForm3;
class TForm5;
class TForm6;
}  // namespace ui
namespace install {
class TForm4;
}

extern ui::TForm1* Form1;       // main window
extern ui::TForm2* Form2;       // destination window
extern ui::TForm3* Form3;       // new-folder window
extern install::TForm4* Form4;  // extraction window
extern ui::TForm5* Form5;       // viewer window
extern ui::TForm6* Form6;       // about window

// Creates the six windows, hidden, in their fixed order: the main window
// first, so that it is the main window, and the new-folder window after it,
// since it copies the main window's default folder name. A failure while a
// window is built (not in its creation handler) propagates.
void CreateWindowSet(toolkit::TApplication& application);

// Destroys the six windows, the main window last, and empties the references.
void DestroyWindowSet(toolkit::TApplication& application);

}  // namespace installer
