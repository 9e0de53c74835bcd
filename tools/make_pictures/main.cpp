// make_pictures OUTDIR: writes the background pictures of the skinned windows
// (main.bmp, destination.bmp, newfolder.bmp, dialog.bmp) as 8-bit palette BMPs.
// The output is the same, byte for byte, on every run.
#include "palette_bmp.h"
#include "pictures.h"
#include "quantise.h"

#include <QDir>

#include <cstdio>
#include <exception>

namespace pictures {

QImage ToPalette(const QImage& rgb) {
    // The frame, strokes, panel colours, credit and every colour of the title
    // strip's fade stay exact; the artwork's shades share the rest.
    std::vector<QRgb> keep{kWhite, kBlack, kCreditBlue, kPanelNavy, kPanelGrain};
    for (int x = kFadeStart; x <= kFadeEnd; ++x) keep.push_back(rgb.pixel(x, kStripTop));
    return Quantise(rgb, keep);
}

}  // namespace pictures

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures OUTDIR\n");
        return 2;
    }
    try {
        using namespace pictures;
        const QDir out(QString::fromLocal8Bit(argv[1]));
        if (!out.mkpath(".")) {
            std::fprintf(stderr, "make_pictures: cannot create %s\n", argv[1]);
            return 1;
        }
        const struct {
            const char* name;
            QImage rgb;
        } files[] = {
            {"main.bmp", RenderMainPicture()},
            {"destination.bmp", RenderDialogPicture(kDestinationSize, kDestinationOutlines)},
            {"newfolder.bmp", RenderDialogPicture(kDialogSize, kNewFolderOutlines)},
            {"dialog.bmp", RenderDialogPicture(kDialogSize, kDialogOutlines)},
        };
        for (const auto& f : files) {
            const QString path = out.filePath(QString::fromLatin1(f.name));
            if (!WritePaletteBmp(ToPalette(f.rgb), path)) {
                std::fprintf(stderr, "make_pictures: cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_pictures: %s\n", e.what());
        return 1;
    }
    return 0;
}
