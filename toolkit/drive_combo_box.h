// TDriveComboBox: the drive list, built at the first showing of its window.
#pragma once

#include <QComboBox>

#include "toolkit/component.h"
#include "toolkit/layout.h"

namespace installer::toolkit {

class TDriveComboBox : public QComboBox, public TComponent {
 public:
  explicit TDriveComboBox(QWidget* parent = nullptr);

  static void Create(TForm& form, const ComponentLayout& layout);
};

}  // namespace installer::toolkit
