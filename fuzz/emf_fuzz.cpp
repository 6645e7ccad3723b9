// Damaged enhanced metafiles never crash the GDI record player. The bytes
// are the metafile; it is played into a small picture through a device
// context (whole, and onto a mirrored destination), and through a painter
// as the smooth surface does for targets without pixels to read back.

#include <cstdint>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "fuzz/emf_fuzz_support.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/enh_metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::InputMetafile input(data, size);
    HENHMETAFILE mf = input.get();
    if (!mf) return 0;
    ENHMETAHEADER header;
    GetEnhMetaFileHeader(mf, sizeof header, &header);
    EnhMetaFileFramePixels(header);
    {
        QImage img(48, 40, QImage::Format_RGB32);
        img.fill(Qt::white);
        std::unique_ptr<CDC> dc = CDC::FromImage(&img);
        const RECT dest{2, 3, 45, 37};
        PlayEnhMetaFile(dc.get(), mf, &dest);
        const RECT mirrored{40, 30, 5, 4};
        PlayEnhMetaFile(dc.get(), mf, &mirrored);
    }
    {
        QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter painter(&img);
        painter.rotate(10);
        PlayEnhMetaFileWithPainter(painter, mf, QRectF(1, 1, 30, 28), 0, mf->records.size());
    }
    return 0;
}
