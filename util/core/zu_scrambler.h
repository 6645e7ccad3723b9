#pragma once
// The program's own keyed stream scrambler. Chart data blocks, scripts and
// settings texts are stored through it, so its key schedule and stream
// layout are a stored format: three byte streams of 23, 24 and 25 schedule
// bytes whose XOR is the key byte; the key stream repeats every 13,800 bytes.

#include <cstdint>
#include <vector>

#include <QtCore/QByteArray>

struct ZuScramblerStream {
    std::vector<uint8_t> bytes;
    int32_t size = 0;
    int32_t position = 0;

    uint8_t Next();
};

class ZuScrambler {
public:
    static constexpr int kScheduleLength = 72;
    static constexpr int kStreamCount = 3;

    // direction: 0 encode, 1 decode (both perform the same XOR).
    void Init(const uint8_t* key, int keyLength, int direction);
    void Process(uint8_t* buffer, int64_t count);

    int32_t StreamCount() const { return streamCount; }
    const ZuScramblerStream& Stream(int i) const { return streams[static_cast<size_t>(i)]; }
    int32_t Direction() const { return direction; }
    void SetDirection(int32_t d) { direction = d; }

    // The 72 schedule bytes for a key; an empty key is taken as one zero byte.
    static std::vector<uint8_t> Schedule(const uint8_t* key, int keyLength);

private:
    int32_t streamCount = kStreamCount;
    std::vector<ZuScramblerStream> streams;
    int32_t direction = 0;
};

// Keys a scrambler for this call only, so every call starts at the
// beginning of the key stream. encode: 1 encode, 0 decode.
void ZuScrambleBuffer(void* buffer, int64_t count, const void* key, int keyLength, int encode);
void ZuScrambleEncode(void* buffer, int64_t count, const void* key, int keyLength);
void ZuScrambleDecode(void* buffer, int64_t count, const void* key, int keyLength);

// Field scrambler of the older HTTP client's credentials: appends the
// scrambled text (hex digits, digits shifted to letters) and its check sum
// to out and returns the 16-bit sum. c0..c2 are shared with the server.
uint16_t ZuScrambleField(QByteArray& out, const char* input, uint16_t c0, uint16_t c1, uint16_t c2);

// value rotated left within 12 bits, count times.
uint16_t ZuRotateLeft12(uint16_t value, int count);
