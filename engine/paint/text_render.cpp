// Measuring and drawing one plain text: lines split at line feeds, placed
// along the rotated direction of the text, spaced or in fixed pitch, with
// halo and shadow written as offset copies through the device context.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/paint/text_painter.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_str_width.h"
#include "util/gfx/zu_gdi.h"
#include "util/core/zu_types.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

bool FullWidth(char16_t c) { return ZuStr::IsFullWidth(c); }

// A line as a view into the working copy of the text.
struct LineSpan {
    int start = 0;
    int length = 0;
};

// TAB becomes a space; CR ends the visible part of its line; LF ends the
// line. At most TextPainter::kMaxLines lines; the rest is not drawn.
void SplitLines(QString& text, std::vector<LineSpan>& lines)
{
    // The loop runs one step past the last character, so the end of the text closes a line as LF
    // does. Empty text thus gives one empty line, and a trailing LF adds an empty last line. Since
    // there is at least one line, later code only has to test its length. For "a\r\nb" the spans
    // are {0,1} and {3,1}.
    lines.clear();
    const int n = int(text.size());
    char16_t* p = reinterpret_cast<char16_t*>(text.data());
    int start = 0;
    int visibleEnd = -1;
    for (int i = 0; i <= n; ++i) {
        if (i == n || p[i] == u'\n') {
            const int end = visibleEnd >= 0 ? visibleEnd : i;
            lines.push_back(LineSpan{start, end - start});
            if (int(lines.size()) >= TextPainter::kMaxLines) return;
            start = i + 1;
            visibleEnd = -1;
        } else if (p[i] == u'\r') {
            // Only the first CR of a line counts; whatever follows it up to the LF is skipped.
            if (visibleEnd < 0) visibleEnd = i;
        } else if (p[i] == u'\t') {
            p[i] = u' ';
        }
    }
}

// Each channel moves by 127 modulo 256, with no carry into its neighbour: 0 becomes 127, 200
// becomes 71 and 255 becomes 126. A channel thus ends about half the range away from where it was.
COLORREF ContrastColour(COLORREF c)
{
    const uint32_t r = ((c & 0xFF) + 127) & 0xFF;
    const uint32_t g = (((c >> 8) & 0xFF) + 127) & 0xFF;
    const uint32_t b = (((c >> 16) & 0xFF) + 127) & 0xFF;
    return r | g << 8 | b << 16;
}

// Text alignment of the device context while a text is written: the
// layout places each line by its top-left corner.
class TopLeftAlign {
public:
    // The old alignment is taken at construction and put back by the destructor, so the context
    // must outlive this object.
    explicit TopLeftAlign(CDC* dc) : dc_(dc), saved_(dc->SetTextAlign(TA_TOP | TA_LEFT)) {}
    ~TopLeftAlign() { dc_->SetTextAlign(saved_); }
    TopLeftAlign(const TopLeftAlign&) = delete;
    TopLeftAlign& operator=(const TopLeftAlign&) = delete;

private:
    CDC* dc_;
    UINT saved_;
};

}  // namespace

// Adds up the space after each character except the last: x after a full-width one, x / 2 after a
// half-width one. Full, half, full with x = 10 gives 10 + 5 + 10 - 10 = 15. Glyph widths are not
// included; RenderText adds the measured extent.
double SpacingWidth(const QString& line, double x)
{
    const int n = int(line.size());
    if (n == 0) return 0;
    double w = 0;
    double last = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = line[i].unicode();
        // A surrogate pair is one full-width character, as in spaced output.
        const bool pair =
            QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(line[i + 1].unicode());
        last = pair || FullWidth(c) ? x : x / 2;
        w += last;
        if (pair) ++i;
    }
    return w - last;
}

// Here the pitch already contains the glyph, so nothing is measured. The last character is
// shortened by b, or by b / 2 if half-width: full then half with a = 20 and b = 4 gives 20 + 10 -
// 2 = 28.
double FixedPitchWidth(const QString& line, double a, double b)
{
    const int n = int(line.size());
    if (n == 0) return 0;
    double w = 0;
    double lastCut = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = line[i].unicode();
        const bool pair =
            QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(line[i + 1].unicode());
        const bool full = pair || FullWidth(c);
        w += full ? a : a / 2;
        lastCut = full ? b : b / 2;
        if (pair) ++i;
    }
    return w - lastCut;
}

// The defaults mean no decoration. A radius or layer count of 0 switches that part off in
// DrawGdiText.
struct TextPainter::Effects {
    bool halo = false;
    int haloRadius = 0;
    int shadowLayers = 0;
    COLORREF haloColour = 0;
    COLORREF textColour = 0;
};

// Mode 1 draws and leaves corners untouched; other modes only measure and fill corners if it is
// given. Both go through the same line loop, so alignment and widths must be kept in step for the
// two uses.
void TextPainter::RenderText(CDC* dc, const TextRun& run, int mode, POINT corners[4])
{
    if (!dc) return;
    if (run.htmlMode) {
        RenderHtmlText(dc, run, mode, corners);
        return;
    }

    QString text = run.text.left(kMaxTextUnits);
    // A pair cut in two at the limit is not drawn half.
    if (!text.isEmpty() && text.back().isHighSurrogate()) text.chop(1);
    std::vector<LineSpan> lines;
    lines.reserve(4);
    SplitLines(text, lines);
    const int n = int(lines.size());
    const auto lineText = [&text, &lines](int i) {
        return text.mid(lines[size_t(i)].start, lines[size_t(i)].length);
    };

    // With y growing downwards, (cosA, -sinA) points along the line and (sinA, cosA) towards the
    // next line. At 90 degrees the text runs up and further lines lie to the right.
    const double t = run.angle * kPi / 180;
    const double sinA = run.angle == 0 ? 0 : std::sin(t);
    const double cosA = run.angle == 0 ? 1 : std::cos(t);
    const bool attrib = dc->HasAttribDC();
    // J is the unit for line steps, halo, shadow and glyph shifts. The font height stands unless
    // the first line is not empty and the device may be asked.
    double J = std::abs(double(run.font.lfHeight));
    if (heightFromDevice_ && attrib && n > 0 && lines[0].length > 0) {
        const SIZE e = dc->GetTextExtent(lineText(0));
        if (e.cy > 0) J = e.cy;
    }
    // The factor multiplies J: a height of 20 with the default gives steps of 22.
    const double G = run.lineSpacing == 0 ? 1.1 : run.lineSpacing;
    // In the low two bits 1 is centred and 2 is right; in the next two 4 is middle and 8 is
    // bottom. Other values fall back to left and top.
    const int h = run.alignment & 3;
    const int v = run.alignment & 12;

    double penX = run.anchor.x, penY = run.anchor.y;
    // Moves the first line back so that the whole block sits on the anchor; oy below aligns each
    // line by its own height only. Three lines of height 20 at angle 0 with spacing 1.1 start 44
    // higher for bottom and 22 higher for middle.
    if (n > 1 && (v == 4 || v == 8)) {
        const int stepX = RoundToInt(-sinA * J * G), stepY = RoundToInt(-cosA * J * G);
        if (v == 4) {
            penX += stepX * (n - 1) / 2;
            penY += stepY * (n - 1) / 2;
        } else {
            penX += stepX * (n - 1);
            penY += stepY * (n - 1);
        }
    }

    Effects fx;
    if (mode == 1) {
        fx.textColour = dc->GetTextColor();
        // The sign bit switches the halo on and bits 24 to 26 hold the shadow depth. Bit 28 takes
        // the colour from the text colour, otherwise the low 24 bits are the colour. 0x030000FF is
        // a shadow of depth 3 without halo.
        fx.halo = run.effects < 0;
        const int depth = (run.effects >> 24) & 7;
        if (fx.halo || depth) {
            fx.haloColour =
                (run.effects & 0x10000000) ? ContrastColour(fx.textColour) : (run.effects & 0xFFFFFF);
            fx.haloRadius = fx.halo ? HaloRadius(J) : 0;
            fx.shadowLayers = depth ? ShadowLayers(J, depth) : 0;
        }
    }

    // Held by pointer because only drawing changes the alignment; it is restored when the function
    // returns.
    std::unique_ptr<TopLeftAlign> align;
    if (mode == 1) align = std::make_unique<TopLeftAlign>(dc);
    double W = 0;
    for (int i = 0; i < n; ++i) {
        const QString line = lineText(i);
        double w = 0, lh = J;
        // Without an attribute context nothing can be measured: fixed pitch is still computed, any
        // other width stays 0 and the height stays J.
        if (run.spaced || !attrib) {
            if (run.fixedPitch)
                w = FixedPitchWidth(line, run.spacing, run.endCorrection);
            else if (attrib)
                w = dc->GetTextExtent(line).cx + SpacingWidth(line, run.spacing);
        } else {
            const SIZE e = dc->GetTextExtent(line);
            w = e.cx;
            lh = e.cy;
        }
        W = std::max(W, w);
        // Spacings from data can make a width beyond any device: held to
        // the int range (NaN as 0) before the offsets are taken.
        const auto whole = [](double v) { return std::isfinite(v) ? int(std::clamp(v, -1e9, 1e9)) : 0; };
        const int iw = whole(w), ih = whole(lh);
        const int ox = h == 1 ? iw / 2 : h == 2 ? iw : 0;
        const int oy = v == 4 ? ih / 2 : v == 8 ? ih : 0;
        double x = penX - ox * cosA - oy * sinA;
        double y = penY + ox * sinA - oy * cosA;
        if (run.spaced) {
            const int len = int(line.size());
            for (int k = 0; k < len; ++k) {
                const char16_t c = line[k].unicode();
                const bool pair = QChar::isHighSurrogate(c) && k + 1 < len && line[k + 1].isLowSurrogate();
                const QString ch = line.mid(k, pair ? 2 : 1);
                const bool full = pair || FullWidth(c);
                double a;
                if (run.fixedPitch)
                    a = full ? run.spacing : run.spacing / 2;
                else
                    a = (attrib ? dc->GetTextExtent(ch).cx : 0) + (full ? run.spacing : run.spacing / 2);
                if (mode == 1) {
                    // A half-width character turned upright in vertical writing
                    // advances by its height.
                    if (tateHan_ && MapIsVertical(run.font) && !full)
                        a = run.fixedPitch ? run.spacing : dc->GetTextExtent(ch).cy + run.spacing;
                    OutputText(dc, int(x), int(y), ch, run, J, sinA, cosA, true, fx);
                }
                // The position is kept as a double and cut to whole pixels only on output, so
                // fractions do not add up along the line.
                x += cosA * a;
                y -= sinA * a;
                if (pair) ++k;
            }
        } else if (mode == 1) {
            OutputText(dc, int(x), int(y), line, run, J, sinA, cosA, false, fx);
        }
        penX += sinA * J * G;
        penY += cosA * J * G;
    }
    if (mode == 1 || !corners) return;

    // The last line counts with its bare height: three lines of 20 at spacing 1.1 make 20 + 44 =
    // 64.
    const double T = n <= 1 ? J : J + J * G * (n - 1);
    const int Th = int(T);
    const double ox = h == 1 ? W / 2 : h == 2 ? W : 0;
    const double oy = v == 4 ? Th / 2 : v == 8 ? Th : 0;
    // The italic overhang is added after ox is taken, so it widens the box at the end of the line
    // without moving its start.
    if (run.font.lfItalic) W += J / 4;
    // Starts from the anchor again, since penX and penY have been moved by the alignment and by
    // the loop.
    const double qx = run.anchor.x - ox * cosA - oy * sinA;
    const double qy = run.anchor.y + ox * sinA - oy * cosA;
    // The order is bottom left, top left, top right, bottom right, as seen along the text.
    corners[0] = POINT{int(qx + sinA * T), int(qy + cosA * T)};
    corners[1] = POINT{int(qx), int(qy)};
    corners[2] = POINT{int(qx + W * cosA), int(qy - W * sinA)};
    corners[3] = POINT{int(qx + W * cosA + sinA * T), int(qy - W * sinA + cosA * T)};

    DecorateCorners(run, corners);
}

bool TextPainter::MapIsVertical(const LOGFONTW& font) { return font.lfFaceName[0] == u'@'; }

void TextPainter::OutputText(CDC* dc, int X, int Y, const QString& text, const TextRun& run, double J,
                             double sinA, double cosA, bool character, const Effects& fx)
{
    const bool vertical = MapIsVertical(run.font);
    // Only a half-width character passed on its own is turned; a surrogate pair has two units and
    // never qualifies.
    const bool halfTurn =
        vertical && character && tateHan_ && text.size() == 1 && !FullWidth(text[0].unicode());
    if (vertical) {
        if (halfTurn) {
            X += RoundToInt(J * sinA / 2);
            Y += RoundToInt(J * cosA / 2);
        } else {
            // At angle 0 and J = 40 this moves X by +1 and leaves Y alone.
            X -= RoundToInt(J * sinA / 40 - 1);
            Y -= RoundToInt(J * cosA / 40 - 1);
        }
    }
    const int italic = run.font.lfItalic ? 1 : 0;
    // Both ways need gdi_. With tateItalic_ set, an italic font takes the smooth path even if
    // smoothing is refused.
    const bool smooth =
        (!run.noSmoothing && gdi_ && ZuGdi::UseAntiAliasFont()) || (italic && tateItalic_ && gdi_);
    if (smooth) {
        // The smoothed bitmap brings no background, so blanks of matching width are written first
        // to let the device fill it.
        if (dc->GetBkMode() == OPAQUE) {
            QString blank;
            blank.reserve(text.size());
            for (QChar c : text) blank.append(FullWidth(c.unicode()) ? QChar(0x3000) : QChar(u' '));
            dc->TextOut(X, Y, blank);
        }
        // DrawSmoothText may replace dash-like characters in the string it is given, so it gets a
        // copy.
        QString copy = text;
        DrawSmoothText(gdi_, dc, X, Y, copy, run.font, fx.textColour, fx.halo ? fx.haloRadius : 0,
                       fx.shadowLayers, fx.haloColour, run.alpha);
        return;
    }

    HFONT turned = nullptr;
    HFONT previous = nullptr;
    if (halfTurn) {
        LOGFONTW lf = run.font;
        // Orientation is in tenths of a degree, so 900 is a quarter turn and 2700 wraps to 0.
        lf.lfEscapement = lf.lfOrientation = (run.font.lfOrientation + 900) % 3600;
        turned = CreateFontIndirectW(lf);
        previous = dc->SelectObject(turned);
        X += RoundToInt(J * sinA / 4);
        Y += RoundToInt(J * cosA / 4);
    }
    DrawGdiText(dc, text, dc->GetTextColor(), X, Y, fx.halo ? fx.haloRadius : 0, fx.shadowLayers,
                fx.haloColour);
    if (turned) {
        // The old font goes back first, because a font must not be deleted while it is selected.
        dc->SelectObject(previous);
        DeleteObject(turned);
    }
}

void TextPainter::DrawGdiText(CDC* dc, const QString& text, COLORREF colour, int x, int y, int haloRadius,
                              int shadowLayers, COLORREF haloColour)
{
    if (!dc) return;
    // The offset copies must not paint each other's background away.
    const int savedBk = shadowLayers > 0 || haloRadius > 0 ? dc->SetBkMode(TRANSPARENT) : -1;
    if (shadowLayers > 0) {
        const int S = shadowLayers;
        // The farthest copy is written first, so nearer ones cover it. With two layers, k = 2 has
        // the full shadowLight_ colour and k = 1 the halfway one.
        for (int k = S; k >= 1; --k) {
            int rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = shadowDark_[c] + (int(shadowLight_[c]) - int(shadowDark_[c])) * k / S;
            dc->SetTextColor(RGB(rgb[0], rgb[1], rgb[2]));
            dc->TextOut(x + k, y + k, text);
        }
    }
    if (haloRadius > 0) {
        // Fills a square of (2N + 1) squared copies: radius 2 costs 25 text calls.
        const int N = haloRadius;
        dc->SetTextColor(haloColour);
        for (int i = -N; i <= N; ++i)
            for (int j = -N; j <= N; ++j) dc->TextOut(x - i, y - j, text);
    }
    if (savedBk >= 0) dc->SetBkMode(savedBk);
    // The context must be left with the text colour: in spaced output OutputText reads it back for
    // the next character, which would otherwise take the halo colour.
    dc->SetTextColor(colour);
    dc->TextOut(x, y, text);
}
