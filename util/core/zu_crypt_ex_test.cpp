/*
 * Checks the cipher object against ciphertext and digests produced outside it, then against its
 * own inverse. Enc and Dec wrap the memory calls with an output as large as the input, and the
 * file tests use in-memory buffers. The cases cover the RC4 restart after each operation, the
 * scrambler's continuing state, chunk borders, refused calls and Base64 padding.
 */
#include "util/core/zu_crypt_ex.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>

namespace {

// Key text as callers pass it: UTF-16LE bytes without the terminator.
const QString kKeyText = QString::fromUtf8("Kiv2鍵");
// Two bytes per UTF-16 unit: the five characters of the key text give ten key bytes. The array is
// a copy, so it does not depend on the string's storage.
QByteArray KeyBytes()
{
    return QByteArray(reinterpret_cast<const char*>(kKeyText.utf16()), kKeyText.size() * 2);
}

const QByteArray kFox("The quick brown fox jumps over the lazy dog");
// openssl enc -rc4 -nosalt -K <first 16 bytes of sha1(UTF-16LE key)>
const QByteArray kFoxCipher = QByteArray::fromHex(
    "82480a806f18deaaec391d6945f798ffd3accc1a5a8813f8d10d706d3bf4a57eb6ea5010a68ca51344608b");

// Bytes run 3, 10, 17 and wrap after 255 to 6. A shorter pattern is a prefix of a longer one,
// which the single-chunk check below relies on.
QByteArray Pattern(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return b;
}

// A failed call returns 0, so the result is then an empty array and cannot pass for ciphertext.
QByteArray Enc(ZuCryptEx& c, const QByteArray& in)
{
    QByteArray out(in.size(), '\0');
    const int64_t n = c.Encrypt(reinterpret_cast<const uint8_t*>(in.constData()), in.size(),
                                reinterpret_cast<uint8_t*>(out.data()), out.size());
    return out.left(static_cast<qsizetype>(n));
}

QByteArray Dec(ZuCryptEx& c, const QByteArray& in)
{
    QByteArray out(in.size(), '\0');
    const int64_t n = c.Decrypt(reinterpret_cast<const uint8_t*>(in.constData()), in.size(),
                                reinterpret_cast<uint8_t*>(out.data()), out.size());
    return out.left(static_cast<qsizetype>(n));
}

TEST(ZuCryptEx, MatchesOpenSslRc4UnderSha1Key)
{
    const QByteArray key = KeyBytes();
    ZuCryptEx c;
    ASSERT_EQ(c.Init(key.constData(), static_cast<int>(key.size())), 1);
    EXPECT_EQ(Enc(c, kFox), kFoxCipher);
    // Each platform-keyed operation starts the key stream again.
    EXPECT_EQ(Enc(c, kFox), kFoxCipher);
    // The digest covers the plain text, so enciphering and deciphering must both leave the same
    // value.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(c.LastDigest().data()), 20),
              QByteArray::fromHex("2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"));
    // A separate object, keyed through the constructor, shows that the result depends on the key
    // bytes alone.
    ZuCryptEx other(key.constData(), static_cast<int>(key.size()));
    EXPECT_EQ(Dec(other, kFoxCipher), kFox);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(other.LastDigest().data()), 20),
              QByteArray::fromHex("2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"));
}

TEST(ZuCryptEx, ChunkedStreamsEqualOneStream)
{
    const QByteArray key = KeyBytes();
    // Three chunks of 65536 make 196608 bytes, leaving 3392 for the last.
    const QByteArray plain = Pattern(200000);  // four chunks, the last one short
    ZuCryptEx c(key.constData(), static_cast<int>(key.size()));
    const QByteArray cipher = Enc(c, plain);
    ASSERT_EQ(cipher.size(), plain.size());
    // sha1 of the openssl ciphertext of the same bytes, and of the plain bytes
    EXPECT_EQ(QCryptographicHash::hash(cipher, QCryptographicHash::Sha1).toHex(),
              QByteArray("221505474c45b1e9dd877a775aa7cb291c0fe08d"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(c.LastDigest().data()), 20).toHex(),
              QByteArray("4d23c31aec0773d2886776a01bfa0091a53cfd91"));

    // File forms through the same chunks, with a limit that stops early.
    QBuffer src, dst;
    src.setData(plain);
    src.open(QIODevice::ReadOnly);
    dst.open(QIODevice::WriteOnly);
    // The memory call above ended with a final chunk, so the same object starts this file from the
    // beginning of the key stream.
    EXPECT_EQ(c.EncryptFile(&src, &dst), 200000);
    EXPECT_EQ(dst.data(), cipher);

    QBuffer csrc, back;
    csrc.setData(cipher);
    csrc.open(QIODevice::ReadOnly);
    back.open(QIODevice::WriteOnly);
    // The limit crosses a chunk border: 65536 bytes and then 4464. The source position checked
    // below shows that nothing past the limit was read.
    EXPECT_EQ(c.DecryptFile(&csrc, &back, 70000), 70000);
    EXPECT_EQ(back.data(), plain.left(70000));
    EXPECT_EQ(csrc.pos(), 70000);

    // Exactly one chunk is one final chunk: the next call restarts.
    const QByteArray block = Pattern(65536);
    EXPECT_EQ(Enc(c, block), cipher.left(65536));
    // Equality here fails if a chunk of exactly the full size is not treated as final, because the
    // key stream would then carry on.
    EXPECT_EQ(Enc(c, block), cipher.left(65536));
}

TEST(ZuCryptEx, ScramblerKeyContinuesAcrossOperations)
{
    ZuCryptEx c;
    ASSERT_EQ(c.InitScrambler("abc", 3), 1);
    const QByteArray zeros(16, '\0');
    const QByteArray first = Enc(c, zeros);
    EXPECT_EQ(first, QByteArray::fromHex("678f04bb6dda80950b9ee7b765cbae8d"));
    const QByteArray second = Enc(c, zeros);
    // Identical input gives different output because the scrambler is not rewound after a final
    // chunk.
    EXPECT_NE(second, first);
    ZuCryptEx d;
    d.InitScrambler("abc", 3);
    // The two pieces must be deciphered in the order they were enciphered, since the state carries
    // over from one to the next.
    EXPECT_EQ(Dec(d, first), zeros);
    EXPECT_EQ(Dec(d, second), zeros);
}

TEST(ZuCryptEx, FailuresLeaveDataAlone)
{
    ZuCryptEx c;  // neither key nor scrambler
    QByteArray data("plain");
    uint32_t len = 5;
    EXPECT_EQ(c.EncryptRaw(1, reinterpret_cast<uint8_t*>(data.data()), &len, 5), 0);
    EXPECT_EQ(c._Decrypt(reinterpret_cast<uint8_t*>(data.data()), 5), 0u);
    EXPECT_EQ(data, QByteArray("plain"));
    EXPECT_FALSE(c.ErrorText().isEmpty());
    // The preset text makes an unwanted assignment visible.
    QString b64 = "kept";
    EXPECT_EQ(c.EncryptBase64(reinterpret_cast<const uint8_t*>(data.constData()), 5, b64), 0);
    EXPECT_EQ(b64, QString("kept"));

    // Without a destination Encrypt only sizes; Decrypt reports 0.
    const QByteArray key = KeyBytes();
    ZuCryptEx k(key.constData(), static_cast<int>(key.size()));
    EXPECT_EQ(k.Encrypt(reinterpret_cast<const uint8_t*>(data.constData()), 5, nullptr, 0), 5);
    EXPECT_EQ(k.Decrypt(reinterpret_cast<const uint8_t*>(data.constData()), 5, nullptr, 0), 0);
    EXPECT_EQ(data, QByteArray("plain"));
    // A capacity below the length fails the raw form.
    EXPECT_EQ(k.EncryptRaw(1, reinterpret_cast<uint8_t*>(data.data()), &len, 4), 0);
    EXPECT_EQ(data, QByteArray("plain"));
    // After Release the object holds no key.
    k.Release();
    EXPECT_EQ(k._Encrypt(reinterpret_cast<uint8_t*>(data.data()), 5, 5), 0u);
}

TEST(ZuCryptEx, Base64Padding)
{
    const QByteArray key = KeyBytes();
    ZuCryptEx c(key.constData(), static_cast<int>(key.size()));
    const QByteArray abc("abc");
    QString t;
    EXPECT_EQ(c.EncryptBase64(reinterpret_cast<const uint8_t*>(abc.constData()), 3, t), 4);
    EXPECT_EQ(t, QString("t0IM"));  // openssl enc -rc4 | base64
    EXPECT_EQ(abc, QByteArray("abc"));
    // Two bytes need one padding sign and a single byte needs two, while the text stays four
    // characters long.
    EXPECT_EQ(c.EncryptBase64(reinterpret_cast<const uint8_t*>(abc.constData()), 2, t), 4);
    EXPECT_TRUE(t.endsWith("=") && !t.endsWith("=="));
    EXPECT_EQ(c.EncryptBase64(reinterpret_cast<const uint8_t*>(abc.constData()), 1, t), 4);
    EXPECT_TRUE(t.endsWith("=="));
}

TEST(ZuCryptEx, DecryptToFileContinuesUntilFinal)
{
    const QByteArray key = KeyBytes();
    ZuCryptEx c(key.constData(), static_cast<int>(key.size()));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // The 43 bytes are split into 10 and 33. The second call must resume at the eleventh key
    // stream byte, which it does only because the first passes final as 0.
    QByteArray a = kFoxCipher.left(10), b = kFoxCipher.mid(10);
    EXPECT_EQ(c.DecryptToFile(reinterpret_cast<uint8_t*>(a.data()), 10, &out, 0), 10u);
    EXPECT_EQ(c.DecryptToFile(reinterpret_cast<uint8_t*>(b.data()), static_cast<uint32_t>(b.size()), &out, 1),
              static_cast<uint32_t>(b.size()));
    EXPECT_EQ(out.data(), kFox);
}

}  // namespace
