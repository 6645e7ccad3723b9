/*
 * Supports the drawing of point symbols with small helpers: it assigns database fields to symbol
 * roles, orders stacked patterns, reads and patches the head of a vector symbol's blob, turns
 * millimetre sizes into device pixels, drops repeated positions and computes label offsets. The
 * helpers can be called in any order; only DupCheckGrid keeps state between calls, namely the
 * positions kept since its last Reset().
 */
#include "engine/paint/point_symbols.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "engine/base/qem_style_file.h"
#include "engine/base/qem_style_xml.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/style/qem_sys_env.h"
#include "util/core/zu_profile.h"

namespace {

// The role a sub-key field's types give it (linked fields followed); an
// alpha field takes the size role when the alpha role is to be passed by.
int32_t* RoleOf(QemDb* db, int32_t i, SymbolAttrFields& out, bool passAlpha)
{
    const int32_t a = db->GetFieldTypeEx(i, 1, 10), t = db->GetFieldTypeEx(i, 0, 10);
    // Alpha is tested before size, since an alpha field whose other type is real would otherwise
    // match the size test below.
    if (t == kFieldAlpha && !passAlpha) return &out.alpha;
    if (a == kFieldReal || t == kFieldNumeric) return &out.size;
    if (a == kFieldRotation) return &out.rotation;
    if (a == kFieldBool) return &out.drawFlag;
    if (a == kFieldColor) return &out.colour;
    if (a == kFieldTextSize) return &out.sizeBox;
    return nullptr;
}

}  // namespace

// A flag byte is cleared once its field has a role, which keeps the field out of the second round.
// With two size fields flagged 2 at indexes 1 and 4, the first round sets size to 1, then to 4,
// and clears both flags. A null database leaves every role at -1.
void FindSymbolAttrFields(QemDb* db, const std::vector<uint8_t>& flags, SymbolAttrFields& out)
{
    out = SymbolAttrFields();
    if (!db) return;
    std::vector<uint8_t> work(flags);
    const int32_t n = std::min<int32_t>(db->GetFieldCount(), int32_t(work.size()));
    // First round: a later field of a role replaces an earlier one (the
    // first alpha field stays).
    for (int32_t i = 0; i < n; ++i) {
        uint8_t& f = work[size_t(i)];
        if (f & 1) {
            if (db->GetFieldTypeEx(i, 1, 1) == kFieldInteger ||
                db->GetFieldTypeEx(i, 0, 1) == kFieldNumeric) {
                out.renderKey = i;
                f = 0;
                continue;
            }
        }
        // A field with both bits set whose type does not suit a render key still gets its chance
        // at a role here.
        if (!(f & 2)) continue;
        int32_t* role = RoleOf(db, i, out, out.alpha >= 0);
        if (role) {
            *role = i;
            f = 0;
        }
    }
    // Second round: what is left fills the roles still empty.
    for (int32_t i = 0; i < n; ++i) {
        uint8_t& f = work[size_t(i)];
        if (!f) continue;
        // A real field becomes the render key only when the first round found no integer or
        // numeric one.
        if ((f & 1) && out.renderKey < 0) {
            const int32_t a = db->GetFieldTypeEx(i, 1, 1);
            if (a == kFieldReal || a == kFieldNumeric) {
                out.renderKey = i;
                f = 0;
                continue;
            }
        }
        int32_t* role = RoleOf(db, i, out, out.alpha >= 0);
        if (role && *role < 0) {
            *role = i;
            f = 0;
        }
    }
}

// The address decides between equal orders because qsort is not stable; without it their sequence
// could vary. Entries 0 and 3 of one table with equal order come out as 3, 0.
int ComparePntPatOrder(const PntPat* const* a, const PntPat* const* b)
{
    const int oa = PntPatStackOrder(**a), ob = PntPatStackOrder(**b);
    if (oa != ob) return oa < ob ? -1 : 1;
    if (*a == *b) return 0;
    // Patterns of one table: the later entry sorts first.
    return std::less<const PntPat*>()(*a, *b) ? 1 : -1;
}

// The frame fills bytes 8 to 39 of the head, just before the rotation at byte 40. On false, rect
// is left untouched.
bool PntPatSymbolRect(const PntPat& p, double rect[4])
{
    if ((PntPatGetKind(p) & 3) != 2 || p.PatternData.Size() < kVPatHeadSize) return false;
    std::memcpy(rect, p.PatternData.Data() + 8, 4 * sizeof(double));
    return true;
}

void PntPatSetSymbolRotation(PntPat& p, float degrees)
{
    if (p.PatternData.Size() < kVPatHeadSize) return;
    float stored;
    std::memcpy(&stored, p.PatternData.Data() + 40, sizeof stored);
    // Most symbols are drawn unturned: their shared bytes stay uncopied.
    if (stored == degrees) return;
    // QByteArray shares its data until written: the non-const data() detaches this copy, so other
    // holders of the blob keep their rotation.
    QByteArray bytes = p.PatternData.Bytes();
    std::memcpy(bytes.data() + 40, &degrees, sizeof degrees);
    p.PatternData.Set(std::move(bytes));
}

SymbolLimits ReadSymbolLimits(const QemSysEnv* env, int dpi)
{
    SymbolLimits out;
    if (!env || env->SymbolLimits.Size != SymbolSizeLimits::kSize) return out;
    const SymbolSizeLimits& s = env->SymbolLimits;
    // Rounds to the nearest pixel: 5 mm at 96 dpi is 18.9, so 19. A limit of 0.1 mm gives 0 pixels
    // but still counts as set.
    auto pixels = [dpi](double mm) { return int(mm / 25.4 * dpi + 0.5); };
    // A limit beyond a metre of paper is no limit.
    if (s.MinSize > 0 && s.MinSize <= 1000) out.minimum = {pixels(s.MinSize), s.MinFlag ? 1 : 0};
    if (s.MaxSize > 0 && s.MaxSize <= 1000) out.maximum = {pixels(s.MaxSize), s.MaxFlag ? 1 : 0};
    return out;
}

int MarkRadius(double metricMm, int dpi)
{
    // A metric out of all measure takes the default.
    if (!(metricMm >= 0 && metricMm <= 1000)) metricMm = 2.5;
    return int(metricMm / 2 / 25.4 * dpi + 0.5);
}

DupCheckGrid::DupCheckGrid(bool enabled)
    : DupCheckGrid(
          enabled,
          enabled ? ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("DupCheckRange"), 4) : 4)
{
}

DupCheckGrid::DupCheckGrid(bool enabled, int range) : range_(range)
{
    // An empty cell table is what marks the grid as disabled; there is no separate flag.
    if (enabled) cells_.resize(kCells);
}

// A dropped point is not stored, so a chain of close points cannot creep: with range 4, of x = 0,
// 3 and 6 on one row the 3 is dropped and the 6 is kept. Full coordinates are compared, so (1027,
// 5) shares a cell with (3, 5) yet is 1024 away.
bool DupCheckGrid::CheckAndAdd(const POINT& p)
{
    if (cells_.empty()) return false;
    std::vector<POINT>& cell = cells_[size_t(CellIndex(p))];
    for (const POINT& q : cell)
        if (std::abs(q.y - p.y) + std::abs(q.x - p.x) <= range_) return true;
    // 0, 10, 30, 70, ... positions.
    if (cell.size() == cell.capacity()) cell.reserve(cell.capacity() * 2 + 10);
    cell.push_back(p);
    return false;
}

void DupCheckGrid::Reset()
{
    for (std::vector<POINT>& cell : cells_) cell.clear();
}

// Radius 5, a 30 by 8 symbol and margin 0.5 give max(5, 15) = 15 and max(5, 4) = 5, then 22 and 7.
// A margin of -1 gives 0. NaN must be replaced before the clamp, which would let it through to the
// integer conversion.
void LabelOffsetFromExtent(int markRadius, int symbolWidth, int symbolHeight, double margin, int& dx, int& dy)
{
    dx = std::max(markRadius, symbolWidth / 2);
    dy = std::max(markRadius, symbolHeight / 2);
    if (!std::isfinite(margin)) margin = 0;
    margin = std::clamp(margin, -1.0, 100.0);
    dx = int((1 + margin) * dx);
    dy = int((1 + margin) * dy);
}
