#pragma once
// Cipher object of the utility library. RC4 under a 128-bit key that is the
// first 16 bytes of SHA-1 of the key bytes (no salt), so ciphertext written
// by the Windows build reads back here; or the program's own scrambler.
// Every stream operation also keeps the SHA-1 of the plain bytes it handled.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QString>

#include "util/core/zu_scrambler.h"

class QIODevice;
class ZuProgress;

class ZuCryptEx {
public:
    static constexpr int kChunk = 0x10000;
    static constexpr int kWorkBuffer = 0x11000;

    ZuCryptEx();
    ZuCryptEx(const void* key, int keyLength);
    ~ZuCryptEx();
    ZuCryptEx(const ZuCryptEx&) = delete;
    ZuCryptEx& operator=(const ZuCryptEx&) = delete;

    void Release();
    int Init(const void* key, int keyLength);
    int InitScrambler(const void* key, int keyLength);

    int EncryptRaw(int final, uint8_t* data, uint32_t* length, uint32_t capacity);
    int DecryptRaw(int final, uint8_t* data, uint32_t* length);
    uint32_t _Encrypt(uint8_t* data, uint32_t length, uint32_t capacity);
    uint32_t _Decrypt(uint8_t* data, uint32_t length);

    int64_t Encrypt(const uint8_t* source, int64_t length, uint8_t* destination, int64_t capacity,
                    ZuProgress* progress = nullptr);
    int64_t Decrypt(const uint8_t* source, int64_t length, uint8_t* destination, int64_t capacity,
                    ZuProgress* progress = nullptr);
    int64_t EncryptFile(QIODevice* source, QIODevice* destination, int64_t limit = 0,
                        ZuProgress* progress = nullptr);
    int64_t DecryptFile(QIODevice* source, QIODevice* destination, int64_t limit = 0,
                        ZuProgress* progress = nullptr);
    uint32_t DecryptToFile(uint8_t* data, uint32_t length, QIODevice* destination, int final);
    int EncryptBase64(const uint8_t* data, int64_t length, QString& out);

    const std::array<uint8_t, 20>& LastDigest() const { return lastDigest; }
    const QString& ErrorText() const { return errorText; }
    bool HasKey() const { return keyReady; }
    bool HasScrambler() const { return scrambler != nullptr; }

private:
    struct Rc4 {
        std::array<uint8_t, 256> s{};
        uint8_t i = 0, j = 0;
        void Key(const uint8_t* key, int length);
        void Process(uint8_t* data, uint32_t length);
    };

    int Cipher(bool encipher, int final, uint8_t* data, uint32_t length);
    int64_t StreamFile(bool encipher, QIODevice* source, QIODevice* destination, int64_t limit,
                       ZuProgress* progress);
    int64_t CipherChunks(bool encipher, const uint8_t* source, int64_t length, uint8_t* destination,
                         int64_t capacity, ZuProgress* progress);

    std::array<uint8_t, 20> lastDigest{};
    bool keyReady = false;
    Rc4 keyStart;  // state right after keying: a final chunk returns here
    Rc4 keyStream;
    QString errorText;
    std::vector<uint8_t> work;
    std::unique_ptr<ZuScrambler> scrambler;
};
