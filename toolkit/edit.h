// TEdit: a one-line text field.
#pragma once

#include <QLineEdit>

#include "toolkit/component.h"
#include "toolkit/layout.h"

namespace installer::toolkit {

class TEdit : public QLineEdit, public TComponent {
 public:
  explicit TEdit(QWidget* parent = nullptr);
  // The text's bytes as the program holds them (up to the first NUL).
  std::string Text() const;
  void SetText(const std::string& text);

  static void Create(TForm& form, const ComponentLayout& layout);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::string bytes_;  // kept exactly while the user has not typed
  // A hidden field shows its text from its first showing on: laying a text
  // out loads its font, which fields that are never seen need not do.
  bool text_pending_ = false;
};

}  // namespace installer::toolkit
