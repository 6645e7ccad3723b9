#pragma once
// The trapezoid walk and interior-point choice as first written: a plain
// reading of the method (vertices and active edges sorted afresh at every
// vertex, every trapezoid stored, the sampled rows sorted), kept unchanged
// as the reference the fast code is compared against, bit for bit. Its only
// addition is the switch to a stable sort of the rows, which pins down the
// order of rows of equal y that std::sort leaves arbitrary.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/geo/poly_mask.h"
#include "engine/geo/poly_mask_ex.h"
#include "platform/core/value_types.h"
#include "util/core/zu_types.h"

namespace reference {

class RefPolyMaskExBase {
public:
    RefPolyMaskExBase() = default;
    virtual ~RefPolyMaskExBase() = default;
    RefPolyMaskExBase(const RefPolyMaskExBase&) = delete;
    RefPolyMaskExBase& operator=(const RefPolyMaskExBase&) = delete;

    // Walks the polygon (entries flagged 1 separate rings) and hands every
    // trapezoid to OnTrapezoid; a negative answer ends the walk.
    void ScanTrapezoids(const POINT* points, const uint8_t* flags, int32_t count);

    // Rows y0..y1; left and right boundary x at y0 and at y1.
    virtual int32_t OnTrapezoid(int32_t y0, int32_t y1, double xl0, double xr0, double xl1, double xr1);

private:
    std::vector<ScanEdge> edges_;
    std::vector<int32_t> order_;
    std::vector<std::pair<int32_t, int32_t>> ringOf_;
};

class RefPolyMaskToPnt : public RefPolyMaskExBase {
public:
    static constexpr int32_t kQuickMode = 10;

    // Row budget = 1100 - 100 * level, the level clamped to 0..10.
    void SetPrecisionLevel(int32_t level);
    int32_t RowBudget() const { return rowBudget_; }
    int32_t Placement() const { return placement_; }

    // Interior point of a polygon in any units: 1 with x and y of out, else
    // 0. The grid scale of each axis is 1e7 / extent, or the given minimum
    // when that is greater. code: 0 none, 1..9 placement, 10 any point well
    // inside (quick).
    int32_t FindInteriorPoint(const _FPOINT* points, int32_t count, int32_t code, _FPOINT& out,
                              double minScaleX, double minScaleY);
    // The same on a grid polygon; only the low 15 bits of code count.
    int32_t InteriorPointOnGrid(const POINT* points, int32_t count, int32_t code, _FPOINT& out);
    // The choice among the collected trapezoids; z of out is 1 on success,
    // 0 on failure.
    int32_t ChooseInteriorPoint(_FPOINT& out);

    int32_t OnTrapezoid(int32_t y0, int32_t y1, double xl0, double xr0, double xl1, double xr1) override;

    const std::vector<TrapezoidCandidate>& Candidates() const { return candidates_; }
    bool Clipped() const { return clipped_ != 0; }

protected:
    void StartCandidates(int32_t count);

    int32_t placement_ = 0;
    int32_t rowBudget_ = 256;
    const RECT* clip_ = nullptr;
    int32_t clipped_ = 0;
    std::vector<TrapezoidCandidate> candidates_;
    std::vector<CandidateRow> rows_;

public:
    // Rows of equal y in the order they were sampled instead of std::sort's.
    bool stableRows = false;
    const std::vector<CandidateRow>& Rows() const { return rows_; }
};

class RefPolyMaskBuf : public RefPolyMaskToPnt {
public:
    // Paints the polygon into bits (height rows of stride bytes, pixel x of
    // row y at bit 0x80 >> (x % 8) of byte y * stride + x / 8); only sets
    // bits. clip bounds the interior-point search (null: the whole buffer).
    // 1 when a pixel was set and, with out, an interior point was found.
    int32_t Rasterize(const POINT* points, const uint8_t* flags, int32_t count, int32_t width, int32_t height,
                      int32_t stride, uint8_t* bits, _FPOINT* out, const RECT* clip);

    int32_t OnTrapezoid(int32_t y0, int32_t y1, double xl0, double xr0, double xl1, double xr1) override;

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t stride_ = 0;
    uint8_t* bits_ = nullptr;
    int32_t collect_ = 0;
    int32_t painted_ = 0;
    RECT clipRect_{};
};

// Clips a closed outline to the rectangle (inclusive sides, taken in the
// order left, top, right, bottom). Returns the number of points left, 0
// when fewer than two remain.
int32_t RefClipRingToRect(const std::vector<_FPOINT>& outline, int32_t left, int32_t top, int32_t right,
                          int32_t bottom, std::vector<_FPOINT>& out);
// Removes every point equal in x and y to the one before it; the new length.
int32_t RefDropRepeatedPoints(std::vector<_FPOINT>& points);

}  // namespace reference
