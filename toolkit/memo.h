// TMemo: a read-only multi-line text view, one line of the view per line added.
#pragma once

#include <QPlainTextEdit>

#include "toolkit/component.h"
#include "toolkit/layout.h"

namespace installer::toolkit {

class TMemo : public QPlainTextEdit, public TComponent {
 public:
  explicit TMemo(QWidget* parent = nullptr);
  void Clear();
  // Appends one line; the line ends at its first NUL. Its bytes are shown as
  // the DOS code page shows them.
  void AddLine(const std::string& line);
  int LineCount() const;
  std::string Line(int index) const;

  static void Create(TForm& form, const ComponentLayout& layout);

 private:
  std::vector<std::string> lines_;
};

}  // namespace installer::toolkit
