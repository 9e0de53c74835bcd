// TDirectoryListBox: the folder list. Its directory is the current directory
// of the moment it is created, and every move it makes changes the process's
// current directory.
#pragma once

#include <QListWidget>

#include "toolkit/component.h"
#include "toolkit/layout.h"

namespace installer::toolkit {

class TDirectoryListBox : public QListWidget, public TComponent {
 public:
  explicit TDirectoryListBox(QWidget* parent = nullptr);
  const std::string& Directory() const { return directory_; }

  static void Create(TForm& form, const ComponentLayout& layout);

 private:
  std::string directory_;
};

}  // namespace installer::toolkit
