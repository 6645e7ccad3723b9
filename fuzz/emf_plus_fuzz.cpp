// Damaged EMF+ records never crash the GDI+ record player. The bytes are a
// metafile whose comment records carry EMF+ records; they are played with
// a painter into a small picture, with the GDI records the EMF+ records ask
// for played in between as the smooth surface does.

#include <cstdint>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "fuzz/emf_fuzz_support.h"
#include "platform/gfx/emf_plus_player.h"
#include "platform/gfx/enh_metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::InputMetafile input(data, size);
    HENHMETAFILE mf = input.get();
    if (!mf) return 0;
    ReadEmfPlusInfo(mf);
    QImage img(40, 36, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter painter(&img);
        const QRectF dest(2, 2, 34, 30);
        EmfPlusPlayOptions options;
        options.playGdi = [&](size_t first, size_t last) {
            PlayEnhMetaFileWithPainter(painter, mf, dest, first, last);
        };
        PlayEmfPlusRecords(painter, mf, dest, options);
        options.antialias = options.textAntialias = options.smoothImages = false;
        PlayEmfPlusRecords(painter, mf, QRectF(30, 30, -25, -20), options);
    }
    return 0;
}
