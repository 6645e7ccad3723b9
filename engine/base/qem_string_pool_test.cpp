/*
 * Exercises QemStringPool in its two modes: as a pool of texts addressed by byte offset, and, with
 * BlobKind, as a pool of byte blobs addressed by handle. The table tests write entries to a memory
 * file or damage a fixture, then read the bytes back through a MemOver into a second pool, so no
 * result can come from the writing pool's state. Offset or handle 0 stands for an empty or refused
 * entry throughout.
 */
#include "engine/base/qem_string_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <QtCore/QFile>

#include "engine/base/qem_bytes.h"
#include "util/core/zu_file.h"
#include "engine/base/testing/fixture_bytes.h"

using namespace QemBytes;

namespace {

// A read-only memory file over a copy of the bytes.
struct MemOver {
    // The initializers run in the order the members are declared, so bytes must stay ahead of
    // file, which takes its pointer from it. Calling the non-const data() also detaches the array,
    // so the file has a buffer of its own and not one shared with b.
    explicit MemOver(const QByteArray& b)
        : bytes(b), file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0, false)
    {
    }
    QByteArray bytes;
    ZuMemFile file;
};

// Copies the buffer, so the result stays usable after the file is gone.
QByteArray Contents(ZuMemFile& file)
{
    return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()),
                      static_cast<qsizetype>(file.GetLength()));
}

TEST(QemStringPool, StringHandles)
{
    QemStringPool pool;
    EXPECT_EQ(pool.GetText(0), QString());
    ASSERT_NE(pool.GetAt(0), nullptr);
    EXPECT_EQ(pool.GetAt(0)[0], 0);
    // Offsets count bytes and the first text starts at 4. "ab" takes two units and a terminator, 6
    // bytes, so "cde" lands at 10; its 8 bytes bring the length to 18, which is already outside
    // the pool for GetAt.
    EXPECT_EQ(pool.Add(QStringLiteral("ab")), 4u);
    EXPECT_EQ(pool.Add(QStringLiteral("cde")), 10u);
    EXPECT_EQ(pool.GetLength(), 18u);
    EXPECT_EQ(pool.GetAt(18), nullptr);
    EXPECT_EQ(pool.GetText(10), QStringLiteral("cde"));
    EXPECT_EQ(pool.AddText(nullptr), 0u);
    EXPECT_EQ(pool.Add(static_cast<const char16_t*>(nullptr)), 0u);
    // Cutting the pool to 10 drops "cde", and the next text takes over its offset, so offsets at
    // or past a new length must no longer be used.
    pool.SetLength(10);
    EXPECT_EQ(pool.GetAt(10), nullptr);
    EXPECT_EQ(pool.Add(QStringLiteral("x")), 10u);
}

TEST(QemStringPool, AddingATextOfThePoolItselfWhileGrowing)
{
    QemStringPool pool;
    const QString longText(600, u'q');
    uint32_t offset = pool.Add(longText);
    // The source points into the pool's own storage. Each copy adds 1202 bytes, and when that
    // makes the buffer move, Add must still copy the old text and not read through the stale
    // pointer.
    for (int i = 0; i < 20; ++i) offset = pool.Add(pool.GetAt(offset));  // forces moves
    EXPECT_EQ(pool.GetText(offset), longText);
    const QString big(3000, u'z');  // beyond the local copy size
    offset = pool.Add(big);
    offset = pool.Add(pool.GetAt(offset));
    EXPECT_EQ(pool.GetText(offset), big);
}

TEST(QemStringPool, BlobHandles)
{
    QemStringPool pool{QemStringPool::BlobKind{}};
    const uint8_t thirteen[13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Handles count 16-byte steps: the first blob has handle 1, its 32 bytes span two steps, and
    // the next blob gets 1 + 2 = 3.
    const int32_t first = pool.AddBlob(thirteen, 13);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(pool.AddBlob("x", 1), 3);  // 13 + 4 rounds to 32 bytes
    int32_t size = -1;
    const uint8_t* data = pool.GetBlob(first, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 13);
    EXPECT_EQ(std::memcmp(data, thirteen, 13), 0);
    // Ten bytes fit where thirteen were, so the handle stays and only the size changes.
    EXPECT_EQ(pool.SetBlob(first, "0123456789", 10), first);
    EXPECT_EQ(pool.GetBlob(first, &size)[9], '9');
    EXPECT_EQ(size, 10);
    // 20 + 4 bytes would still fit in the 32 first taken, yet another handle is expected, so
    // callers must store what SetBlob returns and not assume the old handle holds.
    EXPECT_NE(pool.SetBlob(first, "01234567890123456789", 20), first);
    // A handle that names nothing gives null and also resets the size to 0, so a caller may go by
    // either.
    EXPECT_EQ(pool.GetBlob(0, &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(pool.GetBlob(1000, &size), nullptr);
    EXPECT_EQ(pool.AddBlob(nullptr, 4), 0);
    EXPECT_EQ(pool.AddBlob("a", 0), 0);
    // A blob taken from the pool itself while the pool grows.
    std::vector<uint8_t> big(5000, 0x5A);
    int32_t h = pool.AddBlob(big.data(), 5000);
    // The argument again points into the storage that AddBlob may have to move.
    h = pool.AddBlob(pool.GetBlob(h), 5000);
    EXPECT_EQ(std::memcmp(pool.GetBlob(h, &size), big.data(), 5000), 0);
}

TEST(QemStringPool, TablesAgainstAnIndependentWriter)
{
    QemStringPool pool;
    // The middle 0 is an empty entry; it takes a place in the table and must come back as offset
    // 0.
    uint32_t written[3] = {pool.Add(QStringLiteral("abc")), 0, pool.Add(QString::fromUtf8("日本～"))};
    ZuMemFile out;
    ASSERT_EQ(pool.Write(&out, written, 3), 1);
    EXPECT_EQ(Contents(out), QemTesting::FixtureBytes("strings_utf16.bin"));

    // Both fixtures hold the same three texts in different encodings and are read by the same
    // call, so Read has to tell the encoding from the table itself.
    for (const char* name : {"strings_utf16.bin", "strings_cp932.bin"}) {
        MemOver in(QemTesting::FixtureBytes(name));
        QemStringPool readPool;
        uint32_t offsets[3];
        EXPECT_EQ(readPool.Read(&in.file, offsets, 3), 3) << name;
        EXPECT_EQ(readPool.GetText(offsets[0]), QStringLiteral("abc")) << name;
        EXPECT_EQ(offsets[1], 0u) << name;
        EXPECT_EQ(readPool.GetText(offsets[2]), QString::fromUtf8("日本～")) << name;
        // Reading all entries must leave the file right behind the table, where a caller would go
        // on reading.
        EXPECT_EQ(in.file.GetPosition(), static_cast<uint64_t>(in.bytes.size())) << name;
    }

    QemStringPool blobs{QemStringPool::BlobKind{}};
    // The length is passed along because the first blob starts with a zero byte, which would end
    // it at once if it were taken as a C string.
    int32_t handles[3] = {blobs.AddBlob("\x00\x01\x02", 3), 0, blobs.AddBlob("ABCDEFGHIJKLM", 13)};
    ZuMemFile blobOut;
    ASSERT_EQ(blobs.WriteBlobs(&blobOut, handles, 3), 1);
    EXPECT_EQ(Contents(blobOut), QemTesting::FixtureBytes("blobs.bin"));
    MemOver in(QemTesting::FixtureBytes("blobs.bin"));
    QemStringPool readBlobs{QemStringPool::BlobKind{}};
    int32_t read[3];
    EXPECT_EQ(readBlobs.ReadBlobs(&in.file, read, 3), 3);
    int32_t size = 0;
    const uint8_t* first = readBlobs.GetBlob(read[0], &size);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(read[1], 0);
    EXPECT_EQ(std::memcmp(readBlobs.GetBlob(read[2]), "ABCDEFGHIJKLM", 13), 0);
}

TEST(QemStringPool, PartialAndOnDemandReads)
{
    QemStringPool pool;
    std::vector<uint32_t> offsets;
    for (int i = 0; i < 10; ++i) offsets.push_back(pool.Add(QStringLiteral("text%1").arg(i)));
    ZuMemFile out;
    pool.Write(&out, offsets.data(), 10);
    const QByteArray bytes = Contents(out);

    MemOver in(bytes);
    QemStringPool readPool;
    uint32_t three[3];
    // The result is the number of entries in the table, not the number stored: 10 although room
    // for 3 was given.
    EXPECT_EQ(readPool.Read(&in.file, three, 3), 10);
    EXPECT_EQ(readPool.GetText(three[2]), QStringLiteral("text2"));
    // The header takes 64 bytes, and each text a 2-byte length and 5 units of 2 bytes, so after
    // three texts the position is 64 + 36 = 100.
    EXPECT_EQ(in.file.GetPosition(), 64u + 3 * (2 + 10));
    // Read starts at the current position, so the file has to be rewound before the table is read
    // again.
    in.file.SeekToBegin();
    EXPECT_EQ(readPool.Read(&in.file, nullptr, 0), 10);

    MemOver lazy(bytes);
    QemStringPool onDemand;
    // The file is not rewound between calls, so ReadAt must find its own way back, as for 2 after
    // 7 or 0 after 9. The repeated 7 must work as well.
    for (int index : {7, 2, 9, 0, 7}) {
        const uint32_t h = onDemand.ReadAt(&lazy.file, index);
        EXPECT_EQ(onDemand.GetText(h), QStringLiteral("text%1").arg(index)) << index;
    }
    EXPECT_EQ(onDemand.ReadAt(&lazy.file, 10), 0u);
    EXPECT_EQ(onDemand.ReadAt(&lazy.file, -1), 0u);

    MemOver blobFile(QemTesting::FixtureBytes("blobs.bin"));
    QemStringPool blobs{QemStringPool::BlobKind{}};
    int32_t size = 0;
    const int32_t h2 = blobs.ReadBlobAt(&blobFile.file, 2);
    EXPECT_EQ(std::memcmp(blobs.GetBlob(h2, &size), "ABCDEFGHIJKLM", 13), 0);
    EXPECT_EQ(blobs.ReadBlobAt(&blobFile.file, 1), 0);
    // A smaller value reuses the slot of the last one.
    EXPECT_EQ(blobs.ReadBlobAt(&blobFile.file, 0), h2);
    // size still holds the value from the GetBlob call before the slot was reused. Asking again
    // with the same handle gives 3, so a handle from ReadBlobAt describes its value only until a
    // later read.
    EXPECT_EQ(size, 13);
    blobs.GetBlob(h2, &size);
    EXPECT_EQ(size, 3);
}

TEST(QemStringPool, KeyedTables)
{
    QemStringPool pool;
    uint32_t offsets[2] = {pool.Add(QStringLiteral("alpha")), pool.Add(QStringLiteral("beta"))};
    ZuMemFile out;
    pool.Write(&out, offsets, 2, "key-one");
    const QByteArray bytes = Contents(out);
    // The word at byte 12 is 1 in a keyed table, and the 20 bytes from 16 hold the digest of the
    // key.
    EXPECT_EQ(GetI32(reinterpret_cast<const uint8_t*>(bytes.constData()) + 12), 1);
    // SHA-1 of "key-one", as `printf key-one | sha1sum` gives it.
    EXPECT_EQ(bytes.mid(16, 20).toHex(), QByteArray("42b65d1f86f5d0276dc36f2c625f864f24ed31d2"));
    // The text's 10 bytes of UTF-16 must not appear in the output as they are.
    EXPECT_EQ(bytes.indexOf(QByteArray(reinterpret_cast<const char*>(u"alpha"), 10)), -1);

    struct Case {
        const char* key;
        int result;
        QString first;
    } cases[] = {
        {"key-one", 2, QStringLiteral("alpha")}, {"key-two", -1, QString()}, {nullptr, -1, QString()}};
    for (const Case& c : cases) {
        MemOver in(bytes);
        QemStringPool readPool;
        // Left uninitialized on purpose of the check below: when the key is refused, Read itself
        // must still set both offsets to something that reads as an empty text.
        uint32_t read[2];
        EXPECT_EQ(readPool.Read(&in.file, read, 2, c.key), c.result);
        EXPECT_EQ(readPool.GetText(read[0]), c.first);
        EXPECT_EQ(readPool.GetText(read[1]), c.result > 0 ? QStringLiteral("beta") : QString());
    }
}

TEST(QemStringPool, DamagedTables)
{
    const QByteArray good = QemTesting::FixtureBytes("blobs.bin");
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
        int result;
        // The number of handles above 0 after the read. It can be lower than the result, which is
        // the count from the header even when values are unreadable.
        int filled;
    } cases[] = {
        {"short header", [](QByteArray& b) { b.truncate(40); }, 0, 0},
        {"first word 65", [](QByteArray& b) { b[0] = 65; }, 0, 0},
        {"negative size", [](QByteArray& b) { PutI32(reinterpret_cast<uint8_t*>(b.data()) + 64, -5); }, 3, 0},
        {"size beyond the file",
         [](QByteArray& b) { PutI32(reinterpret_cast<uint8_t*>(b.data()) + 64 + 7 + 4, 0x7FFFFFFF); }, 3, 1},
        {"cut in a value", [](QByteArray& b) { b.chop(4); }, 3, 1},
    };
    // The first size is at 64. That blob takes 4 + 3 bytes and the empty one 4, which puts the
    // third size at 75. Damage there, or cutting the last 4 bytes, leaves just the first blob
    // filled.
    for (const Case& c : cases) {
        QByteArray bytes = good;
        c.damage(bytes);
        MemOver in(bytes);
        QemStringPool pool{QemStringPool::BlobKind{}};
        int32_t handles[3] = {-1, -1, -1};
        EXPECT_EQ(pool.ReadBlobs(&in.file, handles, 3), c.result) << c.what;
        int filled = 0;
        for (int32_t h : handles) filled += h > 0;
        EXPECT_EQ(filled, c.filled) << c.what;
    }
}

TEST(QemStringPool, OverlongTextsAreCutAtAWholeCharacter)
{
    QemStringPool pool;
    // The limit falls between the halves of the surrogate pair. Cutting at 32767 units would keep
    // a lone high surrogate, so the writer has to stop one unit earlier, at 32766.
    QString text(QemStringPool::kMaxTableText - 1, u'a');
    text += QString::fromUcs4(U"\U0001F600");  // pair at units 32766-32767
    text += QStringLiteral("tail");
    uint32_t offsets[1] = {pool.Add(text)};
    ZuMemFile out;
    pool.Write(&out, offsets, 1);
    MemOver in(Contents(out));
    QemStringPool readPool;
    uint32_t read[1];
    EXPECT_EQ(readPool.Read(&in.file, read, 1), 1);
    EXPECT_EQ(readPool.GetText(read[0]), text.left(QemStringPool::kMaxTableText - 1));
}

}  // namespace
