/*
 * Exercises the tile base map from its stored block through the tile caches to a download. The
 * block tests fill a layer or lay down bytes by hand, pass them through an in-memory file and
 * compare either the bytes or the fields that come back; one fixture layer serves both the byte
 * comparison with a Python script and the project file round trip. The cache tests go from single
 * image conversions and filters to tile files on disk. They share process-wide state, namely the
 * memory cache, the settings file name and XDG_CACHE_HOME, so tests that change it clear it or set
 * it back at the end.
 */
#include "engine/web/qem_cjbk.h"

#include <cstring>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <gtest/gtest.h>

#include "engine/base/qem_bytes.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/image_kit.h"
#include "platform/core/testing/loopback_http_server.h"
#include "util/core/zu_file.h"
#include "util/core/zu_profile.h"
#include "platform/core/testing/judges.h"

namespace {

// Gives the layer's stored block as bytes, the form in which the tests compare two layers. It uses
// EXPECT because ASSERT cannot be used in a function that returns a value, so a failed write is
// reported and the caller still gets whatever was written.
QByteArray Written(QemCJBK& layer)
{
    ZuMemFile f;
    EXPECT_EQ(layer.WriteBinary(&f, nullptr, nullptr), 1);
    QByteArray b(static_cast<qsizetype>(f.GetLength()), 0);
    // Writing leaves the position at the end of the file, so without this step the read below
    // would find nothing.
    f.SeekToBegin();
    f.Read(b.data(), static_cast<unsigned>(b.size()));
    return b;
}

// Returns the reader's own result, 1 or 0, so that refusals can be tested too. The bytes come by
// value because the memory file works directly on the buffer; the parameter is a private copy that
// outlives the file object.
int ReadBack(QemCJBK& layer, QByteArray bytes)
{
    ZuMemFile f(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
    return layer.ReadBinary(&f, nullptr, nullptr);
}

// The block of the python fixture, built through the interface.
void FillFixture(QemCJBK& l)
{
    // Every value here has its counterpart in the fixture script, because the result is compared
    // byte by byte. A change on one side needs the same change on the other.
    l.SetMapKind(10, 0x4431, 0x410, 3);
    l.SetVectorBits(5);
    l.SetMapNumber(12345);
    l.SetSaboNumber(7);
    l.XyzSelection2()[0] = 9;
    l.XyzSelection2()[1] = 8;
    // Element 0 only fills the place before word 1: the loop starts at 1, and SetOption ignores a
    // word outside 1-8.
    const int32_t options[] = {0, 11, 1, 20, 30, 15, 16, 17, 18};
    for (int w = 1; w <= 8; ++w) l.SetOption(w, options[w]);
    l.SetXyzSelector(0x10000001);
    l.SetXyzBand(0x12345);
    l.SetScaleCtrl({1, 1000.0f, 50000.0f});
    // Given without its closing backslash on purpose. SetLocalFolder appends it, so the stored
    // text and the value read back are "C:\Tiles\".
    l.SetLocalFolder(QStringLiteral("C:\\Tiles"), 1);
    KmlLinkItem k;
    k.enabled = 1;
    k.kind = 2;
    k.opacity = 128;
    k.name = QStringLiteral("港");
    k.address = QStringLiteral("https://k.invalid/a.kml");
    k.extra[0] = 3;
    k.region = FRect(139, 35, 140, 36);
    // The overlays are arbitrary bytes of different lengths, 3 and 4. They need not be valid
    // records, since the layer only carries them through.
    k.overlays = {QByteArray("\x01\x02\x03"), QByteArray("abcd")};
    l.KmlLinks().push_back(k);
    CjbkLayerSet set;
    set.name = QStringLiteral("夜");
    set.levels[3] = {QStringLiteral("std-1"), QStringLiteral("@base")};
    // Level 19 is the last of the 20 levels, so together with level 3 the set covers a middle
    // level, the upper end and many empty levels between.
    set.levels[19] = {QStringLiteral("ort-1")};
    l.LayerSets().push_back(set);
    CjbkWebSource w;
    w.key = QStringLiteral("@WMTS");
    w.parameter = QStringLiteral("2");
    w.opacity = 200;
    w.option = 4;
    w.pair1[0] = 2, w.pair1[1] = 17;
    w.pair2[0] = 1, w.pair2[1] = 3;
    w.last = 9;
    l.WebSources().push_back(w);
}

// The fixture script's bytes; empty, with the test failed and the script's
// own words, when it cannot run or fails.
QByteArray PythonFixture()
{
    const QString python = KivTesting::PythonJudge();
    // An empty result makes the caller's ASSERT_FALSE stop the test before any bytes are compared.
    if (python.isEmpty()) return {};
    QProcess p;
    KivTesting::StartJudge(p, python, {QStringLiteral(KIV_TESTDATA "/make_cjbk_fixture.py")});
    // The exit code means something only after a normal exit, so the order matters: first finished
    // within 30 seconds, then not crashed, then code 0.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "make_cjbk_fixture.py failed: " << p.errorString().toStdString() << " "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    // The script prints its block as hex text. fromHex skips characters that are not hex digits,
    // so a line break at the end of the output does no harm.
    return QByteArray::fromHex(p.readAllStandardOutput());
}

// The whole stored form against python's struct module, both ways.
TEST(QemCjbkBlock, StoredFormMatchesStructFixture)
{
    const QByteArray expected = PythonFixture();
    ASSERT_FALSE(expected.isEmpty());
    QemCJBK layer;
    FillFixture(layer);
    const QByteArray mine = Written(layer);
    // The sizes must agree before the loop, which indexes both arrays by the length of the first.
    // Comparing byte by byte then names the first offset that differs, which a comparison of whole
    // arrays would not.
    ASSERT_EQ(mine.size(), expected.size());
    for (qsizetype i = 0; i < mine.size(); ++i)
        ASSERT_EQ(uint8_t(mine[i]), uint8_t(expected[i])) << "byte " << i;

    QemCJBK back;
    // Reads the script's bytes and not the layer's own output, so a mistake made alike in the
    // writer and the reader cannot cancel itself out.
    ASSERT_EQ(ReadBack(back, expected), 1);
    EXPECT_EQ(back.GetMapKind(), 10);
    EXPECT_EQ(back.GetVectorBits(), 5);
    EXPECT_EQ(back.GetMeshSelection(), 0x4431);
    EXPECT_EQ(back.GetXyzSelection()[1], 3);
    EXPECT_EQ(back.XyzSelection2()[0], 9);
    for (int w = 1; w <= 8; ++w) EXPECT_EQ(back.GetOption(w), layer.GetOption(w)) << w;
    EXPECT_EQ(back.GetXyzSelector(), 0x10000001);
    EXPECT_EQ(back.GetXyzBand(), 0x12345);
    EXPECT_EQ(back.GetScaleCtrl().MaxDenomi, 50000.0f);
    EXPECT_EQ(back.GetLocalMode(), 1);  // the "folder follows" bit is cleared
    EXPECT_EQ(back.GetLocalFolder(), QStringLiteral("C:\\Tiles\\"));
    ASSERT_EQ(back.KmlLinks().size(), 1u);
    const KmlLinkItem& k = back.KmlLinks()[0];
    EXPECT_EQ(k.name, QStringLiteral("港"));
    EXPECT_EQ(k.kind, 2);
    EXPECT_EQ(k.opacity, 128);
    // The fixture sets only extra[0]; this one shows that the default of -1 survives being stored.
    EXPECT_EQ(k.extra[1], -1);
    EXPECT_EQ(k.region.y1, 36);
    ASSERT_EQ(k.overlays.size(), 2u);
    EXPECT_EQ(k.overlays[1], QByteArray("abcd"));
    ASSERT_EQ(back.LayerSets().size(), 1u);
    EXPECT_EQ(back.LayerSets()[0].name, QStringLiteral("夜"));
    EXPECT_EQ(back.LayerSets()[0].levels[3], (QStringList{QStringLiteral("std-1"), QStringLiteral("@base")}));
    EXPECT_EQ(back.LayerSets()[0].levels[19], QStringList{QStringLiteral("ort-1")});
    ASSERT_EQ(back.WebSources().size(), 1u);
    EXPECT_EQ(back.WebSources()[0].pair1[1], 17);
    EXPECT_EQ(back.WebSources()[0].pair2[0], 1);
    EXPECT_EQ(back.WebSources()[0].last, 9);
    // Read and written again: the same bytes, overlays unchanged.
    EXPECT_EQ(Written(back), expected);

    // The copy is judged by its stored form, so this covers whatever goes into the block and
    // nothing that lives only at run time, such as the download queues.
    std::unique_ptr<QemCJBK> copy = layer.Clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(Written(*copy), expected);
}

TEST(QemCjbkBlock, DefaultsAndRefusals)
{
    QemCJBK layer;
    const QByteArray plain = Written(layer);
    ASSERT_EQ(plain.size(), 684);  // no lists, no folder text
    // Bit value 2 of the word at 464 tells that a folder text follows the header. A layer without
    // a local folder must leave it clear, or a reader would look for text that is not there.
    EXPECT_EQ(QemBytes::GetI32(reinterpret_cast<const uint8_t*>(plain.constData()) + 464) & 2, 0);
    // The word at 428 holds the mesh selection, here still its default.
    EXPECT_EQ(QemBytes::GetI32(reinterpret_cast<const uint8_t*>(plain.constData()) + 428), 0x4430);
    EXPECT_EQ(QemBytes::GetI32(reinterpret_cast<const uint8_t*>(plain.constData()) + 448), 1);

    QemCJBK back;
    QByteArray wrong = plain;
    // The block opens with its header size, 684 or 0x2AC, low byte first. Raising the 0xAC by one
    // makes it 685, which the reader must refuse.
    wrong[0] = char(0xAC + 1);
    EXPECT_EQ(ReadBack(back, wrong), 0);
    // 600 bytes end inside the 684-byte header, so there is no complete header to read.
    EXPECT_EQ(ReadBack(back, plain.left(600)), 0);
    EXPECT_EQ(ReadBack(back, plain), 1);

    // An empty folder clears the mode; the keep marker sets only the mode.
    layer.SetLocalFolder(QStringLiteral("D:\\t\\"), 1);
    // With the keep marker the empty folder argument is ignored: the folder stays and the mode
    // goes from 1 to 3.
    layer.SetLocalFolder(QString(), 3, true);
    EXPECT_EQ(layer.GetLocalFolder(), QStringLiteral("D:\\t\\"));
    EXPECT_EQ(layer.GetLocalMode(), 3);
    // Without the marker the empty folder wins over the mode passed with it, so the mode ends as 0
    // although 1 was asked for.
    layer.SetLocalFolder(QString(), 1);
    EXPECT_EQ(layer.GetLocalMode(), 0);
    EXPECT_TRUE(layer.GetLocalFolder().isEmpty());
}

// Records of older versions and records the reader drops, written by hand.
TEST(QemCjbkBlock, OlderAndDroppedRecords)
{
    using namespace QemBytes;
    QByteArray b(684, 0);
    // Takes b.data() afresh on each call, because the appends below may move the buffer and a kept
    // pointer would then dangle.
    auto put = [&](int at, int32_t v) { PutI32(reinterpret_cast<uint8_t*>(b.data()) + at, v); };
    auto append = [&](int32_t v) {
        uint8_t x[4];
        PutI32(x, v);
        b.append(reinterpret_cast<const char*>(x), 4);
    };
    // A text is stored as its count of UTF-16 units and then two bytes for each unit, with no
    // terminator. "old" thus takes 4 + 6 = 10 bytes.
    auto appendText = [&](const QString& s) {
        append(int32_t(s.size()));
        b.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    };
    put(0, 684);
    // KML: a version-1 record, one without an address, one with a text too
    // long to keep (passed over).
    const int kmlAt = int(b.size());
    // The fields are joined by comma operators, which run strictly from left to right, so the
    // bytes land in the order written here.
    append(1), append(1), append(50), appendText(QStringLiteral("old")),
        appendText(QStringLiteral("http://a.invalid/"));
    // The address has length 0. Such a record is dropped, which is why three records are announced
    // below and two are expected.
    append(1), append(1), append(50), appendText(QStringLiteral("none")), append(0);
    // 5000 characters exceed kMaxText, 4094. The reader has to step over all 10000 bytes of the
    // name to find the address behind it; the record itself stays, with an empty name.
    append(1), append(1), append(50), appendText(QString(5000, u'x')),
        appendText(QStringLiteral("http://b.invalid/"));
    // A list is described by 24 bytes in the header: the count at 0, the byte length at 8 and the
    // offset from the start of the block at 16. The KML list has the first descriptor, at 44. Only
    // the low four bytes of the length and offset are written here; the rest are already zero.
    put(44, 3), put(52, int(b.size()) - kmlAt), put(60, kmlAt);
    // Web sources: versions 1 and 2, and a version-0 record that is dropped.
    const int webAt = int(b.size());
    // Web sources are reached through a table of 8-byte offsets, three of them here. The table is
    // reserved first and filled in once the place of each record is known.
    b.append(QByteArray(24, 0));
    const int v1 = int(b.size());
    append(1), append(1), append(77), append(0), appendText(QStringLiteral("k1")),
        appendText(QStringLiteral("p1"));
    const int v2 = int(b.size());
    // Version 2 adds one word that packs pair1, first value in the higher byte: 5 * 256 + 9 = 1289
    // comes back as 5 and 9.
    append(2), append(1), append(77), append(0), append(5 * 256 + 9), appendText(QStringLiteral("k2")),
        appendText(QString());
    const int v0 = int(b.size());
    // The version number 0 is what makes the reader drop this record; its offset still stands in
    // the table and counts among the three.
    append(0), append(1), append(1), append(0);
    PutI64(reinterpret_cast<uint8_t*>(b.data()) + webAt, v1);
    PutI64(reinterpret_cast<uint8_t*>(b.data()) + webAt + 8, v2);
    PutI64(reinterpret_cast<uint8_t*>(b.data()) + webAt + 16, v0);
    // Third descriptor, at 44 + 2 * 24 = 92. Its byte length covers the offset table as well as
    // the records.
    put(44 + 48, 3), put(44 + 56, int(b.size()) - webAt), put(44 + 64, webAt);

    QemCJBK layer;
    ASSERT_EQ(ReadBack(layer, b), 1);
    ASSERT_EQ(layer.KmlLinks().size(), 2u);
    EXPECT_EQ(layer.KmlLinks()[0].name, QStringLiteral("old"));
    // A version-1 record carries no extra words, so the item must keep its default.
    EXPECT_EQ(layer.KmlLinks()[0].extra[1], -1);
    EXPECT_TRUE(layer.KmlLinks()[1].name.isEmpty());
    EXPECT_EQ(layer.KmlLinks()[1].address, QStringLiteral("http://b.invalid/"));
    ASSERT_EQ(layer.WebSources().size(), 2u);
    const CjbkWebSource& w1 = layer.WebSources()[0];
    EXPECT_EQ(w1.opacity, 77);
    // Version 1 ends before the packed word, so the pairs keep their defaults, 1 and 18 for pair1
    // and zeros for pair2.
    EXPECT_EQ(w1.pair1[0], 1);
    EXPECT_EQ(w1.pair1[1], 18);
    EXPECT_EQ(w1.pair2[0], 0);
    const CjbkWebSource& w2 = layer.WebSources()[1];
    EXPECT_EQ(w2.pair1[0], 5);
    EXPECT_EQ(w2.pair1[1], 9);
    EXPECT_EQ(w2.key, QStringLiteral("k2"));
}

// A table naming one layer set thousands of times reads no more records
// and strings than the bytes could hold.
TEST(QemCjbkBlock, RepeatedOffsetsStayBounded)
{
    using namespace QemBytes;
    // The block has 684 + 16000 + 528 + 1600 = 18812 bytes. Taken at its word, the table would ask
    // for 2000 * 100 strings, although the bytes hold only 100 entries of 16 bytes.
    constexpr int kTable = 2000, kStrings = 100;
    QByteArray b(684 + kTable * 8 + 528 + kStrings * 16, 0);
    auto* u = reinterpret_cast<uint8_t*>(b.data());
    PutI32(u, 684);
    const int record = 684 + kTable * 8;
    // All 2000 offsets name the same record, so each one is valid by itself and only a running
    // budget can limit the work.
    for (int i = 0; i < kTable; ++i) PutI64(u + 684 + 8 * i, record);
    PutI32(u + 44 + 24, kTable);              // section 1: count
    PutI64(u + 44 + 24 + 8, b.size() - 684);  // bytes
    PutI64(u + 44 + 24 + 16, 684);            // offset
    PutI32(u + record, 528);
    PutI32(u + record + 4, 2);
    PutI32(u + record + 16 + 16 + 4, kStrings);  // level 0: 100 empty strings
    // This offset counts from the start of the record, unlike those in the table: 528 is the first
    // byte after the record, where the string entries lie, all zero and therefore empty.
    PutI64(u + record + 16 + 16 + 8, 528);
    QemCJBK layer;
    ASSERT_EQ(ReadBack(layer, b), 1);
    EXPECT_GT(layer.LayerSets().size(), 0u);
    // 18812 / 16 + 1 gives 1176 string entries, so at 100 strings a set at most 11 of the 2000
    // sets may be read. The check above asks for at least one, so refusing them all would not pass
    // either.
    EXPECT_LE(int64_t(layer.LayerSets().size()) * kStrings, b.size() / 16 + 1);
    EXPECT_EQ(layer.LayerSets()[0].levels[0].size(), kStrings);
}

// Every project owns a tile base map and stores it in its file.
TEST(QemCjbkBlock, ProjectFileCarriesItsTileBaseMap)
{
    QTemporaryDir dir;
    QemMgr project(1);
    auto* cjbk = dynamic_cast<QemCJBK*>(project.GetCjbk());
    ASSERT_NE(cjbk, nullptr);
    EXPECT_EQ(cjbk->GetProject(), &project);
    auto* layer = new QemLayer;
    layer->SetTitle(QStringLiteral("Coast"));
    ASSERT_NE(project.AddLayer(layer), 0);
    // Adding the layer may itself mark the project as modified. Clearing the mark here makes the
    // check after FillFixture rest on the tile map's changes alone.
    project.ClearModified();
    FillFixture(*cjbk);
    EXPECT_TRUE(project.IsModified());
    const QString path = dir.filePath(QStringLiteral("chart.qem"));
    ASSERT_EQ(project.Save(path, nullptr, 0, nullptr, nullptr), 1);

    QemMgr read(1);
    int code = 0;
    ASSERT_EQ(read.Load(path, &code, nullptr), 1) << code;
    auto* back = dynamic_cast<QemCJBK*>(read.GetCjbk());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetProject(), &read);
    // Reading the tile map's block back must not count as a change by the user, so a project just
    // loaded is unmodified.
    EXPECT_FALSE(read.IsModified());
    EXPECT_EQ(Written(*back), Written(*cjbk));
}

// ---- caches ----

ZuDibPtr PaletteDib(int w, int h)
{
    // Makes an 8-bit image with three colours whose pixel indices run 0, 1, 2 along a row and
    // shift by one on each row. A row thus starts with red, white, green, and the tests below rely
    // on that order.
    ZuDibPtr d = ZuDib::Alloc(w, h, 8, 3);
    RGBQUAD* t = ZuDib::Colors(d.get());
    // An RGBQUAD lists blue, green and red in that order, so {0, 0, 255, 0} is red.
    t[0] = {0, 0, 255, 0};      // red
    t[1] = {255, 255, 255, 0};  // white
    t[2] = {0, 255, 0, 0};      // green
    uint8_t* p = ZuDib::Bits(d.get());
    // Rows are reached through RowBytes because DIB rows are padded to a multiple of four bytes: a
    // row of 3 pixels takes 4.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[y * ZuDib::RowBytes(d.get()) + x] = uint8_t((x + y) % 3);
    return d;
}

TEST(TileMemCacheTest, LeastRecentlyUsedEntriesGo)
{
    TileMemCache& c = TileMemCache::Get();
    // The cache is shared by the whole process, so its limit is kept here and put back at the end.
    const int limit = c.GetLimit();
    c.Clear();
    c.SetLimit(2);
    c.Store(QStringLiteral("a"), PaletteDib(2, 2), 0);
    c.Store(QStringLiteral("b"), PaletteDib(2, 2), 0);
    c.Store(QStringLiteral("c"), PaletteDib(2, 2), 0);
    ASSERT_EQ(c.GetNextStamp(), 3);
    c.Store(QStringLiteral("d"), PaletteDib(2, 2), 7);
    // Stamps 0 and 1 are below 3 - (3 - 2): their entries are removed.
    EXPECT_EQ(c.Entries().size(), 2u);
    EXPECT_EQ(c.Entries().count(QStringLiteral("a")), 0u);
    EXPECT_EQ(c.Entries().at(QStringLiteral("d")).stamp, 3);
    int32_t t = 0;
    EXPECT_TRUE(c.Lookup(QStringLiteral("d"), &t));
    EXPECT_EQ(t, 7);
    EXPECT_FALSE(c.Lookup(QStringLiteral("a"), &t));

    // The same DIB stored twice under one path stays one entry.
    const BITMAPINFOHEADER* kept = c.Lookup(QStringLiteral("c"), nullptr);
    // For a moment two owners hold the same DIB: the cache and this new pointer. Store has to
    // recognise it and let go of one without freeing it, or the entry would point at freed memory.
    c.Store(QStringLiteral("c"), ZuDibPtr(const_cast<BITMAPINFOHEADER*>(kept)), 0);
    EXPECT_EQ(c.Entries().size(), 2u);
    EXPECT_EQ(c.Lookup(QStringLiteral("c"), nullptr), kept);
    // A long session stays bounded.
    for (int i = 0; i < 200; ++i) c.Store(QString::number(i), PaletteDib(1, 1), 0);
    // The bound allows one entry above the limit of 2, the same state in which the fourth store
    // above found the cache.
    EXPECT_LE(c.Entries().size(), 3u);
    c.Clear();
    c.SetLimit(limit);
}

TEST(TileCacheTest, SaveTileDibByDepthAndTransparency)
{
    // The transparent palette index becomes alpha 0, every other pixel 255.
    ZuDibPtr d = SaveTileDib(PaletteDib(3, 1), QString(), QString(), kTileTransparent | 1);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->biBitCount, 32);
    const uint8_t* p = ZuDib::Bits(d.get());
    // A 32-bit pixel is blue, green, red, alpha, so bytes 3 and 7 are the alpha of the first two
    // pixels and byte 2 is the red of the first.
    EXPECT_EQ(p[3], 255);  // red
    EXPECT_EQ(p[7], 0);    // white, index 1
    EXPECT_EQ(p[2], 255);
    d = SaveTileDib(PaletteDib(3, 1), QString(), QString(), 0);
    EXPECT_EQ(d->biBitCount, 24);
    // An index beyond the table names no colour: plain 24 bits.
    d = SaveTileDib(PaletteDib(3, 1), QString(), QString(), kTileTransparent | 9);
    EXPECT_EQ(d->biBitCount, 24);
    // 24 bits only change with a transparent colour.
    ZuDibPtr rgb = ZuDib::Alloc(2, 1, 24, 0);
    uint8_t* q = ZuDib::Bits(rgb.get());
    // The image stores blue first, while the transparent colour has red in its low byte. Red 0x10,
    // green 0x20 and blue 0x30 therefore make 0x302010, and a comparison has to swap the order.
    q[0] = 0x30, q[1] = 0x20, q[2] = 0x10;  // COLORREF 0x302010
    // The address is noted before the pointer is moved away, to show that an image needing no
    // conversion comes back as the same DIB and not as a copy.
    const BITMAPINFOHEADER* same = rgb.get();
    ZuDibPtr kept = SaveTileDib(std::move(rgb), QString(), QString(), 0);
    EXPECT_EQ(kept.get(), same);
    ZuDibPtr keyed = SaveTileDib(std::move(kept), QString(), QString(), kTileTransparent | 0x302010);
    ASSERT_EQ(keyed->biBitCount, 32);
    EXPECT_EQ(ZuDib::Bits(keyed.get())[3], 0);
    EXPECT_EQ(ZuDib::Bits(keyed.get())[7], 255);
}

TEST(TileCacheTest, FiltersWorkOnACopy)
{
    QemCJBK layer;
    ZuDibPtr rgb = ZuDib::Alloc(2, 1, 24, 0);
    uint8_t* p = ZuDib::Bits(rgb.get());
    std::memset(p, 255, 3);          // white
    p[3] = 0, p[4] = 0, p[5] = 255;  // red
    // Starting at -1 shows that the flags are written as 0 even when no filter is on and no copy
    // is returned.
    int flags = -1;
    EXPECT_FALSE(layer.FilterTileDib(rgb.get(), &flags));
    EXPECT_EQ(flags, 0);
    layer.SetOption(2, 1);
    ZuDibPtr grey = layer.FilterTileDib(rgb.get(), &flags);
    ASSERT_TRUE(grey);
    EXPECT_EQ(flags, 1);
    const uint8_t* g = ZuDib::Bits(grey.get());
    // White is already at the top, so the added 30 must stop at 255 and not wrap round.
    EXPECT_EQ(g[0], 255);
    EXPECT_EQ(g[3], 106);  // m = 76, + 30
    EXPECT_EQ(g[4], 106);
    EXPECT_EQ(p[5], 255);  // the source is untouched
    layer.SetOption(2, 0);
    layer.SetOption(4, 50);
    ZuDibPtr white = layer.FilterTileDib(rgb.get(), &flags);
    EXPECT_EQ(flags, 4);
    // The exact value is 127.5; integer division drops the half.
    EXPECT_EQ(ZuDib::Bits(white.get())[3], 127);  // (50 * 0 + 50 * 255) / 100
    layer.SetOption(4, 0);
    layer.SetOption(3, 50);  // gamma 0.5
    ZuDibPtr bright = layer.FilterTileDib(rgb.get(), &flags);
    EXPECT_EQ(flags, 2);
    // This byte is the blue of the red pixel. Zero stays zero under any gamma, so here the flag is
    // what shows that the filter ran.
    EXPECT_EQ(ZuDib::Bits(bright.get())[3], 0);
    // On a palette image the filters change the table.
    layer.SetOption(3, 0);
    layer.SetOption(2, 1);
    ZuDibPtr pal = PaletteDib(2, 1);
    ZuDibPtr pg = layer.FilterTileDib(pal.get(), &flags);
    EXPECT_EQ(ZuDib::Colors(pg.get())[0].rgbRed, 106);
    // The pixel still holds index 0; only the colour behind that index has changed.
    EXPECT_EQ(ZuDib::Bits(pg.get())[0], 0);
}

TEST(TileCacheTest, BitmapSizeLimit)
{
    // 254 dpi is 10 pixels to the millimetre, so the rows are easy to read: 400 x 290 mm and 297 x
    // 420 mm fit, while 430 x 10 mm and 420 x 420 mm do not. The sheet may lie either way, but
    // only one side may reach 420. A resolution of 0 gives no size at all and must be answered
    // with 0.
    struct {
        int dpi, w, h, fits;
    } rows[] = {
        {254, 4000, 2900, 1}, {254, 4300, 100, 0}, {254, 2970, 4200, 1}, {254, 4200, 4200, 0}, {0, 1, 1, 0}};
    for (const auto& r : rows) EXPECT_EQ(CheckBitmapSizeMm(r.dpi, r.w, r.h), r.fits) << r.w << "x" << r.h;
}

// Points XDG_CACHE_HOME at a temporary folder, so the cache folders made by these tests lie there
// and not in the cache of the user who runs them. The memory cache is cleared before and after,
// because its entries are kept by file path and would outlive the files.
class TileFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        old_ = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", dir_.path().toUtf8());
        TileMemCache::Get().Clear();
    }
    void TearDown() override
    {
        // qgetenv gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing. Testing for null restores either state exactly.
        if (old_.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", old_);
        TileMemCache::Get().Clear();
    }
    QTemporaryDir dir_;
    QByteArray old_;
};

TEST_F(TileFilesTest, CacheFoldersAreThisUsersOwn)
{
    const QString root = CjbkCacheRoot();
    EXPECT_TRUE(root.startsWith(dir_.path() + u'/'));
    EXPECT_TRUE(root.endsWith(u'/'));
    // Qt's permission flags use one hex digit for each class of user, so 0x0077 covers read, write
    // and execute for the group and for others.
    EXPECT_EQ(QFileInfo(dir_.path() + QStringLiteral("/kiv2")).permissions() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(root).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_EQ(CjbkCacheFolder4(), root + QStringLiteral("CJ4/"));
    EXPECT_EQ(CjbkCacheRoot(QStringLiteral("/x/y")), QStringLiteral("/x/y/"));
}

TEST_F(TileFilesTest, TilesAreStoredWholeAndTrimmedOldestFirst)
{
    const QString folder = CjbkCacheFolder4();
    const QString path = folder + QStringLiteral("std/15/29105/12903.png");
    ASSERT_EQ(StoreTileFile(path, QByteArray(1000, 'a')), 1);
    // The listing shows the finished file alone, so the file written beside it under another name
    // is gone after the rename. The three levels of folders did not exist before and were made by
    // the store.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
              QStringList{QStringLiteral("12903.png")});
    EXPECT_EQ(StoreTileFile(path, QByteArray()), 0);
    // Only a complete 200 body of a download goes into the cache.
    DownloadJob job;
    job.stream = std::make_unique<ZuMemFile>();
    // The write leaves the stream at its end. The check on the stored bytes below shows that the
    // body is saved from its beginning all the same.
    job.stream->Write("tile", 4);
    job.status = 404;
    EXPECT_EQ(StoreDownloadedTile(job, folder + QStringLiteral("d/1.png")), 0);
    job.status = 200;
    EXPECT_EQ(StoreDownloadedTile(job, folder + QStringLiteral("d/1.png")), 1);
    QFile stored(folder + QStringLiteral("d/1.png"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("tile"));
    stored.close();
    // Removed so that the sums below are simple: the tile stored first and the five made next come
    // to 6 * 1000 bytes.
    QFile::remove(stored.fileName());
    for (int i = 0; i < 5; ++i) {
        const QString p = folder + QStringLiteral("t/%1.png").arg(i);
        ASSERT_EQ(StoreTileFile(p, QByteArray(1000, 'b')), 1);
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The files are dated 10 to 6 days back, t/0 being the oldest, while the tile stored first
        // keeps today's date and is the last to go.
        f.setFileTime(QDateTime::currentDateTime().addDays(-10 + i), QFileDevice::FileModificationTime);
    }
    EXPECT_EQ(TrimTileCache(folder, 10000), 0);
    // 6000 bytes have to come down to 3500: after two removals 4000 are left, after the third
    // 3000. So t/0, t/1 and t/2 go.
    EXPECT_EQ(TrimTileCache(folder, 3500), 3);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("t/0.png")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("t/2.png")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("t/3.png")));
    EXPECT_TRUE(QFile::exists(path));

    // The layer's own trim keeps each tile folder within half the setting.
    QTemporaryDir settings;
    ZuProfile::SetFileName(settings.filePath(QStringLiteral("kiv2.ini")));
    ZuProfile::WriteInt(QStringLiteral("CJBK"), QStringLiteral("CacheMaxMB"), 0);
    // Half of a limit of 0 is still 0, so the three tiles left must all go. Passing true bypasses
    // the ten-minute interval, which could otherwise make the call do nothing.
    EXPECT_EQ(QemCJBK::TrimDiskCaches(true), 3);
    ZuProfile::SetFileName();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(TileFilesTest, LoadCachedTile)
{
    QemCJBK layer;
    const QString folder = CjbkCacheFolder4();
    QByteArray png;
    ZuDibPtr pal = PaletteDib(4, 4);
    // Palette index 1, white, is written as the transparent one, so the load below has a
    // transparency to find in the file. EncodePng returns 0 on success.
    ASSERT_EQ(ImageKit::EncodePng(pal.get(), kTileTransparent | 1, png), 0);
    const QString path = folder + QStringLiteral("pale/10/1/2.png");
    ASSERT_EQ(StoreTileFile(path, png), 1);
    int32_t t = 0;
    const BITMAPINFOHEADER* dib = layer.LoadCachedTile(path, 1, 0, &t);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->biBitCount, 32);  // normalised with its transparency
    EXPECT_EQ(t, kTileTransparent | 1);
    // The same address means that the tile was not decoded a second time.
    EXPECT_EQ(layer.LoadCachedTile(path, 1, 0, &t), dib);  // from memory
    // Flag 0x10 keeps the decoded depth.
    TileMemCache::Get().Clear();
    // The clear just above is needed: the memory cache still held the 32-bit form under this path,
    // and that would have come back in place of the 8-bit one.
    const BITMAPINFOHEADER* raw = layer.LoadCachedTile(path, 0x10, 0, &t);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->biBitCount, 8);

    // A tile written 31 days before the layer was made is missing with 30
    // cache days, unless the layer reads a local folder.
    TileMemCache::Get().Clear();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The date is set relative to the layer's creation and not to today, since that is what
        // the age is measured against. setFileTime needs the file to be open.
        f.setFileTime(layer.GetCreated().addDays(-31), QFileDevice::FileModificationTime);
    }
    layer.SetCacheDays(30);
    EXPECT_FALSE(layer.LoadCachedTile(path, 1, 0, &t));
    // A tile that is too old is only passed over. The file stays and can still be loaded when no
    // age check is asked for.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(layer.LoadCachedTile(path, 0, 0, &t));  // no age check asked
    // The load without an age check has put the tile into memory. Clearing it sends the next load
    // back to the file, so that the local mode itself is tested.
    TileMemCache::Get().Clear();
    layer.SetLocalFolder(folder, 1);
    EXPECT_TRUE(layer.LoadCachedTile(path, 1, 0, &t));

    // A file that does not decode is deleted.
    const QString bad = folder + QStringLiteral("pale/10/1/3.png");
    ASSERT_EQ(StoreTileFile(bad, "not a png"), 1);
    EXPECT_FALSE(layer.LoadCachedTile(bad, 0, 0, &t));
    EXPECT_FALSE(QFile::exists(bad));
    const QString jpg = folder + QStringLiteral("ort/10/1/3.jpg");
    // These are valid PNG bytes under a .jpg name. With the jpeg argument set they must not load,
    // so the decoder follows the argument and not the content.
    ASSERT_EQ(StoreTileFile(jpg, png), 1);
    EXPECT_FALSE(layer.LoadCachedTile(jpg, 0, 1, &t));
    EXPECT_EQ(layer.LoadCachedTile(folder + QStringLiteral("none.png"), 0, 0, &t), nullptr);
}

// The layer's proxy settings reach its downloads as proxy credentials.
TEST(QemCjbkDownloads, QueueUsesTheLayersProxy)
{
    // The exceptions name loopback hosts only. The tile address below is not among them, so its
    // request still has to go through the proxy.
    qputenv("no_proxy", "127.0.0.1,localhost");
    http_testing::LoopbackHttpServer proxy(
        [](const QByteArray&) { return http_testing::HttpResponse(200, "tile"); });
    QemCJBK layer;
    layer.SetProxy(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()), QStringLiteral("u"),
                   QStringLiteral("p"));
    layer.StartDownloads(2);
    const int32_t values[4] = {1, 2, 3, 0};
    // Names under .invalid never resolve, so a 200 can only have come from the loopback server
    // acting as proxy.
    layer.QueueDownload(QStringLiteral("http://tiles.invalid/std/1/1/1.png"), std::make_unique<ZuMemFile>(),
                        values);
    DownloadJob job;
    // Polls for at most about 10 seconds, 5000 times 2 ms. The loop ends on the call that hands
    // over the job, so the job is taken exactly once.
    for (int i = 0; i < 5000 && !layer.TakeFinishedDownload(job, nullptr); ++i) QThread::msleep(2);
    EXPECT_EQ(job.status, 200);
    // The four values travel with the job, which is how a painter can tell which tile has arrived.
    EXPECT_EQ(job.values[2], 3);
    EXPECT_TRUE(proxy.LastRequest().contains("Proxy-Authorization: Basic " + QByteArray("u:p").toBase64()));
    // The job has been taken, so nothing may be left pending before the flush.
    EXPECT_EQ(layer.PendingCount(), 0);
    layer.FlushDownloads();
}

}  // namespace
