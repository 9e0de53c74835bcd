#include "toolkit/directory_list_box.h"

#include "platform/directory.h"
#include "toolkit/form.h"
#include "toolkit/windowed_control.h"

namespace installer::toolkit {

TDirectoryListBox::TDirectoryListBox(QWidget* parent)
    : QListWidget(parent), directory_(platform::CurrentDirectory()) {}

void TDirectoryListBox::Create(TForm& form, const ComponentLayout& layout) {
  auto list = std::make_unique<TDirectoryListBox>();
  list->SetName(layout.name);
  PlaceWindowedControl(*list, form, layout);
  form.AddComponent(std::move(list));
}

}  // namespace installer::toolkit
