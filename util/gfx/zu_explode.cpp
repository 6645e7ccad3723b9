// Decoder of the PKWARE Data Compression Library "implode" stream, the
// format that old engine rasters were compressed with.
//
// Stream: byte 0 is 0 (literals stored as plain bytes) or 1 (literals
// Huffman-coded); byte 1 is 4, 5 or 6, the number of low distance bits
// (dictionary of 1, 2 or 4 KB). Then, bits taken from the least significant
// end of each byte: a flag bit, 0 for a literal, 1 for a copy; a copy is a
// coded length (base plus extra bits; 519 ends the stream) and a coded high
// distance part followed by the low bits (2 of them for length 2). The three
// fixed Huffman codes store their codes bit-reversed and inverted: the first
// code of the shortest length is all ones.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/gfx/zu_compress.h"
#include "util/gfx/zu_compress_transfer.h"

namespace ZuCompress::detail {

namespace {

constexpr int kMaxBits = 13;
constexpr int kMaxWindow = 4096;
constexpr int kEndLength = 519;

// Code lengths of the three fixed codes, run-length packed: each byte is a
// repeat count minus one (high nibble) and a code length (low nibble).
constexpr uint8_t kLiteralLengths[] = {
    11, 124, 8,  7,  28, 7,  188, 13,  76,  4,   10,  8,   12, 10, 12, 10, 8,  23, 8,  9,  7,  6,  7,  8,  7,
    6,  55,  8,  23, 24, 12, 11,  7,   9,   11,  12,  6,   7,  22, 5,  7,  24, 6,  11, 9,  6,  7,  22, 7,  11,
    38, 7,   9,  8,  25, 11, 8,   11,  9,   12,  8,   12,  5,  38, 5,  38, 5,  11, 7,  5,  6,  21, 6,  10, 53,
    8,  7,   24, 10, 27, 44, 253, 253, 253, 252, 252, 252, 13, 12, 45, 12, 45, 12, 61, 12, 45, 44, 173};
constexpr uint8_t kLengthLengths[] = {2, 35, 36, 53, 38, 23};
constexpr uint8_t kDistanceLengths[] = {2, 20, 53, 230, 247, 151, 248};
constexpr uint16_t kLengthBase[16] = {3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
constexpr uint8_t kLengthExtra[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

// Canonical code: symbols sorted by code length, then by value.
struct Code {
    std::array<uint16_t, kMaxBits + 1> count{};
    std::vector<uint16_t> symbols;

    template <std::size_t N>
    explicit Code(const uint8_t (&packed)[N])
    {
        std::vector<uint8_t> lengths;
        for (uint8_t b : packed)
            lengths.insert(lengths.end(), static_cast<std::size_t>((b >> 4) + 1),
                           static_cast<uint8_t>(b & 15));
        for (uint8_t len : lengths) ++count[len];
        for (int len = 1; len <= kMaxBits; ++len)
            for (std::size_t s = 0; s < lengths.size(); ++s)
                if (lengths[s] == len) symbols.push_back(static_cast<uint16_t>(s));
    }
};

class BitInput {
public:
    BitInput(Reader read, Transfer& t) : read(read), t(t) {}

    // need bits (0..16), least significant first; -1 when the input ran out.
    int Bits(int need)
    {
        while (bitCount < need) {
            const int b = Byte();
            if (b < 0) return -1;
            bitBuffer |= static_cast<uint32_t>(b) << bitCount;
            bitCount += 8;
        }
        const int v = static_cast<int>(bitBuffer & ((1u << need) - 1));
        bitBuffer >>= need;
        bitCount -= need;
        return v;
    }

    // A symbol of the code, or -1 on end of input or an unused code.
    int Decode(const Code& code)
    {
        int value = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            const int bit = Bits(1);
            if (bit < 0) return -1;
            value |= bit ^ 1;
            const int n = code.count[static_cast<std::size_t>(len)];
            if (value - first < n) return code.symbols[static_cast<std::size_t>(index + value - first)];
            index += n;
            first = (first + n) << 1;
            value <<= 1;
        }
        return -1;
    }

private:
    int Byte()
    {
        if (pos == len) {
            len = read(buffer.data(), kWindow, t);
            pos = 0;
            if (len == 0) return -1;
        }
        return buffer[pos++];
    }

    Reader read;
    Transfer& t;
    std::array<uint8_t, kWindow> buffer{};
    uint32_t pos = 0, len = 0;
    uint32_t bitBuffer = 0;
    int bitCount = 0;
};

}  // namespace

int Explode(Reader read, Writer write, Transfer& t)
{
    static const Code literals(kLiteralLengths);
    static const Code lengths(kLengthLengths);
    static const Code distances(kDistanceLengths);

    BitInput in(read, t);
    const int codedLiterals = in.Bits(8);
    const int dictBits = in.Bits(8);
    auto failed = [&t]() { return t.cancelled ? kExplodeAbort : kExplodeBadData; };
    if (codedLiterals < 0 || dictBits < 0) return failed();
    if (codedLiterals > 1) return kExplodeInvalidMode;
    if (dictBits < 4 || dictBits > 6) return kExplodeInvalidDictSize;

    std::array<uint8_t, kMaxWindow> window{};
    uint32_t next = 0;      // write index into the window
    uint64_t produced = 0;  // bytes decoded so far
    auto put = [&](uint8_t b) {
        window[next++] = b;
        ++produced;
        if (next == kMaxWindow) {
            write(window.data(), kMaxWindow, t);
            next = 0;
        }
    };

    for (;;) {
        const int flag = in.Bits(1);
        if (flag < 0) return failed();
        if (flag == 0) {
            const int lit = codedLiterals ? in.Decode(literals) : in.Bits(8);
            if (lit < 0) return failed();
            put(static_cast<uint8_t>(lit));
            continue;
        }
        const int sym = in.Decode(lengths);
        if (sym < 0) return failed();
        const int extra = in.Bits(kLengthExtra[sym]);
        if (extra < 0) return failed();
        const int length = kLengthBase[sym] + extra;
        if (length == kEndLength) break;
        const int lowBits = length == 2 ? 2 : dictBits;
        const int high = in.Decode(distances);
        const int low = in.Bits(lowBits);
        if (high < 0 || low < 0) return failed();
        const uint32_t distance = (static_cast<uint32_t>(high) << lowBits) + static_cast<uint32_t>(low) + 1;
        if (distance > produced) return kExplodeBadData;
        for (int i = 0; i < length; ++i) put(window[(next + kMaxWindow - distance) % kMaxWindow]);
    }
    if (next) write(window.data(), next, t);
    return t.ioError ? kExplodeBadData : kExplodeOk;
}

}  // namespace ZuCompress::detail
