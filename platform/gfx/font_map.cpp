/*
 * Maps a Windows LOGFONTW to a QFont built on installed faces, and lays out text for the '@' faces
 * used in vertical writing. MapLogFont reads the face name, takes off the '@', asks SubstituteFace
 * for a list of families, and then works out the pixel size and the stretch. The order matters,
 * because the height and width steps measure the font with its families and style already set. The
 * '@' survives as the `vertical` flag, and VerticalFaceTextPath builds the outlines in which
 * full-width characters lie on their side.
 */
#include "platform/gfx/font_map.h"

#include <algorithm>
#include <cmath>

#include <QtGui/QFontMetricsF>

#include "platform/gfx/gdi_types.h"

namespace {

// `face` is UTF-16 because it holds Japanese names, while `target` is read as Latin-1. Names
// spelled with full-width letters need rows of their own, since ignoring case does not make them
// equal to ASCII letters.
struct Substitute {
    const char16_t* face;
    const char* target;
};

// Windows faces, in their English and Japanese spellings, and the installed
// face that stands in for each.
constexpr Substitute kSubstitutes[] = {
    {u"MS Gothic", "IPAGothic"},
    {u"ＭＳ ゴシック", "IPAGothic"},
    {u"MS PGothic", "IPAPGothic"},
    {u"ＭＳ Ｐゴシック", "IPAPGothic"},
    {u"MS UI Gothic", "IPAPGothic"},
    {u"Meiryo", "IPAPGothic"},
    {u"メイリオ", "IPAPGothic"},
    {u"Meiryo UI", "IPAPGothic"},
    {u"Yu Gothic", "IPAPGothic"},
    {u"Yu Gothic UI", "IPAPGothic"},
    {u"游ゴシック", "IPAPGothic"},
    {u"MS Mincho", "IPAMincho"},
    {u"ＭＳ 明朝", "IPAMincho"},
    {u"MS PMincho", "IPAPMincho"},
    {u"ＭＳ Ｐ明朝", "IPAPMincho"},
    {u"Yu Mincho", "IPAPMincho"},
    {u"游明朝", "IPAPMincho"},
    {u"Arial", "Liberation Sans"},
    {u"Helvetica", "Liberation Sans"},
    {u"MS Sans Serif", "Liberation Sans"},
    {u"Microsoft Sans Serif", "Liberation Sans"},
    {u"Tahoma", "Liberation Sans"},
    {u"Verdana", "Liberation Sans"},
    {u"Segoe UI", "Liberation Sans"},
    {u"Calibri", "Liberation Sans"},
    {u"System", "Liberation Sans"},
    {u"Times New Roman", "Liberation Serif"},
    {u"Times", "Liberation Serif"},
    {u"MS Serif", "Liberation Serif"},
    {u"Century", "Liberation Serif"},
    {u"Courier New", "Liberation Mono"},
    {u"Courier", "Liberation Mono"},
    {u"Consolas", "Liberation Mono"},
    {u"Lucida Console", "Liberation Mono"},
    {u"Terminal", "Liberation Mono"},
    {u"FixedSys", "Liberation Mono"},
};

// Cell height used when lfHeight is 0. It still goes through the conversion from cell to em.
constexpr int kDefaultCellHeight = 16;

}  // namespace

QString LogFontFaceName(const LOGFONTW& lf)
{
    // Bounded by the array, so a name that fills it without a terminating zero is read whole.
    int n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n] != 0) ++n;
    return QString::fromUtf16(lf.lfFaceName, n);
}

void SetLogFontFaceName(LOGFONTW& lf, const QString& face)
{
    // Clearing the array first supplies the terminator, as at most LF_FACESIZE - 1 characters are
    // copied, and leaves no rest of a longer old name.
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
    const int n = std::min<int>(face.size(), LF_FACESIZE - 1);
    for (int i = 0; i < n; ++i) lf.lfFaceName[i] = face.at(i).unicode();
}

// Returns families in order of preference, the requested face first so that it wins where it is
// installed. "Arial" gives Arial, Liberation Sans, IPAPGothic.
QStringList SubstituteFace(const QString& face, BYTE pitchAndFamily)
{
    QStringList out;
    if (!face.isEmpty()) out << face;
    for (const Substitute& s : kSubstitutes) {
        if (face.compare(QString::fromUtf16(s.face), Qt::CaseInsensitive) == 0) {
            out << QString::fromLatin1(s.target);
            break;
        }
    }
    // Fewer than two entries means that the table had no match: one entry for an unknown face,
    // none for an empty name.
    if (out.size() < 2) {
        // Unknown or empty face: pick by pitch and family as the font mapper does.
        const int family = pitchAndFamily & 0xF0;
        if ((pitchAndFamily & 0x0F) == FIXED_PITCH || family == FF_MODERN)
            out << QStringLiteral("IPAGothic") << QStringLiteral("Liberation Mono");
        else if (family == FF_ROMAN)
            out << QStringLiteral("IPAPMincho") << QStringLiteral("Liberation Serif");
        else
            out << QStringLiteral("IPAPGothic") << QStringLiteral("Liberation Sans");
    }
    // The data is Japanese: glyphs a Latin face lacks come from a Japanese one.
    if (!out.contains(QStringLiteral("IPAPGothic"))) out << QStringLiteral("IPAPGothic");
    return out;
}

MappedFont MapLogFont(const LOGFONTW& lf)
{
    MappedFont m;
    QString face = LogFontFaceName(lf);
    // The '@' marks the vertical variant and is not part of the family name, so it must go before
    // the table lookup.
    if (face.startsWith(QLatin1Char('@'))) {
        m.vertical = true;
        face.remove(0, 1);
    }
    QFont f;
    f.setFamilies(SubstituteFace(face, lf.lfPitchAndFamily));
    // Weight 0 means "don't care" and becomes normal. The clamp keeps other values within the 1 to
    // 1000 that QFont takes.
    f.setWeight(
        static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight, 1, 1000)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    // GDI places glyphs by their own advances: no kerning.
    f.setKerning(false);
    f.setStyleStrategy(lf.lfQuality == NONANTIALIASED_QUALITY ? QFont::NoAntialias : QFont::PreferAntialias);

    // Em from the height's sign rule. Cell heights are turned into an em
    // through the face's own ascent + descent, measured at a large size.
    int em = 0;
    if (lf.lfHeight < 0) {
        // A negative height gives the em size directly, so no measuring is needed.
        em = -lf.lfHeight;
    } else {
        const int cell = lf.lfHeight == 0 ? kDefaultCellHeight : lf.lfHeight;
        // A copy is measured, so f keeps its own size. At 1000 px, rounding in the metrics hardly
        // affects the ratio. With a ratio of 1.25, a cell of 16 gives 12.8 and so an em of 13.
        QFont probe = f;
        probe.setPixelSize(1000);
        const double ratio = QFontMetricsF(probe).height() / 1000.0;
        em = static_cast<int>(std::lround(cell / (ratio > 0 ? ratio : 1.0)));
    }
    // QFont needs a pixel size above zero, and a tiny cell height can round to an em of 0.
    f.setPixelSize(std::max(1, em));

    // Measured after the pixel size is set, because the average width depends on it. A width of 0
    // or less keeps the face's natural proportions.
    if (lf.lfWidth > 0) {
        // The width is the average character width. Japanese faces report a
        // full-width average; Windows gives the half-width one for them.
        const QFontMetricsF fm(f);
        double avg = fm.averageCharWidth();
        // With an em of 20, an average of 20 is over the limit of 12 and is taken as 10, so
        // lfWidth 10 gives a stretch of 100 and lfWidth 5 gives 50. An em of 0 makes the average
        // 0, which the next test keeps out of the division.
        if (avg > 0.6 * em) avg = em / 2.0;
        if (avg > 0)
            f.setStretch(std::clamp<int>(static_cast<int>(std::lround(100.0 * lf.lfWidth / avg)), 1, 4000));
    }
    m.font = f;
    return m;
}

// Decides by code ranges alone, without asking the font. Half-width katakana fall outside: U+30A2
// is full-width here, U+FF71 is not.
bool IsFullWidthChar(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Builds the line along the horizontal baseline that starts at `origin`, with full-width
// characters turned a quarter counter-clockwise and the others left upright. Turning the whole
// line clockwise then stands the full-width ones up.
QPainterPath VerticalFaceTextPath(const QFont& font, const QString& text, const QPointF& origin)
{
    const QFontMetricsF fm(font);
    const double ascent = fm.ascent(), descent = fm.descent();
    QPainterPath out;
    double pen = origin.x();
    const double y = origin.y();
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair is measured and drawn as one cell. A lone surrogate is handled as a
        // single unit.
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const QString cell = text.mid(i, pair ? 2 : 1);
        const char32_t code =
            pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        // Skips the low half, and has to come after both reads that use i as the start of the
        // pair.
        if (pair) ++i;
        const double w = fm.horizontalAdvance(cell);
        QPainterPath glyph;
        if (IsFullWidthChar(code)) {
            // Centres the character's cell on (0, 0), so that the rotation turns it in place. With
            // ascent 16 and descent 4 the baseline is at 6 and the cell runs from -10 to 10.
            glyph.addText(QPointF(-w / 2, (ascent - descent) / 2), font, cell);
            glyph = QTransform().rotate(-90).map(glyph);
            // Moves the centre to the middle of the cell on the line: with the same numbers, 6
            // above the baseline and half an advance past the pen.
            glyph.translate(pen + w / 2, y + (descent - ascent) / 2);
        } else {
            glyph.addText(QPointF(pen, y), font, cell);
        }
        out.addPath(glyph);
        // Turned characters advance by their horizontal width too, so the line is as long as the
        // sum of the cells' advances.
        pen += w;
    }
    return out;
}
