/*
 * Enciphers and deciphers memory blocks and device streams, with RC4 or with the scrambler. The
 * bulk calls cut their data into chunks, run each through the work buffer and take the SHA-1 of
 * the plain bytes; the raw calls work directly in the caller's buffer. Both kinds end in Cipher,
 * which picks RC4 when it is keyed and the scrambler otherwise, so Init or InitScrambler has to
 * come first. A final chunk rewinds RC4 to its keyed state, while the scrambler carries its state
 * on into the next operation.
 */
#include "util/core/zu_crypt_ex.h"

#include <algorithm>
#include <cstring>

#include <QtCore/QCryptographicHash>
#include <QtCore/QIODevice>

#include "util/core/zu_log.h"
#include "util/core/zu_progress.h"

// Standard RC4 key schedule: the table starts as 0 to 255 and is shuffled by the key bytes,
// repeated as needed. The length must be above zero because it is the divisor that wraps the key
// index.
void ZuCryptEx::Rc4::Key(const uint8_t* key, int length)
{
    for (int n = 0; n < 256; ++n) s[static_cast<size_t>(n)] = static_cast<uint8_t>(n);
    uint8_t jj = 0;
    for (int n = 0; n < 256; ++n) {
        jj = static_cast<uint8_t>(jj + s[static_cast<size_t>(n)] + key[n % length]);
        std::swap(s[static_cast<size_t>(n)], s[jj]);
    }
    i = j = 0;
}

// The same XOR enciphers and deciphers. Table and indices advance one step per byte and persist
// between calls, so data cut into pieces gets the same key stream as data passed whole.
void ZuCryptEx::Rc4::Process(uint8_t* data, uint32_t length)
{
    for (uint32_t n = 0; n < length; ++n) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        data[n] ^= s[static_cast<uint8_t>(s[i] + s[j])];
    }
}

ZuCryptEx::ZuCryptEx() : work(kWorkBuffer) {}

ZuCryptEx::ZuCryptEx(const void* key, int keyLength) : work(kWorkBuffer) { Init(key, keyLength); }

ZuCryptEx::~ZuCryptEx() { Release(); }

// Drops both kinds of key and the error text. LastDigest still returns the digest of the last
// completed operation.
void ZuCryptEx::Release()
{
    keyReady = false;
    keyStart = Rc4{};
    keyStream = Rc4{};
    errorText.clear();
    scrambler.reset();
}

// A zero length with a non-null pointer is accepted and keys from the hash of no bytes. A rejected
// call leaves an earlier key in force.
int ZuCryptEx::Init(const void* key, int keyLength)
{
    if (!key || keyLength < 0) {
        errorText = QStringLiteral("no key bytes");
        ZuLog::Print("ZuCryptEx::Init CryptHashData error=<%s>", errorText);
        return 0;
    }
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(static_cast<const char*>(key), keyLength), QCryptographicHash::Sha1);
    keyStart.Key(reinterpret_cast<const uint8_t*>(digest.constData()), 16);
    // The running state is a copy, so Cipher can rewind to keyStart without needing the key bytes
    // again.
    keyStream = keyStart;
    keyReady = true;
    errorText.clear();
    return 1;
}

// A second call replaces the scrambler and starts it afresh. An RC4 key set by Init still takes
// precedence in Cipher.
int ZuCryptEx::InitScrambler(const void* key, int keyLength)
{
    scrambler = std::make_unique<ZuScrambler>();
    scrambler->Init(static_cast<const uint8_t*>(key), keyLength, 0);
    return 1;
}

int ZuCryptEx::Cipher(bool encipher, int final, uint8_t* data, uint32_t length)
{
    if (keyReady) {
        keyStream.Process(data, length);
        // The platform cipher restarts its key stream after a final chunk, so
        // each operation of one object enciphers from the start.
        if (final) keyStream = keyStart;
        return 1;
    }
    if (scrambler) {
        // One scrambler object serves both directions, so the direction is set before every run: 0
        // enciphers, 1 deciphers.
        scrambler->SetDirection(encipher ? 0 : 1);
        scrambler->Process(data, length);
        return 1;
    }
    errorText = QStringLiteral("no key");
    return 0;
}

// Works in place and leaves the length as it was, since neither cipher adds padding. Null data is
// accepted only together with a zero length.
int ZuCryptEx::EncryptRaw(int final, uint8_t* data, uint32_t* length, uint32_t capacity)
{
    if (!length || (!data && *length)) {
        errorText = QStringLiteral("invalid parameter");
        return 0;
    }
    // Checked before any byte is touched, so a refused call changes neither the data nor the key
    // stream.
    if (*length > capacity) {
        errorText = QStringLiteral("buffer too small");
        return 0;
    }
    return Cipher(true, final, data, *length);
}

int ZuCryptEx::DecryptRaw(int final, uint8_t* data, uint32_t* length)
{
    if (!length || (!data && *length)) {
        errorText = QStringLiteral("invalid parameter");
        return 0;
    }
    return Cipher(false, final, data, *length);
}

// Handles the buffer as one complete operation. A result of 0 means either failure or an empty
// input; only failure is logged.
uint32_t ZuCryptEx::_Encrypt(uint8_t* data, uint32_t length, uint32_t capacity)
{
    uint32_t n = length;
    if (EncryptRaw(1, data, &n, capacity)) return n;
    ZuLog::Print("ZuCryptEx::_Encrypt error=<%s>", errorText);
    return 0;
}

uint32_t ZuCryptEx::_Decrypt(uint8_t* data, uint32_t length)
{
    uint32_t n = length;
    if (DecryptRaw(1, data, &n)) return n;
    ZuLog::Print("ZuCryptEx::_Decrypt error=<%s>", errorText);
    return 0;
}

namespace {

void ReportProgress(ZuProgress* progress, int64_t done, int64_t total)
{
    if (progress) progress->SetPos(static_cast<int>(done), static_cast<int>(total));
}

}  // namespace

// Both directions chunk by chunk: the digest is of the plain text, the
// output cut at the capacity.
int64_t ZuCryptEx::CipherChunks(bool encipher, const uint8_t* source, int64_t length, uint8_t* destination,
                                int64_t capacity, ZuProgress* progress)
{
    QCryptographicHash digest(QCryptographicHash::Sha1);
    int64_t done = 0, written = 0;
    // The body runs at least once, so an empty input still makes one final call and records the
    // SHA-1 of no bytes.
    do {
        const int64_t rest = length - done;
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(rest, kChunk));
        // With 200000 bytes the chunks are 65536 three times and then 3392, and only the last is
        // final. Exactly 65536 bytes are a single final chunk.
        const int final = rest <= kChunk;
        // Working on a copy leaves the caller's source bytes unchanged.
        if (n) std::memcpy(work.data(), source + done, n);
        uint32_t len = n;
        if (encipher) {
            // The cipher overwrites the work buffer, so the plain bytes are hashed before
            // enciphering here and after deciphering in the other branch.
            digest.addData(QByteArrayView(reinterpret_cast<const char*>(work.data()), n));
            if (!EncryptRaw(final, work.data(), &len, static_cast<uint32_t>(work.size()))) {
                ZuLog::Print("ZuCryptEx::Encrypt CryptEncrypt error=<%s>", errorText);
                return 0;
            }
        } else {
            if (!DecryptRaw(final, work.data(), &len)) return 0;
            digest.addData(QByteArrayView(reinterpret_cast<const char*>(work.data()), len));
        }
        // When the capacity runs out, the remaining input is still processed and hashed but no
        // longer copied. A capacity of 70000 takes 65536 bytes from the first chunk, 4464 from the
        // second and none after that.
        const int64_t room = std::min<int64_t>(len, capacity - written);
        if (room > 0) {
            std::memcpy(destination + written, work.data(), static_cast<size_t>(room));
            written += room;
        }
        done += n;
        ReportProgress(progress, done, length);
    } while (done < length);
    const QByteArray d = digest.result();
    // Reached only when every chunk succeeded; a failed run keeps the previous digest.
    std::memcpy(lastDigest.data(), d.constData(), lastDigest.size());
    return written;
}

// Without a destination or capacity this is a size query that needs no key: the output is as long
// as the input.
int64_t ZuCryptEx::Encrypt(const uint8_t* source, int64_t length, uint8_t* destination, int64_t capacity,
                           ZuProgress* progress)
{
    if (!destination || capacity == 0) return length;
    if (!keyReady && !scrambler) {
        errorText = QStringLiteral("no key");
        ZuLog::Print("ZuCryptEx::Encrypt CryptEncrypt error=<%s>", errorText);
        return 0;
    }
    return CipherChunks(true, source, length, destination, capacity, progress);
}

int64_t ZuCryptEx::Decrypt(const uint8_t* source, int64_t length, uint8_t* destination, int64_t capacity,
                           ZuProgress* progress)
{
    if (!destination || capacity == 0) return 0;
    if (!keyReady && !scrambler) {
        errorText = QStringLiteral("no key");
        return 0;
    }
    return CipherChunks(false, source, length, destination, capacity, progress);
}

// Starts at the source's current position and returns the number of bytes handled. Chunks already
// written stay in the destination when a later one fails.
int64_t ZuCryptEx::StreamFile(bool encipher, QIODevice* source, QIODevice* destination, int64_t limit,
                              ZuProgress* progress)
{
    if (!source || !destination) {
        errorText = QStringLiteral("no file");
        return 0;
    }
    if (!keyReady && !scrambler) {
        errorText = QStringLiteral("no key");
        return 0;
    }
    // A sequential device has no usable size, so only the bytes available at this moment count. A
    // limit of zero or less means everything that is left.
    int64_t total = source->isSequential() ? source->bytesAvailable() : source->size() - source->pos();
    if (limit > 0 && limit < total) total = limit;
    QCryptographicHash digest(QCryptographicHash::Sha1);
    int64_t done = 0;
    while (done < total) {
        const int64_t rest = total - done;
        const int want = static_cast<int>(std::min<int64_t>(rest, kChunk));
        const int final = rest <= kChunk;
        const qint64 got = source->read(reinterpret_cast<char*>(work.data()), want);
        if (got < 0) {
            errorText = source->errorString();
            return 0;
        }
        if (got == 0) break;
        uint32_t len = static_cast<uint32_t>(got);
        // A short read ends the data: that chunk is the final one.
        const int isFinal = final || got < want;
        if (encipher) {
            digest.addData(QByteArrayView(reinterpret_cast<const char*>(work.data()), len));
            if (!EncryptRaw(isFinal, work.data(), &len, static_cast<uint32_t>(work.size()))) return 0;
        } else {
            if (!DecryptRaw(isFinal, work.data(), &len)) return 0;
            digest.addData(QByteArrayView(reinterpret_cast<const char*>(work.data()), len));
        }
        if (destination->write(reinterpret_cast<const char*>(work.data()), len) != len) {
            errorText = destination->errorString();
            return 0;
        }
        done += got;
        ReportProgress(progress, done, total);
        // The final chunk has rewound the RC4 key stream, so anything read after it would be
        // enciphered from the start of the stream again.
        if (isFinal) break;
    }
    const QByteArray d = digest.result();
    std::memcpy(lastDigest.data(), d.constData(), lastDigest.size());
    return done;
}

int64_t ZuCryptEx::EncryptFile(QIODevice* source, QIODevice* destination, int64_t limit, ZuProgress* progress)
{
    return StreamFile(true, source, destination, limit, progress);
}

int64_t ZuCryptEx::DecryptFile(QIODevice* source, QIODevice* destination, int64_t limit, ZuProgress* progress)
{
    return StreamFile(false, source, destination, limit, progress);
}

// Deciphers the caller's buffer in place before writing it. With final 0 the key stream continues
// into the next call; LastDigest is not updated here.
uint32_t ZuCryptEx::DecryptToFile(uint8_t* data, uint32_t length, QIODevice* destination, int final)
{
    if (!destination) {
        errorText = QStringLiteral("no file");
        return 0;
    }
    uint32_t len = length;
    if (!DecryptRaw(final, data, &len)) return 0;
    if (destination->write(reinterpret_cast<const char*>(data), len) != len) {
        errorText = destination->errorString();
        return 0;
    }
    return len;
}

int ZuCryptEx::EncryptBase64(const uint8_t* data, int64_t length, QString& out)
{
    // This sizing call returns the length without enciphering, so it leaves the key stream where
    // it was.
    const int64_t n = Encrypt(data, length, nullptr, 0);
    if (n <= 0) return 0;
    QByteArray buffer(static_cast<qsizetype>(n + 4), '\0');
    // The out text is assigned only after this succeeds, so a failure leaves it unchanged. Three
    // cipher bytes give four characters.
    if (Encrypt(data, length, reinterpret_cast<uint8_t*>(buffer.data()), n) != n) return 0;
    buffer.truncate(static_cast<qsizetype>(n));
    out = QString::fromLatin1(buffer.toBase64());
    return static_cast<int>(out.size());
}
