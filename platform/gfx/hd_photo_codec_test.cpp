/*
 * Checks encoding, decoding through a separate process, and the reading of that process's output.
 * The first test sends pixels through Encode and Decode and needs the real decoder program; the
 * second hands built byte strings straight to ReadDecoderOutput, with no process involved. The
 * fixture's tests put a shell script or a missing path in KIV_HDP_DECODER and check how exit
 * status, output and time limit turn into a DecodeResult. Header builds the picture header for
 * both the byte strings and the scripts.
 */
#include "platform/gfx/hd_photo_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>

#include "platform/gfx/hd_photo_pipe.h"

namespace {

using HdPhoto::DecodeResult;

// Lays out the 32 header bytes at the offsets given in hd_photo_pipe.h. Nothing is validated, so a
// test can ask for a zero width or a NaN resolution. The doubles pass through their 64-bit
// patterns to come out little-endian on any host.
QByteArray Header(int32_t w, int32_t h, int32_t bits = 24, double dpiX = 96, double dpiY = 96)
{
    QByteArray out(HdPhotoPipe::kHeaderSize, '\0');
    char* p = out.data();
    std::memcpy(p, HdPhotoPipe::kMagic, 4);
    qToLittleEndian<int32_t>(w, p + 4);
    qToLittleEndian<int32_t>(h, p + 8);
    qToLittleEndian<int32_t>(bits, p + 12);
    uint64_t u = 0;
    std::memcpy(&u, &dpiX, 8);
    qToLittleEndian<uint64_t>(u, p + 16);
    std::memcpy(&u, &dpiY, 8);
    qToLittleEndian<uint64_t>(u, p + 24);
    return out;
}

// Rows top first, padded to 4 bytes, with pixels that differ everywhere.
std::vector<uint8_t> Pattern(int w, int h, int64_t stride)
{
    std::vector<uint8_t> rows(size_t(stride * h), 0);
    // Only the 3 * w colour bytes of a row are written; the padding up to the stride stays 0.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) rows[size_t(y * stride + x)] = uint8_t(x * 7 + y * 31 + (x * y) % 13);
    return rows;
}

// Our own pixels through jxrlib's encoder in this process and back through
// the decoder program, losslessly, at sizes around the format's 16-pixel
// macroblocks.
TEST(HdPhotoCodec, LosslessRoundTripThroughTheDecoderProgram)
{
    ASSERT_FALSE(HdPhoto::DecoderProgram().isEmpty());
    for (auto [w, h] : {std::pair{1, 1}, {1, 17}, {17, 1}, {33, 31}, {257, 3}}) {
        // Rounds the row up to a multiple of 4 bytes: width 17 gives 51 bytes and a stride of 52,
        // width 257 gives 771 and 772.
        const int64_t stride = (int64_t(w) * 3 + 3) / 4 * 4;
        const std::vector<uint8_t> rows = Pattern(w, h, stride);
        const QByteArray coded = HdPhoto::Encode(rows.data(), w, h, stride, 1.0);
        ASSERT_FALSE(coded.isEmpty()) << w << "x" << h;
        HdPhoto::Picture picture;
        ASSERT_EQ(HdPhoto::Decode(reinterpret_cast<const uint8_t*>(coded.constData()), size_t(coded.size()),
                                  1 << 20, picture),
                  DecodeResult::kOk)
            << w << "x" << h;
        EXPECT_EQ(picture.width, w);
        EXPECT_EQ(picture.height, h);
        EXPECT_EQ(picture.stride, stride);
        EXPECT_EQ(picture.dpiX, 96.0);
        EXPECT_EQ(picture.dpiY, 96.0);
        // The padding bytes are left out of the comparison, as they carry no picture.
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(std::memcmp(picture.Row(y), rows.data() + y * stride, size_t(3 * w)), 0)
                << w << "x" << h << " row " << y;

        // The same picture with less room than its pixels need.
        EXPECT_EQ(HdPhoto::Decode(reinterpret_cast<const uint8_t*>(coded.constData()), size_t(coded.size()),
                                  uint64_t(stride * h - 1), picture),
                  DecodeResult::kTooLarge);

        // The coarsest quantisation still gives a picture of that size.
        const QByteArray coarse = HdPhoto::Encode(rows.data(), w, h, stride, 0.0);
        // Only the size is compared for this one, because lossy coding changes the pixel values.
        ASSERT_FALSE(coarse.isEmpty()) << w << "x" << h;
        HdPhoto::Picture near;
        ASSERT_EQ(HdPhoto::Decode(reinterpret_cast<const uint8_t*>(coarse.constData()), size_t(coarse.size()),
                                  1 << 20, near),
                  DecodeResult::kOk);
        EXPECT_EQ(near.width, w);
        EXPECT_EQ(near.height, h);
    }
    // From a thread that Qt did not start, as a worker of the engine's.
    {
        const std::vector<uint8_t> rows = Pattern(5, 4, 16);
        const QByteArray coded = HdPhoto::Encode(rows.data(), 5, 4, 16, 1.0);
        // Starts as something other than kOk, so that the check below passes only if the thread
        // stored its result. The join comes before both values are read.
        DecodeResult inThread = DecodeResult::kNoDecoder;
        HdPhoto::Picture picture;
        std::thread([&] {
            inThread = HdPhoto::Decode(reinterpret_cast<const uint8_t*>(coded.constData()),
                                       size_t(coded.size()), 1 << 20, picture);
        }).join();
        EXPECT_EQ(inThread, DecodeResult::kOk);
        EXPECT_EQ(picture.width, 5);
    }
    // The first three bytes pass the decoder program's signature test and the directory offset is
    // 0. DropMetadata then stops at its first entry, which would end at byte 14 of 11, and the
    // refusal is left to jxrlib.
    const uint8_t junk[] = {'I', 'I', 0xBC, 1, 0, 0, 0, 0, 1, 2, 3};
    HdPhoto::Picture picture;
    EXPECT_EQ(HdPhoto::Decode(junk, sizeof junk, 1 << 20, picture), DecodeResult::kRejected);
}

TEST(HdPhotoCodec, DecoderOutputIsCheckedWhole)
{
    const QByteArray pixels(8 * 2, 'x');  // 2 x 2: stride 8
    struct Case {
        const char* what;
        QByteArray output;
        bool ok;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"whole", Header(2, 2) + pixels, true},
        {"short", Header(2, 2) + pixels.left(15), false},
        {"long", Header(2, 2) + pixels + 'x', false},
        {"header only", Header(2, 2), false},
        {"nothing", QByteArray(), false},
        {"magic", QByteArray("KHDQ") + Header(2, 2).mid(4) + pixels, false},
        {"zero width", Header(0, 2) + pixels, false},
        {"negative height", Header(2, -2) + pixels, false},
        {"32 bits", Header(2, 2, 32) + pixels, false},
        {"dpi NaN", Header(2, 2, 24, nan) + pixels, false},
        {"dpi negative", Header(2, 2, 24, 96, -1) + pixels, false},
        {"over the bound", Header(100000, 100000) + pixels, false},
    };
    // A picture over the bound is kPixelsFailed here and not kTooLarge: a decoder that respects
    // its limit reports that by exit status and sends no such header.
    for (const Case& c : cases) {
        HdPhoto::Picture picture;
        const DecodeResult r = HdPhoto::ReadDecoderOutput(c.output, 1 << 20, picture);
        EXPECT_EQ(r, c.ok ? DecodeResult::kOk : DecodeResult::kPixelsFailed) << c.what;
        if (c.ok) {
            EXPECT_EQ(picture.width, 2);
            EXPECT_EQ(picture.Row(1)[0], 'x');
        } else {
            // A width still at its default of 0 shows that a refused output does not leave a
            // half-filled picture.
            EXPECT_EQ(picture.width, 0) << c.what;
        }
    }
}

// Decoders that misbehave, named through the environment as the program
// to run.
class BadDecoder : public ::testing::Test {
protected:
    // The QFile closes as it goes out of scope, so the header is on disk before a script reads it.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QFile header(dir_.filePath("header"));
        ASSERT_TRUE(header.open(QIODevice::WriteOnly));
        header.write(Header(4, 4));
    }
    // The environment belongs to the whole test process; left set, the variable would send later
    // tests to a deleted script.
    void TearDown() override { qunsetenv("KIV_HDP_DECODER"); }

    // A shell script as the decoder; its folder holds "header", the header
    // of a 4 x 4 picture (48 pixel bytes).
    void Use(const QByteArray& script)
    {
        const QString path = dir_.filePath("decoder");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\ncd '" + QFile::encodeName(dir_.path()) + "'\n" + script + "\n");
        // Closing flushes the script, and a system may refuse to run a file that is still open for
        // writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("KIV_HDP_DECODER", QFile::encodeName(path));
    }
    // The short default limit keeps the hanging scripts quick. The input is filled with 0x5A,
    // which cannot match the magic when a script echoes it back.
    DecodeResult Run(int timeoutMs = 300, size_t inputSize = 100)
    {
        const std::vector<uint8_t> input(inputSize, 0x5A);
        HdPhoto::Picture picture;
        return HdPhoto::Decode(input.data(), input.size(), 1 << 20, picture, timeoutMs);
    }

    QTemporaryDir dir_;
};

TEST_F(BadDecoder, HangsAndCrashesFailTheStageTheyReached)
{
    struct Case {
        const char* script;
        DecodeResult expected;
    };
    // The same fault gives kRejected before the header and kPixelsFailed after it. A 4 x 4 picture
    // has a stride of 12 and so 48 pixel bytes: 47 fail and 48 pass. With exec, the sleep or cat
    // replaces the shell, so ending that process leaves no child holding the pipe.
    const Case cases[] = {
        {"exec sleep 60", DecodeResult::kRejected},
        {"cat header; exec sleep 60", DecodeResult::kPixelsFailed},
        {"kill -SEGV $$", DecodeResult::kRejected},
        {"cat header; kill -SEGV $$", DecodeResult::kPixelsFailed},
        {"cat header; exit 1", DecodeResult::kPixelsFailed},  // a sanitizer's status
        {"exit 21", DecodeResult::kRejected},
        {"exit 22", DecodeResult::kTooLarge},
        {"exit 23", DecodeResult::kBadPixelFormat},
        {"exit 20", DecodeResult::kNoDecoder},
        {"exec cat", DecodeResult::kPixelsFailed},                        // its input back: no header
        {"cat header; exec cat /dev/zero", DecodeResult::kPixelsFailed},  // more than 4 x 4
        {"cat header; head -c 47 /dev/zero", DecodeResult::kPixelsFailed},
        {"cat header; head -c 48 /dev/zero", DecodeResult::kOk},
    };
    for (const Case& c : cases) {
        Use(c.script);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(Run(), c.expected) << c.script;
        // Far below the 60 seconds of the sleeping scripts, so waiting for one to finish fails the
        // test, as does reading /dev/zero without end.
        EXPECT_LT(clock.elapsed(), 5000) << c.script;
    }
}

TEST_F(BadDecoder, MissingOrDeafDecoder)
{
    qputenv("KIV_HDP_DECODER", QFile::encodeName(dir_.filePath("no-such-program")));
    EXPECT_EQ(Run(), DecodeResult::kNoDecoder);
    // One that leaves without reading a large input: the pipe's breaking
    // ends nothing here.
    Use("exit 21");
    // 8 MiB is more than a pipe normally buffers, so the script exits with input still unsent. The
    // result must nevertheless come from its status 21.
    EXPECT_EQ(Run(2000, 8 << 20), DecodeResult::kRejected);
}

}  // namespace
