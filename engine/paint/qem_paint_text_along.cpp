// Curved annotations: a label written character by character along a
// polyline, centred on its middle, each character turned to the direction
// of the line where it stands. The painter is turned per character; the
// font is made once per size.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/paint/arc_style.h"
#include "engine/paint/label_font_cache.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/value_record.h"
#include "engine/style/qem_sys_env.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_array.h"
#include "util/gfx/zu_offset.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The characters of a text, a surrogate pair counting as one.
std::vector<QString> Characters(const QString& text)
{
    std::vector<QString> out;
    for (int i = 0; i < text.size(); ++i) {
        // The bound check comes before the look at the next unit. A half pair with no partner
        // falls through and counts as one character.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.push_back(text.mid(i, 2));
            ++i;
        } else {
            out.push_back(QString(text[i]));
        }
    }
    return out;
}

}  // namespace

// Returns 1 once the text is drawn and 0 when there is nothing to draw or it does not fit. Font,
// size, angle and colour come from the record where it has them. Sizes along the line are worked
// out in millimetres, while the line itself stays in device pixels.
int QemPaint::DrawTextAlongLine(const _FPOINT* vertices, int count, const QString& textIn,
                                const ElmStyleCache& roles, double spacing, double offset,
                                const QString& position, QemDb* db, int32_t record, const LOGFONTW& baseFont)
{
    if (textIn.isEmpty() || !vertices || count < 2 || !dc_) return 0;
    LOGFONTW lf = baseFont;
    DbFontFaceRecord face;
    // Without a font record the caller's base font is used; a marker set by the filter suppresses
    // the label.
    if (ReadValueRecord(db, roles.font, record, face)) {
        DbFontFaceRecord replaced = face;
        FilterFont(&face, replaced);
        if (replaced.marker) return 0;
        lf = replaced.font;
    }
    // Ends the face name even when the stored name fills the whole array.
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;
    double height = lf.lfHeight, width = lf.lfWidth;
    DbTextSizeRecord size;
    if (ReadValueRecord(db, roles.textSize, record, size)) {
        DbTextSizeRecord replaced = size;
        FilterTextSize(&size, replaced);
        // The record holds millimetres. The negative sign asks for character height rather than
        // cell height: H = 2.54 at 96 dpi gives -9.6.
        height = -replaced.H / 25.4 * dpi;
        width = replaced.W / 2 / 25.4 * dpi;
        // The truncated numbers serve the zero test below, which drops text under one pixel high;
        // the final font size is rounded later from the doubles.
        lf.lfHeight = int32_t(height);
        lf.lfWidth = int32_t(std::abs(width));
        width = std::abs(width);
    }
    double angle = roles.rotation >= 0 && db ? db->GetValueDouble(roles.rotation, record) : 0;
    if (!std::isfinite(angle)) angle = 0;
    uint32_t colour = dc_->GetTextColor();
    if (roles.color >= 0 && db) {
        const QemDbField* field = db->GetField(roles.color);
        const uint32_t v = db->GetValueColor(roles.color, record);
        colour = field && field->cmyk ? CmykToColorRef(v) : (v & 0xFFFFFF);
    }

    // Size limits.
    if (lf.lfHeight == 0 || !std::isfinite(height) || !std::isfinite(width)) return 0;
    // A layer without a reference scale keeps its text sizes.
    if (textScale_ > 0 && layerScale_ > 0) {
        // With a layer scale of 1000 and a text scale of 2000 the factor is 0.5, so the text is
        // halved.
        const double f = layerScale_ / textScale_;
        height *= f, width *= f;
    }
    const int minFix = sysEnv_ ? sysEnv_->MinTextFix : 0;
    const int maxFix = sysEnv_ ? sysEnv_->MaxTextFix : 0;
    const double h = std::abs(height);
    // With the fix switches on, text outside the limits is brought to the limit, its width by the
    // same ratio: height -3 with a minimum of 6 becomes -6 and the width doubles. With them off,
    // such text is dropped.
    if (minFix && minTextPixels_ > h) {
        width *= minTextPixels_ / h;
        height = height < 0 ? -minTextPixels_ : minTextPixels_;
    } else if (maxFix && maxTextPixels_ > 0 && h > maxTextPixels_) {
        width *= maxTextPixels_ / h;
        height = height < 0 ? -maxTextPixels_ : maxTextPixels_;
    } else if (h <= 2 || h < minTextPixels_ || (maxTextPixels_ > 0 && h > maxTextPixels_)) {
        return 0;
    }
    // Catches a limit that is itself two pixels or less.
    if (std::abs(height) <= 2) return 0;
    lf.lfHeight = int32_t(RoundToInt(height));
    lf.lfWidth = int32_t(RoundToInt(width));
    const double baseAngle = angle + (rotText_ ? angleDegrees_ : 0);
    lf.lfEscapement = lf.lfOrientation = 0;  // the painter turns each character
    // The font stays with the painter for later labels, so it is only deselected at the end, not
    // deleted here.
    UseLabelFont(lf, textNonAntialiased_ != 0, labelFont_, labelLogFont_, labelFontCount_);
    if (!labelFont_) return 0;
    const bool debug = ZuProfile::GetInt(QStringLiteral("NTXWCmd"), QStringLiteral("LADEBUG"), 0) != 0;
    // A leading @ is the Windows mark for a face with glyphs turned for vertical writing.
    const bool vertical = lf.lfFaceName[0] == u'@';

    // One character is written between two full-width spaces.
    std::vector<QString> chars = Characters(textIn.left(255));
    // This also makes n at least 2, which the division by n - 1 further down relies on.
    if (chars.size() == 1) chars = {QStringLiteral("\u3000"), chars[0], QStringLiteral("\u3000")};
    const int n = int(chars.size());

    // Puts the device context back on every return from here on. The members are initialised in
    // order, so font and colour are the values before the change; the alignment is only read here
    // and changed later.
    struct Restore {
        CDC* dc;
        HFONT font;
        COLORREF colour;
        UINT align;
        ~Restore()
        {
            dc->SelectObject(font);
            dc->SetTextColor(colour);
            dc->SetTextAlign(align);
        }
    } restore{dc_, dc_->SelectObject(labelFont_), dc_->SetTextColor(colour & 0xFFFFFF), dc_->GetTextAlign()};

    QString whole;
    for (const QString& c : chars) whole += c;
    SIZE extent{};
    dc_->GetTextExtentPoint32(whole, &extent);
    // The average width over the whole text, cut to whole pixels: 100 pixels over 3 characters
    // count as 33 each.
    const double cw = double(extent.cx / n) * 25.4 / dpi;
    const double ch = extent.cy * 25.4 / dpi;
    // p is the size of a character along the line and q its size across it; a vertical face swaps
    // them.
    const double p = vertical ? ch : cw;
    const double q = vertical ? cw : ch;
    // Spacing is a fraction of the character size: 0.5 with p = 4 gives a step of 6.
    double step = (1 + spacing) * p;

    // The line in device units, moved to its side.
    std::vector<_FPOINT> line(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) MapToDeviceF(vertices[k], line[size_t(k)]);
    double side = 0;
    // The shift is half a character plus the offset, so the offset is the gap between line and
    // text edge. Any other position leaves the text on the line.
    if (position.compare(QStringLiteral("L"), Qt::CaseInsensitive) == 0) side = q / 2 + offset;
    if (position.compare(QStringLiteral("R"), Qt::CaseInsensitive) == 0) side = -offset - q / 2;
    if (side != 0) {
        const double dd = std::trunc(side / 25.4 * dpi);
        ZuArray<_FPOINT> moved;
        // A shift of less than a pixel keeps the line as it is; a real shift that leaves fewer
        // than two points draws nothing.
        if (dd == 0 || OffsetPolyline(line.data(), count, dd, dd, moved, 2) < 2) {
            if (dd != 0) return 0;
        } else {
            line.assign(moved.GetData(), moved.GetData() + moved.GetSize());
        }
    }
    auto lengths = [&](std::vector<double>& out) {
        out.resize(line.size() - 1);
        for (size_t k = 0; k + 1 < line.size(); ++k)
            out[k] = std::hypot(line[k + 1].x - line[k].x, line[k + 1].y - line[k].y) * 25.4 / dpi;
    };
    std::vector<double> segment;
    lengths(segment);
    double total = 0;
    for (double l : segment) total += l;
    if (total < 1) return 0;
    // Five characters with p = 4 and step 6 need 4 * 6 + 4 = 28. On a line of 20 the step shrinks
    // to (20 - 4) / 4 = 4.
    const double needed = (n - 1) * step + p;
    if (total < needed) {
        // A line shorter than one character holds no text: the compressed
        // step would lay the characters out backwards.
        if (total < p) return 0;
        step = (total - p) / (n - 1);
    }
    // The middle of the line becomes a vertex.
    int middle = 0;
    double sum = 0;
    for (size_t k = 0; k < segment.size(); ++k) {
        sum += segment[k];
        if (sum > total / 2) {
            // t is the share of the segment left after the middle. For segments of 4 and 6, the
            // second brings the sum to 10, so t = 5 / 6 and the new vertex lies 1 past the
            // segment's start.
            const double t = (sum - total / 2) / segment[k];
            const _FPOINT m(t * line[k].x + (1 - t) * line[k + 1].x, t * line[k].y + (1 - t) * line[k + 1].y,
                            0);
            line.insert(line.begin() + std::ptrdiff_t(k) + 1, m);
            middle = int(k) + 1;
            break;
        }
    }
    // The insertion split a segment, so the lengths are taken again to match the vertices one for
    // one.
    lengths(segment);

    dc_->SetTextAlign(TA_LEFT | TA_TOP);
    HBRUSH green = debug ? CreateSolidBrush(0x00FF00) : nullptr;
    HBRUSH previousBrush = green ? dc_->SelectObject(green) : nullptr;
    HGDIOBJ previousPen = debug ? dc_->SelectStockObject(NULL_PEN) : nullptr;
    if (debug) {
        const _FPOINT& m = line[size_t(middle)];
        dc_->Ellipse(int(m.x) - 4, int(m.y) - 4, int(m.x) + 5, int(m.y) + 5);
    }
    // A world transform is accepted only in advanced mode, so the mode is switched first.
    const int savedMode = dc_->SetGraphicsMode(GM_ADVANCED);
    XFORM savedXf{};
    dc_->GetWorldTransform(&savedXf);
    for (int i = 0; i < n; ++i) {
        // Signed distance from the middle vertex: four characters with step 6 stand at -9, -3, 3
        // and 9.
        const double d = (i - (n - 1) / 2.0) * step;
        _FPOINT at;
        PointAlongPolyline(&line, &segment, middle, d, &at);
        if (debug) dc_->Rectangle(int(at.x) - 4, int(at.y) - 4, int(at.x) + 5, int(at.y) + 5);
        // The point's z carries the line's direction in radians. It is negated because device y
        // runs downwards while the label angle counts counter-clockwise.
        const double a = -at.z * 180 / kPi + baseAngle;
        const double r = a * kPi / 180;
        // Half the character box, turned with the glyph, leads from its centre to its top-left
        // corner. At angle 0 that is half of cw and 0.45 of ch, in pixels.
        const double dx = (cw * std::cos(r) + 0.9 * ch * std::sin(r)) / 2 / 25.4 * dpi;
        const double dy = (-cw * std::sin(r) + 0.9 * ch * std::cos(r)) / 2 / 25.4 * dpi;
        // The glyph's top-left corner, the glyph turned about it
        // counter-clockwise on the screen.
        XFORM xf;
        xf.eM11 = float(std::cos(r));
        xf.eM12 = float(-std::sin(r));
        xf.eM21 = float(std::sin(r));
        xf.eM22 = float(std::cos(r));
        xf.eDx = float(int(at.x - dx));
        xf.eDy = float(int(at.y - dy));
        dc_->SetWorldTransform(xf);
        dc_->TextOut(0, 0, chars[size_t(i)]);
    }
    // The transform goes back before the mode, because Windows refuses to leave advanced mode
    // while a transform is in force.
    dc_->SetWorldTransform(savedXf);
    dc_->SetGraphicsMode(savedMode);
    if (green) {
        // A brush must be out of the device context before it can be deleted.
        dc_->SelectObject(previousBrush);
        DeleteObject(green);
    }
    if (previousPen) dc_->SelectObject(previousPen);
    return 1;
}
