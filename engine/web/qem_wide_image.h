#pragma once
// A wide-area tiled image (".wnai"): a very large raster kept as tiles with
// a tile cache of its own. The background layers reach it only through
// this interface; the tiled reader installs its maker at start-up, and
// until one is installed such images neither open nor draw.

#include <cstdint>
#include <memory>

#include <QtCore/QString>

#include "platform/core/value_types.h"

class QemBase;

class QemWideImage {
public:
    virtual ~QemWideImage() = default;
    // 1 when the file opened.
    virtual int Open(const QString& path) = 0;
    virtual QString GetPathName() const = 0;
    virtual void SetProject(QemBase* project) = 0;
    // The budget of its own tile cache, in bytes.
    virtual void SetMemoryBudget(uint64_t bytes) = 0;
    // The region of source pixels (adjusted in place to what is returned)
    // at `reduction` source pixels per output pixel, tinted by `color` for
    // grey images. The image stays the object's until its next read; null
    // when nothing can be read.
    virtual const BITMAPINFOHEADER* ReadRegion(RECT& rect, double reduction, int flags, COLORREF color) = 0;
    // Loads the tiles a later ReadRegion of the same arguments would use
    // into the tile cache, without making an image (the rectangle is
    // clipped in place). An image without a cache of its own does nothing.
    virtual void Prefetch(RECT& rect, double reduction) { (void)rect, (void)reduction; }
};

using QemWideImageMaker = std::unique_ptr<QemWideImage> (*)();
// Null removes the maker.
void SetWideImageMaker(QemWideImageMaker maker);
QemWideImageMaker GetWideImageMaker();
