#pragma once
// Work of independent rows (grid rows, tiles) shared out in bands over
// Qt's global thread pool: the relief and slope renderers' grids and the
// tiled mesh's inflation.

#include <algorithm>
#include <cstdint>

#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>

#include "util/core/zu_progress.h"

// Rows 0 to rows - 1 in bands, the caller's thread taking the first band;
// band(first, end) must touch nothing another row touches. One band where
// a progress is told row by row (in order, and a cancel stops at its row),
// for little work (under 64 Ki cells a band), or on a pool thread.
template <class Band>
void InBands(int rows, int64_t cellsPerRow, ZuProgress* progress, const Band& band)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int bands =
        progress ? 1
                 : int(std::min<int64_t>({pool->maxThreadCount(), int64_t{rows} * cellsPerRow >> 16, rows}));
    if (bands < 2 || pool->contains(QThread::currentThread())) {
        band(0, rows);
        return;
    }
    QSemaphore done;
    for (int i = 1; i < bands; ++i) {
        const int first = int(int64_t{rows} * i / bands), end = int(int64_t{rows} * (i + 1) / bands);
        const auto run = [&band, &done, first, end] {
            band(first, end);
            done.release();
        };
        if (!pool->tryStart(run)) run();
    }
    band(0, int(rows / bands));
    done.acquire(bands - 1);
}
