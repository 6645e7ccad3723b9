// The cache of mapped fonts and text advances: its answers are those of the
// mapping and of Qt's metrics, it tells mappings apart by what the mapping
// reads, it forgets when the font database changes, and a context that
// switches fonts between texts still draws each text in its own font.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QGuiApplication>

#include "platform/gfx/font_map.h"
#include "platform/gfx/testing/dc_fixture.h"
#include "platform/gfx/text_cache.h"

namespace {

LOGFONTW Font(int height, const QString& face, int width = 0)
{
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    SetLogFontFaceName(lf, face);
    return lf;
}

}  // namespace

TEST(TextCache, FontsAreTheMappingAndKeyedByWhatItReads)
{
    TextCache::Clear();
    LOGFONTW italic = Font(-14, QStringLiteral("Times New Roman"));
    italic.lfItalic = 1;
    LOGFONTW plain = Font(-12, QStringLiteral("Arial"));
    plain.lfQuality = NONANTIALIASED_QUALITY;
    // A cell height (probed at a large size), a stretched width, a vertical face.
    for (const LOGFONTW& lf :
         {Font(-16, QStringLiteral("Arial")), Font(20, QStringLiteral("ＭＳ ゴシック")),
          Font(-16, QStringLiteral("Arial"), 12), Font(-16, QStringLiteral("@MS Mincho")), italic, plain}) {
        SCOPED_TRACE(LogFontFaceName(lf).toStdString());
        const CachedFont c = TextCache::Font(lf);
        const MappedFont m = MapLogFont(lf);
        EXPECT_EQ(c.mapped.font, m.font);
        EXPECT_EQ(c.mapped.font.stretch(), m.font.stretch());
        EXPECT_EQ(c.mapped.vertical, m.vertical);
        const QFontMetricsF fm(m.font);
        EXPECT_EQ(c.ascent, fm.ascent());
        EXPECT_EQ(c.descent, fm.descent());
        EXPECT_EQ(c.leading, fm.leading());
        EXPECT_NE(c.id, 0u);

        // The turn and the character set are not part of the mapping, nor
        // what follows the face's end.
        LOGFONTW same = lf;
        same.lfEscapement = same.lfOrientation = 900;
        same.lfCharSet = SHIFTJIS_CHARSET;
        const int end = int(LogFontFaceName(lf).size());
        if (end + 1 < LF_FACESIZE) same.lfFaceName[end + 1] = u'X';
        EXPECT_EQ(TextCache::Font(same).id, c.id);
        // A height, a weight or a face of one more letter is another font.
        LOGFONTW other = lf;
        other.lfHeight -= 1;
        EXPECT_NE(TextCache::Font(other).id, c.id);
        other = lf;
        other.lfWeight = FW_BOLD;
        EXPECT_NE(TextCache::Font(other).id, c.id);
        other = lf;
        if (end + 1 < LF_FACESIZE) other.lfFaceName[end] = u'X';
        EXPECT_NE(TextCache::Font(other).id, c.id);
    }
}

TEST(TextCache, AdvancesAreThoseOfTheMetrics)
{
    TextCache::Clear();
    const CachedFont arial = TextCache::Font(Font(-16, QStringLiteral("Arial")));
    const CachedFont gothic = TextCache::Font(Font(-16, QStringLiteral("ＭＳ Ｐゴシック")));
    const QString texts[] = {QStringLiteral("37m"), QStringLiteral("東京湾 Uraga"), QString(),
                             QStringLiteral("a\u0301 fi"), QStringLiteral("𠮷野家")};
    for (int round = 0; round < 2; ++round)
        for (const CachedFont* f : {&arial, &gothic})
            for (const QString& t : texts)
                EXPECT_EQ(TextCache::Advance(f->id, f->mapped.font, t),
                          QFontMetricsF(f->mapped.font).horizontalAdvance(t))
                    << t.toStdString() << " in " << f->mapped.font.families().join(u',').toStdString();
    // The second round read them back: one entry per font and text.
    EXPECT_EQ(TextCache::AdvanceCount(), 2 * int(std::size(texts)));
}

TEST(TextCache, ForgetsWhenTheFontDatabaseChanges)
{
    const LOGFONTW lf = Font(-16, QStringLiteral("Arial"));
    const CachedFont before = TextCache::Font(lf);
    TextCache::Advance(before.id, before.mapped.font, QStringLiteral("Sagami"));
    ASSERT_GT(TextCache::FontCount(), 0);
    ASSERT_GT(TextCache::AdvanceCount(), 0);
    emit qGuiApp->fontDatabaseChanged();
    EXPECT_EQ(TextCache::FontCount(), 0);
    EXPECT_EQ(TextCache::AdvanceCount(), 0);
    EXPECT_NE(TextCache::Font(lf).id, before.id) << "ids are never reused";
}

TEST(TextCache, StaysBounded)
{
    TextCache::Clear();
    uint64_t first = 0;
    for (int h = 1; h <= 700; ++h) {
        const CachedFont c = TextCache::Font(Font(-h, QStringLiteral("Arial")));
        if (h == 1) first = c.id;
        EXPECT_LE(TextCache::FontCount(), 512);
    }
    EXPECT_NE(TextCache::Font(Font(-1, QStringLiteral("Arial"))).id, first) << "the first was let go";
}

TEST(TextCache, ContextSwitchingFontsDrawsEachTextInItsOwn)
{
    // Texts drawn one after another through one context, the font changed
    // between them, against each drawn alone on a fresh context.
    const LOGFONTW big = Font(-30, QStringLiteral("Arial")), small = Font(-10, QStringLiteral("Arial"));
    auto draw = [](CDC& dc, const LOGFONTW& lf, int x) {
        HFONT f = CreateFontIndirectW(lf);
        HFONT old = dc.SelectObject(f);
        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(x, 5, QStringLiteral("Hg"));
        dc.SelectObject(old);
        DeleteObject(f);
    };
    DibCanvas together(200, 50);
    draw(*together.dc, big, 5);
    draw(*together.dc, small, 70);
    draw(*together.dc, big, 110);
    std::vector<std::string> alone(50, std::string(200, '.'));
    for (const auto& [lf, x] : {std::pair{big, 5}, std::pair{small, 70}, std::pair{big, 110}}) {
        DibCanvas one(200, 50);
        draw(*one.dc, lf, x);
        for (int y = 0; y < 50; ++y)
            for (int i = 0; i < 200; ++i)
                if (one.At(i, y) != RGB(255, 255, 255)) alone[size_t(y)][size_t(i)] = '#';
    }
    for (int y = 0; y < 50; ++y) EXPECT_EQ(together.Row(y), alone[size_t(y)]) << "row " << y;
    EXPECT_GT(together.Count(RGB(0, 0, 0)), 0);
}

TEST(TextCache, TextFromCachedGlyphsIsWhatDrawTextPaints)
{
    // The context draws through the cached glyph runs where they paint the
    // same; plain QPainter drawText is the judge, in a second frame too.
    struct Case {
        const char16_t* text;
        int x, y;
        UINT align;
    };
    const Case cases[] = {
        {u"37m", 10, 20, TA_BASELINE | TA_LEFT},
        {u"東京湾 Uraga 水道", 5, 40, TA_BASELINE | TA_LEFT},
        {u"a\u0301 fi ffl", -7, 60, TA_BASELINE | TA_LEFT},  // marks, ligatures, over the edge
        {u"𠮷野家 ＡＢ ｶﾅ", 30, 80, TA_BASELINE | TA_CENTER},
        {u"WAVE 12.5", 100, 100, TA_BASELINE | TA_CENTER},
        {u"שלום abc", 20, 120, TA_BASELINE | TA_LEFT},  // right to left: drawText's own way
    };
    for (const LOGFONTW& lf :
         {Font(-13, QStringLiteral("Arial")), Font(-16, QStringLiteral("ＭＳ Ｐゴシック")),
          Font(-11, QStringLiteral("Times New Roman"), 5)}) {
        for (int frame = 0; frame < 2; ++frame) {
            QImage drawn(220, 140, QImage::Format_RGB32), judge(220, 140, QImage::Format_RGB32);
            drawn.fill(Qt::white);
            judge.fill(Qt::white);
            std::unique_ptr<CDC> dc = CDC::FromImage(&drawn);
            HFONT font = CreateFontIndirectW(lf);
            HFONT old = dc->SelectObject(font);
            dc->SetBkMode(TRANSPARENT);
            QPainter p(&judge);
            p.setFont(font->font);
            p.setPen(Qt::black);
            for (const Case& k : cases) {
                const QString text = QString::fromUtf16(k.text);
                dc->SetTextAlign(k.align);
                dc->TextOut(k.x, k.y, text);
                const double w = QFontMetricsF(font->font).horizontalAdvance(text);
                // As the context places it: moved to the reference point.
                p.setTransform(QTransform::fromTranslate(k.x, k.y));
                p.drawText(QPointF((k.align & TA_CENTER) == TA_CENTER ? -w / 2 : 0, 0), text);
            }
            p.end();
            dc->SelectObject(old);
            DeleteObject(font);
            dc.reset();
            int differ = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) differ += drawn.pixel(x, y) != judge.pixel(x, y);
            EXPECT_EQ(differ, 0) << LogFontFaceName(lf).toStdString() << ", frame " << frame;
        }
    }
    EXPECT_GT(TextCache::GlyphRunCount(), 0) << "the glyph runs were used";
}

TEST(TextCache, GlyphRunsAreKeptForTheApplicationsThreadOnly)
{
    TextCache::Clear();
    const CachedFont f = TextCache::Font(Font(-13, QStringLiteral("Arial")));
    int glyphs = 0;
    std::thread worker([&] {
        for (const QGlyphRun& run : TextCache::GlyphRuns(f.id, f.mapped.font, QStringLiteral("Kannonzaki")))
            glyphs += int(run.glyphIndexes().size());
    });
    worker.join();
    EXPECT_EQ(glyphs, 10) << "laid out all the same";
    EXPECT_EQ(TextCache::GlyphRunCount(), 0);
    TextCache::GlyphRuns(f.id, f.mapped.font, QStringLiteral("Kannonzaki"));
    EXPECT_EQ(TextCache::GlyphRunCount(), 1);
}
