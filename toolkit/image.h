// TImage: a picture at its own size, never scaled, drawn from the box's
// top-left corner or centred in the box, and cut at the box's edges.
#pragma once

#include <QImage>

#include "toolkit/component.h"

namespace installer::toolkit {

class TImage : public TGraphicControl {
 public:
  explicit TImage(TForm* parent) : TGraphicControl(parent) {}

  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return picture_; }
  bool Center() const { return center_; }
  void SetCenter(bool center);
  // Where the picture's top-left corner lies in the client area.
  QPoint PictureOrigin() const;

  void Paint(QPainter& painter) override;

 private:
  QImage picture_;
  bool center_ = false;
};

}  // namespace installer::toolkit
