/*
 * Checks the stamp container against a stored fixture, then its refusals, the empty list, the
 * built-in key and the merging of stamps. The fixture tests depend on OneStamp and the key
 * "file-key" matching the fixture's contents. Damaged cases are made by patching bytes of a good
 * container or block. The identity test changes process-wide state and sets it back.
 */
#include "engine/base/qem_sign.h"

#include <gtest/gtest.h>

#include <ctime>

#include <QtCore/QFile>

#include "engine/base/qem_bytes.h"
#include "util/core/zu_crypt_ex.h"
#include "util/core/zu_file.h"
#include "engine/base/testing/fixture_bytes.h"

using namespace QemBytes;

namespace {

// The empty middle text covers a text without content between two filled ones, and the digest
// bytes 1 to 20 all differ, so a shifted copy would show.
QemSignArray OneStamp()
{
    QemSignArray list;
    QemSign sign;
    sign.id1 = 7;
    sign.id2 = 9;
    sign.time = 1700000000;
    sign.texts = {QStringLiteral("a"), QString(), QStringLiteral("ccc")};
    list.stamps.push_back(sign);
    for (int i = 0; i < 20; ++i) list.digest[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    return list;
}

TEST(QemSignArray, ContainerMatchesAnIndependentRc4Writer)
{
    QemSignArray list = OneStamp();
    ZuCryptEx cipher("file-key", 8);
    ZuMemFile out;
    ASSERT_EQ(list.Write(&out, &cipher), 1);
    const QByteArray written(reinterpret_cast<const char*>(out.GetBuffer()),
                             static_cast<qsizetype>(out.GetLength()));
    const QByteArray expected = QemTesting::FixtureBytes("sign_container.bin");
    EXPECT_EQ(written.toHex(), expected.toHex());
    // Byte 120 is the offset field of the first table entry: 112 header bytes plus 8. The table is
    // plain, so it can be read here without the cipher.
    EXPECT_EQ(GetI64(reinterpret_cast<const uint8_t*>(written.constData()) + 120), 128);

    QByteArray copy = expected;
    ZuMemFile in(reinterpret_cast<uint8_t*>(copy.data()), copy.size(), 0, false);
    // A fresh cipher object is used for reading, so nothing carries over from the one that wrote.
    ZuCryptEx readCipher("file-key", 8);
    QemSignArray read;
    ASSERT_EQ(read.Read(&in, &readCipher), 1);
    ASSERT_EQ(read.stamps.size(), 1u);
    EXPECT_EQ(read.stamps[0].id1, 7);
    EXPECT_EQ(read.stamps[0].id2, 9);
    EXPECT_EQ(read.stamps[0].time, 1700000000);
    EXPECT_EQ(read.stamps[0].texts[2], QStringLiteral("ccc"));
    EXPECT_TRUE(read.stamps[0].texts[1].isEmpty());
    EXPECT_EQ(read.digest, list.digest);
}

TEST(QemSignArray, RefusedContainersAndStamps)
{
    const QByteArray good = QemTesting::FixtureBytes("sign_container.bin");
    {
        QByteArray copy = good;
        ZuMemFile in(reinterpret_cast<uint8_t*>(copy.data()), copy.size(), 0, false);
        ZuCryptEx wrong("other-key", 9);
        QemSignArray read;
        // The header deciphered with another key does not give the size word 112, so Read stops
        // before any stamp is added.
        EXPECT_EQ(read.Read(&in, &wrong), 0);
        EXPECT_TRUE(read.stamps.empty());
    }
    {
        // Short container.
        QByteArray copy = good.left(100);
        ZuMemFile in(reinterpret_cast<uint8_t*>(copy.data()), copy.size(), 0, false);
        ZuCryptEx cipher("file-key", 8);
        QemSignArray read;
        EXPECT_EQ(read.Read(&in, &cipher), 0);
    }
    {
        // A table entry pointing outside the file skips that stamp only.
        QByteArray copy = good;
        // The offset becomes 1048576, far past the end of the container. The header is untouched
        // and still deciphers, which is why Read returns 1 with no stamps.
        PutI64(reinterpret_cast<uint8_t*>(copy.data()) + 120, 1 << 20);
        ZuMemFile in(reinterpret_cast<uint8_t*>(copy.data()), copy.size(), 0, false);
        ZuCryptEx cipher("file-key", 8);
        QemSignArray read;
        EXPECT_EQ(read.Read(&in, &cipher), 1);
        EXPECT_TRUE(read.stamps.empty());
    }
    {
        // A stamp block whose text count is 2.
        QemSign sign;
        ZuMemFile block;
        sign.WriteBlock(&block);
        // Byte 8 of the block head holds the text count, and ReadBlock wants at least 3.
        block.Seek(8, CFile::begin);
        uint8_t two[4];
        PutI32(two, 2);
        block.Write(two, 4);
        block.SeekToBegin();
        QemSign read;
        EXPECT_EQ(read.ReadBlock(&block, 0), 0);
    }
}

TEST(QemSignArray, EmptyListAndOwnKey)
{
    QemSignArray empty;
    ZuMemFile out;
    ASSERT_EQ(empty.Write(&out, nullptr), 1);
    // An empty list is just the header, with no table behind it.
    EXPECT_EQ(out.GetLength(), 112u);
    out.SeekToBegin();
    QemSignArray read;
    EXPECT_EQ(read.Read(&out, nullptr), 0);  // an empty list does not read

    QemSignArray list = OneStamp();
    ZuMemFile own;
    list.Write(&own, nullptr);
    own.SeekToBegin();
    // The same object is used again: the refused read above added no stamps, so the count below is
    // 1.
    EXPECT_EQ(read.Read(&own, nullptr), 1);
    EXPECT_EQ(read.stamps.size(), 1u);
}

TEST(QemSignArray, StampsOfOneIdentity)
{
    QemSignArray list;
    list.AddStamp(100, false);
    list.AddStamp(200, false);
    ASSERT_EQ(list.stamps.size(), 1u);
    EXPECT_EQ(list.stamps[0].time, 200);
    list.AddStamp(300, true);
    ASSERT_EQ(list.stamps.size(), 2u);
    // Time 0 means now. The identity is unchanged, so the second stamp is updated instead of a
    // third being added.
    list.AddStamp(0, false);
    EXPECT_NEAR(static_cast<double>(list.stamps[1].time), static_cast<double>(std::time(nullptr)), 5);

    QemSignArray::SetStampIdentity(1, 2, QStringLiteral("user"), {}, {});
    // A new stamp is added although `newStamp` is false, because the identity now differs from
    // that of the last stamp.
    list.AddStamp(400, false);
    // Restores the initial identity for tests that run later in the same process.
    QemSignArray::SetStampIdentity(0, 0, {}, {}, {});
    ASSERT_EQ(list.stamps.size(), 3u);
    EXPECT_EQ(list.stamps[2].texts[0], QStringLiteral("user"));

    QemSignArray copy;
    copy.CopyFrom(list);
    EXPECT_EQ(copy.stamps.size(), 3u);
}

}  // namespace
