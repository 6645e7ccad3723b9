/*
 * Turns a frame layout into drawing calls on a device context. DrawPrintFrame works in a fixed
 * order: the two rectangles, the texts round the outer one, then the corner coordinates. Both
 * kinds of text end in DrawFrameTextAt, which measures the run, moves its start by alignment and
 * angle, and writes it. Keywords are expanded before that, so alignment works on the final words.
 * The layout is only read; a font that has to change is changed in a local copy. Pens and fonts
 * made here are deselected before they are deleted.
 */
#include "engine/print/print_frame_draw.h"

#include <cmath>

#include "engine/layer/qem_layer.h"
#include "engine/paint/print_text.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/style_gdi.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_str_width.h"

namespace {

double MmToDevice(double mm, int dpi) { return mm / 25.4 * dpi; }

QString FaceOf(const LOGFONTW& f)
{
    // The length is bounded because a name that fills the whole array has no terminating zero.
    int n = 0;
    while (n < LF_FACESIZE && f.lfFaceName[n]) ++n;
    return QString::fromUtf16(f.lfFaceName, n);
}

void SetFace(LOGFONTW& f, const QString& face)
{
    // The whole array is cleared first, so a shorter name leaves no tail of the old one, and
    // copying one unit less than the array keeps a terminator.
    for (int i = 0; i < LF_FACESIZE; ++i) f.lfFaceName[i] = 0;
    const int n = std::min<int>(static_cast<int>(face.size()), LF_FACESIZE - 1);
    for (int i = 0; i < n; ++i) f.lfFaceName[i] = face[i].unicode();
}

// The spacing run of a text drawn without cells: s after a full-width
// character, s/2 after a half-width one, none after the last.
double SpacingRun(const QString& text, double s)
{
    // Needed before text.back(), which requires a non-empty string.
    if (text.isEmpty()) return 0;
    double run = 0;
    for (QChar c : text) run += ZuStr::IsFullWidth(c.unicode()) ? s : s / 2;
    return run - (ZuStr::IsFullWidth(text.back().unicode()) ? s : s / 2);
}

// The texts' places round the outer rectangle: the point, the angle, the
// alignment, and whether a "@" face writes vertically there.
struct Place {
    int x, y;
    double angle;
    int align;
    bool side;
};

}  // namespace

QString ExpandFrameKeywords(const QString& text, QemMgr* project, double scale, const QString& layoutTitle)
{
    return ExpandPrintText(text, project, scale, layoutTitle, QDateTime::currentDateTime(), 19999);
}

int EvalFrameKeyword(const QString& keyword, QString& out, QemMgr* project, double scale,
                     const QString& layoutTitle)
{
    out = EvalPrintKeyword(keyword, project, scale, layoutTitle).left(3999);
    return 1;
}

double MeasureCellRun(const QString& text, double cell, double spacing)
{
    if (text.isEmpty()) return 0;
    double run = 0;
    for (QChar c : text) run += ZuStr::IsFullWidth(c.unicode()) ? cell : cell / 2;
    // The cell width passed in already includes the spacing, so the gap behind the last character
    // is taken off again. With cell 20 and spacing 4, "ab" gives 10 + 10 - 2 = 18.
    return run - (ZuStr::IsFullWidth(text.back().unicode()) ? spacing : spacing / 2);
}

void DrawFrameTextAt(CDC* dc, int dpi, const QString& text, int x, int y, const LOGFONTW& font,
                     const FontSizeEx& size, double angle, int alignment, int vertical)
{
    if (!dc) return;
    dc->SetBkMode(TRANSPARENT);
    LOGFONTW first = font;
    const bool cell = (size.FontFlag & 1) != 0;
    // Millimetres become device units, enlarged by 96/72, and are then cut to whole units: 5 mm at
    // 96 dpi gives 18.9 * 96 / 72 = 25.2, so 25. The width is halved because FontWidth is that of
    // a full-width character, while lfWidth is an average character width.
    first.lfHeight = static_cast<LONG>(std::trunc(size.FontHeight / 25.4 * dpi * 96 / 72));
    first.lfWidth = static_cast<LONG>(std::trunc(size.FontWidth / 2 / 25.4 * dpi * 96 / 72));
    first.lfQuality = PROOF_QUALITY;
    first.lfCharSet = DEFAULT_CHARSET;
    const double s = MmToDevice(size.FontPitch, dpi);
    // In cell mode p is the whole advance of a full-width character; otherwise it is only the gap
    // added to the character's own extent.
    const double p = cell ? MmToDevice(size.FontPitch + size.FontWidth, dpi) : s;
    LOGFONTW second = first;
    // The angle is lowered step by step and its last value also sets the writing direction below.
    // For a side text at 90 degrees, the plain font gets 0, the "@" font -90, and the run goes
    // down the page instead of up. Escapements are tenths of a degree.
    if (vertical) {
        SetFace(second, QStringLiteral("@") + FaceOf(first));
        angle -= 90;
        first.lfEscapement = first.lfOrientation = RoundToInt(angle * 10);
        angle -= 90;
        second.lfEscapement = second.lfOrientation = RoundToInt(angle * 10);
    } else {
        first.lfEscapement = first.lfOrientation = RoundToInt(angle * 10);
    }
    const double a = angle * M_PI / 180.0;
    const double sa = std::sin(a), ca = std::cos(a);
    const int h = std::abs(first.lfHeight);
    HFONT f1 = CreateFontIndirectW(first);
    HFONT f2 = vertical ? CreateFontIndirectW(second) : nullptr;
    HFONT old = dc->SelectObject(f1);
    // Distance from the start of the text to its anchor point, along the run (dx) and across it
    // (dy). Vertical writing runs the opposite way, so right-aligned and unaligned swap: a text
    // that would end at the upper corner when reading upward starts there when running down.
    const auto offsets = [&](int w, int lineHeight, int& dx, int& dy) {
        if (!vertical) {
            dx = (alignment & FrameAlign::kCentre) ? w / 2 : (alignment & FrameAlign::kRight) ? w : 0;
            dy = (alignment & FrameAlign::kMiddle)   ? lineHeight / 2
                 : (alignment & FrameAlign::kBottom) ? lineHeight
                                                     : 0;
        } else {
            dx = (alignment & FrameAlign::kCentre) ? w / 2 : (alignment & FrameAlign::kRight) ? 0 : w;
            dy = (alignment & (FrameAlign::kMiddle | FrameAlign::kBottom)) ? lineHeight : 2 * lineHeight;
        }
    };
    // Turns the offsets with the text and adds them to the point. Centred and standing on the
    // point at 90 degrees, with w 80 and h 25, a text starts at (x - 25, y + 40); written
    // vertically it starts at (x, y - 40), and both occupy the strip left of x.
    const auto start = [&](int dx, int dy, int& x0, int& y0) {
        x0 = RoundToInt(-ca * dx - dy * sa) + x - (vertical ? h : 0);
        y0 = RoundToInt(dx * sa - dy * ca) + y;
    };
    // Looks for the two characters backslash and n as typed in the layout, not for a line feed.
    if (!text.contains(QStringLiteral("\\n"))) {
        int w = 0;
        if (cell)
            w = static_cast<int>(std::trunc(MeasureCellRun(text, p, s)));
        else
            w = dc->GetTextExtent(text).cx + static_cast<int>(SpacingRun(text, s));
        int dx = 0, dy = 0, x0 = 0, y0 = 0;
        offsets(w, h, dx, dy);
        start(dx, dy, x0, y0);
        // The run was measured with the plain font; the "@" font is selected only for drawing.
        if (vertical) dc->SelectObject(f2);
        // Without any pitch the text goes out in one call; otherwise each character is placed by
        // itself.
        if (p == 0) {
            dc->TextOut(x0, y0, text);
        } else {
            double cx = x0, cy = y0;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QString one(text[i]);
                dc->TextOut(static_cast<int>(cx), static_cast<int>(cy), one);
                const bool full = ZuStr::IsFullWidth(text[i].unicode());
                double d;
                if (full) {
                    d = cell ? p : dc->GetTextExtent(one).cx + p;
                } else {
                    const bool nextHalf = i + 1 < text.size() && !ZuStr::IsFullWidth(text[i + 1].unicode());
                    const double q = nextHalf ? p / 2 : p;
                    d = cell ? q : dc->GetTextExtent(one).cx + q;
                }
                // The position is cut to whole units after each character, so fractions are not
                // carried along: steps of 18.9 from 100 give 118, then 136.
                cx = std::trunc(cx + ca * d);
                cy = std::trunc(cy - sa * d);
            }
        }
    } else {
        QString lines = text;
        lines.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
        RECT r{0, 0, 0, 0};
        // DT_CALCRECT only measures, filling r without drawing. Alignment then applies to the
        // block as a whole; its lines stay left-aligned and take no pitch.
        dc->DrawText(lines, &r, DT_CALCRECT);
        const int w = r.right - r.left, bh = r.bottom - r.top;
        int dx = 0, dy = 0, x0 = 0, y0 = 0;
        offsets(w, bh, dx, dy);
        start(dx, dy, x0, y0);
        RECT at{x0, y0, x0 + w, y0 + bh};
        if (vertical) dc->SelectObject(f2);
        dc->DrawText(lines, &at, 0);
    }
    // The caller's font must be back in the context before the deletes, since GDI objects must not
    // be deleted while selected.
    dc->SelectObject(old);
    DeleteObject(f1);
    if (f2) DeleteObject(f2);
}

bool FrameCornerTexts(const CoordInfo& frame, const _FPOINT& corner, const PrintFrameInfo& layout,
                      QString& first, QString& second)
{
    // Builds a format from the number of decimals: Mantissa 2 gives "%.2f %.2f". The space
    // matters, as the result is split on it below.
    const QString format = QString::asprintf("%%.%df %%.%df", layout.Mantissa, layout.Mantissa);
    _FPOINT point = corner;
    if (layout.Km) {
        point.x /= 1000;
        point.y /= 1000;
    }
    QString text;
    if (!frame.FormatPoint(point, text, &format)) return false;
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    // The outputs are written only past this check, so they keep their old values on failure.
    if (parts.size() < 2) return false;
    first = parts[0];
    second = parts[1];
    if (!frame.IsDegree()) {
        // y first in the frame's text: x becomes the first label.
        std::swap(first, second);
        // Plane coordinates only: the text is read back as a number and written with grouped
        // thousands, as in 1,234,567.89. Degree labels are not plain numbers and stay as
        // formatted.
        if (layout.F3) {
            first = ZuStr::FormatFixed(first.toDouble(), layout.Mantissa);
            second = ZuStr::FormatFixed(second.toDouble(), layout.Mantissa);
        }
    }
    return true;
}

int PrintFrame::Draw(CDC* dc, const FRect& map, int dpi, QemMgr* project, const _FPOINT corners[4],
                     double scale, const QString* layoutTitle)
{
    return DrawPrintFrame(dc, info_, map, dpi, project, corners, scale, layoutTitle);
}

int DrawPrintFrame(CDC* dc, const PrintFrameInfo& layout, const FRect& map, int dpi, QemMgr* project,
                   const _FPOINT corners[4], double scale, const QString* layoutTitle)
{
    // The result is 1 on this path too, so it does not tell whether anything was drawn.
    if (!dc) return 1;
    RECT in;
    FRectToRect(map, in);
    const int L = in.left, T = in.top, R = in.right, B = in.bottom;
    // Measured from the unrounded map rectangle, so rounding of the inner line does not shift the
    // outer one. A left edge at 150 with a 10 mm margin at 96 dpi comes to 112.2.
    const FRect outer(
        map.x0 - MmToDevice(layout.InSpace.x0, dpi), map.y0 - MmToDevice(layout.InSpace.y0, dpi),
        map.x1 + MmToDevice(layout.InSpace.x1, dpi), map.y1 + MmToDevice(layout.InSpace.y1, dpi));
    RECT out;
    FRectToRect(outer, out);
    const int oL = out.left, oT = out.top, oR = out.right, oB = out.bottom;
    const double m = dpi / 25.4;

    const auto frame = [dc, dpi](int32_t flag, const ArcPen& arcPen, int l, int t, int r, int b) {
        if (!flag) return;
        HPEN pen = CreatePenFromArcPen(arcPen, dpi);
        HPEN old = dc->SelectObject(pen);
        dc->MoveTo(l, t);
        dc->LineTo(l, b);
        dc->LineTo(r, b);
        dc->LineTo(r, t);
        dc->LineTo(l, t);
        dc->SelectObject(old);
        DeleteObject(pen);
    };
    frame(layout.InFlag, layout.InPen, L, T, R, B);
    frame(layout.OutFlag, layout.OutPen, oL, oT, oR, oB);

    dc->SetBkMode(TRANSPARENT);
    const QString title = layoutTitle ? *layoutTitle : QString();
    // Texts keep one millimetre clear of the outer rectangle.
    const int top = static_cast<int>(oT - m), bottom = static_cast<int>(oB + m);
    const int left = static_cast<int>(oL - m), right = static_cast<int>(oR + m);
    const int midX = (oL + oR) / 2, midY = (oT + oB) / 2;
    // The order is that of layout.Texts: three above, three below, three on the left and three on
    // the right, so reordering rows would move the texts of existing layouts. At 90 degrees the
    // top of a text faces left; 0x8 therefore puts it left of its point and 0x0 right of it.
    const Place places[PrintFrameInfo::kTextCount] = {
        {oL, top, 0, 0x8, false},    {midX, top, 0, 0x9, false},    {oR, top, 0, 0xA, false},
        {oL, bottom, 0, 0x0, false}, {midX, bottom, 0, 0x1, false}, {oR, bottom, 0, 0x2, false},
        {left, oT, 90, 0xA, true},   {left, midY, 90, 0x9, true},   {left, oB, 90, 0x8, true},
        {right, oT, 90, 0x2, true},  {right, midY, 90, 0x1, true},  {right, oB, 90, 0x0, true},
    };
    for (int i = 0; i < PrintFrameInfo::kTextCount; ++i) {
        const PrintFrameText& t = layout.Texts[static_cast<size_t>(i)];
        // Tests the text before expansion. One whose keywords expand to nothing still goes on and
        // simply draws nothing.
        if (!t.Disp || t.Text.isEmpty()) continue;
        dc->SetTextColor(t.Color);
        const QString text = ExpandFrameKeywords(t.Text, project, scale, title);
        LOGFONTW font = t.Font;
        const QString face = FaceOf(font);
        bool vertical = false;
        if (face.startsWith(u'@')) {
            // Only the sides write vertically; texts above and below are
            // drawn across with the face's plain form.
            SetFace(font, face.mid(1));
            vertical = places[i].side;
        }
        DrawFrameTextAt(dc, dpi, text, places[i].x, places[i].y, font, t.Size, places[i].angle,
                        places[i].align, vertical ? 1 : 0);
    }

    // The current layer supplies the coordinate format, so without a project or a layer the
    // corners get no labels.
    QemLayer* layer = project ? project->GetCurLayer() : nullptr;
    if (layout.CoordFlag && layer && corners) {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(layout.CoordColor);
        const int c = RoundToInt(layout.CoordSpace / 25.4 * dpi);
        // DrawFrameTextAt takes its size from this record and not from the font, so the font's
        // pixel height is converted to millimetres at 96 per inch: -16 gives 4.23 mm. The pitch of
        // 0.2 mm makes the labels go out character by character.
        FontSizeEx size;
        size.Size = 40;
        size.FontFlag = 0;
        size.FontHeight = std::abs(layout.CoordFont.lfHeight) * 25.4 / 96;
        size.FontWidth = size.FontHeight / 2;
        size.FontPitch = 0.2;
        struct Label {
            int x1, y1, a1, x2, y2, a2;
        };
        // Rows follow the order of corners. The first label is turned to read upward and lies
        // above or below the map, c away from the edge; the second lies level beside it. Bottom
        // first labels and left second labels are right-aligned so that they end at the gap.
        const Label labels[4] = {
            {L, B + c, 0x6, L - c, B, 0x6},
            {L, T - c, 0x4, L - c, T, 0x6},
            {R, T - c, 0x4, R + c, T, 0x4},
            {R, B + c, 0x6, R + c, B, 0x4},
        };
        for (int k = 0; k < 4; ++k) {
            QString firstPart, secondPart;
            // A corner that cannot be formatted loses its own labels only.
            if (!FrameCornerTexts(*layer, corners[k], layout, firstPart, secondPart)) continue;
            const Label& l = labels[k];
            DrawFrameTextAt(dc, dpi, firstPart, l.x1, l.y1, layout.CoordFont, size, 90, l.a1, 0);
            DrawFrameTextAt(dc, dpi, secondPart, l.x2, l.y2, layout.CoordFont, size, 0, l.a2, 0);
        }
    }
    return 1;
}
