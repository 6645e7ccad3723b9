// Device context: text output, measurement and DrawText's layout.

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtGui/QFontInfo>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGlyphRun>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>

#include "platform/gfx/device_context.h"
#include "platform/gfx/font_map.h"
#include "platform/gfx/gdi_color.h"
#include "platform/gfx/text_cache.h"

namespace {

bool IsFullWidth(char32_t c) { return IsFullWidthChar(c); }

// Line-breaking rules of Japanese text: what may not begin a line and what
// may not end one.
bool NoLineStart(char32_t c)
{
    static const QString kChars = QStringLiteral(
        "、。，．・：；？！ー）」』】〕〉》ゝゞヽヾぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ’”),.!?:;]}");
    // QChar holds one UTF-16 unit, so the range test has to come before the cast. Without it
    // U+13001 would be cut down to U+3001, the ideographic comma, and count as a character that
    // may not begin a line.
    return c < 0x10000 && kChars.contains(QChar(static_cast<char16_t>(c)));
}

bool NoLineEnd(char32_t c)
{
    static const QString kChars = QStringLiteral("（「『【〔〈《‘“([{");
    return c < 0x10000 && kChars.contains(QChar(static_cast<char16_t>(c)));
}

// The unit in which text is wrapped and, where characters are placed singly, drawn. The size of
// text is 1 or 2 UTF-16 units, and DrawTextLine uses it to step through a dx array indexed by
// unit.
struct Cell {
    QString text;  // one character (a surrogate pair stays together)
    char32_t code;
};

std::vector<Cell> Cells(const QString& s)
{
    std::vector<Cell> out;
    for (int i = 0; i < s.size(); ++i) {
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            out.push_back({s.mid(i, 2), QChar::surrogateToUcs4(s.at(i), s.at(i + 1))});
            ++i;
        } else {
            // A surrogate without its partner lands here too and becomes a cell of its own, with
            // the surrogate value as its code, so the cells joined together always give back the
            // input.
            out.push_back({QString(s.at(i)), s.at(i).unicode()});
        }
    }
    return out;
}

// The doubles place glyphs and backgrounds; the ints are the rounded figures reported to callers
// and used for line heights. tmHeight equals tmAscent + tmDescent exactly.
struct FontMetrics {
    double ascent = 0, descent = 0, leading = 0;
    int tmAscent = 0, tmDescent = 0, tmHeight = 0, em = 0;
};

FontMetrics MetricsOf(const FontObj* fo)
{
    FontMetrics m;
    // A nonzero textCacheId means the font object already carries its metrics; otherwise they are
    // measured here. A null font object falls back to the default QFont.
    if (fo && fo->textCacheId) {
        m.ascent = fo->ascent;
        m.descent = fo->descent;
        m.leading = fo->leading;
    } else {
        const QFontMetricsF fm(fo ? fo->font : QFont());
        m.ascent = fm.ascent();
        m.descent = fm.descent();
        m.leading = fm.leading();
    }
    const QFont& f = fo ? fo->font : QFont();
    m.tmHeight = static_cast<int>(std::lround(m.ascent + m.descent));
    m.tmAscent = static_cast<int>(std::lround(m.ascent));
    // Taken as a difference, not rounded by itself, so that the parts add up to the height. Ascent
    // 10.4 and descent 3.3 give height 14 and ascent 10, hence descent 4, where rounding 3.3 would
    // leave the sum one short.
    m.tmDescent = m.tmHeight - m.tmAscent;
    // A QFont set in points reports a pixel size of -1. The full height then stands in for the em,
    // which makes the internal leading come out as 0.
    m.em = f.pixelSize() > 0 ? f.pixelSize() : m.tmHeight;
    return m;
}

QFont DcFont(const FontObj* f) { return f ? f->font : QFont(); }

// Removes the mnemonic marks: a doubled ampersand becomes one, a single one vanishes, even at the
// end of the text. "&Save && E&xit" becomes "Save & Exit".
QString StripPrefixes(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        if (s.at(i) == QLatin1Char('&')) {
            if (i + 1 < s.size() && s.at(i + 1) == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += s.at(i);
    }
    return out;
}

// Qt's glyph cache renders each glyph as a bitmap under the whole mapping
// and admits glyphs by the area that mapping gives them; glyphs stretched
// hundreds of pixels one way and a pixel the other (a damaged metafile's
// mapping) make it read through a null bitmap. Such text is filled as
// outlines, which at that stretch look the same.
bool BeyondGlyphCache(const QPainter& p)
{
    const QTransform t = p.combinedTransform();
    const QFont& f = p.font();
    const double em = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * p.device()->logicalDpiY() / 72.0;
    // The root of the summed squares counts both axes, so an unscaled mapping already gives about
    // 1.414. A 362-pixel em then yields 511.9 and stays with the glyph cache, while 363 yields
    // 513.4 and goes to outlines.
    const double stretch =
        std::sqrt(t.m11() * t.m11() + t.m12() * t.m12() + t.m21() * t.m21() + t.m22() * t.m22());
    // Written as a negated comparison so that a NaN from a broken mapping also counts as beyond
    // the cache; a plain "> 512" would be false for it.
    return !(em * stretch <= 512);
}

// Whether the cached glyph runs of `text` in `f` paint at `at` what drawText
// would: the raster engine's glyph cache on both ways (a painter only
// moved, a size the cache holds), a start on the 1/64-pixel grid (so that
// no glyph position rounds otherwise), no decoration or background that
// drawText adds, and no character that a layout treats otherwise than one
// drawn line does (controls, separators, right-to-left or embedding), so
// that the painter's automatic direction is left to right as well.
bool RunsDrawAsText(const QPainter& p, const QPointF& at, const FontObj* f, const QString& text)
{
    if (!f || !f->textCacheId || f->vertical || text.isEmpty()) return false;
    // The runs are kept for the application's thread only.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread()) return false;
    const QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || p.backgroundMode() != Qt::TransparentMode ||
        p.layoutDirection() == Qt::RightToLeft)
        return false;
    const QFont& font = f->font;
    if (font.underline() || font.strikeOut() || font.overline() || font.pixelSize() <= 0 ||
        font.pixelSize() > 64)
        return false;
    const QTransform t = p.combinedTransform();
    if (t.type() > QTransform::TxTranslate) return false;
    const QPointF start = t.map(at);
    // The position is tested in device pixels, after the mapping. 10.25 passes, since 10.25 * 64 =
    // 656 is whole; 10.3 gives 659.2 and fails. The negated range test also turns away NaN and
    // infinity.
    for (const double v : {start.x(), start.y()})
        if (!(std::abs(v) < 1e7) || std::floor(v * 64) != v * 64) return false;
    for (int i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) return false;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
        switch (QChar::direction(c)) {
            case QChar::DirL:
            case QChar::DirEN:
            case QChar::DirES:
            case QChar::DirET:
            case QChar::DirCS:
            case QChar::DirNSM:
            case QChar::DirWS:
            case QChar::DirON:
                break;
            default:
                return false;
        }
        // The direction switch lets U+2028 through as white space and U+FFFC as a neutral, yet a
        // layout treats the one as a line break and the other as an embedded object, so they need
        // a test of their own.
        if (c == 0x2028 || c == 0x2029 || c == 0xFFFC) return false;
    }
    return true;
}

// Draws text with its baseline starting at `at`. The painter must already carry the font and pen,
// because drawText and the outline path take them from it; `f` serves the cached runs and has to
// describe the same font.
void DrawRun(QPainter& p, const QPointF& at, const QString& text, bool outlines, const FontObj* f)
{
    if (!outlines) {
        // Cached glyphs spare the shaping that drawText does for every text.
        if (RunsDrawAsText(p, at, f, text)) {
            for (const QGlyphRun& run : TextCache::GlyphRuns(f->textCacheId, f->font, text))
                p.drawGlyphRun(at, run);
            return;
        }
        p.drawText(at, text);
        return;
    }
    QPainterPath path;
    path.addText(at, p.font(), text);
    // Filled with the pen's brush because drawText colours glyphs by the pen, so both ways give
    // the same colour.
    p.fillPath(path, p.pen().brush());
}

}  // namespace

double CDC::TextWidth(const QString& text, const int* dx) const
{
    // dx holds one advance per UTF-16 unit and must have text.size() entries. It replaces the
    // font's advances and the extra character spacing altogether.
    if (dx) {
        double w = 0;
        for (int i = 0; i < text.size(); ++i) w += dx[i];
        return w;
    }
    const FontObj* f = state_.font.get();
    const double advance = f && f->textCacheId ? TextCache::Advance(f->textCacheId, f->font, text)
                                               : QFontMetricsF(DcFont(f)).horizontalAdvance(text);
    return advance + static_cast<double>(state_.charExtra) * text.size();
}

// Draws one line with its baseline at y in the painter's current frame. Plain text goes out as a
// single run; a vertical face, a dx array or extra spacing makes it go cell by cell, each cell
// placed at the running pen position.
void CDC::DrawTextLine(QPainter& p, const QString& text, double x, double y, const int* dx)
{
    const FontObj* f = state_.font.get();
    const bool vertical = f && f->vertical;
    // Decided once for the line: the translation and quarter turn applied to single cells below
    // leave the stretch of the mapping unchanged.
    const bool outlines = BeyondGlyphCache(p);
    if (!vertical && !dx && state_.charExtra == 0) {
        DrawRun(p, QPointF(x, y), text, outlines, f);
        return;
    }
    const QFontMetricsF fm(p.font());
    const double ascent = fm.ascent(), descent = fm.descent();
    double pen = x;
    int index = 0;
    for (const Cell& c : Cells(text)) {
        const double adv = dx ? dx[index] : fm.horizontalAdvance(c.text) + state_.charExtra;
        if (vertical && IsFullWidth(c.code)) {
            // Vertical faces turn full-width glyphs a quarter to the left of
            // the line, so that a line running down shows them upright.
            const double w = fm.horizontalAdvance(c.text);
            p.save();
            // The origin moves to the middle of the glyph's box, so the turn keeps it in its place
            // on the line. With ascent 14, descent 2, width 16 and pen and y at 0, the centre is
            // (8, -6), and the glyph is then drawn from (-8, 6) relative to it.
            p.translate(pen + w / 2, y + (descent - ascent) / 2);
            p.rotate(-90);
            DrawRun(p, QPointF(-w / 2, (ascent - descent) / 2), c.text, outlines, f);
            p.restore();
        } else {
            DrawRun(p, QPointF(pen, y), c.text, outlines, f);
        }
        pen += adv;
        index += c.text.size();
    }
}

BOOL CDC::TextOut(int x, int y, const QString& text) { return ExtTextOut(x, y, 0, nullptr, text, nullptr); }

// Places the text in a frame of its own around the reference point, then either adds its outline
// to the open path or paints it. The optional rectangle is in logical units and does not turn with
// the escapement.
BOOL CDC::ExtTextOut(int x, int y, UINT options, const RECT* rect, const QString& text, const int* dx)
{
    const FontObj* fo = state_.font.get();
    const QFont font = DcFont(fo);
    const FontMetrics m = MetricsOf(fo);
    const UINT align = state_.textAlign;
    // With TA_UPDATECP the x and y arguments are ignored: the text starts at the current position,
    // which is moved at the end.
    const bool updateCp = align & TA_UPDATECP;
    const double ox = updateCp ? state_.curPos.x : x;
    const double oy = updateCp ? state_.curPos.y : y;
    // The width places centred and right-aligned text, fills an opaque
    // background and moves the current position; left-aligned transparent
    // text (most labels) needs none of it, and measuring shapes the text.
    const bool opaqueFill = state_.bkMode == OPAQUE && !state_.pathOpen && !text.isEmpty();
    // TA_CENTER contains the TA_RIGHT bit, so this one test covers both alignments. The conditions
    // of opaqueFill must keep matching those under which the background is filled below, or the
    // fill would get a width of 0.
    const bool needWidth = (align & TA_RIGHT) || updateCp || opaqueFill;
    const double width = needWidth ? TextWidth(text, dx) : 0.0;
    double hx = 0;
    // The whole mask is compared first because TA_CENTER includes the bit of TA_RIGHT; the other
    // order would treat centred text as right-aligned. TA_BASELINE and TA_BOTTOM below are related
    // in the same way.
    if ((align & TA_CENTER) == TA_CENTER)
        hx = -width / 2;
    else if (align & TA_RIGHT)
        hx = -width;
    // vy is the baseline's distance below the reference point. Top-aligned text has it one ascent
    // down, bottom-aligned text one descent up.
    double vy = m.ascent;
    if ((align & TA_BASELINE) == TA_BASELINE)
        vy = 0;
    else if (align & TA_BOTTOM)
        vy = -m.descent;
    // lfEscapement counts tenths of a degree, so 900 is a quarter turn.
    const double esc = fo ? fo->lf.lfEscapement / 10.0 : 0.0;
    // The line's own frame: origin at the reference point, x along the
    // escapement (counter-clockwise on the screen, so Qt turns by its negative).
    const QTransform local = QTransform().rotate(-esc) * QTransform::fromTranslate(ox, oy);

    // Text of the compatible mode stands upright in any mapping that keeps
    // the axes, the metafile player's text too.
    const QTransform l2d = LogicalToDevice();
    std::optional<QTransform> upright;
    if (state_.graphicsMode == GM_COMPATIBLE) upright = UprightTextMapping(l2d, QPointF(ox, oy));
    const QTransform textMap = upright ? *upright : l2d;

    if (state_.pathOpen) {
        QPainterPath outline;
        outline.addText(QPointF(hx, vy), font, text);
        // Qt applies the left factor of a product first: from the line's frame to logical units,
        // then to the device. BaseTransform is left to the painter branch.
        PathAppendDevice((local * textMap).map(outline), true, false);
    } else {
        QPainter* p = BeginDraw();
        // Leaves before the current position is touched, so a failed call does not move it.
        if (!p) return FALSE;
        const QTransform t = l2d * BaseTransform();
        p->setTransform(t);
        // Handled ahead of the test for empty text, so a call with an empty string and ETO_OPAQUE
        // still fills the rectangle.
        if (rect && (options & ETO_OPAQUE)) {
            // In doubles: the sides of a rectangle from a file may lie 2^32 apart.
            const QRectF r =
                QRectF(QPointF(rect->left, rect->top), QPointF(rect->right, rect->bottom)).normalized();
            p->fillRect(r, ColorRefToQColor(state_.bkColor));
        }
        if (!text.isEmpty()) {
            if (rect && (options & ETO_CLIPPED)) {
                // The painter reads the clip rectangle in its current transform, so this has to
                // precede the switch to the line's frame; afterwards the clip would turn and shift
                // with the text.
                p->setClipRect(QRectF(QPointF(rect->left, rect->top), QPointF(rect->right, rect->bottom)),
                               state_.clip ? Qt::IntersectClip : Qt::ReplaceClip);
            }
            p->setTransform(local * textMap * BaseTransform());
            // This background covers just the text's own box and, being filled in the line's
            // frame, follows the escapement. It is separate from the ETO_OPAQUE rectangle.
            if (state_.bkMode == OPAQUE)
                p->fillRect(QRectF(hx, vy - m.ascent, width, m.ascent + m.descent),
                            ColorRefToQColor(state_.bkColor));
            // Setting a font, even the same, makes the painter look up its
            // font engine again at the next text.
            if (!(p->font() == font)) p->setFont(font);
            p->setPen(ColorRefToQColor(state_.textColor));
            p->setRenderHint(QPainter::TextAntialiasing, !fo || fo->lf.lfQuality != NONANTIALIASED_QUALITY);
            DrawTextLine(*p, text, hx, vy, dx);
            // The painter's clip no longer matches the one in the device context's state; the flag
            // records that.
            if (rect && (options & ETO_CLIPPED)) clipDirty_ = true;
        }
        EndDraw();
    }
    if (updateCp) {
        double move = 0;
        if ((align & TA_CENTER) == TA_CENTER)
            move = 0;
        else if (align & TA_RIGHT)
            move = -width;
        else
            move = width;
        // The advance runs along the escapement. From (10, 20) a left-aligned text 50 wide ends at
        // (60, 20), or at (10, -30) when lfEscapement is 900. Right-aligned text moves the
        // position backwards and centred text leaves it in place.
        const QPointF end = local.map(QPointF(move, 0));
        state_.curPos =
            POINT{static_cast<LONG>(std::lround(end.x())), static_cast<LONG>(std::lround(end.y()))};
    }
    return TRUE;
}

// Measures the text as one line: the height is that of the font whatever the string holds, and
// line breaks are not acted on.
SIZE CDC::GetTextExtent(const QString& text) const
{
    const FontMetrics m = MetricsOf(state_.font.get());
    return SIZE{static_cast<LONG>(std::lround(TextWidth(text, nullptr))), m.tmHeight};
}

BOOL CDC::GetTextExtentPoint32(const QString& text, SIZE* size) const
{
    if (!size) return FALSE;
    *size = GetTextExtent(text);
    return TRUE;
}

// dx receives running totals from the start of the text, unlike the dx of ExtTextOut, which holds
// single advances. It needs text.size() entries. The loop goes on past maxExtent, so dx and size
// describe the whole text.
BOOL CDC::GetTextExtentExPoint(const QString& text, int maxExtent, int* fit, int* dx, SIZE* size) const
{
    const QFont font = DcFont(state_.font.get());
    const QFontMetricsF fm(font);
    double w = 0;
    int n = 0;
    bool fitting = true;
    for (int i = 0; i < text.size(); ++i) {
        w += fm.horizontalAdvance(text.at(i)) + state_.charExtra;
        // The total is rounded, not each advance, so errors do not pile up. Advances of 7.4 give
        // 7, 15 and 22; with maxExtent 15 two characters fit.
        const int iw = static_cast<int>(std::lround(w));
        if (dx) dx[i] = iw;
        if (fitting && iw <= maxExtent)
            n = i + 1;
        else
            fitting = false;
    }
    if (fit) *fit = n;
    if (size) *size = SIZE{static_cast<LONG>(std::lround(w)), MetricsOf(state_.font.get()).tmHeight};
    return TRUE;
}

BOOL CDC::GetTextMetrics(TEXTMETRICW* tm) const
{
    if (!tm) return FALSE;
    const FontObj* fo = state_.font.get();
    const QFont font = DcFont(fo);
    const QFontMetricsF fm(font);
    const FontMetrics m = MetricsOf(fo);
    TEXTMETRICW t;
    t.tmHeight = m.tmHeight;
    t.tmAscent = m.tmAscent;
    t.tmDescent = m.tmDescent;
    t.tmInternalLeading = std::max(0, m.tmHeight - m.em);
    t.tmExternalLeading = std::max(0, static_cast<int>(std::lround(m.leading)));
    double avg = fm.averageCharWidth();
    // With an em of 16 the limit is 9.6, so an average of 16 is reported as 8. DrawText's tab
    // stops depend on this value.
    if (avg > 0.6 * m.em) avg = m.em / 2.0;  // a Japanese face: its half-width cell
    t.tmAveCharWidth = static_cast<LONG>(std::lround(avg));
    t.tmMaxCharWidth = static_cast<LONG>(std::lround(fm.maxWidth()));
    const LOGFONTW lf = fo ? fo->lf : LOGFONTW{};
    t.tmWeight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    t.tmItalic = lf.lfItalic ? 1 : 0;
    t.tmUnderlined = lf.lfUnderline ? 1 : 0;
    t.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    const bool fixed = QFontInfo(font).fixedPitch();
    // TMPF_FIXED_PITCH means the reverse of its name in the Windows API: the bit is set for
    // variable-pitch fonts. The upper four bits keep the family from the LOGFONT.
    t.tmPitchAndFamily = static_cast<BYTE>((lf.lfPitchAndFamily & 0xF0) | TMPF_TRUETYPE | TMPF_VECTOR |
                                           (fixed ? 0 : TMPF_FIXED_PITCH));
    t.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? SHIFTJIS_CHARSET : lf.lfCharSet;
    *tm = t;
    return TRUE;
}

// The range includes both ends, so widths must have room for last - first + 1 entries. Code points
// are measured singly, without the extra character spacing.
BOOL CDC::GetCharWidth32(UINT first, UINT last, int* widths) const
{
    if (!widths || last < first) return FALSE;
    const QFontMetricsF fm(DcFont(state_.font.get()));
    for (UINT c = first; c <= last; ++c) {
        const QString s = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        widths[c - first] = static_cast<int>(std::lround(fm.horizontalAdvance(s)));
    }
    return TRUE;
}

QString CDC::GetTextFace() const
{
    const FontObj* f = state_.font.get();
    return f ? LogFontFaceName(f->lf) : QString();
}

// ---------------------------------------------------------------- DrawText

namespace {

struct Layout {
    std::vector<QString> lines;
    double maxWidth = 0;
};

// Cuts the line into segments that must stay whole, then fills lines greedily with them. A segment
// wider than maxW is not split but gets a line of its own.
std::vector<QString> WrapLine(const QString& line, double maxW, const QFontMetricsF& fm, int extra,
                              bool fullWidthBreaks)
{
    const std::vector<Cell> cells = Cells(line);
    // Segments end where a line may break: after blanks, and around
    // full-width characters unless the rules of kinsoku forbid it.
    std::vector<QString> segs;
    QString cur;
    for (size_t i = 0; i < cells.size(); ++i) {
        cur += cells[i].text;
        if (i + 1 == cells.size()) break;
        const char32_t a = cells[i].code, b = cells[i + 1].code;
        // A run of blanks stays with the word before it: "foo  bar baz" gives "foo  ", "bar " and
        // "baz". The test that follows can cancel a break but not create one.
        bool brk =
            (a == ' ' && b != ' ') || (fullWidthBreaks && (IsFullWidth(a) || IsFullWidth(b)) && b != ' ');
        if (NoLineStart(b) || NoLineEnd(a)) brk = false;
        if (brk) {
            segs.push_back(cur);
            cur.clear();
        }
    }
    if (!cur.isEmpty()) segs.push_back(cur);

    auto width = [&](const QString& s) {
        return fm.horizontalAdvance(s) + static_cast<double>(extra) * s.size();
    };
    std::vector<QString> out;
    QString lineText;
    for (const QString& seg : segs) {
        const QString candidate = lineText + seg;
        QString trimmed = candidate;
        while (trimmed.endsWith(QLatin1Char(' '))) trimmed.chop(1);
        // The width is taken without trailing blanks, so blanks alone cannot push a word to the
        // next line. The test for an empty line lets the first segment in however wide it is.
        if (!lineText.isEmpty() && width(trimmed) > maxW) {
            while (lineText.endsWith(QLatin1Char(' '))) lineText.chop(1);
            out.push_back(lineText);
            QString next = seg;
            while (next.startsWith(QLatin1Char(' '))) next.remove(0, 1);
            lineText = next;
        } else {
            lineText = candidate;
        }
    }
    // Runs for an empty input too, giving one empty line, so blank lines in the text keep their
    // height.
    out.push_back(lineText);
    return out;
}

QString ExpandTabs(const QString& s, const QFontMetricsF& fm, double tabWidth)
{
    if (!s.contains(QLatin1Char('\t')) || tabWidth <= 0) return s;
    QString out;
    for (QChar c : s) {
        if (c != QLatin1Char('\t')) {
            out += c;
            continue;
        }
        const double w = fm.horizontalAdvance(out);
        // A tab goes to the next stop strictly beyond the text. With stops every 40, a width of 50
        // leads to 80, and so does a width of exactly 40.
        const double stop = (std::floor(w / tabWidth) + 1) * tabWidth;
        // At least one space is added per tab. The half unit of tolerance avoids an extra space
        // when rounding leaves the width just short of the stop.
        do out += QLatin1Char(' ');
        while (fm.horizontalAdvance(out) < stop - 0.5);
    }
    return out;
}

}  // namespace

// Breaks the text into lines, shortens and measures them, then either reports the size in rect or
// draws each line through ExtTextOut. Returns the height used, or 0 without a rectangle.
int CDC::DrawText(const QString& input, RECT* rect, UINT format)
{
    if (!rect) return 0;
    const FontObj* fo = state_.font.get();
    const QFont font = DcFont(fo);
    const QFontMetricsF fm(font);
    const FontMetrics m = MetricsOf(fo);
    int lineHeight = m.tmHeight;
    if (format & DT_EXTERNALLEADING) lineHeight += std::max(0, static_cast<int>(std::lround(m.leading)));

    QString text = (format & DT_NOPREFIX) ? input : StripPrefixes(input);
    const double boxW = rect->right - rect->left;
    TEXTMETRICW tm;
    GetTextMetrics(&tm);
    const double tabW = 8.0 * tm.tmAveCharWidth;

    Layout lay;
    QStringList raw;
    if (format & DT_SINGLELINE) {
        // Breaks are dropped, not turned into blanks: "a\r\nb" becomes "ab".
        text.remove(QLatin1Char('\r'));
        text.remove(QLatin1Char('\n'));
        raw << text;
    } else {
        // Compiled once: a pattern made per call cost more than the text.
        static const QRegularExpression kLineBreaks(QStringLiteral("\r\n|\n|\r"));
        // The pattern tries the two-character break first, so "\r\n" counts once. A break at the
        // end yields an empty last line, which adds to the height.
        raw = text.split(kLineBreaks);
    }
    for (QString line : raw) {
        if (format & DT_EXPANDTABS) line = ExpandTabs(line, fm, tabW);
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
            for (const QString& w :
                 WrapLine(line, boxW, fm, state_.charExtra, !(format & DT_NOFULLWIDTHCHARBREAK)))
                lay.lines.push_back(w);
        } else {
            lay.lines.push_back(line);
        }
    }
    auto lineWidth = [&](const QString& s) {
        return fm.horizontalAdvance(s) + static_cast<double>(state_.charExtra) * s.size();
    };
    // Works on each laid-out line, wrapped ones included, and before maxWidth is taken, so
    // DT_CALCRECT measures the shortened text. In a box narrower than the dots the line is reduced
    // to the dots alone.
    if (format & DT_END_ELLIPSIS) {
        for (QString& l : lay.lines) {
            if (lineWidth(l) <= boxW) continue;
            const QString dots = QStringLiteral("...");
            while (!l.isEmpty() && lineWidth(l + dots) > boxW) l.chop(1);
            l += dots;
        }
    }
    for (const QString& l : lay.lines) lay.maxWidth = std::max(lay.maxWidth, lineWidth(l));
    const int total = lineHeight * static_cast<int>(lay.lines.size());

    if (format & DT_CALCRECT) {
        // Rounded up so the box is not narrower than the text; the tiny subtraction keeps
        // floating-point noise from adding a unit. 48.2 gives 49, but 48.0000000001 stays 48. Left
        // and top are unchanged, and nothing is drawn.
        rect->right = rect->left + static_cast<LONG>(std::ceil(lay.maxWidth - 1e-9));
        rect->bottom = rect->top + total;
        return total;
    }

    int y0 = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y0 = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y0 = rect->bottom - lineHeight;
    }
    // ExtTextOut reads the alignment from the state. Setting it here makes x and y mean the line's
    // top left corner and also clears TA_UPDATECP, which would ignore them. The caller's value
    // must be put back after the loop.
    const UINT savedAlign = SetTextAlign(TA_TOP | TA_LEFT);
    const RECT clip = *rect;
    const bool noClip = format & DT_NOCLIP;
    int y = y0;
    for (const QString& l : lay.lines) {
        const double w = lineWidth(l);
        double x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (boxW - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        // Rounded down so that a right-aligned line does not pass the right edge, where the clip
        // would cut it. In a box 100 wide, a line of 45.5 starts at 54 when right-aligned and at
        // 27 when centred.
        ExtTextOut(static_cast<int>(std::lround(std::floor(x))), y, noClip ? 0 : ETO_CLIPPED,
                   noClip ? nullptr : &clip, l);
        y += lineHeight;
    }
    SetTextAlign(savedAlign);
    return (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)) ? y0 - rect->top + total : total;
}
