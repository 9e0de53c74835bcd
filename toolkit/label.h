// TLabel: a text drawn over the window's picture, with a fixed box or a box
// fitted to its text.
#pragma once

#include <QFont>
#include <optional>

#include "toolkit/label_text.h"

#include "toolkit/component.h"

namespace installer::toolkit {

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

struct TFont {
  std::string name = "Arial";
  int height = 11;  // character height in pixels, without internal leading
  bool bold = false;
  QColor color = QColor(0, 0, 0);
  QFont ToQFont() const;
};

class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TForm* parent) : TGraphicControl(parent) {}

  // The caption's bytes as the program holds them; shown decoded.
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);
  // Sets the font colour; the label is redrawn only when the colour changes.
  void SetFontColor(const QColor& color);
  QColor FontColor() const { return font_.color; }

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  bool AutoSize() const { return auto_size_; }
  // Fits the box to the text from now on. The box the label has when this is
  // turned on is taken as the box of its present caption in the font the
  // window was designed with (the layouts give each fitted box so). The font
  // that stands in for it here (Liberation Sans for Arial) has the same
  // design widths but, unlike the original's hinting, rounds small sizes a
  // pixel or two narrower and shorter; that shortfall is kept and added to
  // every later measure, so that the box stays the layout's for the design
  // caption and follows the text from there. On a window not yet shown the
  // caption is measured when the box is first needed (the windows are all
  // made at start-up, and most are seen later or never).
  void SetAutoSize(bool auto_size);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool transparent) { transparent_ = transparent; }

  void Paint(QPainter& painter) override;

 protected:
  // The fit that turning AutoSize on asks for, on a window not yet shown.
  void SettleBounds() override;

 private:
  void AdjustBounds();
  void FitBox(const QSize& measured);
  // The caption laid out in the font, made when first needed after a change.
  const CaptionLayout& Layout() const;

  std::string caption_;
  TFont font_;
  mutable std::optional<CaptionLayout> layout_;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  bool auto_size_ = false;
  QSize fit_allowance_;  // what the stand-in font measures short
  bool transparent_ = true;
};

}  // namespace installer::toolkit
