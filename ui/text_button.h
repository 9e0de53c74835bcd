// Text buttons: transparent labels over an outline painted in the window's
// picture. A stateful button's colour follows the pointer: red when pressed,
// grey when the pointer moves over it (or while it holds the pointer after a
// left press), white when the pointer moves over the picture.
#pragma once

#include <QColor>

#include "toolkit/label.h"

namespace installer::ui {

inline const QColor kButtonAtRest(255, 255, 255);
inline const QColor kButtonPointedAt(128, 128, 128);
inline const QColor kButtonPressed(255, 0, 0);

// Only a change of colour redraws the button.
inline void PressButton(toolkit::TLabel& button) { button.SetFontColor(kButtonPressed); }
inline void PointAtButton(toolkit::TLabel& button) { button.SetFontColor(kButtonPointedAt); }
inline void RestButton(toolkit::TLabel& button) { button.SetFontColor(kButtonAtRest); }

}  // namespace installer::ui
