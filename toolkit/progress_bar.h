// TProgressBar: a bar from Min to Max. A position above Max shows full, below
// Min empty; the position itself is kept as given.
#pragma once

#include <QProgressBar>

#include "toolkit/component.h"
#include "toolkit/layout.h"

namespace installer::toolkit {

class TProgressBar : public QProgressBar, public TComponent {
 public:
  explicit TProgressBar(QWidget* parent = nullptr);
  int Position() const { return position_; }
  void SetPosition(int position);
  int Min() const { return minimum(); }
  int Max() const { return maximum(); }

  static void Create(TForm& form, const ComponentLayout& layout);

 private:
  int position_ = 0;
};

}  // namespace installer::toolkit
