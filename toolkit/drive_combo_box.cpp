#include "toolkit/drive_combo_box.h"

#include "toolkit/form.h"
#include "toolkit/windowed_control.h"

namespace installer::toolkit {

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {}

void TDriveComboBox::Create(TForm& form, const ComponentLayout& layout) {
  auto combo = std::make_unique<TDriveComboBox>();
  combo->SetName(layout.name);
  PlaceWindowedControl(*combo, form, layout);
  form.AddComponent(std::move(combo));
}

}  // namespace installer::toolkit
