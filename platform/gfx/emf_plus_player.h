#pragma once
// The GDI+ records ("EMF+") that a metafile may carry inside its comment
// records: what its EMF+ header says, and a player that draws them with a
// painter. A metafile is "EMF+ only" when its EMF+ header says it holds no
// GDI records to fall back on, "EMF+ dual" when it holds both forms.

#include <cstddef>
#include <functional>

#include <QtCore/QRectF>

#include "platform/gfx/enh_metafile.h"

class QPainter;

struct EmfPlusInfo {
    bool present = false;  // the first record after the header is an EMF+ header
    bool dual = false;     // the header's dual flag: GDI records follow too
    bool video = false;    // the reference device was a display
    DWORD version = 0;     // graphics version word of the header
    DWORD headerSize = 0;  // bytes of the EMF+ header record
    DWORD logicalDpiX = 0;
    DWORD logicalDpiY = 0;
};

// What the EMF+ header of a metafile says (present false when it has none
// or the header record is damaged).
EmfPlusInfo ReadEmfPlusInfo(HENHMETAFILE mf);

struct EmfPlusPlayOptions {
    bool antialias = true;  // smoothing of lines and fills unless a record says otherwise
    bool textAntialias = true;
    bool smoothImages = true;
    // Plays GDI records [first, last) of the metafile on the same target
    // (the records that follow an EMF+ "get DC" record). None: skipped.
    std::function<void(size_t first, size_t last)> playGdi;
};

// Plays the EMF+ records so that the metafile's frame
// (EnhMetaFileFramePixels) fills `dest`, in the painter's current
// coordinates. The painter's state is restored afterwards. False when the
// metafile carries no EMF+ records; damaged records are skipped.
bool PlayEmfPlusRecords(QPainter& painter, HENHMETAFILE mf, const QRectF& dest,
                        const EmfPlusPlayOptions& options = {});
