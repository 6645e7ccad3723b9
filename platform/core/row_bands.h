#pragma once
// Work of independent rows (image rows, grid rows, tiles) shared out in bands
// over Qt's global thread pool, as Qt's own smooth scaling does.

#include <algorithm>
#include <cstdint>

#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>

// Rows 0 to rows - 1 in at most `maxBands` bands, the caller's thread taking
// the first and any band no pool thread takes at once; band(first, end) must
// touch nothing another row touches. One band for little work (under 64 Ki
// units of `work` a band) or on a pool thread.
template <class Band>
void RunInBands(int rows, int64_t maxBands, int64_t work, const Band& band)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int bands = int(std::min<int64_t>({pool->maxThreadCount(), work >> 16, maxBands, rows}));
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
    band(0, int(int64_t{rows} / bands));
    done.acquire(bands - 1);
}
