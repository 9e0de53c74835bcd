#include "toolkit/image.h"

#include <QPainter>

namespace installer::toolkit {

void TImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  Invalidate();
}

void TImage::SetCenter(bool center) {
  center_ = center;
  Invalidate();
}

QPoint TImage::PictureOrigin() const {
  QPoint origin = BoundsRect().topLeft();
  if (center_) {
    origin += QPoint((Width() - picture_.width()) / 2, (Height() - picture_.height()) / 2);
  }
  return origin;
}

void TImage::Paint(QPainter& painter) {
  if (picture_.isNull()) return;
  painter.save();
  painter.setClipRect(BoundsRect(), Qt::IntersectClip);
  painter.drawImage(PictureOrigin(), picture_);
  painter.restore();
}

}  // namespace installer::toolkit
