// Metafile handles over blocks written by libuemf, an independent EMF writer.
#include <gtest/gtest.h>

#include <cstring>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <uemf.h>

#include "platform/gfx/enh_metafile.h"

namespace {

// A 100 x 50 mm picture on a reference device of 1000 x 500 px / 254 x 127 mm
// (100 dpi): a rectangle and a comment between header and EOF.
QByteArray WriteSample(const QString& folder)
{
    // emf_start takes a narrow path, so the name goes through the local 8-bit encoding, and the
    // read at the end converts it back.
    const QByteArray path = QDir(folder).filePath("sample.emf").toLocal8Bit();
    EMFTRACK* et = nullptr;
    EMFHANDLES* eht = nullptr;
    // A nonzero result is a failure. The empty array returned then makes the size check in SetUp
    // stop the test.
    if (emf_start(path.constData(), 4096, 4096, &et) || emf_htable_create(16, 16, &eht)) return {};
    // 100 x 50 mm at 1000 px per 254 mm is 393.7 x 196.85 px, cut here to whole pixels.
    const U_RECTL bounds = rectl_set(point32_set(0, 0), point32_set(393, 196));
    const U_RECTL frame = rectl_set(point32_set(0, 0), point32_set(10000, 5000));
    // The last argument 1 makes emf_append free the record once it has been added, so nothing here
    // keeps the pointer. The header has to be the first record appended.
    emf_append(reinterpret_cast<U_ENHMETARECORD*>(U_EMRHEADER_set(
                   bounds, frame, nullptr, 0, nullptr, sizel_set(1000, 500), sizel_set(254, 127), 0)),
               et, 1);
    emf_append(reinterpret_cast<U_ENHMETARECORD*>(
                   U_EMRRECTANGLE_set(rectl_set(point32_set(10, 10), point32_set(90, 40)))),
               et, 1);
    // The first four bytes differ from EMR_COMMENT_EMFPLUS, so this is a plain comment and not a
    // carrier of GDI+ records.
    const char note[8] = {'k', 'i', 'v', '2', 0, 0, 0, 0};
    emf_append(reinterpret_cast<U_ENHMETARECORD*>(U_EMRCOMMENT_set(8, note)), et, 1);
    emf_append(reinterpret_cast<U_ENHMETARECORD*>(U_EMREOF_set(0, nullptr, et)), et, 1);
    // Writes the file and fills in the header's totals, so it has to follow the last append and
    // come before the file is read back.
    emf_finish(et, eht);
    emf_free(&et);
    emf_htable_free(&eht);
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Calling data() detaches a shared QByteArray, so a patched copy leaves the fixture's bytes as
// they were. The value is stored in the machine's own byte order, which matches EmfU32 on a
// little-endian host. The caller keeps off + 4 within the array.
void PutU32(QByteArray& b, int off, uint32_t v) { std::memcpy(b.data() + off, &v, 4); }

// Gives each test its own folder with a newly written sample.emf, held in memory as `bytes` too.
// The folder goes away with the fixture. A failed assertion in SetUp keeps the test body from
// running.
class EnhMetafile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        bytes = WriteSample(dir.path());
        ASSERT_GT(bytes.size(), 88);
    }
    QTemporaryDir dir;
    QByteArray bytes;
};

// Follows one handle through its life: the decoded header and records against the values given to
// libuemf, then the frame, the byte and header queries, and deletion.
TEST_F(EnhMetafile, ReadsWhatLibuemfWrote)
{
    HENHMETAFILE mf = SetEnhMetaFileBits(bytes);
    ASSERT_NE(mf, nullptr);
    const ENHMETAHEADER& h = mf->header;
    EXPECT_EQ(h.rclFrame, (RECT{0, 0, 10000, 5000}));
    EXPECT_EQ(h.rclBounds, (RECT{0, 0, 393, 196}));
    EXPECT_EQ(h.szlDevice, (SIZE{1000, 500}));
    EXPECT_EQ(h.szlMillimeters, (SIZE{254, 127}));
    EXPECT_EQ(h.nBytes, UINT(bytes.size()));
    // An assertion rather than an expectation, because the indexed reads below rely on the count.
    // The sample has four records.
    ASSERT_EQ(mf->records.size(), h.nRecords);
    EXPECT_EQ(mf->records.front().type, EMR_HEADER);
    EXPECT_EQ(mf->records[1].type, EMR_RECTANGLE);
    EXPECT_EQ(mf->records[2].type, EMR_GDICOMMENT);
    EXPECT_EQ(mf->records.back().type, EMR_EOF);
    // Offset 8 skips the type and size fields, so this is the first field of the rectangle's box.
    EXPECT_EQ(EmfI32(mf->records[1].data + 8), 10);  // the rectangle's left

    // The frame is 100 x 50 mm at 100 dpi.
    const QRectF frame = EnhMetaFileFramePixels(h);
    EXPECT_NEAR(frame.width(), 393.7, 0.05);
    EXPECT_NEAR(frame.height(), 196.85, 0.05);

    // Bits: size query, too small a buffer, the exact bytes.
    EXPECT_EQ(GetEnhMetaFileBits(mf, 0, nullptr), UINT(bytes.size()));
    QByteArray out(bytes.size(), '\0');
    // One byte short is refused outright with 0 instead of a cut copy.
    EXPECT_EQ(GetEnhMetaFileBits(mf, UINT(out.size() - 1), reinterpret_cast<BYTE*>(out.data())), 0u);
    EXPECT_EQ(GetEnhMetaFileBits(mf, UINT(out.size()), reinterpret_cast<BYTE*>(out.data())),
              UINT(bytes.size()));
    EXPECT_EQ(out, bytes);

    // Header: its own size, a cut copy, a full copy.
    const UINT held = GetEnhMetaFileHeader(mf, 0, nullptr);
    EXPECT_EQ(held, std::min<UINT>(h.nSize, sizeof(ENHMETAHEADER)));
    ENHMETAHEADER part{};
    // 24 bytes cover iType and nSize (8) and rclBounds (16), so the copy stops just before
    // rclFrame, which keeps its zeros.
    EXPECT_EQ(GetEnhMetaFileHeader(mf, 24, &part), 24u);
    EXPECT_EQ(part.rclBounds, h.rclBounds);
    EXPECT_EQ(part.rclFrame, (RECT{}));
    ENHMETAHEADER full{};
    // The result is the size that the header record holds, which can be less than the buffer
    // offered.
    EXPECT_EQ(GetEnhMetaFileHeader(mf, sizeof full, &full), held);
    EXPECT_EQ(full.nRecords, h.nRecords);
    EXPECT_TRUE(DeleteEnhMetaFile(mf));
    EXPECT_FALSE(DeleteEnhMetaFile(nullptr));
    EXPECT_EQ(GetEnhMetaFileHeader(nullptr, 0, nullptr), 0u);
}

// The padding lies beyond nBytes, so the block is accepted and the kept bytes equal the sample
// without it.
TEST_F(EnhMetafile, TrailingBytesAreIgnoredAndRecordsStopAtEof)
{
    QByteArray padded = bytes + QByteArray(64, '\x7f');
    HENHMETAFILE mf = SetEnhMetaFileBits(padded);
    ASSERT_NE(mf, nullptr);
    EXPECT_EQ(mf->bytes, bytes);
    DeleteEnhMetaFile(mf);
}

// Breaks one rule of the format at a time and expects a null handle for each.
TEST_F(EnhMetafile, DamagedBlocksAreRefused)
{
    // The header's own size is also the offset of the next record, the rectangle that several
    // cases damage.
    const int rect = int(EmfU32(reinterpret_cast<const uint8_t*>(bytes.constData()) + 4));
    // The values are picked so that a single check does the refusing. 84 is a multiple of 4 but
    // below 88; 26 is at least 8 and fits in the block but is no multiple of 4; 0x7FFFFFF0 is a
    // multiple of 4 but reaches too far.
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
    } cases[] = {
        {"not a header first", [](QByteArray& b) { PutU32(b, 0, EMR_EOF); }},
        {"no signature", [](QByteArray& b) { PutU32(b, 40, 0x12345678); }},
        {"header size below 88", [](QByteArray& b) { PutU32(b, 4, 84); }},
        {"header larger than the block", [](QByteArray& b) { PutU32(b, 4, uint32_t(b.size() + 4)); }},
        {"nBytes past the block", [](QByteArray& b) { PutU32(b, 48, uint32_t(b.size() + 4)); }},
        {"nBytes below the header", [&](QByteArray& b) { PutU32(b, 48, uint32_t(rect - 4)); }},
        {"record of size 0", [&](QByteArray& b) { PutU32(b, rect + 4, 0); }},
        {"record size not a multiple of 4", [&](QByteArray& b) { PutU32(b, rect + 4, 26); }},
        {"record reaching past the end", [&](QByteArray& b) { PutU32(b, rect + 4, 0x7FFFFFF0); }},
        {"a second header", [&](QByteArray& b) { PutU32(b, rect, EMR_HEADER); }},
        {"cut inside a record",
         [](QByteArray& b) {
             // The EOF record is 20 bytes. Chopping 12 and setting nBytes 4 lower still leaves 4
             // of them, too few for a type and a size.
             b.chop(12);
             PutU32(b, 48, uint32_t(b.size() - 4));
         }},
    };
    for (const Case& c : cases) {
        QByteArray b = bytes;
        c.damage(b);
        HENHMETAFILE mf = SetEnhMetaFileBits(b);
        EXPECT_EQ(mf, nullptr) << c.what;
        // Deleting null just returns FALSE, so this matters when the expectation fails and a
        // handle does exist.
        DeleteEnhMetaFile(mf);
    }
    // 40 bytes end just before the signature field, so the size has to be refused before that
    // field is read.
    EXPECT_EQ(SetEnhMetaFileBits(40, reinterpret_cast<const BYTE*>(bytes.constData())), nullptr);
    EXPECT_EQ(SetEnhMetaFileBits(UINT(bytes.size()), nullptr), nullptr);
}

// Covers loading from disk, copying to a file and in memory, and the failures of both calls.
TEST_F(EnhMetafile, FilesAndCopies)
{
    HENHMETAFILE mf = GetEnhMetaFileW(dir.filePath("sample.emf"));
    ASSERT_NE(mf, nullptr);
    EXPECT_EQ(mf->bytes, bytes);

    const QString copyPath = dir.filePath("copy.emf");
    // An existing target shows that the copy replaces the file's content: the bytes read back must
    // equal the metafile exactly.
    QFile old(copyPath);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older file that the copy replaces");
    old.close();
    HENHMETAFILE copy = CopyEnhMetaFileW(mf, copyPath);
    ASSERT_NE(copy, nullptr);
    QFile written(copyPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), bytes);

    HENHMETAFILE inMemory = CopyEnhMetaFileW(mf, QString());
    ASSERT_NE(inMemory, nullptr);
    EXPECT_NE(inMemory->bytes.constData(), nullptr);
    // Deleted before the comparisons on purpose: a copy that shared the source's object would then
    // be reading freed memory.
    DeleteEnhMetaFile(mf);  // the copies stand on their own
    EXPECT_EQ(inMemory->bytes, bytes);
    EXPECT_EQ(inMemory->records.size(), copy->records.size());

    // A folder that does not exist: nothing written, null returned.
    EXPECT_EQ(CopyEnhMetaFileW(inMemory, dir.filePath("missing/x.emf")), nullptr);
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/x.emf")));
    EXPECT_EQ(CopyEnhMetaFileW(nullptr, copyPath), nullptr);

    // Files that are not metafiles.
    EXPECT_EQ(GetEnhMetaFileW(dir.filePath("none.emf")), nullptr);
    QFile text(dir.filePath("text.emf"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // 200 bytes pass the minimum size, so the refusal comes from the header fields and not from
    // the length.
    text.write(QByteArray(200, 'x'));
    // Closing flushes the text. Otherwise the loader might find an empty file and refuse it for
    // its size instead.
    text.close();
    EXPECT_EQ(GetEnhMetaFileW(text.fileName()), nullptr);
    DeleteEnhMetaFile(copy);
    DeleteEnhMetaFile(inMemory);
}

// Uses a frame with a negative left edge, so the position is checked along with the size.
TEST(EnhMetafileFrame, ReferenceDeviceMeasures)
{
    ENHMETAHEADER h;
    h.rclFrame = RECT{-2540, 0, 2540, 1270};
    // Millimetres only: 10 px per mm.
    h.szlDevice = SIZE{2000, 1000};
    h.szlMillimeters = SIZE{200, 100};
    // 2000 px / (200 mm * 100) is 0.1 px per unit: left -2540 becomes -254, and the width of 5080
    // becomes 508.
    EXPECT_EQ(EnhMetaFileFramePixels(h), QRectF(-254, 0, 508, 127));
    // Micrometres win when given (here 20 px per mm).
    h.szlMicrometers = SIZE{100000, 50000};
    // 2000 * 10 / 100000 is 0.2 px per unit, twice the scale of the millimetres that are still
    // set.
    EXPECT_EQ(EnhMetaFileFramePixels(h), QRectF(-508, 0, 1016, 254));
    // No usable device: 96 dpi.
    h.szlDevice = SIZE{};
    h.szlMicrometers = SIZE{};
    // The millimetres are still set, but the zero pixel size makes the scale 0, which brings in
    // the fallback: 2540 units are 96 px and 1270 are 48.
    EXPECT_EQ(EnhMetaFileFramePixels(h), QRectF(-96, 0, 192, 48));
}

}  // namespace
