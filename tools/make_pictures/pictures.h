// The background pictures of the skinned windows.
#pragma once

#include <QImage>
#include <QRect>

#include <vector>

namespace pictures {

// Picture sizes.
inline constexpr QSize kMainSize{450, 423};
inline constexpr QSize kDestinationSize{250, 300};
inline constexpr QSize kDialogSize{250, 120};  // new-folder, extraction and about

// Colours that must come out exactly.
inline constexpr QRgb kWhite = 0xffffffffu;
inline constexpr QRgb kBlack = 0xff000000u;
inline constexpr QRgb kCreditBlue = 0xff10529cu;  // 16, 82, 156
inline constexpr QRgb kPanelNavy = 0xff001042u;   // 0, 16, 66
inline constexpr QRgb kPanelGrain = 0xff001842u;  // 0, 24, 66

// Button outlines, as the outer box of the white stroke.
inline const std::vector<QRect> kMainOutlines{
    {11, 257, 107, 31}, {11, 299, 107, 31}, {11, 341, 107, 31}, {11, 382, 107, 31}};
inline const std::vector<QRect> kDestinationOutlines{
    {5, 272, 55, 23}, {83, 272, 82, 23}, {189, 272, 55, 23}};
inline const std::vector<QRect> kNewFolderOutlines{{5, 92, 55, 23}, {189, 92, 55, 23}};
inline const std::vector<QRect> kDialogOutlines{{98, 92, 55, 23}};

// Title strip of the dialog pictures: white up to x 48, then a linear fade
// that reaches the panel navy at x 185.
inline constexpr int kStripTop = 2, kStripBottom = 19;
inline constexpr int kFadeStart = 48, kFadeEnd = 185;

// The main picture in RGB, before palette reduction.
QImage RenderMainPicture();
// A dialog picture in RGB: navy panel, title strip and the given outlines.
QImage RenderDialogPicture(QSize size, const std::vector<QRect>& outlines);

// Returns the 8-bit palette version of a rendered picture.
QImage ToPalette(const QImage& rgb);

}  // namespace pictures
