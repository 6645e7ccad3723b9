// Grid labels: the texts of every label mode, the label step that keeps a
// few dozen labels per family, edge labels where lines leave the view
// (kept off each other by their recorded rectangles) and longitude and
// latitude pairs at graticule crossings, in a bold font fitted to the
// available length.
#include <algorithm>
#include <cmath>

#include "engine/paint/qem_paint.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_geom_decimal.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_number.h"
#include "util/gfx/zu_geom.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

const QString kSection = QStringLiteral("SystemEnvMgr");

// Ratios such as 2200 / 100 come out a hair off the whole number they are.
double SnapWhole(double u)
{
    // The tolerance grows with the value: 22.000000000000004 becomes 22, while 22.5 stays as it
    // is.
    const double r = std::round(u);
    return std::fabs(u - r) <= 1e-9 * std::fabs(u) ? r : u;
}

// A tiny value such as 1e-12 is not whole, because the tolerance shrinks with it; exact 0 is.
bool IsWhole(double u) { return SnapWhole(u) == std::round(u); }

// The smallest count of decimals (up to `most`) that shows the interval.
int DecimalsOf(double interval, int most)
{
    // Multiplies by ten until the value is whole: 0.25, 2.5, 25 gives 2 decimals. One third never
    // gets there and returns the limit.
    double v = std::fabs(interval);
    for (int q = 0; q < most; ++q, v *= 10)
        if (IsWhole(v)) return q;
    return most;
}

// Relies on the text ending in seconds and, before them, minutes, three characters each with the
// separator. An interval of 0.5 degrees drops the seconds; 1 degree or more drops the minutes too.
QString CutSexagesimal(QString text, double interval)
{
    const double a = std::fabs(interval);
    if (a >= 1.0 / 60) text.chop(3);
    if (a >= 1) text.chop(3);
    return text;
}

// The sign is lost here, so west and south read like east and north.
QString DmsSigns(double value)
{
    std::array<QString, 6> parts;
    ZuStr::FormatDmsParts(std::fabs(value), 0, parts);
    return parts[0] + QChar(0x00B0) + parts[1] + QChar(0x2032) + parts[2] + QChar(0x2033);
}

double Normalised(double value, bool longitude)
{
    return longitude ? ZuGeom::NormalizeDegrees(value) : ZuGeom::UprightDegrees(value);
}

// A convex quadrilateral holds the point (edges included).
bool QuadHolds(const QemPaint::_RECTPOS& r, const POINT& p)
{
    // The point is inside when it lies on the same side of all four edges, whichever way the
    // corners run. A zero cross product means it is on an edge's line and decides nothing. The
    // arithmetic is in double so large coordinates cannot overflow.
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const POINT& a = r.pt[i];
        const POINT& b = r.pt[(i + 1) % 4];
        const double cross = double(b.x - a.x) * (p.y - a.y) - double(b.y - a.y) * (p.x - a.x);
        const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        if (s == 0) continue;
        if (sign == 0)
            sign = s;
        else if (s != sign)
            return false;
    }
    return true;
}

_FPOINT F(const POINT& p) { return _FPOINT(p.x, p.y); }
_FPOINT F(const _LPOINT& p) { return _FPOINT(p.x, p.y); }

// The font of one family's labels after the settings: false when the
// family's height is 0.
bool ApplyFamily(const GridLabelSettings& s, bool vertical, double rotation, int dpi, LOGFONTW& lf,
                 int& height, CDC* dc)
{
    // Makes the angle non-negative, because fmod keeps the sign of its argument.
    double r = rotation;
    if (r < 0) r += 360;
    int escapement = 0;
    if (vertical) {
        lf.lfItalic = BYTE(s.yItalic ? 1 : 0);
        // Tenths of a degree, kept from -90 up to just below 90 so text is never upside down. A
        // rotation of 30 gives -600 here and 300 for the other family.
        if (s.yRot) escapement = RoundToInt((std::fmod(r, 180) - 90) * 10);
        if (s.colorsDiffer && dc) dc->SetTextColor(s.yColor & 0xFFFFFF);
        // Heights are stored for 96 dpi: 12 becomes 18 at 144 dpi.
        height = s.yHeight * dpi / 96;
    } else {
        lf.lfItalic = BYTE(s.xItalic ? 1 : 0);
        if (s.xRot) escapement = RoundToInt((std::fmod(r + 90, 180) - 90) * 10);
        if (s.colorsDiffer && dc) dc->SetTextColor(s.xColor & 0xFFFFFF);
        height = s.xHeight * dpi / 96;
    }
    // GDI's compatible graphics mode expects both angles to be equal.
    lf.lfEscapement = lf.lfOrientation = escapement;
    return height != 0;
}

}  // namespace

// The transform's angle takes precedence; angle_ counts only without a transform.
double QemPaint::RotationDeg() const
{
    const double radians = transform_ ? transform_->GetAngle() : angle_;
    return radians / kPi * 180;
}

// Colours are read on each call because the default can differ between calls. The rest is read
// once, so a later fontHeight has no effect while loaded stays set.
void QemPaint::LoadGridLabelSettings(int fontHeight, COLORREF defaultColour)
{
    GridLabelSettings& s = gridLabels_;
    s.xColor = ZuProfile::GetColor(kSection, QStringLiteral("AX-Color"), defaultColour);
    s.yColor = ZuProfile::GetColor(kSection, QStringLiteral("AY-Color"), defaultColour);
    s.colorsDiffer = s.xColor != defaultColour || s.yColor != defaultColour;
    if (s.loaded) return;
    const int dpi = logPixels_ > 0 ? logPixels_ : 96;
    // Converts to the 96 dpi basis that ApplyFamily scales back from: 18 at 144 dpi is stored as
    // 12.
    const int height = fontHeight * 96 / dpi;
    s.xItalic = ZuProfile::GetInt(kSection, QStringLiteral("AX-Italic"), 0);
    s.yItalic = ZuProfile::GetInt(kSection, QStringLiteral("AY-Italic"), 0);
    s.xRot = ZuProfile::GetInt(kSection, QStringLiteral("AX-Rot"), 0);
    s.yRot = ZuProfile::GetInt(kSection, QStringLiteral("AY-Rot"), 0);
    s.xHeight = ZuProfile::GetInt(kSection, QStringLiteral("AX-Height"), height);
    s.yHeight = ZuProfile::GetInt(kSection, QStringLiteral("AY-Height"), height);
    s.crossCheck = ZuProfile::GetInt(kSection, QStringLiteral("A-CrossCheck"), 1);
    s.relocate = ZuProfile::GetInt(kSection, QStringLiteral("A-Relocate"), 0);
    s.loaded = 1;
}

// Returns 1 or a tenth of the line count. It counts the ticks that fall on ever rounder multiples
// of the interval, and thins the labels only if the chosen level still holds more than 10. For 35
// lines at multiples 1 to 35, only 10, 20 and 30 reach the next level, too few, so level 0 with
// all 35 is used and the step is 3.
int QemPaint::GridLabelStep(const __GRIDTICK* ticks, int count, int mode, double interval)
{
    if (mode == 2 || count < 1) return 1;
    const double span = std::fabs(interval);
    if (!(span > 0)) return 1;
    const double k = span >= 1 ? 1 : 10;
    constexpr int kLevels = 27;
    double series[kLevels];
    // Builds 10, 20, 50, 100, 200, 500 and so on.
    for (int i = 0, m = 0; i < kLevels; ++i) {
        static constexpr double kMantissa[3] = {1, 2, 5};
        series[i] = kMantissa[i % 3] * 10 * std::pow(10.0, m);
        if (i % 3 == 2) ++m;
    }
    int counts[kLevels] = {};
    for (int i = 0; i < count; ++i) {
        const double u = SnapWhole(ticks[i].value * k / span);
        int level = 0;
        while (level < kLevels && std::floor(u / series[level]) * series[level] == u) ++level;
        // A tick counts for its level and all below, so counts[0] is always the full count. Zero
        // passes all 27 tests, and the min keeps it inside the array.
        for (int j = 0; j <= std::min(level, kLevels - 1); ++j) ++counts[j];
    }
    // Takes the roundest level with at least 4 ticks, then one level finer if that has no more
    // than 6.
    int e = kLevels - 1;
    while (e >= 1 && counts[e] < 4) --e;
    if (e > 0 && counts[e - 1] <= 6) --e;
    return counts[e] > 10 ? std::max(1, count / 10) : 1;
}

// In mode 2, flag 0x10 marks longitudes, 0x1000 asks for degree signs and 0x2000 for degrees and
// minutes; the earlier test wins. The other modes print plain numbers with as many decimals as the
// interval needs, and an unknown mode gives an empty text.
QString QemPaint::FormatEdgeLabel(double value, int mode, double interval, int flags, int hemisphere)
{
    const bool vertical = (flags & 0x10) != 0;
    switch (mode) {
        case 2: {
            const double v = Normalised(value, vertical);
            if (flags & 0x1000) return DmsSigns(v);
            if (flags & 0x2000) return CutSexagesimal(ZuStr::FormatDegMin(std::fabs(v), 2), interval);
            QString text;
            if (hemisphere)
                text = QString::fromUtf16(vertical ? ZuStr::FormatLongitude(value, 0)
                                                   : ZuStr::FormatLatitude(value, 0));
            else
                text = ZuStr::FormatDmsString(std::fabs(v), 0);
            return CutSexagesimal(text, interval);
        }
        case 3:
            return ZuStr::FormatFixed(value, DecimalsOf(interval, 3));
        case 1:
        case 4:
            return ZuStr::FormatFixed(value, DecimalsOf(interval, 8));
        default:
            return QString();
    }
}

QString QemPaint::FormatGridLabel(double value, int mode, double interval, int degreeSigns, int longitude)
{
    if (mode == 2) {
        if (degreeSigns) return DmsSigns(ZuGeom::NormalizeDegrees(value));
        return CutSexagesimal(ZuStr::FormatDmsString(std::fabs(Normalised(value, longitude != 0)), 0),
                              interval);
    }
    // These modes ignore flags and hemisphere, so zeros are enough.
    if (mode == 1 || mode == 3 || mode == 4) return FormatEdgeLabel(value, mode, interval, 0, 0);
    return QString();
}

// On 1 the caller owns the font in out and must delete it; on 0 out is null. The text must fit
// with a fifth to spare.
int QemPaint::FitGridLabelFont(CDC* dc, int length, const QString& text, const LOGFONTW& font,
                               HFONT& out) const
{
    out = nullptr;
    if (!dc) return 0;
    LOGFONTW lf = font;
    // A negative height asks GDI for character height rather than cell height.
    lf.lfHeight = -std::abs(lf.lfHeight);
    lf.lfWidth = 0;
    lf.lfWeight = 800;
    HFONT made = CreateFontIndirectW(lf);
    HFONT old = dc->SelectObject(made);
    const int width = dc->GetTextExtent(text).cx;
    dc->SelectObject(old);
    // A text 125 wide on a length of 100 gives 1.25 * 1.2 = 1.5, so height 24 shrinks to 16. With
    // no length the ratio is huge, and the height test below then fails.
    const double ratio = length > 0 ? double(width) / length * 1.2 : (width > 0 ? 1e9 : 0);
    if (ratio < 1) {
        out = made;
        return 1;
    }
    DeleteObject(made);
    lf.lfHeight = int(lf.lfHeight / ratio);
    // Only a shrunken font is held to this minimum; one that fitted at once is kept at its size.
    if (std::abs(lf.lfHeight) < 7) return 0;
    out = CreateFontIndirectW(lf);
    return 1;
}

// Moves the anchor inward from a nearby view edge and sets flags to match. The low bits are GDI
// alignment, 2 for right and 8 for bottom; the high bits record the edge. With margin 3, a point
// at x = 5 beside a left edge at 0 is within 12, so it moves to 8 with flags 0x8000.
POINT QemPaint::PlaceEdgeLabel(const POINT& p, const FRect& clip, int& flags, int margin, int escapement)
{
    const double nearLimit = 4.0 * margin;
    POINT anchor = p;
    flags = 0;
    bool edge = false;
    if (std::fabs(p.x - clip.x0) < nearLimit) {
        anchor.x = p.x + margin;
        flags = 0x8000 + (escapement < 0 ? 8 : 0);
        edge = true;
    } else if (std::fabs(p.x - clip.x1) < nearLimit) {
        anchor.x = p.x - margin;
        flags = 0x4000 + 2 + (escapement > 0 ? 8 : 0);
        edge = true;
    }
    if (std::fabs(p.y - clip.y0) < nearLimit) {
        anchor.y = p.y + margin;
        flags += 0x2000 + (escapement > 0 ? 2 : 0);
        edge = true;
    } else if (std::fabs(p.y - clip.y1) < nearLimit) {
        anchor.y = p.y - margin;
        flags += 0x1000 + 8 + (escapement < 0 ? 2 : 0);
        edge = true;
    }
    // The line ends inside the view, and PlaceGridLabel refuses this value.
    if (!edge) flags = -1;
    return anchor;
}

// Keeps the anchor and changes only the alignment, so the label flips to the other side of it. The
// edge bits are dropped, as nothing later reads them. Corners on the y1 edge have no alternative
// and give -1.
int QemPaint::RelocateEdgeLabel(int flags)
{
    if ((flags & 0x8000) && (flags & 0x1000)) return -1;
    if (flags & 0x8000) return 8;
    if ((flags & 0x4000) && (flags & 0x1000)) return -1;
    if (flags & 0x4000) return 10;
    if (flags & 0x2000) return 2;
    if (flags & 0x1000) return 10;
    return flags;
}

// Corners run around the box from the text's own top left, the order the edge and containment
// tests need. At (100, 50), a 40 by 10 text with flags 10 and no rotation spans 60 to 100 across
// and 40 to 50 down.
QemPaint::_RECTPOS QemPaint::CalcLabelBox(int x, int y, int width, int height, int flags, int escapement)
{
    const double theta = escapement / 1800.0 * kPi;
    // Minus sine because device y grows downward while the escapement turns counterclockwise.
    const int ex = int(width * std::cos(theta)), ey = int(-width * std::sin(theta));
    const int hx = int(height * std::sin(theta)), hy = int(height * std::cos(theta));
    POINT left{x, y}, right{x, y};
    if (flags & 2)
        left = POINT{x - ex, y - ey};
    else
        right = POINT{x + ex, y + ey};
    _RECTPOS r;
    if (flags & 8) {
        r.pt[3] = left;
        r.pt[2] = right;
        r.pt[0] = POINT{left.x - hx, left.y - hy};
        r.pt[1] = POINT{right.x - hx, right.y - hy};
    } else {
        r.pt[0] = left;
        r.pt[1] = right;
        r.pt[3] = POINT{left.x + hx, left.y + hy};
        r.pt[2] = POINT{right.x + hx, right.y + hy};
    }
    return r;
}

void QemPaint::AddLabelBox(std::vector<_RECTPOS>& list, int x, int y, int width, int height, int flags,
                           int escapement)
{
    list.push_back(CalcLabelBox(x, y, width, height, flags, escapement));
}

bool QemPaint::HitsLabelBoxes(const std::vector<_RECTPOS>& list, int x, int y, int width, int height,
                              int flags, int escapement)
{
    const _RECTPOS box = CalcLabelBox(x, y, width, height, flags, escapement);
    // If no edges cross, one box is wholly inside or wholly outside the other, so testing a single
    // corner of each settles it.
    for (const _RECTPOS& other : list) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (ZuGeom::SegmentIntersection(F(box.pt[i]), F(box.pt[(i + 1) % 4]), F(other.pt[j]),
                                                F(other.pt[(j + 1) % 4])) != 0)
                    return true;
        // A label wholly inside another (or around it) covers it as well.
        if (QuadHolds(other, box.pt[0]) || QuadHolds(box, other.pt[0])) return true;
    }
    return false;
}

// The caller must have selected the final font, since the size comes from the dc. A label that
// collides is dropped, or tried once more with the other alignment when relocation is on. Only
// labels actually drawn are recorded.
bool QemPaint::PlaceGridLabel(std::vector<_RECTPOS>& labels, const POINT& anchor, int flags,
                              const QString& text, int escapement)
{
    if (flags == -1 || !dc_) return false;
    const SIZE size = dc_->GetTextExtent(text);
    const int w = size.cx, h = size.cy;
    const GridLabelSettings& s = gridLabels_;
    if (s.crossCheck && HitsLabelBoxes(labels, anchor.x, anchor.y, w, h, flags, escapement)) {
        if (!s.relocate) return false;
        flags = RelocateEdgeLabel(flags);
        if (flags == -1 || HitsLabelBoxes(labels, anchor.x, anchor.y, w, h, flags, escapement)) return false;
    }
    // The low four bits are the alignment; callers put the old one back after their loop.
    dc_->SetTextAlign(UINT(flags & 0xF));
    dc_->TextOut(anchor.x, anchor.y, text);
    AddLabelBox(labels, anchor.x, anchor.y, w, h, flags, escapement);
    return true;
}

void QemPaint::DrawGridLabelsDms(const __GRIDTICK* ticks, int count, std::vector<_RECTPOS>& labels, int mode,
                                 double interval, int flags, const LOGFONTW& font)
{
    if (count < 1 || !ticks || !dc_) return;
    const int dpi = logPixels_ > 0 ? logPixels_ : 96;
    // Millimetres to pixels: at 96 dpi a line must be longer than about 113 pixels, or 378 with
    // degree signs.
    const double minLength = ((flags & 0x1000) ? 100.0 : 30.0) / 25.4 * dpi;
    const int step = GridLabelStep(ticks, count, mode, interval);
    const bool vertical = (flags & 0x10) != 0;

    LOGFONTW lf = font;
    lf.lfWidth = 0;
    int height = 0;
    if (!ApplyFamily(gridLabels_, vertical, RotationDeg(), dpi, lf, height, dc_)) return;
    // The label boxes must turn by the same angle as the font.
    const int escapement = lf.lfEscapement;

    int hemisphere = 0;
    if (mode == 2) {
        const double a = Normalised(ticks[0].value, vertical),
                     b = Normalised(ticks[count - 1].value, vertical);
        // Set when the first and last lines lie on opposite sides of zero: -10 to 10 sets it, 0 to
        // 10 does not.
        hemisphere = (a < 0 && b > 0) || (a > 0 && b < 0);
    }

    // The lines this call labels, with their texts: the font is fitted to
    // the widest of them, so no later label runs past its line.
    struct Item {
        int index;
        double length;
        QString text;
    };
    std::vector<Item> items;
    for (int i = 0, p = 0; i < count; i += step, ++p) {
        // Bit 0 of flags picks the even or the odd labelled lines, so a call with each value
        // covers them all.
        if ((p & 1) != (flags & 1)) continue;
        const __GRIDTICK& t = ticks[i];
        const double length = std::hypot(double(t.end.x - t.start.x), double(t.end.y - t.start.y));
        if (!(length > minLength)) continue;
        items.push_back({i, length, FormatEdgeLabel(t.value, mode, interval, flags, hemisphere)});
    }
    // Leaves before any font is created or dc state changed.
    if (items.empty()) return;

    lf.lfHeight = -std::abs(height);
    HFONT created = CreateFontIndirectW(lf);
    HFONT oldFont = dc_->SelectObject(created);
    const int oldBk = dc_->SetBkMode(TRANSPARENT);
    const UINT oldAlign = dc_->GetTextAlign();
    size_t widest = 0;
    int widestWidth = -1;
    for (size_t k = 0; k < items.size(); ++k) {
        const int w = dc_->GetTextExtent(items[k].text).cx;
        if (w > widestWidth) widestWidth = w, widest = k;
    }
    HFONT fitted = nullptr;
    // The length is that of the first labelled line, not the shortest. If nothing fits, only the
    // drawing is skipped and the clean-up below still runs.
    if (FitGridLabelFont(dc_, RoundToInt(items.front().length), items[widest].text, lf, fitted)) {
        dc_->SelectObject(fitted);
        const int margin = dpi * 3 / 96;
        for (const Item& item : items) {
            const __GRIDTICK& t = ticks[item.index];
            int startFlags = 0, endFlags = 0;
            const POINT a =
                PlaceEdgeLabel(POINT{t.start.x, t.start.y}, clip_, startFlags, margin, escapement);
            const POINT b = PlaceEdgeLabel(POINT{t.end.x, t.end.y}, clip_, endFlags, margin, escapement);
            // Both ends are tried; an end away from the view's edges has flags -1 and gets no
            // text.
            PlaceGridLabel(labels, a, startFlags, item.text, escapement);
            PlaceGridLabel(labels, b, endFlags, item.text, escapement);
        }
    }
    dc_->SetTextAlign(oldAlign);
    dc_->SetBkMode(oldBk);
    // Selected back before the deletes, which need both fonts out of the dc.
    dc_->SelectObject(oldFont);
    if (fitted) DeleteObject(fitted);
    DeleteObject(created);
}

void QemPaint::DrawGridLabels(const __GRIDTICK* vertical, int verticalCount, const __GRIDTICK* horizontal,
                              int horizontalCount, int mode, double interval, const LOGFONTW& font, int flags)
{
    if (verticalCount < 1 || horizontalCount < 1 || !vertical || !horizontal || !dc_) return;
    const int dpi = logPixels_ > 0 ? logPixels_ : 96;
    const double minLength = ((flags & 0x1000) ? 100.0 : 30.0) / 25.4 * dpi;
    // The step comes from the vertical family but thins both.
    const int step = GridLabelStep(vertical, verticalCount, mode, interval);
    const int signs = (flags & 0x1000) ? 1 : 0;

    LOGFONTW lf = font;
    lf.lfWidth = 0;
    int height = 0;
    const double rotation = RotationDeg();
    if (!ApplyFamily(gridLabels_, true, rotation, dpi, lf, height, dc_)) return;
    // Writes over the same font and height, so the labels use the horizontal family's settings. A
    // height of 0 in either family stops them all.
    if (!ApplyFamily(gridLabels_, false, rotation, dpi, lf, height, dc_)) return;

    struct Pair {
        POINT at;
        int verticalIndex;
        QString v, h;
    };
    std::vector<Pair> pairs;
    for (int i = 0; i < verticalCount; i += step) {
        const __GRIDTICK& tv = vertical[i];
        const double length = std::hypot(double(tv.end.x - tv.start.x), double(tv.end.y - tv.start.y));
        if (!(length > minLength)) continue;
        const QString v = FormatGridLabel(tv.value, mode, interval, signs, 1);
        for (int j = 0; j < horizontalCount; j += step) {
            const __GRIDTICK& th = horizontal[j];
            _FPOINT meet;
            // Only the result -1 is accepted as a crossing whose meeting point can be used.
            if (ZuGeom::SegmentIntersection(F(tv.start), F(tv.end), F(th.start), F(th.end), &meet) != -1)
                continue;
            pairs.push_back({POINT{RoundToInt(meet.x), RoundToInt(meet.y)}, i, v,
                             FormatGridLabel(th.value, mode, interval, signs, 0)});
        }
    }
    if (pairs.empty()) return;

    lf.lfHeight = -std::abs(height);
    HFONT created = CreateFontIndirectW(lf);
    HFONT oldFont = dc_->SelectObject(created);
    const int oldBk = dc_->SetBkMode(TRANSPARENT);
    const UINT oldAlign = dc_->GetTextAlign();
    // Top-left alignment, which the offsets in the drawing loop assume.
    dc_->SetTextAlign(0);
    // Fitted once on the widest text of the call, along the first labelled
    // meridian's visible length.
    const __GRIDTICK& first = vertical[pairs.front().verticalIndex];
    QString widest;
    int widestWidth = -1;
    for (const Pair& p : pairs)
        for (const QString* t : {&p.v, &p.h}) {
            const int w = dc_->GetTextExtent(*t).cx;
            if (w > widestWidth) widestWidth = w, widest = *t;
        }
    HFONT fitted = nullptr;
    const double firstLength =
        std::hypot(double(first.end.x - first.start.x), double(first.end.y - first.start.y));
    if (FitGridLabelFont(dc_, RoundToInt(firstLength), widest, lf, fitted)) {
        dc_->SelectObject(fitted);
        for (const Pair& p : pairs) {
            const SIZE sv = dc_->GetTextExtent(p.v), sh = dc_->GetTextExtent(p.h);
            // Puts both texts above and right of the crossing, ending at the same x. If v is 50 by
            // 10 and h is 40 wide, dx is 5 and dy 12: v starts at x + 5 and h at x + 15, one line
            // higher, and both end at x + 55.
            const int dx = sv.cx / 10, dy = sv.cy * 12 / 10;
            dc_->TextOut(p.at.x + dx + sv.cx - sh.cx, p.at.y - 2 * dy, p.h);
            dc_->TextOut(p.at.x + dx, p.at.y - dy, p.v);
        }
    }
    dc_->SetTextAlign(oldAlign);
    dc_->SetBkMode(oldBk);
    dc_->SelectObject(oldFont);
    if (fitted) DeleteObject(fitted);
    DeleteObject(created);
}
