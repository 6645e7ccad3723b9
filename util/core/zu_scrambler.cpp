/*
 * Expands a key into 72 schedule bytes, cuts them into three rings and XORs one byte from each
 * ring onto every data byte. Init must run before Process, which does nothing without streams and
 * carries the ring positions on from call to call. The buffer functions key a new scrambler per
 * call, so encoding and decoding line up from the first byte. ZuScrambleField is separate: it uses
 * no stream, just a 12-bit rotation, hex digits and a check sum.
 */
#include "util/core/zu_scrambler.h"

#include <cstdio>

uint8_t ZuScramblerStream::Next()
{
    const uint8_t b = bytes[static_cast<size_t>(position)];
    if (++position >= size) position = 0;
    return b;
}

std::vector<uint8_t> ZuScrambler::Schedule(const uint8_t* key, int keyLength)
{
    static const uint8_t zero = 0;
    if (!key || keyLength <= 0) {
        key = &zero;
        keyLength = 1;
    }
    std::vector<uint8_t> s(kScheduleLength);
    uint8_t b = 0;
    for (int i = 0; i < kScheduleLength; ++i) {
        const unsigned ki = key[i % keyLength];
        // Arithmetic wraps at 256 and b carries over between rounds. For the key "abc", round 0
        // gives b = 17 * 97 = 1649, kept as 113, and the byte 98 + 97 * 113 = 11059, kept as 0x33.
        b = static_cast<uint8_t>(b + 17u * (ki + static_cast<unsigned>(i)));
        s[static_cast<size_t>(i)] = static_cast<uint8_t>(key[(i + 1) % keyLength] + ki * b);
    }
    return s;
}

void ZuScrambler::Init(const uint8_t* key, int keyLength, int dir)
{
    const std::vector<uint8_t> schedule = Schedule(key, keyLength);
    streamCount = kStreamCount;
    streams.assign(kStreamCount, ZuScramblerStream{});
    // The sizes 23, 24 and 25 add up to 72, so the rings use up the schedule without overlap.
    const int first = (kScheduleLength - (1 + 2)) / kStreamCount;  // 23
    size_t at = 0;
    for (int j = 0; j < kStreamCount; ++j) {
        ZuScramblerStream& st = streams[static_cast<size_t>(j)];
        st.size = first + j;
        st.bytes.assign(schedule.begin() + static_cast<std::ptrdiff_t>(at),
                        schedule.begin() + static_cast<std::ptrdiff_t>(at) + st.size);
        st.position = 0;
        at += static_cast<size_t>(st.size);
    }
    direction = dir;
}

void ZuScrambler::Process(uint8_t* buffer, int64_t count)
{
    if (!buffer || streams.empty()) return;
    for (int64_t i = 0; i < count; ++i) {
        uint8_t k = 0;
        for (ZuScramblerStream& st : streams) k ^= st.Next();
        buffer[i] ^= k;
    }
}

void ZuScrambleBuffer(void* buffer, int64_t count, const void* key, int keyLength, int encode)
{
    ZuScrambler s;
    s.Init(static_cast<const uint8_t*>(key), keyLength, encode ? 0 : 1);
    s.Process(static_cast<uint8_t*>(buffer), count);
}

void ZuScrambleEncode(void* buffer, int64_t count, const void* key, int keyLength)
{
    ZuScrambleBuffer(buffer, count, key, keyLength, 1);
}

void ZuScrambleDecode(void* buffer, int64_t count, const void* key, int keyLength)
{
    ZuScrambleBuffer(buffer, count, key, keyLength, 0);
}

uint16_t ZuRotateLeft12(uint16_t value, int count)
{
    for (int i = 0; i < count; ++i) {
        value = static_cast<uint16_t>(value << 1);
        // Bit 12 holds what was shifted out of bit 11: 0x800 becomes 0x1000, then 0x001.
        if (value & 0x1000) value = static_cast<uint16_t>((value | 1) & 0x0FFF);
    }
    return value;
}

uint16_t ZuScrambleField(QByteArray& out, const char* input, uint16_t c0, uint16_t c1, uint16_t c2)
{
    QByteArray text;
    const QByteArray in = input ? QByteArray(input) : QByteArray();
    char digits[16];
    int r = 1;
    // Runs from the last character to the first, rotating by 1, 2, 3 and so on. With c0 = 0x123
    // and c1 = 0x45, "A" gives 0x164, 0xE9B, 0xEE0 and, rotated once, "DC1".
    for (qsizetype i = in.size() - 1; i >= 0; --i, ++r) {
        uint16_t v = static_cast<uint16_t>(((static_cast<uint8_t>(in[i]) + c0) ^ 0xFFF) + c1);
        v = ZuRotateLeft12(v, r);
        std::snprintf(digits, sizeof digits, "%03X", static_cast<unsigned>(v));
        text.append(digits);
    }
    const uint16_t len = static_cast<uint16_t>(text.size());
    uint16_t sum = 0;
    for (int i = 0; i < len; ++i) {
        const char ch = text[i];
        sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(ch));
        // The sum takes the digit before it is shifted. Adding 24 to 30 maps digits to H..W, clear
        // of the hex letters A..F: in "DC1" with c2 = 6 the "1" becomes "I".
        if (ch >= '0' && ch <= '9') text[i] = static_cast<char>(ch + (len - i + c2) % 7 + 24);
    }
    // The sum is printed as a signed 16-bit value widened to 32 bits, as the
    // server expects: 0x8000 and above come out as eight digits.
    std::snprintf(digits, sizeof digits, "%04X",
                  static_cast<unsigned>(static_cast<int32_t>(static_cast<int16_t>(sum))));
    text.append(digits);
    out.append(text);
    return sum;
}
