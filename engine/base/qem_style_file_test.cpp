/*
 * Checks the style conversions byte for byte against fixture files and then reads the records back
 * to see what survives. The Fixture functions build the records the files were made from, so a
 * changed value there needs matching fixtures. One extension fixture serves all three kinds,
 * because FillCommon and kCaption give them the same caption and area. The last part builds vector
 * symbols with Symbol and damages them to test the segment walk.
 */
#include "engine/base/qem_style_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <QtCore/QFile>

#include "engine/base/qem_bytes.h"
#include "engine/base/testing/fixture_bytes.h"

using namespace QemBytes;

namespace {

// Works for any record with a bytes array and a kSize, and gives a copy that compares and prints
// as one value.
template <typename Record>
QByteArray Bytes(const Record& r)
{
    return QByteArray(reinterpret_cast<const char*>(r.bytes), Record::kSize);
}

template <typename Record>
Record FromBytes(const QByteArray& b)
{
    Record r;
    // A wrong size is reported but does not stop the test, so the copy below is limited to the
    // shorter length. With a short fixture the rest of the record stays 0.
    EXPECT_EQ(b.size(), Record::kSize);
    std::memcpy(r.bytes, b.constData(), static_cast<size_t>(std::min<qsizetype>(b.size(), Record::kSize)));
    return r;
}

// Longer than the 63 characters of a file record and the 15 of a compact one, but within the
// extension's 262 units, so each limit shows.
const QString kCaption = QStringLiteral("Pen ") + QString(96, u'x');  // 100 characters

void FillCommon(ScaleDispControl& s, uint8_t (&extension)[kStyleExtensionBytes])
{
    s = {3, 1000.0f, 50000.0f};
    // Each byte holds its own index, so a shifted or shortened area is noticed.
    for (int i = 0; i < kStyleExtensionBytes; ++i) extension[i] = static_cast<uint8_t>(i);
}

// The pen style_records.py writes.
ArcPen FixturePen()
{
    ArcPen p;
    p.SetCaption(kCaption);
    p.Range0 = 10;
    p.Range1 = 19;
    p.Style = 0x12103;
    p.Pattern = 4;
    p.Color = 0x00112233;
    p.Width = 0.35f;
    p.DashCount = 5;
    p.GdiplusFlag = 1;
    p.AuroraFlag = 2;
    p.Alpha = 128;
    for (int i = 0; i < 12; ++i) p.DashStyle[i] = 0.5f * static_cast<float>(i + 1);
    p.Line2D = 7;
    // The blob's content does not matter here: the record stores just a 1 for it.
    p.BitmapPattern = StyleBlob(QByteArray("DIB"));
    p.Symbol = StyleBlob(QByteArray("SYM"));
    p.SymbolSize = 300;
    p.Factor = 1.5f;
    p.VpatPen = 0x10000121;
    p.FixSize = 1;
    p.WidthCtrl = 2;
    p.Gamma = 3;
    p.Alpha2 = 4;
    p.Color2 = 0x00445566;
    p.ArcPenFlags = 9;
    p.Order = 8;
    p.Spare2 = 7;
    p.ModeFlag = 1;
    p.SpareValue = 2.25f;
    FillCommon(p.ScaleDispControl, p.Extension);
    return p;
}

PolBrush FixtureBrush()
{
    PolBrush b;
    b.SetCaption(kCaption);
    b.Range0 = 20;
    b.Range1 = 29;
    b.Color = 0x00ABCDEF;
    b.ColorTP = 0x00C0C0C0;
    b.Pattern = 9;
    b.ModeFlag = 1;
    b.Spare1 = 6;
    // Set to something other than 0, so the 0 found after reading proves the value was dropped.
    b.SpareNotStored = 55;  // files do not keep it
    b.Mode = 12;
    b.Alpha2 = 200;
    b.Gamma = 30;
    b.GdiplusFlag = 3;
    b.ExBrush = 2;
    b.PatternSize = 640;
    b.Factor = 0.75f;
    b.SizeFix = 1;
    b.Alpha = 99;
    b.AuroraFlag = 1;
    b.Spare2 = 5;
    b.AuroraWidth = 3.5f;
    b.PatternData = StyleBlob(QByteArray("PATTERN"));
    FillCommon(b.ScaleDispControl, b.Extension);
    return b;
}

PntPat FixturePattern()
{
    PntPat p;
    p.SetCaption(kCaption);
    p.Range0 = 30;
    p.Range1 = 39;
    p.tpMode = 1;
    p.ColorTP = 0x00FF00FF;
    // Two different values with opposite signs, so swapped coordinates would show.
    p.Spot = {1.25, -2.5};
    p.Factor2 = 0.8f;
    p.Order = 4;
    p.Spare1 = 5;
    p.Spare2 = 6;
    p.SpareNotStored = 44;
    p.Factor = 1.75f;
    p.PatternSize = 1234;
    p.ExPat = 0x20000001;
    p.Alpha = 77;
    p.GdiplusFlag = 1;
    p.Options = 2;
    p.RotationMode = 3;
    p.PatternData = StyleBlob(QByteArray("PATTERN"));
    FillCommon(p.ScaleDispControl, p.Extension);
    return p;
}

QString Caption(const char16_t (&c)[kStyleCaptionUnits]) { return StyleCaptionText(c); }

TEST(QemStyleFile, PenRecords)
{
    const ArcPen pen = FixturePen();
    ArcPenFile file;
    ArcPenToFile(pen, file);
    EXPECT_EQ(Bytes(file), QemTesting::FixtureBytes("style_pen.bin"));
    StyleFileExt ext;
    ArcPenToFileExt(pen, ext);
    // The brush and the point pattern are later compared with this same file.
    EXPECT_EQ(Bytes(ext), QemTesting::FixtureBytes("style_ext.bin"));

    ArcPen back;
    ArcPenFromFile(FromBytes<ArcPenFile>(QemTesting::FixtureBytes("style_pen.bin")), back);
    // The file record alone gives the shortened caption; the whole one appears after the extension
    // has been read into the same pen.
    EXPECT_EQ(Caption(back.Caption), kCaption.left(63));
    EXPECT_EQ(back.Style, pen.Style);
    EXPECT_EQ(back.Width, pen.Width);
    // The last of the twelve dashes, 0.5 x 12, shows that the array was read to its end.
    EXPECT_EQ(back.DashStyle[11], 6.0f);
    EXPECT_EQ(back.VpatPen, pen.VpatPen);
    EXPECT_EQ(back.Color2, pen.Color2);
    EXPECT_EQ(back.ArcPenFlags, 9);
    EXPECT_EQ(back.Order, 8);
    EXPECT_EQ(back.ModeFlag, 1);
    EXPECT_EQ(back.SpareValue, 2.25f);
    EXPECT_EQ(back.ScaleDispControl.MaxDenomi, 50000.0f);
    // The has-data fields say data follows; the data itself is the caller's.
    EXPECT_TRUE(back.BitmapPattern.IsPending());
    EXPECT_TRUE(back.Symbol.IsPending());
    EXPECT_EQ(back.Extension[5], 0);  // until the extension record is read
    ArcPenFromFileExt(FromBytes<StyleFileExt>(QemTesting::FixtureBytes("style_ext.bin")), back);
    EXPECT_EQ(Caption(back.Caption), kCaption);
    EXPECT_EQ(std::memcmp(back.Extension, pen.Extension, kStyleExtensionBytes), 0);
    EXPECT_EQ(back.Style, pen.Style);  // the extension completes, it does not clear

    // No pattern: flags 0, references empty.
    ArcPen plain;
    // Both file and back still hold the first pen's data, so the write must replace the flag 1
    // with 0, and the read must clear a pending blob.
    ArcPenToFile(plain, file);
    EXPECT_EQ(GetI32(file.bytes + 208), 0);
    ArcPenFromFile(file, back);
    EXPECT_FALSE(back.BitmapPattern.IsSet());
}

TEST(QemStyleFile, BrushAndPointPatternRecords)
{
    const PolBrush brush = FixtureBrush();
    PolBrushFile bf;
    PolBrushToFile(brush, bf);
    EXPECT_EQ(Bytes(bf), QemTesting::FixtureBytes("style_brush.bin"));
    // No field covers this byte between Spare1 and Mode.
    EXPECT_EQ(bf.bytes[147], 0);
    PolBrush b;
    PolBrushFromFile(bf, b);
    EXPECT_EQ(b.Mode, 12);
    EXPECT_EQ(b.Spare2, 5);
    EXPECT_EQ(b.SpareNotStored, 0);
    EXPECT_EQ(b.AuroraWidth, 3.5f);
    EXPECT_TRUE(b.PatternData.IsPending());
    StyleFileExt ext;
    PolBrushToFileExt(brush, ext);
    EXPECT_EQ(Bytes(ext), QemTesting::FixtureBytes("style_ext.bin"));
    // Reads into the brush already filled from the file record, the order the conversions need.
    PolBrushFromFileExt(ext, b);
    EXPECT_EQ(Caption(b.Caption), kCaption);

    const PntPat pattern = FixturePattern();
    PntPatFile pf;
    PntPatToFile(pattern, pf);
    EXPECT_EQ(Bytes(pf), QemTesting::FixtureBytes("style_pntpat.bin"));
    EXPECT_EQ(pf.bytes[167], 0);
    PntPat p;
    PntPatFromFile(pf, p);
    // The second double of the nested spot layout, stored at 144 + 8.
    EXPECT_EQ(p.Spot.y, -2.5);
    EXPECT_EQ(p.Factor2, 0.8f);
    EXPECT_EQ(p.ExPat, 0x20000001);
    EXPECT_EQ(p.RotationMode, 3);
    EXPECT_EQ(p.SpareNotStored, 0);
    EXPECT_TRUE(p.PatternData.IsPending());
    // ext still holds the brush's extension, which has the same content as the one expected here.
    PntPatToFileExt(pattern, ext);
    EXPECT_EQ(Bytes(ext), QemTesting::FixtureBytes("style_ext.bin"));
}

TEST(QemStyleFile, CaptionLimits)
{
    // Written and read through the extension record: whole; the file
    // record alone: 63; a compact record: 15. Bytes after the terminator
    // stay 0.
    ArcPen pen;
    pen.SetCaption(kCaption);
    ArcPenFile file;
    ArcPenToFile(pen, file);
    // Byte 126 is the last of the 64 units: the 100-character caption is cut at 63 to leave room
    // for the terminator.
    EXPECT_EQ(GetU16(file.bytes + 126), 0);
    StyleFileExt ext;
    ArcPenToFileExt(pen, ext);
    // 100 characters take 200 bytes of the 524-byte caption area, which leaves 324 that must be 0.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(ext.bytes) + 200, 324), QByteArray(324, '\0'));
    CompactPen compact;
    ArcPenToCompact(pen, compact);
    ArcPen back;
    ArcPenFromCompact(compact, back);
    EXPECT_EQ(Caption(back.Caption), kCaption.left(15));

    // A full 64-unit caption area without a terminator still reads as text.
    std::memset(file.bytes, 'A', 128);
    // Every unit is now 0x4141, with no zero among the 64, so the reader has to stop at the end of
    // the area by itself.
    ArcPenFromFile(file, back);
    EXPECT_EQ(Caption(back.Caption).size(), 64);
}

TEST(QemStyleFile, CompactRecordsAndTheModeBit)
{
    // Pen: GdiplusFlag 1 with the mode flag goes out as 0x11 and comes back
    // as 1 with the flag set.
    ArcPen pen = FixturePen();
    // Sixteen characters, one more than the compact name holds, so the final "e" is lost on the
    // way back.
    pen.SetCaption(QStringLiteral("Compact pen name"));
    CompactPen cp;
    ArcPenToCompact(pen, cp);
    EXPECT_EQ(Bytes(cp), QemTesting::FixtureBytes("style_compact_pen.bin"));
    EXPECT_EQ(cp.bytes[57], 0x11);
    ArcPen pb;
    ArcPenFromCompact(cp, pb);
    EXPECT_EQ(pb.GdiplusFlag, 1);
    EXPECT_EQ(pb.ModeFlag, 1);
    EXPECT_EQ(Caption(pb.Caption), QStringLiteral("Compact pen nam"));
    // The fixture pen has a bitmap, a Line2D and a Color2. The compact form has no place for them,
    // so they return as defaults and not as the pen's values.
    EXPECT_FALSE(pb.BitmapPattern.IsSet());
    EXPECT_EQ(pb.Line2D, 0);
    EXPECT_EQ(pb.Color2, 0u);
    EXPECT_EQ(pb.DashStyle[4], 2.5f);

    // Brush: out as 0x11, back with GdiplusFlag 0x11 and the mode flag.
    PolBrush brush;
    brush.GdiplusFlag = 1;
    brush.ModeFlag = 1;
    CompactBrush cb;
    PolBrushToCompact(brush, cb);
    EXPECT_EQ(cb.bytes[55], 0x11);
    PolBrush bb;
    PolBrushFromCompact(cb, bb);
    EXPECT_EQ(bb.GdiplusFlag, 0x11);
    EXPECT_EQ(bb.ModeFlag, 1);

    // The fixture brush: spare bytes 50-51 are not the brush's to write.
    PolBrush fb = FixtureBrush();
    fb.SetCaption(QStringLiteral("Compact brush"));
    fb.GdiplusFlag = 3;
    // cb still holds the earlier brush. The new write must replace its name and fields completely
    // for the comparison to hold; the flag byte becomes 3 | 0x10 = 0x13.
    PolBrushToCompact(fb, cb);
    EXPECT_EQ(Bytes(cb), QemTesting::FixtureBytes("style_compact_brush.bin"));

    // Copies keep every byte, the brush's spare bytes included.
    CompactBrush withSpare = FromBytes<CompactBrush>(QemTesting::FixtureBytes("style_compact_brush.bin"));
    withSpare.bytes[50] = 0xAB;
    withSpare.bytes[51] = 0xCD;
    CompactBrush copy;
    // Filled with 0xFF so that a byte the copy left out would differ from the source.
    std::memset(copy.bytes, 0xFF, sizeof copy.bytes);
    CopyCompactBrush(withSpare, copy);
    EXPECT_EQ(Bytes(copy), Bytes(withSpare));
    CompactPen penCopy;
    CopyCompactPen(cp, penCopy);
    EXPECT_EQ(Bytes(penCopy), Bytes(cp));
}

// Builds a symbol with one polyline segment per entry of pointCounts and zeros for styles and
// coordinates. A negative declaredCount or declaredBytes means the true value; any other is
// written to the head as given, which makes a head that disagrees with its segments.
std::vector<uint8_t> Symbol(const std::vector<int32_t>& pointCounts, int32_t declaredCount = -1,
                            int32_t declaredBytes = -1)
{
    std::vector<uint8_t> data(kVPatHeadSize, 0);
    PutI32(data.data(), kVPatHeadSize);
    for (int32_t n : pointCounts) {
        std::vector<uint8_t> segment(static_cast<size_t>(kVPatSegmentHead + kVPatPointSize * n), 0);
        PutI32(segment.data(), 1);
        PutI32(segment.data() + 4, n);
        data.insert(data.end(), segment.begin(), segment.end());
    }
    // The head is completed after the loop, when the total size is known. data.data() is fetched
    // anew because the inserts may have moved the buffer.
    PutI32(data.data() + 44, declaredCount >= 0 ? declaredCount : static_cast<int32_t>(pointCounts.size()));
    PutI32(data.data() + 48,
           declaredBytes >= 0 ? declaredBytes : static_cast<int32_t>(data.size() - kVPatHeadSize));
    return data;
}

TEST(QemStyleFile, VectorSymbolSegments)
{
    const std::vector<uint8_t> data = Symbol({0, 3});
    const uint8_t* first = data.data() + kVPatHeadSize;
    // An empty segment is still a full 116-byte head, so the walk always moves on.
    EXPECT_EQ(VPatSegmentNext(first) - first, 116);  // no points
    const uint8_t* second = VPatSegmentNext(first);
    EXPECT_EQ(VPatSegmentNext(second) - second, 116 + 72);
    // The last segment ends exactly at the end of the data, and that end pointer must be returned,
    // not null.
    EXPECT_EQ(VPatSegmentNext(second, data.data() + data.size()), data.data() + data.size());
    EXPECT_TRUE(VPatIsValid(data.data(), static_cast<int64_t>(data.size())));

    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    std::vector<uint8_t> negative = Symbol({2});
    // Overwrites the point count of the first segment, 4 bytes after the 56-byte head; the head
    // itself stays consistent, so the segment walk has to catch it.
    PutI32(negative.data() + kVPatHeadSize + 4, -1);
    std::vector<uint8_t> huge = Symbol({2});
    PutI32(huge.data() + kVPatHeadSize + 4, 0x7FFFFFFF);
    // One point makes a segment of 140 bytes. A second declared segment then finds no bytes left,
    // 5000 declared bytes exceed the 140 present, and a single declared segment out of two stops
    // at 140 of 280.
    const Case bad[] = {
        {"more segments than bytes", Symbol({1}, 2)},
        {"bytes beyond the data", Symbol({1}, 1, 5000)},
        {"fewer segments than bytes", Symbol({1, 1}, 1)},
        {"negative point count", negative},
        {"point count beyond the data", huge},
        {"not a symbol head", std::vector<uint8_t>(40, 0)},
    };
    for (const Case& c : bad)
        EXPECT_FALSE(VPatIsValid(c.data.data(), static_cast<int64_t>(c.data.size()))) << c.name;
}

}  // namespace
