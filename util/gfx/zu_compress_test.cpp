#include "util/gfx/zu_compress.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryFile>

#include "util/core/zu_progress.h"

namespace {

QByteArray Pattern(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = static_cast<char>((i * i + i / 7) % 251);
    return b;
}

QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Cancels once SetPos has been called `after` times.
class CancelAfter : public ZuProgress {
public:
    explicit CancelAfter(int after) : after(after) {}
    int SetPos(int, int) override { return ++calls >= after; }
    int IsCancelled() override { return calls >= after; }
    int calls = 0;
    int after;
};

TEST(ZuCompress, DeflateMatchesPythonZlib)
{
    // Python: zlib.compress(data) at the default level, 8192 bytes = 2 x 4096,
    // so the input ends with a read of 0 bytes.
    const QByteArray data = Pattern(8192);
    const QByteArray expected = Fixture("pattern8192.zz");
    QByteArray out(data.size() + 256, '\0');
    const uint32_t n = ZuCompress::CompressMemory(out.data(), data.constData(), data.size());
    EXPECT_EQ(out.left(n), expected);

    // The same through a file, and back from the file into memory.
    QBuffer src, dst;
    src.setData(data);
    src.open(QIODevice::ReadOnly);
    dst.open(QIODevice::ReadWrite);
    int status = 99;
    EXPECT_EQ(ZuCompress::DeflateFileToFile(&dst, &src, nullptr, &status), expected.size());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dst.data(), expected);
    dst.seek(0);
    QByteArray back(data.size(), '\0');
    EXPECT_EQ(ZuCompress::UncompressFileToMemory(&dst, back.data(), back.size(), nullptr, &status),
              static_cast<uint32_t>(data.size()));
    EXPECT_EQ(back, data);

    // Empty input gives the stream of nothing.
    QByteArray empty(16, '\0');
    EXPECT_EQ(ZuCompress::CompressMemory(empty.data(), "", 0), 8u);
    EXPECT_EQ(empty.left(8), QByteArray::fromHex("789c030000000001"));
}

TEST(ZuCompress, InflateFixtureAndCapacities)
{
    const QByteArray z = Fixture("tide.txt.zz");
    const QByteArray text = QString::fromUtf8("潮汐表 tide table 2024\r\n").repeated(400).toUtf8();
    ASSERT_EQ(text.size(), 10800);

    QByteArray all(text.size(), '\0');
    EXPECT_EQ(ZuCompress::UncompressMemory(all.data(), z.constData(), z.size(), 0), 10800u);
    EXPECT_EQ(all, text);

    // Too small: cut at the capacity, the full size returned, nothing beyond written.
    QByteArray small(200, 'x');
    EXPECT_EQ(ZuCompress::UncompressMemory(small.data(), z.constData(), z.size(), 100), 10800u);
    EXPECT_EQ(small.left(100), text.left(100));
    EXPECT_EQ(small.mid(100), QByteArray(100, 'x'));

    QBuffer src, dst;
    src.setData(z);
    src.open(QIODevice::ReadOnly);
    dst.open(QIODevice::WriteOnly);
    EXPECT_EQ(ZuCompress::UncompressFile(&dst, &src), 10800u);
    EXPECT_EQ(dst.data(), text);
}

TEST(ZuCompress, Failures)
{
    const QByteArray z = Fixture("tide.txt.zz");
    QByteArray out(20000, '\0');
    int status = 0;
    // Truncated stream: buffer error.
    EXPECT_EQ(ZuCompress::InflateMemoryToMemory(z.constData(), z.size() - 10, out.data(), out.size(), nullptr,
                                                &status),
              0u);
    EXPECT_EQ(status, -5);
    // Not a zlib stream: data error.
    EXPECT_EQ(ZuCompress::InflateMemoryToMemory("garbage!", 8, out.data(), out.size(), nullptr, &status), 0u);
    EXPECT_EQ(status, -3);

    // Null and empty files.
    QBuffer empty, dst;
    empty.open(QIODevice::ReadOnly);
    dst.open(QIODevice::WriteOnly);
    EXPECT_EQ(ZuCompress::CompressFile(nullptr, &empty), 0u);
    EXPECT_EQ(ZuCompress::UncompressFile(&dst, nullptr), 0u);
    status = 7;
    EXPECT_EQ(ZuCompress::DeflateFileToFile(&dst, &empty, nullptr, &status), 0u);
    EXPECT_EQ(status, 7);  // the codec never started

    // A destination file that cannot be written is an error, not a success.
    QTemporaryFile tmp;
    ASSERT_TRUE(tmp.open());
    QFile readOnly(tmp.fileName());
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    const QByteArray data = Pattern(5000);
    EXPECT_EQ(ZuCompress::DeflateMemoryToFile(data.constData(), data.size(), &readOnly, nullptr, &status),
              0u);
    EXPECT_EQ(status, ZuCompress::kIoError);
}

TEST(ZuCompress, Cancel)
{
    const QByteArray data = Pattern(3 * 4096 + 100);
    QByteArray out(data.size() + 256, '\0');
    int status = 0;
    CancelAfter deflateStop(2);
    // The stream written so far is complete and valid, but the call reports
    // the cancel instead of success.
    EXPECT_EQ(ZuCompress::DeflateMemoryToMemory(data.constData(), data.size(), out.data(), out.size(),
                                                &deflateStop, &status),
              0u);
    EXPECT_EQ(status, ZuCompress::kCancelled);
    QByteArray back(data.size(), '\0');
    EXPECT_EQ(ZuCompress::UncompressMemory(back.data(), out.constData(), out.size(), back.size()), 4096u);
    EXPECT_EQ(back.left(4096), data.left(4096));

    // A stream that needs several reads, stopped after the first.
    QByteArray noise(40000, '\0');
    uint32_t x = 1;
    for (auto& c : noise) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    QByteArray nz(noise.size() + 256, '\0');
    const uint32_t nzn = ZuCompress::CompressMemory(nz.data(), noise.constData(), noise.size());
    ASSERT_GT(nzn, 8192u);
    CancelAfter inflateStop(1);
    QByteArray nback(noise.size(), '\0');
    EXPECT_EQ(ZuCompress::InflateMemoryToMemory(nz.constData(), nzn, nback.data(), nback.size(), &inflateStop,
                                                &status),
              0u);
    EXPECT_EQ(status, -5);
}

TEST(ZuCompress, ExplodeReferenceVector)
{
    // The published example of the PKWARE DCL format (zlib contrib/blast).
    QFile pk(QStringLiteral(KIV_TESTDATA "/test.pk"));
    ASSERT_TRUE(pk.open(QIODevice::ReadOnly));
    QByteArray out(64, '\0');
    int status = 99;
    EXPECT_EQ(ZuCompress::ExplodeFile(&pk, pk.size(), out.data(), out.size(), nullptr, &status), 13u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.left(13), QByteArray("AIAIAIAIAIAIA"));
}

TEST(ZuCompress, ExplodeRejectsBadStreams)
{
    struct Case {
        const char* hex;
        int status;
    };
    const Case cases[] = {
        {"02048224258f807f", ZuCompress::kExplodeInvalidMode},
        {"00078224258f807f", ZuCompress::kExplodeInvalidDictSize},
        {"00048224", ZuCompress::kExplodeBadData},  // input ends inside the stream
        {"0004", ZuCompress::kExplodeBadData},
        {"0004ffffffffffff", ZuCompress::kExplodeBadData},  // copy before any output
    };
    for (const Case& c : cases) {
        QBuffer in;
        in.setData(QByteArray::fromHex(c.hex));
        in.open(QIODevice::ReadOnly);
        QByteArray out(64, '\0');
        int status = 99;
        EXPECT_EQ(ZuCompress::ExplodeFile(&in, in.size(), out.data(), out.size(), nullptr, &status), 0u)
            << c.hex;
        EXPECT_EQ(status, c.status) << c.hex;
    }
}

}  // namespace
