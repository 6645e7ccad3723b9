// Fonts from LOGFONTW and text output: face substitution, the height and
// width rules, alignment, escapement, background and DrawText's layout.
#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtGui/QFontInfo>

#include "platform/gfx/testing/dc_fixture.h"
#include "platform/gfx/font_map.h"
#include "platform/core/testing/judges.h"

namespace {

LOGFONTW Font(int height, const QString& face, int escapement = 0, int width = 0)
{
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = lf.lfOrientation = escapement;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = NONANTIALIASED_QUALITY;
    SetLogFontFaceName(lf, face);
    return lf;
}

struct WithFont {
    CDC* dc;
    HFONT font;
    HFONT old;
    WithFont(CDC* d, const LOGFONTW& lf) : dc(d), font(CreateFontIndirectW(lf)), old(d->SelectObject(font)) {}
    ~WithFont()
    {
        dc->SelectObject(old);
        DeleteObject(font);
    }
};

QString FcMatch(const QString& pattern)
{
    QProcess p;
    KivTesting::StartJudge(p, QStringLiteral("fc-match"),
                           {QStringLiteral("-f"), QStringLiteral("%{family[0]}"), pattern});
    if (!p.waitForFinished(10000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace

TEST(DcFonts, WindowsFacesResolveToInstalledStandIns)
{
    struct Case {
        const char16_t* face;
        const char* family;
    };
    for (const Case& k : {Case{u"ＭＳ ゴシック", "IPAGothic"}, Case{u"MS UI Gothic", "IPAPGothic"},
                          Case{u"ＭＳ Ｐ明朝", "IPAPMincho"}, Case{u"メイリオ", "IPAPGothic"}}) {
        const MappedFont m = MapLogFont(Font(-16, QString::fromUtf16(k.face)));
        EXPECT_EQ(QFontInfo(m.font).family(), QString::fromLatin1(k.family))
            << QString::fromUtf16(k.face).toStdString();
    }
    // fontconfig's own alias for the Latin faces agrees with our table.
    for (const char* face : {"Arial", "Times New Roman", "Courier New"}) {
        const QString fc = FcMatch(QString::fromLatin1(face));
        if (fc.isEmpty()) GTEST_SKIP() << "fc-match not available";
        EXPECT_EQ(QFontInfo(MapLogFont(Font(-16, QString::fromLatin1(face))).font).family(), fc) << face;
    }
    const MappedFont v = MapLogFont(Font(-16, QStringLiteral("@ＭＳ ゴシック")));
    EXPECT_TRUE(v.vertical);
    EXPECT_EQ(QFontInfo(v.font).family(), QStringLiteral("IPAGothic"));
}

TEST(DcFonts, HeightSignAndWidth)
{
    CDC dc;
    {
        // Negative: the character height (em); IPA's ideographs are one em wide.
        WithFont f(&dc, Font(-16, QStringLiteral("MS Gothic")));
        TEXTMETRICW tm;
        dc.GetTextMetrics(&tm);
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16);
        EXPECT_EQ(dc.GetTextExtent(QStringLiteral("東京湾")).cx, 48);
        EXPECT_EQ(dc.GetTextExtent(QStringLiteral("東京湾")).cy, tm.tmHeight);
        EXPECT_EQ(tm.tmAveCharWidth, 8) << "a Japanese face reports its half-width cell";
    }
    {
        // Positive: the cell height.
        WithFont f(&dc, Font(30, QStringLiteral("Arial")));
        TEXTMETRICW tm;
        dc.GetTextMetrics(&tm);
        EXPECT_NEAR(tm.tmHeight, 30, 1);
        EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, TMPF_FIXED_PITCH) << "set for variable pitch";
    }
    // A width narrows the glyphs to that average width.
    int wide = 0;
    {
        WithFont f(&dc, Font(-20, QStringLiteral("Arial")));
        wide = dc.GetTextExtent(QStringLiteral("abcdefgh")).cx;
    }
    WithFont f(&dc, Font(-20, QStringLiteral("Arial"), 0, 4));
    TEXTMETRICW tm;
    dc.GetTextMetrics(&tm);
    EXPECT_NEAR(tm.tmAveCharWidth, 4, 1);
    EXPECT_LT(dc.GetTextExtent(QStringLiteral("abcdefgh")).cx, wide * 3 / 4);
}

TEST(DcText, AlignmentFlagsPlaceTheReferencePoint)
{
    struct Case {
        UINT align;
        int inkTopMin, inkBottomMax;
    };
    for (const Case& k : {Case{TA_TOP | TA_LEFT, 30, 60}, Case{TA_BASELINE | TA_LEFT, 10, 30},
                          Case{TA_BOTTOM | TA_LEFT, 0, 27}}) {
        DibCanvas c(100, 60);
        WithFont f(c.dc.get(), Font(-20, QStringLiteral("Arial")));
        c.dc->SetBkMode(TRANSPARENT);
        c.dc->SetTextAlign(k.align);
        c.dc->TextOut(10, 30, QStringLiteral("H"));
        const RECT ink = c.Ink();
        EXPECT_GE(ink.top, k.inkTopMin) << k.align;
        EXPECT_LE(ink.bottom, k.inkBottomMax) << k.align;
        EXPECT_GE(ink.left, 10) << k.align;
    }
    // Right and centre alignment put the text left of, and around, x.
    DibCanvas c(120, 40);
    WithFont f(c.dc.get(), Font(-20, QStringLiteral("Arial")));
    c.dc->SetBkMode(TRANSPARENT);
    c.dc->SetTextAlign(TA_RIGHT | TA_TOP);
    c.dc->TextOut(60, 5, QStringLiteral("HH"));
    EXPECT_LE(c.Ink().right, 60);
    EXPECT_GE(c.Ink().left, 60 - c.dc->GetTextExtent(QStringLiteral("HH")).cx);
    // Updating the current position moves it past the text.
    c.dc->SetTextAlign(TA_UPDATECP);
    c.dc->MoveTo(0, 0);
    c.dc->TextOut(999, 999, QStringLiteral("HH"));
    EXPECT_EQ(c.dc->GetCurrentPosition().x, c.dc->GetTextExtent(QStringLiteral("HH")).cx);
}

TEST(DcText, EscapementTurnsCounterClockwise)
{
    for (int esc : {900, 2700}) {
        DibCanvas c(100, 100);
        WithFont f(c.dc.get(), Font(-16, QStringLiteral("Arial"), esc));
        c.dc->SetBkMode(TRANSPARENT);
        c.dc->SetTextAlign(TA_BASELINE);
        c.dc->TextOut(50, 50, QStringLiteral("HHHHH"));
        const RECT ink = c.Ink();
        EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left)) << esc;
        if (esc == 900) {
            EXPECT_LE(ink.bottom, 51);  // runs up the page
            EXPECT_LE(ink.right, 51);   // glyph tops lean left
        } else {
            EXPECT_GE(ink.top, 49);  // runs down the page
            EXPECT_GE(ink.left, 49);
        }
    }
}

TEST(DcText, OpaqueBackgroundFillsTheCell)
{
    for (int mode : {OPAQUE, TRANSPARENT}) {
        DibCanvas c(60, 30);
        WithFont f(c.dc.get(), Font(-16, QStringLiteral("Arial")));
        c.dc->SetBkMode(mode);
        c.dc->SetBkColor(RGB(0, 255, 0));
        c.dc->TextOut(2, 2, QStringLiteral("i"));
        EXPECT_EQ(c.Count(RGB(0, 255, 0)) > 0, mode == OPAQUE) << mode;
    }
    // ETO_OPAQUE paints the rectangle even without text.
    DibCanvas c(10, 10);
    c.dc->FillSolidRect(RECT{2, 2, 6, 6}, RGB(0, 0, 255));
    EXPECT_EQ(c.Count(RGB(0, 0, 255)), 16);
    EXPECT_EQ(c.dc->GetBkColor(), RGB(0, 0, 255));
}

TEST(DcText, DrawTextLayout)
{
    CDC dc;
    WithFont f(&dc, Font(-16, QStringLiteral("MS Gothic")));
    TEXTMETRICW tm;
    dc.GetTextMetrics(&tm);
    const int word = dc.GetTextExtent(QStringLiteral("aaa")).cx;

    // Word breaks at blanks: three lines, the box narrowed to the widest.
    RECT r{0, 0, word + 4, 0};
    EXPECT_EQ(dc.DrawText(QStringLiteral("aaa bbb ccc"), &r, DT_CALCRECT | DT_WORDBREAK), 3 * tm.tmHeight);
    EXPECT_EQ(r.bottom, 3 * tm.tmHeight);
    EXPECT_EQ(r.right, word);
    // Line feeds always break; a single line ignores them.
    r = RECT{0, 0, 500, 0};
    EXPECT_EQ(dc.DrawText(QStringLiteral("a\nb\r\nc"), &r, DT_CALCRECT), 3 * tm.tmHeight);
    r = RECT{0, 0, 500, 0};
    EXPECT_EQ(dc.DrawText(QStringLiteral("a\nb"), &r, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
    // Japanese text breaks between characters, but no line starts with "。":
    // in three cells "東京湾。横浜" becomes 東京 / 湾。横 / 浜.
    r = RECT{0, 0, 48, 0};
    EXPECT_EQ(dc.DrawText(QStringLiteral("東京湾。横浜"), &r, DT_CALCRECT | DT_WORDBREAK), 3 * tm.tmHeight);
    EXPECT_EQ(r.right, 48);
    // Prefix characters are not shown unless asked.
    r = RECT{0, 0, 500, 0};
    dc.DrawText(QStringLiteral("&File"), &r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(r.right, dc.GetTextExtent(QStringLiteral("File")).cx);

    // Centred in a single line, the text's ink sits in the middle of the box.
    DibCanvas c(200, 60);
    WithFont g(c.dc.get(), Font(-16, QStringLiteral("Arial")));
    c.dc->SetBkMode(TRANSPARENT);
    RECT box{0, 0, 200, 60};
    const int h = c.dc->DrawText(QStringLiteral("HHH"), &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    const RECT ink = c.Ink();
    EXPECT_NEAR((ink.left + ink.right) / 2, 100, 2);
    EXPECT_NEAR((ink.top + ink.bottom) / 2, 30, 4);
    EXPECT_GT(h, 30);
}

TEST(DcText, VerticalFaceKeepsIdeographsUpright)
{
    // A line running down the page (escapement 270°) in an '@' face: each
    // ideograph takes one em of the line and stands upright, so the ink is a
    // column about one em wide.
    DibCanvas c(80, 120);
    WithFont f(c.dc.get(), Font(-20, QStringLiteral("@ＭＳ ゴシック"), 2700));
    c.dc->SetBkMode(TRANSPARENT);
    c.dc->SetTextAlign(TA_TOP);
    c.dc->TextOut(50, 10, QStringLiteral("一二三"));
    const RECT ink = c.Ink();
    EXPECT_LE(ink.right - ink.left, 21);
    EXPECT_GE(ink.bottom - ink.top, 40);
    EXPECT_LE(ink.bottom, 10 + 60 + 1);
    // "一" is a horizontal stroke: upright, its first row of ink is wider than tall.
    int firstRowInk = 0;
    for (int x = 0; x < 80; ++x) firstRowInk += c.At(x, ink.top) != RGB(255, 255, 255);
    EXPECT_GT(firstRowInk, 8);
}

TEST(DcText, CompatibleTextStandsUprightInYUpMappings)
{
    // The same text at the same device point, once in a y-up mapping and once
    // in plain pixels: the same pixels.
    auto draw = [](CDC& dc, bool yUp, bool advanced) {
        WithFont f(&dc, Font(-20, QStringLiteral("Arial")));
        dc.SetTextAlign(TA_BASELINE);
        dc.SetBkMode(TRANSPARENT);
        if (advanced) {
            dc.SetGraphicsMode(GM_ADVANCED);
            const XFORM up{1, 0, 0, -1, 0, 140};
            dc.SetWorldTransform(up);
        } else if (yUp) {
            dc.SetMapMode(MM_ANISOTROPIC);
            dc.SetWindowExt(1, 1);
            dc.SetViewportExt(1, -1);
            dc.SetViewportOrg(0, 140);
        }
        dc.TextOut(20, yUp ? 60 : 80, QStringLiteral("Hxgjy"));
    };
    DibCanvas plain(120, 120), flipped(120, 120), mirrored(120, 120);
    draw(*plain.dc, false, false);
    draw(*flipped.dc, true, false);
    draw(*mirrored.dc, true, true);
    const RECT ink = plain.Ink();
    ASSERT_LT(ink.top, 70);
    ASSERT_GT(ink.bottom, 80) << "descenders below the baseline";
    for (int y = 0; y < 120; ++y) EXPECT_EQ(flipped.Row(y), plain.Row(y)) << "row " << y;
    // The advanced mode follows its mapping: the text turns upside down.
    const RECT turned = mirrored.Ink();
    EXPECT_NEAR(turned.top, 159 - ink.bottom, 1);
}

// A mapping that stretches one way a hundred times more than the other (a
// damaged metafile's) makes glyphs hundreds of pixels long and one high:
// Qt's glyph cache fails on them (a read through a null bitmap), so such
// text is filled as outlines. It still shows.
TEST(DcText, TextUnderExtremeStretchIsDrawnAsOutlines)
{
    DibCanvas c(1200, 40);
    LOGFONTW lf = Font(-12, QStringLiteral("IPAPGothic"));
    lf.lfQuality = DEFAULT_QUALITY;  // anti-aliased glyphs come from the cache
    WithFont f(c.dc.get(), lf);
    c.dc->SetBkMode(TRANSPARENT);
    c.dc->SetGraphicsMode(GM_ADVANCED);
    const XFORM stretch{-139.642f, -0.0488513f, -47.2391f, 0.144407f, 1150, 20};
    ASSERT_TRUE(c.dc->SetWorldTransform(stretch));
    c.dc->TextOut(0, 0, QStringLiteral("ab"));
    const RECT ink = c.Ink();
    EXPECT_LT(ink.left, ink.right);
}
