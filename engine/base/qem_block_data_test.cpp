/*
 * Checks the binary layout of the print blocks and link records, and the file handling of
 * QemBlockData. The helpers turn a block into a byte array and back through an in-memory file, so
 * a test can look at fixed offsets or patch one descriptor before reading. The file tests work in
 * a temporary folder and cover numbered backups as well as saves cut off at successive steps.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "platform/core/testing/interrupted_save.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_link_record.h"
#include "engine/base/qem_print_blocks.h"
#include "engine/base/qem_sections.h"
#include "platform/core/host_facts.h"
#include "util/core/zu_file.h"

using namespace QemBytes;

namespace {

// Returns a deep copy, because the memory file's buffer ends with this function. EXPECT is used
// since ASSERT cannot leave a function that returns a value.
QByteArray Bytes(QemBlockData& block)
{
    ZuMemFile memory;
    EXPECT_EQ(block.WriteBlock(&memory), 1);
    return QByteArray(reinterpret_cast<const char*>(memory.GetBuffer()),
                      static_cast<qsizetype>(memory.GetLength()));
}

const uint8_t* U(const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); }

double DoubleAt(const QByteArray& b, int at)
{
    // Copied bytewise because the offset into the array need not be aligned for a double.
    double v;
    std::memcpy(&v, b.constData() + at, 8);
    return v;
}

// The array is taken by value, so the caller's bytes stay intact. Its size is passed as the block
// length, which lets a shortened array stand for a cut-off block.
int ReadBack(QemBlockData& block, QByteArray bytes)
{
    ZuMemFile memory(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint64_t>(bytes.size()), 0, false);
    return block.ReadBlock(&memory, bytes.size());
}

TEST(QemPrintBlocks, AuxPrintInfoDefaultsLayout)
{
    AuxPrintInfo info;
    const QByteArray b = Bytes(info);
    ASSERT_EQ(b.size(), 772);  // no frame block carried, no texts
    EXPECT_EQ(GetI32(U(b)), 772);
    // Seven doubles from offset 16 take 56 bytes and end at 72, where the six integers start.
    const double doubles[7] = {2500, 800, 600, 800, 600, 800, 600};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(DoubleAt(b, 16 + 8 * i), doubles[i]) << i;
    const int32_t ints[6] = {1, 0, 0, 400, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(GetI32(U(b) + 72 + 4 * i), ints[i]) << i;
    EXPECT_EQ(GetI32(U(b) + 184), 1);
    // Every descriptor (texts 196..259, the frame block at 260) is zero.
    EXPECT_EQ(b.mid(196, 80), QByteArray(80, '\0'));
    // 456 + 316 = 772, so this covers the rest of the record to its last byte.
    EXPECT_EQ(b.mid(456, 316), QByteArray(316, '\0'));
}

TEST(QemPrintBlocks, AuxPrintInfoRoundTrip)
{
    AuxPrintInfo info;
    info.values[0] = 1234.5;
    info.ints[3] = 300;
    info.view1.fill(7);
    info.view2[39] = 9;
    info.pair1 = {5, 6};
    info.value192 = 17;
    info.value452 = -3;
    // The empty second text checks that a missing section does not shift the texts after it.
    info.texts = {QStringLiteral("一"), QString(), QStringLiteral("three"), QStringLiteral("4")};
    static_cast<QemRawBlock*>(info.frameInfo.get())->bytes = QByteArray("FRAMEBLOCK");

    AuxPrintInfo back;
    ASSERT_EQ(ReadBack(back, Bytes(info)), 1);
    EXPECT_EQ(back.values, info.values);
    EXPECT_EQ(back.ints, info.ints);
    EXPECT_EQ(back.view1, info.view1);
    EXPECT_EQ(back.view2, info.view2);
    EXPECT_EQ(back.pair1, info.pair1);
    EXPECT_EQ(back.value192, 17);
    EXPECT_EQ(back.value452, -3);
    EXPECT_EQ(back.texts, info.texts);
    EXPECT_EQ(static_cast<QemRawBlock*>(back.frameInfo.get())->bytes, QByteArray("FRAMEBLOCK"));

    // A record of the wrong size is refused before anything is copied.
    QByteArray wrong = Bytes(info);
    // Offset 0 holds the record's own size, 772 in a valid block.
    PutI32(reinterpret_cast<uint8_t*>(wrong.data()), 771);
    AuxPrintInfo fresh;
    EXPECT_EQ(ReadBack(fresh, wrong), 0);
    // The default of 2500 instead of 1234.5 shows that the refused record changed nothing here.
    EXPECT_EQ(fresh.values[0], 2500.0);
    // The size field is right this time, but 700 bytes cannot hold the 772-byte head.
    EXPECT_EQ(ReadBack(fresh, Bytes(info).left(700)), 0);
}

TEST(QemPrintBlocks, ImagePrintInfoExtensionAndClickMap)
{
    ImagePrintInfo info;
    info.SizeX = 1024;
    info.DPI = 300;
    info.PathName = QStringLiteral("C:\\out\\map.tif");
    info.ECWRatio = 10;
    info.JpegQ = 75;
    info.TpColor = 0x123456;
    info.WorldFile = 1;
    info.clickMap.value1 = 4;
    info.clickMap.values[11] = 8;
    const QByteArray b = Bytes(info);
    EXPECT_EQ(GetI32(U(b)), 652);
    EXPECT_EQ(GetI32(U(b) + 16), 1024);
    // The extension is found through its descriptor at 220. It starts with its own size, 96, and
    // keeps the colour 24 bytes in.
    const QemSectionDesc16 ext = QemSectionDesc16::Load(U(b) + 220);
    EXPECT_EQ(ext.length, 96);
    EXPECT_EQ(ext.count, 1);
    EXPECT_EQ(GetI32(U(b) + ext.offset), 96);
    EXPECT_EQ(GetU32(U(b) + ext.offset + 24), 0x123456u);
    const QemSectionDesc16 click = QemSectionDesc16::Load(U(b) + 204);
    EXPECT_EQ(click.length, 128);

    ImagePrintInfo back;
    ASSERT_EQ(ReadBack(back, b), 1);
    EXPECT_EQ(back.SizeX, 1024);
    EXPECT_EQ(back.DPI, 300);
    EXPECT_EQ(back.PathName, info.PathName);
    EXPECT_EQ(back.ECWRatio, 10);
    EXPECT_EQ(back.JpegQ, 75);
    EXPECT_EQ(back.TpColor, 0x123456u);
    EXPECT_EQ(back.WorldFile, 1);
    EXPECT_EQ(back.clickMap.value1, 4);
    EXPECT_EQ(back.clickMap.values[11], 8);

    // No extension record: a new object's defaults stay.
    QByteArray noExt = b;
    // Zeroing the 16-byte descriptor is enough to make the extension absent, although its data
    // bytes are still in the array.
    std::memset(noExt.data() + 220, 0, 16);
    ImagePrintInfo fresh;
    ASSERT_EQ(ReadBack(fresh, noExt), 1);
    EXPECT_EQ(fresh.ECWRatio, 20);
    EXPECT_EQ(fresh.JpegQ, 92);
    EXPECT_EQ(fresh.TpColor, 0xC0C0C0u);
    EXPECT_EQ(fresh.SizeX, 1024);

    // A click-map section that does not say exactly 128 bytes is not read.
    QByteArray longer = b;
    // The length is the descriptor's first field, so this turns 128 into 129 and leaves count and
    // offset alone.
    PutI32(reinterpret_cast<uint8_t*>(longer.data()) + 204, 129);
    ImagePrintInfo other;
    ASSERT_EQ(ReadBack(other, longer), 1);
    // The stored value1 was 4, so 0 proves the section was skipped; the block as a whole still
    // reads with result 1.
    EXPECT_EQ(other.clickMap.value1, 0);
    EXPECT_EQ(other.clickMap.values[2], 1);
}

TEST(QemPrintBlocks, CopyFromSameClassOnly)
{
    ImagePrintInfo a, b;
    a.Bits = 24;
    // Bits lies in the fixed record and the text in a section behind it, so the copy is checked
    // for both parts.
    a.texts[1] = QStringLiteral("x");
    ASSERT_EQ(b.CopyFrom(a), 1);
    EXPECT_EQ(b.Bits, 24);
    EXPECT_EQ(b.texts[1], QStringLiteral("x"));
    AuxPrintInfo c;
    // Both classes derive from QemBlockData, but CopyFrom compares exact types and stops before
    // writing anything.
    EXPECT_EQ(c.CopyFrom(a), 0);
}

TEST(QemBlockDataFile, SaveWithBackupAndLoad)
{
    QTemporaryDir dir;
    auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    // Each file contains its own name, so the content later shows which one became the backup.
    for (const char* name : {"a$1.qmp", "a$4.qmp", "a.qmp"}) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    ClickMapInfo block;
    block.value2 = 42;
    uint32_t number = 0;
    ASSERT_EQ(block.SaveFileWithBackup(path("a.qmp"), &number), 1);
    // With $1 and $4 present the next number is 5: it follows the highest one and does not fill
    // the gap at 2.
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(KivTesting::Temporaries(dir.path()), QStringList());
    QFile old(path("a$5.qmp"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("a.qmp"));
    // 128 bytes is the ClickMapInfo record; the old content was the five characters "a.qmp".
    EXPECT_EQ(QFileInfo(path("a.qmp")).size(), 128);

    ClickMapInfo back;
    ASSERT_EQ(back.LoadFile(path("a.qmp")), 1);
    EXPECT_EQ(back.value2, 42);
    // Plain saves replace the file without a backup.
    block.value2 = 43;
    ASSERT_EQ(block.SaveFile(path("a.qmp")), 1);
    ASSERT_EQ(back.LoadFile(path("a.qmp")), 1);
    EXPECT_EQ(back.value2, 43);

    EXPECT_EQ(back.LoadFile(path("none.qmp")), 0);
    EXPECT_EQ(back.LoadFile(QStringLiteral("ftp://example.org/a.qmp")), 0);
    EXPECT_EQ(back.LoadFile(QStringLiteral("http://example.org/a.qmp")), 0);
}

// Killed before every file call, first save or with a backup: a reader
// finds the old block or the new one under the name, never a part.
TEST(QemBlockDataFile, InterruptedSavesKeepOldOrNewFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("b.qmp"));
    const QString backup = dir.filePath(QStringLiteral("b$1.qmp"));
    ClickMapInfo block;
    block.value2 = 7;
    // A file that is missing or cannot be read gives -1, which equals neither saved value and so
    // fails the checks below.
    auto value = [&]() -> int {
        ClickMapInfo back;
        return back.LoadFile(target) ? back.value2 : -1;
    };
    // The first save: nothing, or the whole block.
    KivTesting::KillAtEveryStep([&] { block.WriteFile(target); },
                                [&](int k) {
                                    EXPECT_TRUE(!QFile::exists(target) || value() == 7) << k;
                                    // Each interrupted step must start without a target again.
                                    // After step 0 the file is left in place, and the next phase
                                    // builds on it.
                                    if (k) QFile::remove(target);
                                });
    ASSERT_EQ(value(), 7);
    const QByteArray old = KivTesting::Content(target);
    block.value2 = 8;
    KivTesting::KillAtEveryStep(
        [&] {
            // A fixed number keeps the backup at b$1.qmp in each run; 0 would ask for the next
            // free number instead.
            uint32_t number = 1;
            block.SaveFileWithBackup(target, &number);
        },
        [&](int k) {
            const int now = value();
            EXPECT_TRUE(now == 7 || now == 8) << k;
            // Once the new block is visible under the name, the old one must already be complete
            // under the backup name.
            if (now == 8) {
                EXPECT_EQ(KivTesting::Content(backup), old) << k;
            }
            // Step 0 leaves its result for the final checks. After the other steps the old file is
            // restored and the backup removed, so the next run starts from the same state.
            if (k == 0) return;
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(old);
            f.close();
            QFile::remove(backup);
        });
    EXPECT_EQ(value(), 8);
    EXPECT_EQ(KivTesting::Temporaries(dir.path()), QStringList());
}

TEST(GLLinkBase, RoundTripAndForms)
{
    GLLinkBase link;
    // A new record describes the current user and machine time until other values are set or read.
    EXPECT_EQ(link.userName, HostFacts::UserName());
    EXPECT_NE(link.time, 0);
    link.userName = QStringLiteral("航海士");
    link.computerName = QStringLiteral("BRIDGE");
    link.time = 1700000000;
    link.value = 77;
    ZuMemFile memory;
    ASSERT_EQ(link.Write(&memory), 1);
    QByteArray b(reinterpret_cast<const char*>(memory.GetBuffer()),
                 static_cast<qsizetype>(memory.GetLength()));
    EXPECT_EQ(GetI32(U(b)), 416);
    EXPECT_EQ(GetI32(U(b) + 4), 0x600);
    // The head is 416 bytes and the one data section follows directly, so its length is all that
    // remains of the file.
    const QemSectionDesc d = QemSectionDesc::Load(U(b) + 32);
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(d.offset, 416);
    EXPECT_EQ(d.length, b.size() - 416);

    auto read = [](GLLinkBase& record, QByteArray bytes, bool old) {
        ZuMemFile m(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint64_t>(bytes.size()), 0, false);
        return old ? record.ReadOld(&m) : record.Read(&m);
    };
    GLLinkBase back;
    ASSERT_EQ(read(back, b, false), 1);
    EXPECT_TRUE(back.IsFilled());
    EXPECT_EQ(back.userName, link.userName);
    EXPECT_EQ(back.computerName, link.computerName);
    EXPECT_EQ(back.time, 1700000000);
    EXPECT_EQ(back.value, 77);

    // No data section: the head reads, the record is not filled and still
    // describes this machine.
    QByteArray empty = b.left(416);
    // Clears the whole 24-byte descriptor at offset 32, leaving a count of 0.
    std::memset(empty.data() + 32, 0, 24);
    GLLinkBase none;
    ASSERT_EQ(read(none, empty, false), 1);
    EXPECT_FALSE(none.IsFilled());
    EXPECT_EQ(none.userName, HostFacts::UserName());

    // Wrong size or short: refused.
    QByteArray wrong = b;
    PutI32(reinterpret_cast<uint8_t*>(wrong.data()), 415);
    EXPECT_EQ(read(none, wrong, false), 0);
    EXPECT_EQ(read(none, b.left(300), false), 0);

    // The older form: 288-byte head, 16-byte descriptors.
    QByteArray old(288, '\0');
    PutI32(reinterpret_cast<uint8_t*>(old.data()), 288);
    const QByteArray data = b.mid(416);
    QemSectionDesc16 d16;
    d16.length = static_cast<int32_t>(data.size());
    d16.count = 1;
    d16.offset = 288;
    d16.Store(reinterpret_cast<uint8_t*>(old.data()) + 32);
    old += data;
    GLLinkBase fromOld;
    ASSERT_EQ(read(fromOld, old, true), 1);
    EXPECT_TRUE(fromOld.IsFilled());
    EXPECT_EQ(fromOld.userName, link.userName);
    EXPECT_EQ(fromOld.value, 77);
    // A descriptor pointing outside the block leaves the record unfilled.
    QByteArray outside = old;
    // Within the descriptor at 32 the offset field starts 8 bytes in, at 40. 1 << 20 is 1048576,
    // far beyond the end of this array.
    PutI64(reinterpret_cast<uint8_t*>(outside.data()) + 40, 1 << 20);
    GLLinkBase lost;
    // The read itself still succeeds; IsFilled is what tells a caller that no data was taken.
    ASSERT_EQ(read(lost, outside, true), 1);
    EXPECT_FALSE(lost.IsFilled());
}

}  // namespace
