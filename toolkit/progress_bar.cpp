/*
 * Shows a position on a QProgressBar while keeping that position exactly as it was set.
 * SetPosition stores the raw value and gives the bar only its clamp into the current range.
 */
#include "toolkit/progress_bar.h"

#include <algorithm>

#include "toolkit/form.h"
#include "toolkit/windowed_control.h"

namespace installer::toolkit {

TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
  setRange(0, 100);
  setValue(0);
}

void TProgressBar::SetPosition(int position) {
  if (position == position_) return;
  position_ = position;
  // Example: in 0..100, a position of 150 keeps 150 in position_ while the bar shows 100.
  setValue(std::clamp(position, minimum(), maximum()));
}

void TProgressBar::Create(TForm& form, const ComponentLayout& layout) {
  auto bar = std::make_unique<TProgressBar>();
  bar->SetName(layout.name);
  PlaceWindowedControl(*bar, form, layout);
  // The range is set before the position, so the first clamp uses the layout's min and max, which
  // default to 0 and 100.
  bar->setRange(layout.settings.value("min").toInt(0), layout.settings.value("max").toInt(100));
  bar->SetPosition(layout.settings.value("position").toInt(0));
  form.AddComponent(std::move(bar));
}

}  // namespace installer::toolkit
