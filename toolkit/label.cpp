#include "toolkit/label.h"

#include <QPainter>

#include "toolkit/form.h"
#include "toolkit/label_text.h"
#include "toolkit/text_codec.h"

namespace installer::toolkit {

QFont TFont::ToQFont() const {
  QFont font(QString::fromStdString(name));
  font.setPixelSize(height);
  font.setBold(bold);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

void TLabel::SetCaption(const std::string& caption) {
  // A component text ends at its first NUL.
  std::string text = caption.substr(0, caption.find('\0'));
  if (text == caption_) return;
  SettleBoundsNow();  // the design box belongs to the design caption
  caption_ = std::move(text);
  layout_.reset();
  AdjustBounds();
  Invalidate();
}

void TLabel::SetFont(const TFont& font) {
  SettleBoundsNow();
  font_ = font;
  layout_.reset();
  AdjustBounds();
  Invalidate();
}

void TLabel::SetFontColor(const QColor& color) {
  if (font_.color == color) return;
  font_.color = color;
  Invalidate();
}

void TLabel::SetAlignment(TAlignment alignment) {
  SettleBoundsNow();
  alignment_ = alignment;
  Invalidate();
}

void TLabel::SetAutoSize(bool auto_size) {
  if (auto_size && !auto_size_) {
    auto_size_ = true;
    SetBoundsPending();
    if (Parent() == nullptr || Parent()->isVisible()) SettleBoundsNow();
    return;
  }
  SettleBoundsNow();
  auto_size_ = auto_size;
  AdjustBounds();
}

void TLabel::SettleBounds() {
  // The box stays as it is: it is the fitted box of the present caption.
  const QSize measured = Layout().size;
  const QSize design = BoundsRect().size();
  fit_allowance_ = QSize(std::max(0, design.width() - measured.width()),
                         std::max(0, design.height() - measured.height()));
  FitBox(measured);
}

// A fitted box keeps its left edge, or its right edge when right-aligned.
void TLabel::AdjustBounds() {
  if (!auto_size_) return;
  FitBox(Layout().size);
}

void TLabel::FitBox(const QSize& measured) {
  const QSize size = measured + fit_allowance_;
  QRect box = BoundsRect();
  int left = alignment_ == TAlignment::taRightJustify ? box.right() + 1 - size.width() : box.left();
  SetBounds(left, box.top(), size.width(), size.height());
}

const CaptionLayout& TLabel::Layout() const {
  if (!layout_) layout_ = LayOutCaption(FromWindowText(caption_), font_.ToQFont());
  return *layout_;
}

void TLabel::Paint(QPainter& painter) {
  const CaptionLayout& layout = Layout();
  if (!transparent_) painter.fillRect(BoundsRect(), painter.background());
  if (Enabled()) {
    DrawCaption(painter, BoundsRect(), layout, font_.color, alignment_);
  } else {
    // Disabled text: embossed, a highlight offset by one pixel under the shadow colour.
    DrawCaption(painter, BoundsRect().translated(1, 1), layout, QColor(255, 255, 255), alignment_);
    DrawCaption(painter, BoundsRect(), layout, QColor(128, 128, 128), alignment_);
  }
}

}  // namespace installer::toolkit
