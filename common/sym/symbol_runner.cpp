/*
 * Puts the shared steps around a symbol run: look up the definition, make its colours current,
 * hand it to the matching Execute override, and turn its frame from paper millimetres into symbol
 * units. A binding must be set before a run, because the conversion reads its coordinate frame.
 * When an override returns false, as the base ones do, the caller gets null.
 */
#include "common/sym/symbol_runner.h"

#include <algorithm>
#include <cmath>

#include "common/sym/line_symbol.h"
#include "common/sym/symbol_records.h"
#include "common/sym/symbol_shapes.h"
#include "engine/base/coord_info.h"
#include "util/core/zu_profile.h"

SymbolRunner::SymbolRunner(Kind kind) : kind_(kind)
{
    // Without the setting the range is -1, which means that all segments are searched.
    searchRange_ = ZuProfile::GetInt(QStringLiteral("LineSymbol"), QStringLiteral("SearchRange"), -1);
}

SymbolRunner::~SymbolRunner()
{
    ShapeLineFree(source_);
    // The whole array is walked, including lines never handed out, which are still zero. The
    // stretch points are held by a vector, which releases them itself.
    for (ShapeLine& l : offsets_) ShapeLineFree(l);
}

double SymbolRunner::PaperToSymbol(double mm) const
{
    if (!binding_.Frame) return mm;
    // The frame is asked for a positive length and the sign is put back at the end. If -1 mm
    // measures 2.0 along x and 2.5 along y, the result is -2.5; if either conversion fails, the
    // millimetres come back unchanged.
    double x = 0, y = 0;
    if (!binding_.Frame->PaperLengthToData(std::fabs(mm), x, true) ||
        !binding_.Frame->PaperLengthToData(std::fabs(mm), y, false))
        return mm;
    const double len = std::max(std::fabs(x), std::fabs(y));
    return mm < 0 ? -len : len;
}

const SYMDEF* SymbolRunner::Find(CLineSymbol& owner, int32_t ref, const SYMLIST** list) const
{
    const SYMDEF* def = nullptr;
    if (!owner.FindSymdef(ref, list, &def, false)) return nullptr;
    // The colours are set before the parts run, and they stay set even if the run then returns
    // false.
    owner.SetCurrentColors(def->DRAWCOLOR, def->MASKCOLOR);
    return def;
}

const SYMDEF* SymbolRunner::RunAlongLine(CLineSymbol& owner, const ShapeLine& line, int32_t ref)
{
    if (line.PointCount < 2) return nullptr;
    // The test relies on the caller having filled Bounds. A vertical or horizontal line passes,
    // since only one of its extents is zero.
    const FRect& b = line.Bounds;
    if (b.x0 == b.x1 && b.y0 == b.y1) return nullptr;
    const SYMLIST* list = nullptr;
    const SYMDEF* def = Find(owner, ref, &list);
    if (!def) return nullptr;
    return ExecuteAlongLine(owner, *list, *def, line) ? def : nullptr;
}

const SYMDEF* SymbolRunner::RunAtPoint(CLineSymbol& owner, int32_t ref, const _FPOINT& point,
                                       double directionDeg, std::vector<_FPOINT>* frame, FRect* rect)
{
    const SYMLIST* list = nullptr;
    const SYMDEF* def = Find(owner, ref, &list);
    if (!def || !ExecuteAtPoint(owner, *list, *def, point, directionDeg)) return nullptr;
    // Each edge is converted on its own and added to the point; directionDeg does not turn the
    // rectangle. With 2 units per millimetre, x0 = -2 at point x = 100 gives 96.
    const FRect r(point.x + PaperToSymbol(def->RECT.x0), point.y + PaperToSymbol(def->RECT.y0),
                  point.x + PaperToSymbol(def->RECT.x1), point.y + PaperToSymbol(def->RECT.y1));
    if (rect) *rect = r;
    // The first corner is repeated to close the outline. On failure neither output is touched.
    if (frame)
        *frame = {_FPOINT(r.x0, r.y0, 0), _FPOINT(r.x1, r.y0, 0), _FPOINT(r.x1, r.y1, 0),
                  _FPOINT(r.x0, r.y1, 0), _FPOINT(r.x0, r.y0, 0)};
    return def;
}

const SYMDEF* SymbolRunner::RunOverPolygon(CLineSymbol& owner, int32_t ref, int32_t polygon,
                                           double directionDeg, std::vector<_FPOINT>& placements,
                                           std::vector<_FPOINT>& frame)
{
    // Clearing comes before the lookup so that an unknown reference cannot leave results of an
    // earlier run behind.
    placements.clear();
    frame.clear();
    const SYMLIST* list = nullptr;
    const SYMDEF* def = Find(owner, ref, &list);
    if (!def || !ExecuteOverPolygon(owner, *list, *def, polygon, directionDeg, placements)) return nullptr;
    const FRect r(PaperToSymbol(def->RECT.x0), PaperToSymbol(def->RECT.y0), PaperToSymbol(def->RECT.x1),
                  PaperToSymbol(def->RECT.y1));
    // This frame stays relative to the symbol's origin, unlike the one in RunAtPoint. It is left
    // empty only when the converted RECT is a single point.
    if (r.x0 != r.x1 || r.y0 != r.y1)
        frame = {_FPOINT(r.x0, r.y0, 0), _FPOINT(r.x1, r.y0, 0), _FPOINT(r.x1, r.y1, 0),
                 _FPOINT(r.x0, r.y1, 0), _FPOINT(r.x0, r.y0, 0)};
    return def;
}

const SYMDEF* SymbolRunner::RunOverArea(CLineSymbol& owner, int32_t ref, double cx, double cy, double width,
                                        double height, std::vector<_FPOINT>& offsets)
{
    offsets.clear();
    const SYMLIST* list = nullptr;
    const SYMDEF* def = Find(owner, ref, &list);
    // A centre of 10 and a width of 4 give the x range 8 to 12.
    const FRect rect(cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2);
    if (!def || !ExecuteOverArea(owner, *list, *def, rect, offsets)) return nullptr;
    return def;
}

int SymbolRunner::GetFrameAtPoint(CLineSymbol& owner, int32_t ref, const _FPOINT& point, FRect& out)
{
    // The output is emptied first, so every failure leaves an empty rectangle. A successful call
    // really runs the parts, so their shapes stay in the bound list.
    out = FRect();
    FRect r;
    if (!RunAtPoint(owner, ref, point, 0, nullptr, &r)) return 0;
    out = r;
    return 1;
}
