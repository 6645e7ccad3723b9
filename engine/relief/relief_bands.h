#pragma once
// The relief and slope renderers' grids and the tiled mesh's inflation in
// bands of rows over Qt's global thread pool.

#include <cstdint>

#include "platform/core/row_bands.h"
#include "util/core/zu_progress.h"

// One band where a progress is told row by row (in order, and a cancel stops
// at its row); else as RunInBands, a band's work its rows' cells.
template <class Band>
void InBands(int rows, int64_t cellsPerRow, ZuProgress* progress, const Band& band)
{
    RunInBands(rows, progress ? 1 : rows, int64_t{rows} * cellsPerRow, band);
}
