#include "toolkit/component.h"

#include "toolkit/form.h"

namespace installer::toolkit {

void TGraphicControl::SetBounds(int left, int top, int width, int height) {
  SettleBoundsNow();
  QRect box(left, top, width, height);
  if (box == box_) return;
  Invalidate();
  box_ = box;
  Invalidate();
}

void TGraphicControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Invalidate();
}

void TGraphicControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Invalidate();
}

void TGraphicControl::Invalidate() {
  // A hidden window is painted whole when shown: nothing to mark.
  if (parent_ != nullptr && parent_->isVisible()) parent_->update(BoundsRect());
}

void TGraphicControl::Repaint() {
  if (parent_ != nullptr && parent_->isVisible()) parent_->repaint(BoundsRect());
}

}  // namespace installer::toolkit
