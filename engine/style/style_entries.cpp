#include "engine/style/style_entries.h"

#include <algorithm>
#include <tuple>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_style_xml.h"

using namespace QemBytes;

void ArcPenCopy(ArcPen& dst, const ArcPen& src)
{
    if (&dst == &src) return;
    dst = src;
    if (!src.Symbol.HasData() || src.SymbolSize == 0) {
        dst.Symbol.Clear();
        dst.SymbolSize = 0;
    }
}

void PolBrushCopy(PolBrush& dst, const PolBrush& src)
{
    if (&dst != &src) dst = src;
}

void PntPatCopy(PntPat& dst, const PntPat& src)
{
    if (&dst == &src) return;
    dst = src;
    if ((PntPatGetKind(src) & 3) != 2 || src.PatternData.Size() < kVPatHeadSize) return;
    const int64_t own = int64_t{GetI32(src.PatternData.Data() + 48)} + kVPatHeadSize;
    const int64_t length = std::min({own, int64_t{src.PatternSize}, src.PatternData.Size()});
    if (length < kVPatHeadSize) {
        PntPatFree(dst);
        return;
    }
    QByteArray bytes = src.PatternData.Bytes().left(static_cast<qsizetype>(length));
    PutI32(reinterpret_cast<uint8_t*>(bytes.data()) + 48, static_cast<int32_t>(length - kVPatHeadSize));
    dst.PatternData.Set(bytes);
    dst.PatternSize = static_cast<int32_t>(length);
}

void ArcPenFree(ArcPen& pen)
{
    pen.BitmapPattern.Clear();
    pen.Symbol.Clear();
    pen.SymbolSize = 0;
    pen.VpatPen &= ~kArcPenHasSymbol;
}

void PolBrushFree(PolBrush& brush)
{
    brush.PatternData.Clear();
    brush.PatternSize = 0;
}

void PntPatFree(PntPat& pattern)
{
    pattern.PatternData.Clear();
    pattern.PatternSize = 0;
}

namespace {

bool SameBlob(const StyleBlob& a, const StyleBlob& b)
{
    return a.Bytes().constData() == b.Bytes().constData() || a == b;
}

}  // namespace

bool ArcPenEquals(const ArcPen& a, const ArcPen& b)
{
    if (a.Style != b.Style || a.Pattern != b.Pattern || a.Color != b.Color || a.Width != b.Width ||
        a.DashCount != b.DashCount || a.ArcPenFlags != b.ArcPenFlags || a.Line2D != b.Line2D ||
        a.SymbolSize != b.SymbolSize || a.Factor != b.Factor || a.VpatPen != b.VpatPen ||
        a.FixSize != b.FixSize || a.WidthCtrl != b.WidthCtrl)
        return false;
    const int dashes = std::min<int>(a.DashCount, kStyleDashMax);
    if (!std::equal(a.DashStyle, a.DashStyle + dashes, b.DashStyle)) return false;
    return SameBlob(a.BitmapPattern, b.BitmapPattern) && SameBlob(a.Symbol, b.Symbol);
}

void ScaleArcPen(ArcPen& pen, double k)
{
    if (k == 0) return;
    pen.Width = static_cast<float>(pen.Width * k);
    if (pen.DashCount == 0) return;
    for (float& d : pen.DashStyle) d = static_cast<float>(d * k);
}

void ScaleArcPenCopy(const ArcPen& src, double k, ArcPen& dst)
{
    dst = src;
    ScaleArcPen(dst, k);
}

void ArcPenFromSymbolItem(const CompactPen& body, double k, ArcPen& dst)
{
    ArcPenFromCompact(body, dst);
    ScaleArcPen(dst, k);
}

bool ArcPenSortsBefore(const ArcPen& a, const ArcPen& b)
{
    return std::tie(a.Range0, a.Range1, a.Order) < std::tie(b.Range0, b.Range1, b.Order);
}

bool PolBrushSortsBefore(const PolBrush& a, const PolBrush& b)
{
    return std::tie(a.Range0, a.Range1) < std::tie(b.Range0, b.Range1);
}

bool PntPatSortsBefore(const PntPat& a, const PntPat& b)
{
    return std::tie(a.Range0, a.Range1, a.Order) < std::tie(b.Range0, b.Range1, b.Order);
}
