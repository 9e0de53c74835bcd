// Helpers for controls that are windows of their own (edit, memo, lists,
// progress bar): placed on their form at their layout box.
#pragma once

#include <QWidget>

#include "toolkit/layout.h"

namespace installer::toolkit {

// Places a control on its form as the layout gives it: box, visibility, font.
void PlaceWindowedControl(QWidget& control, TForm& form, const ComponentLayout& layout);

}  // namespace installer::toolkit
