/*
 * Finds the attribute fields that restyle an arc and gives the painters their shared helpers for
 * stroke order, smoothing, points along a line and label colours. A binding has an order of use:
 * Init clears it and stores the table, FindRoleFields then searches that table, and the record is
 * set last, because Init resets it. The other helpers stand alone; of them only the smoothing
 * guard carries state from one call to the next.
 */
#include "engine/paint/arc_style.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "engine/base/qem_style_xml.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_geom.h"

// The members not listed (cleared, the two values, the text offset) keep their zero initialisers.
__UPOS::__UPOS(int idIn, double x, double y, double z, uint32_t flagIn, int groupIn)
    : id(idIn), flag(flagIn), group(groupIn), position(x, y, z)
{
}

// Works on a copy of the role bytes: pass 1 zeroes each field it places, so pass 2 sees just those
// left over. Fields beyond the end of roles are not looked at, and without a table all six results
// are -1.
void FindArcRoleFields(QemDb* db, const std::vector<uint8_t>& roles, std::array<int32_t, 6>& out)
{
    out.fill(-1);
    if (!db) return;
    std::vector<uint8_t> work(roles);
    const int32_t n = std::min<int32_t>(db->GetFieldCount(), int32_t(work.size()));
    // Pass 1: a later field of a role replaces an earlier one (opacity aside).
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t role = work[size_t(i)];
        if (!role) continue;
        if (role & 1) {
            const int32_t keyType = db->GetFieldTypeEx(i, 0, 1), keyBase = db->GetFieldTypeEx(i, 1, 1);
            if (keyBase == kFieldInteger || keyType == kFieldNumeric) {
                out[kArcRoleKey] = i;
                work[size_t(i)] = 0;
                continue;
            }
        }
        if (!(role & 2)) continue;
        const int32_t type = db->GetFieldTypeEx(i, 0, 10), base = db->GetFieldTypeEx(i, 1, 10);
        int role1 = -1;
        if (type == kFieldAlpha) {
            if (out[kArcRoleOpacity] < 0) role1 = kArcRoleOpacity;
        } else if (base == kFieldReal || type == kFieldNumeric) {
            role1 = kArcRoleWidth;
        } else if (base == kFieldColor) {
            role1 = kArcRoleColor;
        } else if (base == kFieldBool) {
            role1 = kArcRoleLogical;
        }
        if (role1 >= 0) {
            out[size_t(role1)] = i;
            work[size_t(i)] = 0;
        }
    }
    // Pass 2: what remains fills the roles still empty.
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t role = work[size_t(i)];
        if (!role) continue;
        if ((role & 1) && out[kArcRoleKey] < 0 && db->GetFieldTypeEx(i, 1, 1) == kFieldReal) {
            out[kArcRoleKey] = i;
            continue;
        }
        // Bit 1 is not asked for in this pass, so a field marked only as a key can still become a
        // style field: an integer and a real field with roles {1, 1} give key 0 and width 1.
        // Rotation is filled here alone.
        const int32_t type = db->GetFieldTypeEx(i, 0, 10), base = db->GetFieldTypeEx(i, 1, 10);
        if (type == kFieldAlpha && out[kArcRoleOpacity] < 0)
            out[kArcRoleOpacity] = i;
        else if ((base == kFieldReal || type == kFieldNumeric) && out[kArcRoleWidth] < 0)
            out[kArcRoleWidth] = i;
        else if (base == kFieldColor && out[kArcRoleColor] < 0)
            out[kArcRoleColor] = i;
        else if (base == kFieldBool && out[kArcRoleLogical] < 0)
            out[kArcRoleLogical] = i;
        else if (base == kFieldRotation && out[kArcRoleRotation] < 0)
            out[kArcRoleRotation] = i;
    }
}

void ArcStyleBinding::Init(RenderParams* paramsIn, QemDb* dbIn, const ArcPen* pen, int other, int fixed,
                           int noSelection, int noMark)
{
    recordId = 0;
    record = nullptr;
    params = paramsIn;
    db = dbIn;
    otherLayer = other;
    styleFixed = fixed;
    noSelectionLook = noSelection;
    noMarkLook = noMark;
    fields.fill(-1);
    renderKey = 0;
    usedDefault = 0;
    defaultPen = pen ? *pen : ArcPen();
}

void ArcStyleBinding::FindRoleFields(const std::vector<uint8_t>& roles)
{
    FindArcRoleFields(db, roles, fields);
}

uint32_t ArcStyleBinding::Flag() const { return record ? record->Flag : 0; }

int CompareArcPenOrder(const ArcPen** a, const ArcPen** b)
{
    if ((*a)->Order != (*b)->Order) return (*a)->Order < (*b)->Order ? -1 : 1;
    // Pens of one table: the later entry sorts first.
    if (*a == *b) return 0;
    // std::less gives a total order of pointers even where the built-in < is unspecified. Stroke
    // orders 1, 0, 1 sort as entries 1, 2, 0.
    return std::less<const ArcPen*>()(*a, *b) ? 1 : -1;
}

double ArcPenSymbolHeight(const ArcPen& pen)
{
    // The second double read below ends at byte 40, hence the size check. memcpy is used since the
    // bytes need not be aligned for a double.
    if (!ArcPenHasSymbolPat(pen) || pen.Symbol.Size() < 40) return 0;
    double bottom = 0, top = 0;
    std::memcpy(&bottom, pen.Symbol.Data() + 16, 8);
    std::memcpy(&top, pen.Symbol.Data() + 32, 8);
    const double h = top - bottom;
    return std::isfinite(h) ? h : 0;
}

void SmoothingModeGuard::Set(ZuGdi* gdi, int mode)
{
    // A repeated Set first gives the earlier object its own mode back, so saved_ belongs to the
    // object in gdi_. That object must outlive the guard, whose destructor restores it.
    Restore();
    gdi_ = gdi;
    if (!gdi_) return;
    saved_ = gdi_->GetSmoothingMode();
    gdi_->SetSmoothingMode(mode);
}

void SmoothingModeGuard::Restore()
{
    if (gdi_) gdi_->SetSmoothingMode(saved_);
    gdi_ = nullptr;
}

int PointAlongPolyline(const std::vector<_FPOINT>* pointsIn, const std::vector<double>* lengthsIn, int start,
                       double distance, _FPOINT* out)
{
    const std::vector<_FPOINT>& p = *pointsIn;
    const std::vector<double>& len = *lengthsIn;
    const int n = int(p.size());
    if (n == 0) return 0;
    if (n == 1) {
        *out = _FPOINT(p[0].x, p[0].y, 0);
        return 0;
    }
    start = std::clamp(start, 0, n - 1);
    const int segments = std::min(n - 1, int(len.size()));
    if (distance >= 0) {
        double sum = 0;
        for (int k = start; k < segments; ++k) {
            // rest is the length from the wanted point to the end of segment k, so t weights the
            // segment's start. On (0,0), (10,0), (10,10) a distance of 15 from point 0 leaves -5
            // in the first segment and 5 in the second: t = 0.5, the point (10, 5). Segments of
            // length 0 are passed over, which avoids dividing by 0.
            const double rest = sum + len[size_t(k)] - distance;
            if (rest >= 0 && len[size_t(k)] > 0) {
                const double t = rest / len[size_t(k)];
                out->x = t * p[size_t(k)].x + (1 - t) * p[size_t(k) + 1].x;
                out->y = t * p[size_t(k)].y + (1 - t) * p[size_t(k) + 1].y;
                out->z = ZuGeom::LineAnglePi(p[size_t(k) + 1].x - p[size_t(k)].x,
                                             p[size_t(k) + 1].y - p[size_t(k)].y);
                return 1;
            }
            sum += len[size_t(k)];
        }
        const _FPOINT& last = p[size_t(n) - 1];
        const _FPOINT& before = p[size_t(n) - 2];
        *out = _FPOINT(last.x, last.y, ZuGeom::LineAngleHalfPi(last.x - before.x, last.y - before.y));
        return 0;
    }
    const double want = -distance;
    double sum = 0;
    // The same walk towards point 0: from point 2 of that line, -12 leaves -2, then 8, so t = 0.8
    // and the point is (8, 0). The angle is still that of the forward direction.
    for (int k = std::min(start, segments); k > 0; --k) {
        const double l = len[size_t(k) - 1];
        sum += l;
        const double rest = sum - want;
        if (rest >= 0 && l > 0) {
            const double t = rest / l;
            out->x = t * p[size_t(k)].x + (1 - t) * p[size_t(k) - 1].x;
            out->y = t * p[size_t(k)].y + (1 - t) * p[size_t(k) - 1].y;
            out->z =
                ZuGeom::LineAnglePi(p[size_t(k)].x - p[size_t(k) - 1].x, p[size_t(k)].y - p[size_t(k) - 1].y);
            return 1;
        }
    }
    *out = _FPOINT(p[0].x, p[0].y, ZuGeom::LineAngleHalfPi(p[1].x - p[0].x, p[1].y - p[0].y));
    return 0;
}

COLORREF LabelContrastColor(COLORREF c)
{
    // Channels wrap separately: 0x80 becomes 0xFE and 0xFF becomes 0x7D. The top byte of c is
    // dropped.
    const uint32_t r = ((c & 0xFF) + 126) & 0xFF;
    const uint32_t g = (((c >> 8) & 0xFF) + 126) & 0xFF;
    const uint32_t b = (((c >> 16) & 0xFF) + 126) & 0xFF;
    return r | g << 8 | b << 16;
}

// Assigning a fresh cell restores the member initialisers, which are not all zero: fieldIndex
// returns to -1.
void DbCellValue::Clear(QemDbCell* v) { *v = QemDbCell{}; }
