#pragma once
// The cells of a map window gathered from an elevation project for the
// painter's cell labels: raw heights (finer meshes over coarser ones, then
// the tiled meshes), HMeshCellOutside where no mesh reaches, and the cells'
// attribute records when the meshes carry a cell table.

#include <cstdint>
#include <memory>
#include <vector>

#include "util/core/zu_types.h"

class QemDb;

// No mesh covers the cell.
constexpr int32_t HMeshCellOutside = static_cast<int32_t>(0xF0000003u);

class QemHMeshBuffer {
public:
    // Values beyond these are no window of cells a screen shows.
    static constexpr int64_t kMaxValues = int64_t{1} << 26;

    QemHMeshBuffer();
    virtual ~QemHMeshBuffer();

    // columns x rows values, all HMeshCellOutside; the table a copy of the
    // source's with a record per value. 0 when the count is not positive,
    // beyond the cap, or memory runs out.
    int Setup(int32_t columns, int32_t rows, const FRect& window, double heightFactor, QemDb* source);
    int32_t* Row(int32_t row)
    {
        return Values.data() + static_cast<size_t>(row) * static_cast<size_t>(Columns);
    }

    FRect Window;
    double HeightFactor = 0.001;
    int32_t Columns = 0;
    int32_t Rows = 0;
    std::vector<int32_t> Values;       // row 0 at the window's bottom
    std::unique_ptr<QemDb> CellTable;  // record number = index + 1
};
