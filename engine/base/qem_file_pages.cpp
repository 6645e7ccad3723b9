/*
 * Forwards page-count requests to two installed function pointers, so this code needs no knowledge
 * of the raster readers.
 */
#include "engine/base/qem_file_pages.h"

namespace QemFilePages {

namespace {
Counter g_tiff = nullptr;
Counter g_rez = nullptr;

int Count(Counter counter, const QString& path, int* count)
{
    // Zeroed first, so the caller gets 0 even when no counter is installed.
    if (count) *count = 0;
    return counter ? counter(path, count) : 0;
}
}  // namespace

void SetCounters(Counter tiff, Counter rez)
{
    g_tiff = tiff;
    g_rez = rez;
}

int CountTiff(const QString& path, int* count) { return Count(g_tiff, path, count); }
int CountRez(const QString& path, int* count) { return Count(g_rez, path, count); }

}  // namespace QemFilePages
