#pragma once
// The wait of a web painter for the downloads it handed to a pool (the
// tile layer's or a WMTS layer's): finished jobs are taken as they come,
// and a server that holds the workers holds the view no longer than the
// drain time; what has not come by then is drawn by a later paint.

#include <chrono>
#include <thread>

#include <QtCore/QElapsedTimer>

#include "engine/web/download_queue.h"

// Hands each finished job to `take` until none is pending, `stop` says so,
// `take` answers false or `maxMs` have passed; then flushes the pool. False
// when the time ran out.
template <class Pool, class Stop, class Take>
bool DrainPool(Pool& pool, int maxMs, Stop&& stop, Take&& take)
{
    QElapsedTimer timer;
    timer.start();
    while (pool.PendingCount() > 0 && !timer.hasExpired(maxMs)) {
        if (stop()) break;
        DownloadJob job;
        int running = 0;
        if (!pool.TakeFinishedDownload(job, &running)) {
            if (running < 1) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (!take(job)) break;
    }
    const bool inTime = !timer.hasExpired(maxMs);
    pool.FlushDownloads();
    return inTime;
}
