/*
 * Exercises the style records through their public members: zero defaults, caption cutting, and
 * the none, pending and data states of StyleBlob. Pattern data is built as a zeroed byte array
 * with just its first byte set, because HeadSize, and with it IsDib and IsSymbol, reads no further
 * than the first four bytes.
 */
#include "util/gfx/style_records.h"

#include <gtest/gtest.h>

TEST(StyleRecords, DefaultRecordsAreClear)
{
    ArcPen pen;
    PolBrush brush;
    PntPat pat;
    EXPECT_EQ(pen.Caption[0], 0);
    EXPECT_EQ(pen.DashStyle[11], 0.0f);
    EXPECT_FALSE(pen.BitmapPattern.IsSet());
    EXPECT_EQ(pen.ScaleDispControl.Ctrl, 0);
    EXPECT_EQ(pen.Extension[127], 0);
    EXPECT_FALSE(brush.PatternData.IsSet());
    EXPECT_EQ(pat.Spot.x, 0.0);
}

TEST(StyleRecords, CaptionIsCutTo261UnitsWithoutSplittingAPair)
{
    struct Case {
        QString text;
        qsizetype expect;
    };
    const QString pair = QString::fromUtf16(u"\U0001F600");
    const Case cases[] = {
        {QString(), 0},
        {QStringLiteral("本線"), 2},
        {QString(261, QLatin1Char('a')), 261},
        {QString(300, QLatin1Char('a')), 261},
        // the pair would start at unit 260 and end past the room
        {QString(260, QLatin1Char('a')) + pair, 260},
        {QString(259, QLatin1Char('a')) + pair, 261},
    };
    for (const Case& c : cases) {
        ArcPen pen;
        // Non-zero units fill the buffer first, so the zero expected in the last unit must come
        // from SetCaption and not from the record's own initialisation.
        std::fill(std::begin(pen.Caption), std::end(pen.Caption), u'x');
        pen.SetCaption(c.text);
        EXPECT_EQ(pen.CaptionText().size(), c.expect);
        EXPECT_EQ(pen.Caption[261], 0);
        EXPECT_TRUE(c.text.startsWith(pen.CaptionText()));
    }
}

TEST(StyleRecords, CopiedRecordsOwnTheirPatternData)
{
    PolBrush a;
    QByteArray dib(44, '\0');
    dib[0] = 40;
    a.PatternData.Set(dib);
    a.PatternSize = 44;
    PolBrush b = a;
    EXPECT_TRUE(b.PatternData.IsDib());
    // Clearing the copy has to detach it from the bytes both share; with one common buffer, a
    // would lose its DIB too.
    b.PatternData.Clear();
    EXPECT_TRUE(a.PatternData.IsDib());
    EXPECT_EQ(a.PatternData.Size(), 44);

    QByteArray sym(56, '\0');
    sym[0] = 56;
    a.PatternData.Set(sym);
    EXPECT_TRUE(a.PatternData.IsSymbol());
    EXPECT_FALSE(a.PatternData.IsDib());
}

TEST(StyleRecords, PendingBlobIsSetButHoldsNoData)
{
    ArcPen pen;
    pen.BitmapPattern = StyleBlob::Pending();
    EXPECT_TRUE(pen.BitmapPattern.IsSet());
    EXPECT_TRUE(pen.BitmapPattern.IsPending());
    EXPECT_FALSE(pen.BitmapPattern.HasData());
    EXPECT_EQ(pen.BitmapPattern.HeadSize(), 0);
    pen.BitmapPattern.Clear();
    EXPECT_FALSE(pen.BitmapPattern.IsSet());
    EXPECT_FALSE(StyleBlob::FromData(nullptr, 10).IsSet());
}
