// The HTML route of the text painter: a label text laid out by the HTML
// drawer with a style sheet made from the label's font and colour (the
// user's extra rules last), aligned and turned like a plain text; a text
// holding a table may get a translucent callout pointing at its anchor.

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/paint/pp_html_drawer.h"
#include "engine/paint/text_painter.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/font_map.h"
#include "util/core/zu_str_number.h"
#include "util/gfx/zu_gdi.h"
#include "util/core/zu_types.h"

namespace {

// A face name as the content of a CSS string: quotes and backslashes
// escaped, control characters dropped, so that a name from data cannot end
// the string or the rule.
QString CssStringBody(const QString& face)
{
    QString out;
    out.reserve(face.size());
    for (const QChar c : face) {
        // A raw line break would end a CSS string early, so everything below 0x20 goes, and 0x7F
        // with it; all other characters pass through.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) continue;
        // The added backslash makes the next character literal: a"b comes out as a\"b.
        if (c == u'"' || c == u'\\') out.append(u'\\');
        out.append(c);
    }
    return out;
}

// The fill of a table's callout: the text's first bgcolor="#..." value,
// half transparent when it has no alpha of its own.
uint32_t CalloutFill(const QString& text)
{
    const qsizetype at = text.indexOf(QStringLiteral("bgcolor=\"#"));
    // With no such attribute the callout is half-transparent white. The search is exact, so
    // bgcolor without the quote or the # isn't found.
    if (at < 0) return 0x80FFFFFFu;
    // The 10 skips bgcolor="# itself, and up to 8 digits leave room for an alpha in front of the
    // colour.
    uint32_t v = uint32_t(ZuStr::ParseHex(text.mid(at + 10, 8)));
    // A value under 0x1000000 has an empty top byte, so it gets alpha 0x80: FFEECC becomes
    // 0x80FFEECC, while C0FFEECC stays as it is. An explicit alpha of 00 counts as none.
    if (v < 0x1000000u) v += 0x80000000u;
    return v;
}

}  // namespace

// Appends to out without clearing it. p is the body size in points and the headings scale from it:
// with p = 10, h1 is 14pt, h4 is 10pt and h6 is 6.5pt.
void BuildHtmlStyleSheet(QString& out, double p, const QString& face, COLORREF c)
{
    const QString f = CssStringBody(face);
    // A COLORREF keeps red in its low byte, the reverse of CSS order, so the channels are taken
    // apart before they are printed as #rrggbb.
    const int r = int(c & 0xFF), g = int((c >> 8) & 0xFF), b = int((c >> 16) & 0xFF);
    const auto rule = [&](const char* tag, double size, const char* weight) {
        QString line = QString::asprintf("%s {font-size: %.2fpt; color:#%02x%02x%02x; font-family:\"", tag,
                                         size, r, g, b);
        // The face is joined on as a QString because asprintf's %s would need it turned into bytes
        // first.
        line += f;
        line += weight ? QString::asprintf("\"; font-weight:%s}\r\n", weight) : QStringLiteral("\"}\r\n");
        out += line;
    };
    rule("body", p, nullptr);
    rule("p", p, "bold");
    rule("h1", p * 14 / 10, "bold");
    rule("h2", p * 13 / 10, "bold");
    rule("h3", p * 12 / 10, "bold");
    rule("h4", p * 10 / 10, "normal");
    rule("h5", p * 9 / 10, "normal");
    rule("h6", p * 6.5 / 10, "normal");
    out += QString::asprintf("pre {font-size: %.2fpt; font-family:\"", p * 9 / 10) + f +
           QStringLiteral("\";}\r\n");
    out += QStringLiteral("code {color:#990000; font-family:\"") + f + QStringLiteral("\"}\r\n");
    out += QStringLiteral("sub {font-size:65%; vertical-align:bottom}\r\n");
    out += QStringLiteral("sup {font-size:65%; vertical-align:top}\r\n");
    out += QStringLiteral("big {font-size:125%}\r\n");
    out += QStringLiteral("small {font-size:75%}\r\n");
    out += QStringLiteral(".cpp-comment {color:green; font-style:italic}\r\n");
}

// Mode 1 draws the text; any other mode only fills corners with its outline. Both measure and
// place it by the same steps, so the reported box matches the drawing, apart from a callout's
// shift. Text colour, background mode and background colour are read from dc, so they must be set
// before the call.
void TextPainter::RenderHtmlText(CDC* dc, const TextRun& run, int mode, POINT corners[4])
{
    if (!dc) return;
    const double dpi = dpi_ > 0 ? dpi_ : 96;
    const bool table = (run.htmlMode & 2) && run.text.contains(QStringLiteral("<table"));
    LOGFONTW lf = run.font;
    lf.lfWidth = 0;
    // Pixels to points, whatever the sign of lfHeight: -12 at 96 dpi gives 9pt.
    double p = std::abs(double(lf.lfHeight)) * 72 / dpi;
    // A height given by the run replaces the font's own; zero, infinity and NaN are passed over.
    // The clamp keeps a huge value within what the int32_t conversion can hold.
    if (run.fontHeight && *run.fontHeight != 0 && std::isfinite(*run.fontHeight)) {
        const double f = std::abs(*run.fontHeight);
        lf.lfHeight = int32_t(std::clamp(-f * 96 / dpi, -1e6, 0.0));
        p = f * 72 / dpi;
    }
    const COLORREF colour = dc->GetTextColor();
    QString css;
    BuildHtmlStyleSheet(css, p, LogFontFaceName(run.font), colour);
    // In CSS the later of two equally specific rules wins, so these can override the generated
    // ones.
    css += extraCss_;

    CPPHtmlDrawer drawer;
    drawer.SetDpi(int(dpi));
    drawer.SetDefaultFont(lf);
    drawer.SetStyleSheet(css);
    drawer.SetDefaultBkMode(dc->GetBkMode());
    drawer.SetDefaultBkColor(dc->GetBkColor());
    // The size is needed even when drawing, since centre, right and bottom alignment are offsets
    // from it.
    SIZE size = drawer.DrawHtml(dc, run.text, RECT{}, CPPHtmlDrawer::kMeasure);
    int cx = size.cx, cy = size.cy;
    // Turned text gets some spare width, 120 becoming 128. This comes before the offsets so that
    // alignment uses the widened box too.
    if (run.angle != 0) cx = int(cx * 1.05) + 2;
    // The low two bits align across (0 left, 1 centre, 2 right), the next two down (0 top, 4
    // middle, 8 bottom). So 9 is centred with its bottom on the anchor.
    const int h = run.alignment & 3, v = run.alignment & 12;
    const int ox = h == 1 ? cx / 2 : h == 2 ? cx : 0;
    const int oy = v == 4 ? cy / 2 : v == 8 ? cy : 0;
    // Rectangle (0, 0, cx, cy) turned about its origin, (ox, oy) on the anchor.
    const QTransform place = QTransform::fromTranslate(-ox, -oy) * QTransform().rotate(-run.angle) *
                             QTransform::fromTranslate(run.anchor.x, run.anchor.y);

    if (mode == 1) {
        if (run.angle != 0) {
            // Returning here means turned text has no callout, even with a table.
            drawer.DrawHtml(dc, run.text, RECT{0, 0, cx, cy}, CPPHtmlDrawer::kDraw, &place);
            return;
        }
        RECT R{run.anchor.x - ox, run.anchor.y - oy, run.anchor.x - ox + cx, run.anchor.y - oy + cy};
        if (table) {
            // A separate table anchor moves only the tip of the callout; the text is still placed
            // from run.anchor.
            const POINT A = tableAnchorMode_ < 1 ? run.anchor : POINT{tableAnchor_[0], tableAnchor_[1]};
            const int Wc = int(24 * dpi / 96), Oc = int(16 * dpi / 96), outline = int(2 * dpi / 96);
            int mx = 0, my = 0;
            bool callout = true;
            // Pushes the box away from the anchor to make room for the pointer. The whole
            // alignment value is compared, so 5, centred both ways with the anchor inside the
            // text, gets no callout, nor does any value not listed.
            switch (run.alignment) {
                case 0:
                    mx = Oc, my = Oc;
                    break;
                case 1:
                    my = Oc;
                    break;
                case 2:
                    mx = -Oc, my = Oc;
                    break;
                case 4:
                    mx = Oc;
                    break;
                case 6:
                    mx = -Oc;
                    break;
                case 8:
                    mx = Oc, my = -Oc;
                    break;
                case 9:
                    my = -Oc;
                    break;
                case 10:
                    mx = -Oc, my = -Oc;
                    break;
                default:
                    callout = false;
            }
            if (callout) {
                R = RECT{R.left + mx, R.top + my, R.right + mx, R.bottom + my};
                const int midX = (R.left + R.right) / 2, midY = (R.top + R.bottom) / 2;
                POINT b1{}, b2{};
                // The pointer's base lies on the side or corner facing the anchor. With alignment
                // 0 at 96 dpi and anchor (100, 100), the box starts at (116, 116) and the base
                // runs from there to (140, 116). The -1 terms keep it on the last pixel inside, as
                // right and bottom are exclusive.
                switch (run.alignment) {
                    case 0:
                        b1 = {R.left, R.top}, b2 = {R.left + Wc, R.top};
                        break;
                    case 1:
                        b1 = {midX - Wc / 2, R.top}, b2 = {midX + Wc / 2, R.top};
                        break;
                    case 2:
                        b1 = {R.right - 1, R.top}, b2 = {R.right - Wc - 1, R.top};
                        break;
                    case 4:
                        b1 = {R.left, midY - Wc / 2}, b2 = {R.left, midY + Wc / 2};
                        break;
                    case 6:
                        b1 = {R.right - 1, midY - Wc / 2}, b2 = {R.right - 1, midY + Wc / 2};
                        break;
                    case 8:
                        b1 = {R.left, R.bottom - 1}, b2 = {R.left + Wc, R.bottom - 1};
                        break;
                    case 9:
                        b1 = {midX - Wc / 2, R.bottom - 1}, b2 = {midX + Wc / 2, R.bottom - 1};
                        break;
                    // Only 10 gets here, since the first switch turned other values away.
                    default:
                        b1 = {R.right - 1, R.bottom - 1}, b2 = {R.right - Wc - 1, R.bottom - 1};
                        break;
                }
                // The tip is repeated at the end so that the line drawing closes the outline.
                const POINT triangle[4] = {A, b1, b2, A};
                const uint32_t fill = CalloutFill(run.text);
                if (gdi_) {
                    std::unique_ptr<Gdiplus::Brush> brush(gdi_->CreateSolidBrush(fill));
                    Gdiplus::Pen* pen = gdi_->CreatePen(0xC0000000u, float(outline), 0);
                    gdi_->FillPolygonWith(brush.get(), triangle, 4);
                    gdi_->DrawLinesWith(pen, triangle, 4);
                    ZuGdi::DeleteObject(pen);
                } else {
                    LOGBRUSH lb;
                    lb.lbStyle = BS_SOLID;
                    lb.lbColor = 0;
                    HPEN pen =
                        ExtCreatePen(PS_GEOMETRIC | PS_SOLID, DWORD(std::max(outline, 1)), lb, 0, nullptr);
                    HBRUSH brush = CreateSolidBrush(fill & 0xFFFFFF);
                    HPEN previousPen = dc->SelectObject(pen);
                    HBRUSH previousBrush = dc->SelectObject(brush);
                    dc->Polygon(triangle, 4);
                    // The old objects go back first, because GDI objects must not be deleted while
                    // selected into a device context.
                    dc->SelectObject(previousPen);
                    dc->SelectObject(previousBrush);
                    DeleteObject(pen);
                    DeleteObject(brush);
                }
            }
        }
        // Drawn after the callout so that the text lies on top of it.
        drawer.DrawHtml(dc, run.text, R, CPPHtmlDrawer::kDraw);
        return;
    }

    if (!corners) return;
    // The box of a table text leaves its callout shift out: the overlap
    // resolution sees the text where its anchor puts it.
    const QPointF q[4] = {place.map(QPointF(0, cy)), place.map(QPointF(0, 0)), place.map(QPointF(cx, 0)),
                          place.map(QPointF(cx, cy))};
    // The order is bottom left, top left, top right, bottom right, as seen before turning. An
    // unturned 40 x 10 text with alignment 0 at (100, 100) gives (100, 110), (100, 100), (140,
    // 100), (140, 110).
    for (int i = 0; i < 4; ++i) corners[i] = POINT{RoundToInt(q[i].x()), RoundToInt(q[i].y())};
    DecorateCorners(run, corners);
}
