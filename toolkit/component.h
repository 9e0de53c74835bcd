// Components: everything a window is built of. Graphic controls (labels,
// pictures) have no window of their own: the form paints them and decides
// which of them a pointer event belongs to.
#pragma once

#include <QColor>
#include <QRect>
#include <functional>
#include <string>

class QPainter;

namespace installer::toolkit {

class TForm;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

class TComponent {
 public:
  virtual ~TComponent() = default;
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // The after-load step, run once the window's components are built.
  virtual void Loaded() {}

 private:
  std::string name_;
};

using TNotifyEvent = std::function<void()>;
using TMouseEvent = std::function<void(TMouseButton button, int x, int y)>;
using TMouseMoveEvent = std::function<void(int x, int y)>;

class TGraphicControl : public TComponent {
 public:
  explicit TGraphicControl(TForm* parent) : parent_(parent) {}

  TForm* Parent() const { return parent_; }
  const QRect& BoundsRect() const {
    if (bounds_pending_) const_cast<TGraphicControl*>(this)->SettleBoundsNow();
    return box_;
  }
  void SetBounds(int left, int top, int width, int height);
  int Left() const { return BoundsRect().left(); }
  int Top() const { return BoundsRect().top(); }
  int Width() const { return BoundsRect().width(); }
  int Height() const { return BoundsRect().height(); }

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  // Draws the control; the painter's origin is the form's client area.
  virtual void Paint(QPainter& painter) = 0;
  // Marks the control's box for the next repaint of its window.
  void Invalidate();
  // Paints the control's box at once.
  void Repaint();

  TNotifyEvent OnClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;

 protected:
  void SetBoxQuietly(const QRect& box) { box_ = box; }
  // A control whose box follows its contents may work the box out when it is
  // first needed (asked for, painted, hit) rather than at once: SettleBounds
  // then runs once, before anything reads or sets the box.
  void SetBoundsPending() { bounds_pending_ = true; }
  void SettleBoundsNow() {
    if (!bounds_pending_) return;
    bounds_pending_ = false;
    SettleBounds();
  }
  virtual void SettleBounds() {}

 private:
  TForm* parent_;
  QRect box_;
  bool bounds_pending_ = false;
  bool visible_ = true;
  bool enabled_ = true;
};

}  // namespace installer::toolkit
