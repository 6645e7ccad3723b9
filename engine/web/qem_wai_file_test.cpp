/*
 * Checks that background image layers survive a trip through their binary block and their XML
 * element, and that the binary reader copes with older and damaged blocks. Fixture bytes are
 * wrapped in a memory file, read into a fresh QemWai and inspected through its layers and entries;
 * the current form is also written out, probed at fixed byte offsets and read again. The XML tests
 * push a QemWai onto a parser, feed it text and compare the layers. A new manager already holds
 * sixteen layers, so the layer count after a read tells whether the stored layers replaced them.
 */
#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_base_parser.h"
#include "engine/web/testing/wai_fixture.h"
#include "platform/core/testing/judges.h"

using namespace waitest;
using namespace QemBytes;

namespace {

// GetImage answers null for an index outside the entries and GetEntryPath turns null into an empty
// string, so a missing entry shows up as a differing text and not as a crash.
QString Path(const QemWaiLayer& layer, int i) { return layer.GetEntryPath(layer.GetImage(i)); }

// The parser fills the pushed object in place: the layers end up in target, and the returned
// number only tells how the parse went, with 1 expected by the tests.
int Parse(QemBase& target, const QString& text)
{
    QemBaseParser parser(1);
    parser.PushObject(&target);
    return parser.ParseText(text);
}

// The fixture written by the committed script: three layers, the middle
// one empty.
void ExpectCurrentFixture(QemWai& wai)
{
    // A failed ASSERT returns from this helper only, and the calling test runs on. It comes first
    // because layers 0 and 1 are dereferenced below.
    ASSERT_EQ(wai.GetLayerCount(), 3);
    EXPECT_EQ(wai.CacheMB, 64);
    EXPECT_EQ(wai.DrawAllLayer, 1);
    const QemWaiLayer& a = *wai.GetLayer(0);
    EXPECT_EQ(a.GetTitle(), QStringLiteral("海図"));
    EXPECT_EQ(a.Hide, 1);
    EXPECT_EQ(a.TopLevel, 1);
    EXPECT_EQ(a.Transparent, 1);
    EXPECT_EQ(a.Blend, 1u);
    EXPECT_EQ(a.Alpha, 60);
    EXPECT_EQ(a.SlaveLayer, 1);
    EXPECT_EQ(a.TransparentEx, 3221225472u);
    EXPECT_EQ(a.ScaleDisp.Ctrl, 1);
    EXPECT_EQ(a.ScaleDisp.MinDenomi, 50000.0f);
    EXPECT_EQ(a.BitMask.BitMask, 3);
    EXPECT_EQ(a.BitMask.BitMaskC, 0x81);
    EXPECT_EQ(a.BitMask.Colors[1], 0x00FF00u);
    EXPECT_EQ(a.RegResoX, 2.5);
    EXPECT_EQ(a.RegResoUnit, 3);
    ASSERT_EQ(a.GetItemCount(), 2);
    EXPECT_EQ(Path(a, 0), QStringLiteral("C:\\Charts\\a.tif"));
    EXPECT_EQ(Path(a, 1), QStringLiteral("b.jpg"));
    const _QemWaiImage& first = *a.GetImage(0);
    EXPECT_EQ(first.WE, 5);
    // Bit 4 has to survive the load: GetReadMode and ReadImageRegion test it to choose the region
    // reader for TIFF entries.
    EXPECT_EQ(first.State, 0x10);  // bits 0-3 are cleared on reading
    EXPECT_EQ(first.Header.biWidth, 1000);
    EXPECT_EQ(first.Frame.Type, CoordInfo::kPlane);
    EXPECT_EQ(first.Frame.RectQP[2].y, 2800.0);
    EXPECT_EQ(a.GetImage(1)->Hide, 1);
    EXPECT_EQ(wai.GetLayer(1)->GetItemCount(), 0);
    EXPECT_FALSE(wai.IsModified());
}

}  // namespace

// The reader is held against the fixture and the writer against both the reader and the fixture's
// bytes, so a mistake made the same way in both directions still shows.
TEST(WaiBinary, CurrentFormReadsTheScriptsBytesAndWritesThemBack)
{
    const QByteArray bytes = ReadFixture("wai_v700.bin");
    QemWai wai;
    ASSERT_EQ(wai.GetLayerCount(), 16);
    auto file = MemoryOf(bytes);
    ASSERT_EQ(wai.ReadBinary(file.get(), nullptr, nullptr), 1);
    // Sixteen layers before, the three stored after.
    ExpectCurrentFixture(wai);

    ZuMemFile out;
    ASSERT_EQ(wai.WriteBinary(&out, nullptr, nullptr), 1);
    const QByteArray written = BytesOf(out);
    // Header, table and the blocks where the table says; the reader of
    // that output sees the same layers.
    EXPECT_EQ(GetI32(reinterpret_cast<const uint8_t*>(written.constData())), 292);
    EXPECT_EQ(GetI32(reinterpret_cast<const uint8_t*>(written.constData()) + 4), 700);
    EXPECT_EQ(GetI32(reinterpret_cast<const uint8_t*>(written.constData()) + 16), 3);
    for (int i = 0; i < 3; ++i) {
        // Table entries are 24 bytes and follow the 292-byte header, so they start at 292, 316 and
        // 340. Each holds the image count at 0 and, at 16, the 64-bit position of the layer's
        // block, counted from the start of the output.
        const auto* entry = reinterpret_cast<const uint8_t*>(written.constData()) + 292 + 24 * i;
        EXPECT_EQ(GetI32(entry), wai.GetLayer(i)->GetItemCount());
        const int64_t offset = GetI64(entry + 16);
        EXPECT_EQ(GetI32(reinterpret_cast<const uint8_t*>(written.constData()) + offset), 684) << i;
    }
    QemWai again;
    auto back = MemoryOf(written);
    ASSERT_EQ(again.ReadBinary(back.get(), nullptr, nullptr), 1);
    ExpectCurrentFixture(again);
    // The records are the script's, byte for byte, but for the cleared
    // state bits and the path ids the pool gave.
    const QByteArray original = bytes.mid(292 + 72 + 684 + 4 + 4, 756);
    // The compared range begins at 292 + 72 + 684 + 4 + 4 = 1056. Skipping 16 bytes passes PathId,
    // WE, SortLayer, State and Hide of the first record, which leaves 756 - 16 = 740 bytes that
    // must match.
    EXPECT_EQ(written.mid(292 + 72 + 684 + 4 + 4 + 16, 740), original.mid(16)) << "records";
}

TEST(WaiBinary, EmptyLayersWriteZeroDescriptorsAndAnEmptyManagerWritesOnlyItsHeader)
{
    QemWai wai;
    ZuMemFile out;
    ASSERT_EQ(wai.WriteBinary(&out, nullptr, nullptr), 1);
    const QByteArray bytes = BytesOf(out);
    EXPECT_EQ(GetI32(reinterpret_cast<const uint8_t*>(bytes.constData()) + 16), 16);
    // With sixteen table entries the first layer block starts at 292 + 16 * 24 = 676, not at 364
    // as in the three-layer fixture.
    const auto* layer = reinterpret_cast<const uint8_t*>(bytes.constData()) + 292 + 16 * 24;
    // Descriptors are 24 bytes each from offset 44 of the layer block. Number 1 (bytes 68 to 91)
    // belongs to the image records and number 2 (92 to 115) to the path pool; the damage test
    // below overwrites fields in the same two.
    for (int d = 1; d <= 2; ++d)
        for (int k = 0; k < 24; ++k) EXPECT_EQ(layer[44 + 24 * d + k], 0) << d;
    // A resolution without its x value is not written: both read back as 0.
    QemWai reso;
    reso.GetLayer(0)->RegResoY = 2.5;
    reso.GetLayer(0)->RegResoUnit = 1;
    ZuMemFile resoOut;
    ASSERT_EQ(reso.WriteBinary(&resoOut, nullptr, nullptr), 1);
    QemWai resoBack;
    // The temporary memory file lives until the end of the full expression, so the raw pointer
    // holds while ReadBinary runs. It must not be kept beyond this statement.
    ASSERT_EQ(resoBack.ReadBinary(MemoryOf(BytesOf(resoOut)).get(), nullptr, nullptr), 1);
    EXPECT_EQ(resoBack.GetLayer(0)->RegResoY, 0.0);
    EXPECT_EQ(resoBack.GetLayer(0)->RegResoUnit, 0);

    QemWai back;
    auto in = MemoryOf(bytes);
    ASSERT_EQ(back.ReadBinary(in.get(), nullptr, nullptr), 1);
    EXPECT_EQ(back.GetLayerCount(), 16);
    EXPECT_EQ(back.GetLayer(15)->GetItemCount(), 0);

    // A stored count of 0 keeps the layers there are.
    QByteArray header(292, 0);
    // Only the size and the version are filled in. The layer count at offset 16 stays 0 and the
    // file ends with the header, so there is no table to read.
    PutI32(reinterpret_cast<uint8_t*>(header.data()), 292);
    PutI32(reinterpret_cast<uint8_t*>(header.data()) + 4, 700);
    QemWai none;
    auto headerOnly = MemoryOf(header);
    ASSERT_EQ(none.ReadBinary(headerOnly.get(), nullptr, nullptr), 1);
    EXPECT_EQ(none.GetLayerCount(), 16);
}

// Unlike the current form, these blocks do not set the number of layers: the sixteen of a new
// manager remain and the stored entries go into them.
TEST(WaiBinary, OlderFormsAreReadIntoTheLayersThereAre)
{
    {
        // Version 6: Shift_JIS paths become UTF-16 (iconv agrees), and the
        // layer stays modified so that it is saved again in the current form.
        QemWai wai;
        auto file = MemoryOf(ReadFixture("wai_v6.bin"));
        ASSERT_EQ(wai.ReadBinary(file.get(), nullptr, nullptr), 1);
        EXPECT_EQ(wai.GetFormatVersion(), 600);
        EXPECT_EQ(wai.GetLayerCount(), 16);
        EXPECT_EQ(wai.CacheMB, 32);
        const QemWaiLayer& l = *wai.GetLayer(0);
        EXPECT_EQ(l.GetFormatVersion(), 600);
        EXPECT_EQ(l.GetTitle(), QStringLiteral("古い層"));
        ASSERT_EQ(l.GetItemCount(), 2);
        // The literal is the expected path when iconv is not installed; when it is, its output
        // replaces the literal and decides.
        QString judged = QStringLiteral("海図\\港～.bmp");
        if (!KivTesting::FindJudge(QStringLiteral("iconv")).isEmpty()) {
            QProcess iconv;
            // CP932 matters for the ～ in the name, since it and other Shift_JIS tables map that
            // character to different code points.
            KivTesting::StartJudge(iconv, QStringLiteral("iconv"),
                                   {"-f", "CP932", "-t", "UTF-8", Data("wai_v6_path0.cp932")});
            ASSERT_TRUE(iconv.waitForFinished());
            judged = QString::fromUtf8(iconv.readAllStandardOutput());
        }
        EXPECT_EQ(Path(l, 0), judged);
        // Half-width katakana take one byte each in CP932, so this path covers the single-byte
        // range next to the two-byte characters of the first.
        EXPECT_EQ(Path(l, 1), QStringLiteral("ｶﾅ.tif"));
        EXPECT_EQ(l.GetImage(0)->State, 0);
        EXPECT_EQ(l.GetImage(0)->WE, 10);
        EXPECT_EQ(l.ScaleDisp.MaxDenomi, 1000.0f);
        EXPECT_EQ(l.Alpha, 90);
        EXPECT_TRUE(l.IsModified());
    }
    {
        QemWai wai;
        auto file = MemoryOf(ReadFixture("wai_v5.bin"));
        ASSERT_EQ(wai.ReadBinary(file.get(), nullptr, nullptr), 1);
        EXPECT_EQ(wai.GetFormatVersion(), 500);
        const QemWaiLayer& l = *wai.GetLayer(0);
        EXPECT_EQ(l.GetTitle(), QStringLiteral("五"));
        EXPECT_EQ(l.Blend, 1u);
        EXPECT_EQ(l.Alpha, 77);
        ASSERT_EQ(l.GetItemCount(), 2);
        // Sorted by mode 1 (lower left y first) after reading.
        EXPECT_EQ(Path(l, 0), QStringLiteral("地図.bmp"));
        EXPECT_EQ(Path(l, 1), QStringLiteral("z.bmp"));
        EXPECT_EQ(l.GetImage(0)->WE, 4);
        EXPECT_EQ(l.GetImage(0)->Header.biWidth, 640);
        EXPECT_GT(l.GetImage(0)->PixelsPerMetre, 0);
        // Sorting after the read does not count as a change, for SortImages leaves the modified
        // flag alone. The version 600 layer above is the one that ends up modified.
        EXPECT_FALSE(l.IsModified());
    }
    {
        QemWai wai;
        auto file = MemoryOf(ReadFixture("wai_v1.bin"));
        ASSERT_EQ(wai.ReadBinary(file.get(), nullptr, nullptr), 1);
        // The first-version fixture reports 400; the reported number does not follow the digit in
        // the fixture's name here.
        EXPECT_EQ(wai.GetFormatVersion(), 400);
        EXPECT_EQ(wai.CacheMB, 8);
        const QemWaiLayer& l = *wai.GetLayer(0);
        EXPECT_EQ(l.Color, 0x00AABBu);
        EXPECT_EQ(l.TopLevel, 1);
        ASSERT_EQ(l.GetItemCount(), 2);
        EXPECT_EQ(Path(l, 0), QStringLiteral("two.bmp"));
        // One block fills more than one layer: two entries land in layer 0, and three.bmp is the
        // first of layer 1.
        EXPECT_EQ(Path(*wai.GetLayer(1), 0), QStringLiteral("three.bmp"));
    }
    {
        // Fewer record bytes than announced: the whole records only.
        QemWai wai;
        auto file = MemoryOf(ReadFixture("wai_v1_short.bin"));
        ASSERT_EQ(wai.ReadBinary(file.get(), nullptr, nullptr), 1);
        EXPECT_EQ(wai.GetLayer(0)->GetItemCount(), 1);
    }
}

// Damage in the header makes the whole read fail, while damage inside one layer's data costs only
// that layer's content and the read still returns 1.
TEST(WaiBinary, DamagedBlocksFailOrReadWhatIsThereWithoutAllocatingFromTheirCounts)
{
    const QByteArray good = ReadFixture("wai_v700.bin");
    struct Case {
        const char* what;
        // Byte offset of the field to overwrite. For example 292 + 72 + 44 + 24 = 432 is the
        // record count in layer 0, whose block starts at 364.
        int at;
        int64_t value;
        // Offsets and lengths are 64-bit fields and counts 32-bit ones. Writing the wrong width
        // would also damage the neighbouring field or only half of the intended one.
        bool wide;
        int result;
        // Looked at only when result is 1. The pool length case keeps both images, because their
        // records lie apart from the path pool.
        int firstLayerImages;
    } cases[] = {
        {"negative layer count", 16, -1, false, 0, 0},
        {"layer count beyond the file", 16, 0x7FFFFFFF, false, 0, 0},
        {"layer offset beyond the file", 292 + 16, 1LL << 40, true, 1, 0},
        {"record count beyond the file", 292 + 72 + 44 + 24, 0x7FFFFFF, false, 1, 0},
        // The pool's room is not taken from a length the file cannot hold.
        {"path pool length beyond the file", 292 + 72 + 44 + 48 + 8, 1LL << 40, true, 1, 2},
        {"unknown version", 4, 5, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from an undamaged copy. QByteArray shares its bytes until data() is
        // called for writing, which detaches this copy and leaves good as it was.
        QByteArray bytes = good;
        auto* p = reinterpret_cast<uint8_t*>(bytes.data()) + c.at;
        if (c.wide)
            PutI64(p, c.value);
        else
            PutI32(p, int32_t(c.value));
        QemWai wai;
        auto file = MemoryOf(bytes);
        int code = 0;
        EXPECT_EQ(wai.ReadBinary(file.get(), &code, nullptr), c.result) << c.what;
        if (c.result == 1) {
            EXPECT_EQ(wai.GetLayerCount(), 3) << c.what;
            EXPECT_EQ(wai.GetLayer(0)->GetItemCount(), c.firstLayerImages) << c.what;
        } else {
            // A failed read must leave the manager as it was and the file back at the block's
            // start, so that a caller can go on from a known position.
            EXPECT_EQ(wai.GetLayerCount(), 16) << c.what;
            EXPECT_EQ(file->GetPosition(), 0u) << c.what;
        }
    }
    // Every prefix of the file reads or fails cleanly.
    for (int n = 0; n < good.size(); n += 97) {
        // Both outcomes are allowed here, so the return value is not looked at: the loop passes
        // when ReadBinary comes back without a crash or an exception. The cuts are at 0 (an empty
        // file), 97, 194 and so on.
        QemWai wai;
        auto file = MemoryOf(good.left(n));
        wai.ReadBinary(file.get(), nullptr, nullptr);
    }
}

TEST(WaiXml, ElementIsWellFormedAndReadsBackIntoTheSamePositions)
{
    QemWai wai;
    QemWaiLayer& a = *wai.GetLayer(0);
    // The title holds the characters that XML has to escape in text or attributes: angle brackets,
    // the ampersand and double quotes.
    a.SetTitle(QStringLiteral("Chart <A> & \"B\""));
    a.TransparentEx = 3221225472u;  // the mode word's unsigned range survives
    a.Blend = 0;                    // no Alpha written: it reads back as 128
    a.Alpha = 40;
    a.RegResoX = 0;
    a.RegResoY = 2.5;
    a.SlaveLayer = 1;  // not part of the XML form
    a.BitMask.BitMask = 0xA5;
    a.BitMask.Colors[7] = 0x010203;
    a.AddImage(QStringLiteral("rect.tif"), PlaneFrame(-100.5, 200.25, 300, 400), Header(640, 480), 7);
    CoordInfo degree;
    degree.Rec().Type = CoordInfo::kDegree;
    // Corners 0 and 2 are opposite each other, here a quarter of a degree apart in both
    // directions. FrameKeys sorts by the same two.
    degree.Rec().DegQP[0] = {139.5, 35.25};
    degree.Rec().DegQP[2] = {139.75, 35.5};
    degree.Rec().DegScaleDenomi = 25000;
    CoordInfo placed;
    placed.SetRecord(degree.Rec());
    a.AddImage(QStringLiteral("deg.png"), placed.Rec(), Header(100, 100, 8), 1);
    a.GetImage(1)->Hide = 1;
    // Layer 1 is left empty on purpose of position: the writer has to keep its place, or this
    // layer would come back as number 1.
    QemWaiLayer& c = *wai.GetLayer(2);
    c.Transparent = 1;
    c.Blend = 2;
    c.Alpha = 30;
    CoordInfo paper;  // the default frame is paper
    c.AddImage(QStringLiteral("paper.bmp"), paper.Rec(), Header(800, 600), 0);

    const QString xml = XmlOf(wai);
    waitest::ExpectXmllintAccepts(xml);
    // Layers up to the last one with images; the empty one between stays.
    EXPECT_EQ(xml.count(QStringLiteral("<QemWaiLayer>")), 3);
    // 3221225472 is 0xC0000000; written through a signed 32-bit number it would appear as
    // -1073741824.
    EXPECT_TRUE(xml.contains(QStringLiteral("TransparentEx=\"3221225472\""))) << xml.toStdString();

    QemWai back;
    ASSERT_EQ(Parse(back, xml), 1);
    // The stored layers replace the sixteen a manager starts with, and
    // empty layers follow again up to sixteen: saving and loading twice
    // neither shifts nor grows anything.
    EXPECT_EQ(back.GetLayerCount(), 16);
    const QemWaiLayer& ra = *back.GetLayer(0);
    EXPECT_EQ(ra.GetTitle(), a.GetTitle());
    EXPECT_EQ(ra.TransparentEx, 3221225472u);
    EXPECT_EQ(ra.Alpha, 128);
    EXPECT_EQ(ra.RegResoY, 2.5);
    EXPECT_EQ(ra.SlaveLayer, 0);
    EXPECT_EQ(ra.BitMask.BitMask, 0xA5);
    EXPECT_EQ(ra.BitMask.Colors[7], 0x010203u);
    ASSERT_EQ(ra.GetItemCount(), 2);
    EXPECT_EQ(ra.GetImage(0)->Frame.Type, CoordInfo::kPlane);
    EXPECT_DOUBLE_EQ(ra.GetImage(0)->Frame.RectQP[0].x, -100.5);
    EXPECT_DOUBLE_EQ(ra.GetImage(0)->Frame.RectQP[2].y, 400);
    EXPECT_EQ(ra.GetImage(0)->Header.biWidth, 640);
    EXPECT_EQ(ra.GetImage(0)->WE, 7);
    EXPECT_EQ(ra.GetImage(1)->Frame.Type, CoordInfo::kDegree);
    // The tolerance of 1e-6 degree is 0.0036 second of arc, which leaves room for rounding when
    // the corners pass through text.
    EXPECT_NEAR(ra.GetImage(1)->Frame.DegQP[0].x, 139.5, 1e-6);
    EXPECT_NEAR(ra.GetImage(1)->Frame.DegQP[2].y, 35.5, 1e-6);
    EXPECT_EQ(ra.GetImage(1)->Hide, 1);
    EXPECT_EQ(back.GetLayer(1)->GetItemCount(), 0);
    const QemWaiLayer& rc = *back.GetLayer(2);
    EXPECT_EQ(rc.Blend, 2u);
    EXPECT_EQ(rc.Alpha, 30);
    ASSERT_EQ(rc.GetItemCount(), 1);
    EXPECT_EQ(rc.GetImage(0)->Frame.Type, CoordInfo::kPaper);
    EXPECT_EQ(rc.GetImage(0)->Frame.PaperScaleDenomi, paper.Rec().PaperScaleDenomi);
    EXPECT_FALSE(back.IsModified());
    // Writing the loaded layers must give the same text again. This also shows that the empty
    // layers refilled up to sixteen are not written, since xml holds three layer elements.
    EXPECT_EQ(XmlOf(back), xml);
}

TEST(WaiXml, ReaderTakesTheElementsAsTheirPartsSay)
{
    struct Case {
        // The label is also the key for the extra checks in the loop, which compare its first
        // words. Rewording one without the matching starts_with drops those checks silently.
        const char* what;
        const char* xml;
        int images;
    } cases[] = {
        {"Transparet is read as Transparent",
         "<QemWai><QemWaiLayer><Flags Transparet=\"1\"/></QemWaiLayer></QemWai>", 0},
        {"a WAI without a path adds nothing",
         "<QemWai><QemWaiLayer><WAI CT=\"RECT\" W=\"5\" RC=\"1 2 3 4\"/></QemWaiLayer></QemWai>", 0},
        {"DEG corners in degrees, minutes and seconds",
         "<QemWai><QemWaiLayer><WAI Path=\"d.png\" CT=\"DEG\" W=\"10\" H=\"10\" BIT=\"24\" "
         "RC=\"E139:30:00 N35:15:00 E139:45:00 N35:30:00\" SC=\"25000\" WE=\"0\" Hide=\"0\"/>"
         "</QemWaiLayer></QemWai>",
         1},
        {"the same texts under another CT are decimal numbers",
         "<QemWai><QemWaiLayer><WAI Path=\"r.png\" CT=\"RECT\" RC=\"35:15 139 36 140\"/>"
         "</QemWaiLayer></QemWai>",
         1},
        {"neither RC nor PI keeps the default frame",
         "<QemWai><QemWaiLayer><WAI Path=\"n.png\" W=\"3\"/></QemWaiLayer></QemWai>", 1},
        {"Alpha sets Blend, a later Blend overrides",
         "<QemWai><QemWaiLayer><Flags Alpha=\"10\" Blend=\"0\"/></QemWaiLayer></QemWai>", 0},
    };
    for (const Case& c : cases) {
        QemWai wai;
        ASSERT_EQ(Parse(wai, QString::fromUtf8(c.xml)), 1) << c.what;
        const QemWaiLayer& l = *wai.GetLayer(0);
        EXPECT_EQ(l.GetItemCount(), c.images) << c.what;
        const std::string what = c.what;
        if (what.starts_with("Transparet")) {
            EXPECT_EQ(l.Transparent, 1);
        }
        if (what.starts_with("DEG")) {
            const CoordInfoRecord& f = l.GetImage(0)->Frame;
            EXPECT_EQ(f.Type, CoordInfo::kDegree);
            // E139:30:00 is 139 + 30/60 = 139.5 and N35:15:00 is 35 + 15/60 = 35.25. Under DEG the
            // longitude comes first and goes to x; the two pairs fill corners 0 and 2.
            EXPECT_NEAR(f.DegQP[0].x, 139.5, 1e-9);
            EXPECT_NEAR(f.DegQP[0].y, 35.25, 1e-9);
            EXPECT_NEAR(f.DegQP[2].y, 35.5, 1e-9);
            EXPECT_EQ(f.DegScaleDenomi, 25000);
        }
        if (what.starts_with("the same")) {
            const CoordInfoRecord& f = l.GetImage(0)->Frame;
            EXPECT_EQ(f.Type, CoordInfo::kPlane);
            // Under RECT the numbers run y x y x, so \"35:15 139 36 140\" puts 35 in the y of
            // corner 0 and 140 in the x of corner 2.
            EXPECT_EQ(f.RectQP[0].y, 35.0);  // the text after the colon is lost
            EXPECT_EQ(f.RectQP[2].x, 140.0);
        }
        if (what.starts_with("neither")) {
            // The expected values come from a fresh CoordInfo and not from constants, so the check
            // follows the default frame if that changes.
            CoordInfo fresh;
            EXPECT_EQ(l.GetImage(0)->Frame.Type, fresh.Rec().Type);
            EXPECT_EQ(l.GetImage(0)->Frame.PaperSize.width, fresh.Rec().PaperSize.width);
        }
        if (what.starts_with("Alpha")) {
            // Attributes take effect in the order they are written. Blend=\"0\" undoes the
            // blending that Alpha switched on but leaves the value 10 in place.
            EXPECT_EQ(l.Alpha, 10);
            EXPECT_EQ(l.Blend, 0u);
        }
    }
}
