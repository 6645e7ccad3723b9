// T.6 two-dimensional coding over changing-element lists, with the code
// tables of T.4. The decoder looks codes up in direct tables (13 bits for
// runs, 7 bits for modes); damaged streams end the row they are in and never
// write outside it.

#include "util/gfx/zu_g4_coder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/gfx/decode_budget.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_progress.h"

namespace {

// Codes 1-bit rows as differences from the row coded before them, and turns such codes back into
// rows. Encoding lists where a row changes colour (ChangesOf), compares this with the previous
// row's list (EncodeRow) and sends codes through a BitWriter. Decoding peeks codes from a
// BitReader, paints the white runs and builds the same kind of list (DecodeRow). EncodeCore and
// DecodeCore own the two lists and swap them after a complete row, starting from an all-white one.
// The public methods check sizes and headers first and report a status apart from the byte count
// they return.
struct Code {
    // Right-aligned, so leading zeros show only through len: 0x07 with len 4 is 0111, a white run
    // of 2, while 0x07 with len 5 is 00111, a white run of 10.
    uint16_t bits;
    uint8_t len;
};

// Terminating codes 0-63.
constexpr Code kWhiteTerm[64] = {
    {0x35, 8}, {0x07, 6}, {0x07, 4}, {0x08, 4}, {0x0B, 4}, {0x0C, 4}, {0x0E, 4}, {0x0F, 4},
    {0x13, 5}, {0x14, 5}, {0x07, 5}, {0x08, 5}, {0x08, 6}, {0x03, 6}, {0x34, 6}, {0x35, 6},
    {0x2A, 6}, {0x2B, 6}, {0x27, 7}, {0x0C, 7}, {0x08, 7}, {0x17, 7}, {0x03, 7}, {0x04, 7},
    {0x28, 7}, {0x2B, 7}, {0x13, 7}, {0x24, 7}, {0x18, 7}, {0x02, 8}, {0x03, 8}, {0x1A, 8},
    {0x1B, 8}, {0x12, 8}, {0x13, 8}, {0x14, 8}, {0x15, 8}, {0x16, 8}, {0x17, 8}, {0x28, 8},
    {0x29, 8}, {0x2A, 8}, {0x2B, 8}, {0x2C, 8}, {0x2D, 8}, {0x04, 8}, {0x05, 8}, {0x0A, 8},
    {0x0B, 8}, {0x52, 8}, {0x53, 8}, {0x54, 8}, {0x55, 8}, {0x24, 8}, {0x25, 8}, {0x58, 8},
    {0x59, 8}, {0x5A, 8}, {0x5B, 8}, {0x4A, 8}, {0x4B, 8}, {0x32, 8}, {0x33, 8}, {0x34, 8},
};
constexpr Code kBlackTerm[64] = {
    {0x37, 10}, {0x02, 3},  {0x03, 2},  {0x02, 2},  {0x03, 3},  {0x03, 4},  {0x02, 4},  {0x03, 5},
    {0x05, 6},  {0x04, 6},  {0x04, 7},  {0x05, 7},  {0x07, 7},  {0x04, 8},  {0x07, 8},  {0x18, 9},
    {0x17, 10}, {0x18, 10}, {0x08, 10}, {0x67, 11}, {0x68, 11}, {0x6C, 11}, {0x37, 11}, {0x28, 11},
    {0x17, 11}, {0x18, 11}, {0xCA, 12}, {0xCB, 12}, {0xCC, 12}, {0xCD, 12}, {0x68, 12}, {0x69, 12},
    {0x6A, 12}, {0x6B, 12}, {0xD2, 12}, {0xD3, 12}, {0xD4, 12}, {0xD5, 12}, {0xD6, 12}, {0xD7, 12},
    {0x6C, 12}, {0x6D, 12}, {0xDA, 12}, {0xDB, 12}, {0x54, 12}, {0x55, 12}, {0x56, 12}, {0x57, 12},
    {0x64, 12}, {0x65, 12}, {0x52, 12}, {0x53, 12}, {0x24, 12}, {0x37, 12}, {0x38, 12}, {0x27, 12},
    {0x28, 12}, {0x58, 12}, {0x59, 12}, {0x2B, 12}, {0x2C, 12}, {0x5A, 12}, {0x66, 12}, {0x67, 12},
};
// Make-up codes 64-1728 (index run / 64 − 1).
constexpr Code kWhiteMakeup[27] = {
    {0x1B, 5}, {0x12, 5}, {0x17, 6}, {0x37, 7}, {0x36, 8}, {0x37, 8}, {0x64, 8}, {0x65, 8}, {0x68, 8},
    {0x67, 8}, {0xCC, 9}, {0xCD, 9}, {0xD2, 9}, {0xD3, 9}, {0xD4, 9}, {0xD5, 9}, {0xD6, 9}, {0xD7, 9},
    {0xD8, 9}, {0xD9, 9}, {0xDA, 9}, {0xDB, 9}, {0x98, 9}, {0x99, 9}, {0x9A, 9}, {0x18, 6}, {0x9B, 9},
};
// Holds the longest codes, 13 bits. They set the size of Tables::runs, the shift in Add and the
// width that ReadRun peeks.
constexpr Code kBlackMakeup[27] = {
    {0x0F, 10}, {0xC8, 12}, {0xC9, 12}, {0x5B, 12}, {0x33, 12}, {0x34, 12}, {0x35, 12},
    {0x6C, 13}, {0x6D, 13}, {0x4A, 13}, {0x4B, 13}, {0x4C, 13}, {0x4D, 13}, {0x72, 13},
    {0x73, 13}, {0x74, 13}, {0x75, 13}, {0x76, 13}, {0x77, 13}, {0x52, 13}, {0x53, 13},
    {0x54, 13}, {0x55, 13}, {0x5A, 13}, {0x5B, 13}, {0x64, 13}, {0x65, 13},
};
// Extended make-up codes 1792-2560, shared by both colours.
constexpr Code kExtMakeup[13] = {
    {0x08, 11}, {0x0C, 11}, {0x0D, 11}, {0x12, 12}, {0x13, 12}, {0x14, 12}, {0x15, 12},
    {0x16, 12}, {0x17, 12}, {0x1C, 12}, {0x1D, 12}, {0x1E, 12}, {0x1F, 12},
};

enum ModeKind : uint8_t { kModeNone, kModePass, kModeHorizontal, kModeVertical };
struct ModeCode {
    Code code;
    ModeKind kind;
    int8_t offset;  // vertical: a1 − b1
};
// EncodeRow picks entries by index, so the order matters: pass, horizontal, offset 0, then +1 to
// +3 at 3 to 5 and -1 to -3 at 6 to 8. The decoder goes by the contents alone.
constexpr ModeCode kModes[9] = {
    {{0x1, 4}, kModePass, 0},      {{0x1, 3}, kModeHorizontal, 0}, {{0x1, 1}, kModeVertical, 0},
    {{0x3, 3}, kModeVertical, 1},  {{0x3, 6}, kModeVertical, 2},   {{0x3, 7}, kModeVertical, 3},
    {{0x2, 3}, kModeVertical, -1}, {{0x2, 6}, kModeVertical, -2},  {{0x2, 7}, kModeVertical, -3},
};
constexpr int kPass = 0, kHorizontal = 1, kVertical0 = 2;

// End of facsimile block: two end-of-line codes.
constexpr uint32_t kEofb = 0x001001;
// The code starts with eleven 0 bits, so DecodeRow's 7-bit peek yields 0 and the row ends without
// taking a bit. DecodeCore sees that nothing was consumed and stops.
constexpr int kEofbBits = 24;

constexpr int64_t kMinBuffer = 0xFFFF0;  // 1,048,560 bytes
// Limits the height as well. Sums of a position and a run stay near 2^21 at most, far inside an
// int.
constexpr int kMaxWidth = 1 << 20;

// ---------------------------------------------------------------- decode tables

struct RunEntry {
    uint16_t run = 0;
    uint8_t len = 0;   // 0: no code starts with these bits
    uint8_t term = 0;  // 1 terminating, 0 make-up
};
struct ModeEntry {
    uint8_t len = 0;
    ModeKind kind = kModeNone;
    int8_t offset = 0;
};

struct Tables {
    // Indexed by the next 13 bits of the stream, whatever follows the code itself.
    RunEntry runs[2][1 << 13];  // [0] white, [1] black
    ModeEntry modes[1 << 7];

    Tables()
    {
        for (int colour = 0; colour < 2; ++colour) {
            const Code* term = colour ? kBlackTerm : kWhiteTerm;
            const Code* makeup = colour ? kBlackMakeup : kWhiteMakeup;
            for (int i = 0; i < 64; ++i) Add(runs[colour], term[i], i, 1);
            for (int i = 0; i < 27; ++i) Add(runs[colour], makeup[i], 64 * (i + 1), 0);
            // Entered for both colours, because ReadRun looks only into the table of the colour it
            // is reading.
            for (int i = 0; i < 13; ++i) Add(runs[colour], kExtMakeup[i], 1792 + 64 * i, 0);
        }
        // The 7-bit patterns 0 and 1 start no mode. Their entries keep kModeNone, and DecodeRow
        // ends the row on them.
        for (const ModeCode& m : kModes) {
            const int shift = 7 - m.code.len;
            for (int s = 0; s < (1 << shift); ++s)
                modes[(m.code.bits << shift) | s] = ModeEntry{m.code.len, m.kind, m.offset};
        }
    }
    // Fills each index that begins with the code. The white code 0111 for a run of 2 has shift 9
    // and takes the 512 entries from 0xE00 to 0xFFF. No code may be the start of another in the
    // same table, or one would overwrite the other.
    static void Add(RunEntry* table, Code c, int run, int term)
    {
        const int shift = 13 - c.len;
        for (int s = 0; s < (1 << shift); ++s)
            table[(c.bits << shift) | s] =
                RunEntry{static_cast<uint16_t>(run), c.len, static_cast<uint8_t>(term)};
    }
};

const Tables& DecodeTables()
{
    // Built on the first call and only read afterwards.
    static const Tables t;
    return t;
}

// ---------------------------------------------------------------- rows

inline int Pixel(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Length of the run of `bit` (1 white, 0 black) from x, limited to the width.
// Whole bytes of one colour are skipped eight pixels at a time.
int RunLength(const uint8_t* row, int x, int bit, int width)
{
    // The flip turns pixels of the wanted colour into 0, so in either case the run ends at the
    // first 1 bit.
    const uint8_t flip = bit ? 0xFF : 0x00;
    int p = x;
    // The first, partial byte.
    if (p & 7) {
        // Shifts out the pixels before x. For byte 0xF0, x = 3 and white, 0x0F << 3 = 0x78 has one
        // leading zero, so the run ends at pixel 4 and its length is 1.
        const uint8_t b = static_cast<uint8_t>((row[p >> 3] ^ flip) << (p & 7));
        if (b) return std::min(p + __builtin_clz(static_cast<unsigned>(b) << 24), width) - x;
        // Moves to the next byte boundary. This can pass the width in the last byte; the loop is
        // then skipped and the final return gives the right length.
        p = (p | 7) + 1;
    }
    while (p < width) {
        const uint8_t b = row[p >> 3] ^ flip;
        // b must not be 0 here, as __builtin_clz is undefined for 0. The min keeps padding bits
        // after the last pixel from lengthening the run.
        if (b) return std::min(p + __builtin_clz(static_cast<unsigned>(b) << 24), width) - x;
        p += 8;
    }
    return width - x;
}

// The changing elements of a row: the end of each run, the first run white,
// the last entry the width; three more widths follow as sentinels.
int ChangesOf(const uint8_t* row, int width, int* out)
{
    int n = 0, x = 0, bit = 1;
    while (x < width) {
        x += RunLength(row, x, bit, width);
        // A row that starts black gets a first entry of 0: byte 0x0F gives 0, 4, 8, while 0xF0
        // gives 4, 8. Even indexes therefore end white runs and odd ones end black runs, which
        // EncodeRow relies on.
        out[n++] = x;
        bit ^= 1;
    }
    // The entries can number width + 1, so with these three a list needs width + 4 places, the
    // size ChangeLines gives it.
    out[n] = out[n + 1] = out[n + 2] = width;
    return n;
}

// Paints [s, e) white (1 bits), clipped to the width.
void PaintWhite(uint8_t* row, int s, int e, int width)
{
    s = std::max(s, 0);
    e = std::min(e, width);
    // An empty span must leave here, because e - 1 below would point before its start.
    if (s >= e) return;
    int sb = s >> 3;
    const int eb = (e - 1) >> 3;
    const uint8_t first = static_cast<uint8_t>(0xFF >> (s & 7));
    const uint8_t last = static_cast<uint8_t>(0xFF << (7 - ((e - 1) & 7)));
    if (sb == eb) {
        // Both ends lie in one byte, so the masks are combined. For s = 3 and e = 6, 0x1F & 0xFC =
        // 0x1C sets pixels 3, 4 and 5.
        row[sb] |= first & last;
        return;
    }
    row[sb++] |= first;
    if (eb > sb) std::memset(row + sb, 0xFF, static_cast<size_t>(eb - sb));
    row[eb] |= last;
}

// ---------------------------------------------------------------- bit I/O

struct Failure {
    int status;
};

class BitWriter {
public:
    BitWriter(CFile* file, int64_t capacity) : file_(file), buf_(static_cast<size_t>(capacity)) {}

    void Put(uint32_t code, int len)
    {
        // New bits go right below those still waiting. At most 7 wait between calls, so even the
        // 24-bit end code fits. A len of 0 with nothing waiting would shift by 64, which is
        // undefined; Finish checks for it.
        acc_ |= static_cast<uint64_t>(code) << (64 - bits_ - len);
        bits_ += len;
        while (bits_ >= 8) {
            buf_[pos_++] = static_cast<uint8_t>(acc_ >> 56);
            acc_ <<= 8;
            bits_ -= 8;
        }
        // One call adds at most three bytes, so the 16 spare ones keep the next call inside the
        // buffer. The buffer must be larger than 16 bytes, or the unsigned subtraction would wrap;
        // BufferCapacity sees to that.
        if (pos_ >= buf_.size() - 16) Flush();
    }
    void Put(Code c) { Put(c.bits, c.len); }
    // Zero bits up to the byte boundary, then everything to the file.
    void Finish()
    {
        if (bits_) Put(0, 8 - bits_);
        Flush();
    }
    int64_t Written() const { return written_; }

private:
    void Flush()
    {
        if (!pos_) return;
        file_->Write(buf_.data(), static_cast<unsigned>(pos_));
        // Counted after the write has returned, so a block whose write throws is left out.
        written_ += static_cast<int64_t>(pos_);
        pos_ = 0;
    }
    CFile* file_;
    std::vector<uint8_t> buf_;
    size_t pos_ = 0;
    uint64_t acc_ = 0;
    int bits_ = 0;
    int64_t written_ = 0;
};

class BitReader {
public:
    BitReader(CFile* file, int64_t capacity) : file_(file), buf_(static_cast<size_t>(capacity)) {}

    // At least 57 bits in the accumulator; past the end of the data the
    // missing bits read as 0.
    void Fill()
    {
        while (bits_ <= 56) {
            if (pos_ == valid_ && !Refill()) {
                // Claims a full accumulator. The places below the real bits are already 0, because
                // Skip shifts zeros in, so nothing needs to be stored.
                bits_ = 64;
                return;
            }
            acc_ |= static_cast<uint64_t>(buf_[pos_++]) << (56 - bits_);
            bits_ += 8;
        }
    }
    // Needs a Fill first and n from 1 to 32; n = 0 would shift by 64.
    uint32_t Peek(int n) const { return static_cast<uint32_t>(acc_ >> (64 - n)); }
    void Skip(int n)
    {
        acc_ <<= n;
        bits_ -= n;
        // Also counts the zero bits made up after the end of the data. DecodeCore only compares
        // the value before and after a row.
        consumed_ += static_cast<uint64_t>(n);
    }
    uint64_t Consumed() const { return consumed_; }

private:
    bool Refill()
    {
        if (eof_) return false;
        const unsigned got = file_->Read(buf_.data(), static_cast<unsigned>(buf_.size()));
        pos_ = 0;
        valid_ = got;
        // Remembered, so the file is not read again for each later Fill.
        if (got == 0) eof_ = true;
        return got != 0;
    }
    CFile* file_;
    std::vector<uint8_t> buf_;
    size_t pos_ = 0;
    size_t valid_ = 0;
    bool eof_ = false;
    uint64_t acc_ = 0;
    int bits_ = 0;
    uint64_t consumed_ = 0;
};

// ---------------------------------------------------------------- coding

void PutRun(BitWriter& w, int run, int black)
{
    const Code* term = black ? kBlackTerm : kWhiteTerm;
    const Code* makeup = black ? kBlackMakeup : kWhiteMakeup;
    // Longer runs repeat the 2560 code. A run of 6000 becomes twice 2560, then 832, then the
    // terminating code for 48.
    while (run >= 2560) {
        w.Put(kExtMakeup[12]);
        run -= 2560;
    }
    if (run >= 64) {
        const int m = run / 64;
        // Make-up lengths up to 1728 (m = 27) depend on the colour, those from 1792 are shared. A
        // run of 2000 has m = 31 and takes kExtMakeup[3], which is 1984, leaving 16.
        w.Put(m <= 27 ? makeup[m - 1] : kExtMakeup[m - 28]);
        run -= 64 * m;
    }
    // Sent even when nothing is left, since ReadRun goes on until it meets a terminating code: a
    // run of 64 is make-up 64 followed by run 0.
    w.Put(term[run]);
}

void EncodeRow(BitWriter& w, const int* ref, const int* cur, int width)
{
    // a0 starts at -1, before the first pixel, so that a change at 0, which marks a row starting
    // black, still lies to its right.
    int a0 = -1, colour = 0;  // colour 0 white, 1 black
    int pb = 0, pa = 0;
    while (a0 < width) {
        while (ref[pb] <= a0) ++pb;
        // pb is the first change past a0 of either kind. If its parity does not fit the current
        // colour, the next one does. As pb depends on a0 alone and a0 only grows, it need not step
        // back when a vertical code ends left of b1.
        const int ib = pb + ((pb & 1) != colour);
        const int b1 = ref[ib], b2 = ref[ib + 1];
        while (cur[pa] <= a0) ++pa;
        const int ia = pa + ((pa & 1) != colour);
        const int a1 = cur[ia], a2 = cur[ia + 1];
        // The reference run from b1 to b2 has no counterpart in this row. a0 moves below its end
        // and the colour stays, because the current run goes on.
        if (b2 < a1) {
            w.Put(kModes[kPass].code);
            a0 = b2;
        } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
            const int d = a1 - b1;
            // Offsets +1 to +3 lie at indexes 3 to 5 and -1 to -3 at 6 to 8; d = -3 gives 2 + 3 +
            // 3 = 8.
            w.Put(kModes[d == 0 ? kVertical0 : d > 0 ? kVertical0 + d : kVertical0 + 3 - d].code);
            a0 = a1;
            colour ^= 1;
        } else {
            w.Put(kModes[kHorizontal].code);
            // The max makes the first run count from pixel 0 and not from -1. With width 8, a
            // white reference and byte 0xF0, a1 - b1 = 4 - 8 = -4 is too far for a vertical code,
            // so this sends white 4 and black 4.
            PutRun(w, a1 - std::max(a0, 0), colour);
            PutRun(w, a2 - a1, colour ^ 1);
            a0 = a2;
        }
    }
}

// A run: make-up codes summed, ended by a terminating code; -1 for bits
// that are no code or a run longer than the row.
int ReadRun(BitReader& r, const RunEntry* table, int width)
{
    int sum = 0;
    for (;;) {
        r.Fill();
        const RunEntry& e = table[r.Peek(13)];
        // Past the end of the data the bits read as 0, and thirteen zeros start no code, so an
        // unfinished run ends here.
        if (!e.len) return -1;
        r.Skip(e.len);
        sum += e.run;
        // Tested after each code, so a long chain of make-up codes cannot overflow sum.
        if (sum > width) return -1;
        if (e.term) return sum;
    }
}

// One row into `row`; true when it was complete (then `cur` holds its
// changing elements with sentinels).
bool DecodeRow(BitReader& r, const Tables& t, uint8_t* row, int width, const int* ref, int* cur)
{
    // All black (0) first; the branches below then paint only the white runs. A row that ends
    // early keeps what was painted up to there.
    std::memset(row, 0, static_cast<size_t>((width + 7) / 8));
    // The most entries a list may hold before its three sentinels. Horizontal codes with two empty
    // runs do not move a0, and this limit is what stops a stream that repeats them.
    const int capacity = width + 1;
    int a0 = -1, colour = 0, n = 0, pb = 0;
    while (a0 < width) {
        r.Fill();
        const uint32_t p7 = r.Peek(7);
        // Returns before Skip, so no bit is consumed; DecodeCore depends on this to tell the end
        // from a damaged row.
        if (p7 == 0) return false;  // end of block, or of the data
        const ModeEntry m = t.modes[p7];
        if (m.kind == kModeNone) return false;
        r.Skip(m.len);
        while (ref[pb] <= a0) ++pb;
        const int ib = pb + ((pb & 1) != colour);
        const int b1 = ref[ib], b2 = ref[ib + 1];
        const int start = std::max(a0, 0);
        switch (m.kind) {
            case kModePass:
                if (colour == 0) PaintWhite(row, start, b2, width);
                // Adds no entry, since the colour does not change here. If b2 is the width, the
                // row ends with the list one entry short and the sentinels stand in; this is why
                // three are needed.
                a0 = b2;
                break;
            case kModeVertical: {
                const int a1 = std::min(b1 + m.offset, width);
                // A change must lie to the right of a0. Only at the row start, with a0 still -1,
                // may it be at 0. This keeps the list in order for the next row's search.
                if (a1 < start || (a0 >= 0 && a1 <= a0) || n >= capacity) return false;
                if (colour == 0) PaintWhite(row, start, a1, width);
                cur[n++] = a1;
                colour ^= 1;
                a0 = a1;
                break;
            }
            default: {
                // Each run may be as long as the row by itself, so the sums below are clipped to
                // the width. The colour is not flipped afterwards, because two runs bring it back.
                const int run1 = ReadRun(r, t.runs[colour], width);
                if (run1 < 0) return false;
                const int run2 = ReadRun(r, t.runs[colour ^ 1], width);
                if (run2 < 0 || n + 2 > capacity) return false;
                const int e1 = std::min(start + run1, width);
                const int e2 = std::min(e1 + run2, width);
                if (colour == 0)
                    PaintWhite(row, start, e1, width);
                else
                    PaintWhite(row, e1, e2, width);
                cur[n++] = e1;
                cur[n++] = e2;
                a0 = e2;
                break;
            }
        }
    }
    // Written only for a complete row. After a failure cur has no valid end, which does no harm
    // because DecodeCore then keeps the old reference.
    cur[n] = cur[n + 1] = cur[n + 2] = width;
    return true;
}

// Room for two rows, but at least kMinBuffer, which also keeps the size well above the 16 bytes
// that BitWriter::Put subtracts.
int64_t BufferCapacity(int64_t stride) { return std::max<int64_t>(2 * stride, kMinBuffer); }

unsigned MaskFor(ZuProgress* progress, int height)
{
    return progress ? progress->GetUpdateMask(static_cast<unsigned>(height)) : 0;
}

bool Stop(ZuProgress* progress, unsigned mask, int i, int height)
{
    // Without a progress object nothing stops the work. SetPos is called on report rows only, and
    // any answer but 0 means stop.
    return progress && ZuProgress::IsReportRow(static_cast<unsigned>(i), mask) &&
           progress->SetPos(i, height) != 0;
}

void SetStatus(int* status, int v)
{
    if (status) *status = v;
}

// The reference and current lines of changes, every entry at the line's
// end; false when memory runs out.
bool ChangeLines(std::vector<int>& a, std::vector<int>& b, int width)
{
    try {
        a.assign(static_cast<size_t>(width) + 4, width);
        b.assign(static_cast<size_t>(width) + 4, width);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Codes the rows; `written` gets the bytes written. Returns the status.
int EncodeCore(const uint8_t* bits, int width, int height, bool lastFirst, CFile* file, ZuProgress* progress,
               int64_t& written)
{
    written = 0;
    const int64_t stride = ZuG4Coder::RowStride(width);
    std::vector<int> a, b;
    // Too little memory for the lists gives status 0, too little for the stream buffer -1.
    if (!ChangeLines(a, b, width)) return 0;
    std::unique_ptr<BitWriter> w;
    try {
        w = std::make_unique<BitWriter>(file, BufferCapacity(stride));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    int* ref = a.data();
    int* cur = b.data();
    ref[0] = ref[1] = ref[2] = width;  // an all-white line above the first
    const unsigned mask = MaskFor(progress, height);
    int result = 1;
    try {
        for (int i = 0; i < height; ++i) {
            if (Stop(progress, mask, i, height)) {
                result = 0;
                break;
            }
            // The reference is the row coded before, so with lastFirst each row is compared with
            // the one below it in memory.
            const int r = lastFirst ? height - 1 - i : i;
            ChangesOf(bits + r * stride, width, cur);
            EncodeRow(*w, ref, cur, width);
            // Swaps pointers, not contents; ChangesOf fills the old reference list anew for the
            // next row.
            std::swap(ref, cur);
        }
        // The stream is ended properly even after a stop.
        w->Put(kEofb, kEofbBits);
        w->Finish();
    } catch (const CFileException&) {
        // Holds what reached the file before the failed write.
        written = w->Written();
        return 0;
    }
    written = w->Written();
    return result;
}

// `zeroed`: the rows are known to be blank already (a fresh calloc block).
int DecodeCore(CFile* file, uint8_t* bits, int width, int height, ZuProgress* progress, bool zeroed)
{
    const int64_t stride = ZuG4Coder::RowStride(width);
    std::vector<int> a, b;
    if (!ChangeLines(a, b, width)) return 0;
    std::unique_ptr<BitReader> r;
    try {
        r = std::make_unique<BitReader>(file, BufferCapacity(stride));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const Tables& t = DecodeTables();
    int* ref = a.data();
    int* cur = b.data();
    const unsigned mask = MaskFor(progress, height);
    try {
        for (int i = 0; i < height; ++i) {
            if (Stop(progress, mask, i, height)) return 0;
            const uint64_t before = r->Consumed();
            if (DecodeRow(*r, t, bits + i * stride, width, ref, cur)) {
                // Only a complete row becomes the reference. After a damaged one the next row is
                // still read, from where the bits stopped, against the last complete row.
                std::swap(ref, cur);
            } else if (r->Consumed() == before) {
                // Not one code could be read: every later row would stop at
                // the same bits against the same reference row, so they all
                // stay blank. Leaving a fresh block untouched keeps a short
                // stream that claims a huge plane from filling memory.
                if (!zeroed)
                    for (int k = i + 1; k < height; ++k)
                        std::memset(bits + k * stride, 0, static_cast<size_t>((width + 7) / 8));
                break;
            }
        }
    } catch (const CFileException&) {
        return 0;
    }
    // A stream that ends early also answers 1; its remaining rows are all 0 bits.
    return 1;
}

bool SizesOk(int width, int height)
{
    // The limits come first, so the product is formed only for sizes from 1 to 2^20. Negative
    // heights are refused as well.
    return width >= 1 && height >= 1 && width <= kMaxWidth && height <= kMaxWidth &&
           ZuG4Coder::RowStride(width) * height <= ZuDib::kMaxImageBytes;
}

// A 1-bit DIB header with a table of at most two entries.
bool IsOneBitHeader(const BITMAPINFOHEADER* h)
{
    // biClrUsed is taken as it stands: 0 means no table, and the pixel rows follow the 40 header
    // bytes directly.
    return h && h->biSize == 40 && h->biBitCount == 1 && h->biClrUsed <= 2 &&
           SizesOk(h->biWidth, h->biHeight);
}

}  // namespace

int64_t ZuG4Coder::EncodeRows(const void* bits, int width, int height, CFile* file, ZuProgress* progress,
                              int* status)
{
    // Set in advance, so that the early returns below report 0.
    SetStatus(status, 0);
    if (!bits || !file || !SizesOk(width, height)) return 0;
    int64_t written = 0;
    const int st =
        EncodeCore(static_cast<const uint8_t*>(bits), width, height, false, file, progress, written);
    SetStatus(status, st);
    return st == 1 ? written : 0;
}

int64_t ZuG4Coder::EncodeDibToFile(const BITMAPINFOHEADER* dib, CFile* file, int rowOrder, int* status)
{
    SetStatus(status, 0);
    if (!IsOneBitHeader(dib) || !file) return 0;
    // The rows follow the header and a table of 4 bytes per entry. Only the coded rows go to the
    // file here, without header or table, so DecodeFileToDib cannot read this output.
    const auto* bits = reinterpret_cast<const uint8_t*>(dib) + 40 + 4 * dib->biClrUsed;
    int64_t written = 0;
    const int st = EncodeCore(bits, dib->biWidth, dib->biHeight, (rowOrder & kLastRowFirst) != 0, file,
                              nullptr, written);
    SetStatus(status, st);
    return st == 1 ? written : 0;
}

int64_t ZuG4Coder::EncodeDibToFileProgress(const BITMAPINFOHEADER* dib, CFile* file, ZuProgress* progress,
                                           int* status)
{
    SetStatus(status, 0);
    if (!IsOneBitHeader(dib) || !file) return 0;
    const int64_t head = 40 + 4 * static_cast<int64_t>(dib->biClrUsed);
    const QByteArray header = StoredForm::Write(*dib);
    try {
        // Header, table, then codes: DecodeFileToDib reads them in the same order.
        file->Write(header.constData(), static_cast<unsigned>(header.size()));
        if (dib->biClrUsed) file->Write(reinterpret_cast<const uint8_t*>(dib) + 40, 4 * dib->biClrUsed);
    } catch (const CFileException&) {
        return 0;
    }
    int64_t written = 0;
    const int st = EncodeCore(reinterpret_cast<const uint8_t*>(dib) + head, dib->biWidth, dib->biHeight,
                              false, file, progress, written);
    SetStatus(status, st);
    // Counts the header and table too; after a stop or a failed write the answer is 0, although
    // bytes may already be in the file.
    return st == 1 ? head + written : 0;
}

int64_t ZuG4Coder::DecodeFileToRows(CFile* file, void* bits, int width, int height, ZuProgress* progress,
                                    int* status)
{
    SetStatus(status, 0);
    if (!file || !bits || !SizesOk(width, height)) return 0;
    // The caller's memory may hold anything, so zeroed is false and rows that are not decoded get
    // cleared.
    const int st = DecodeCore(file, static_cast<uint8_t*>(bits), width, height, progress, false);
    SetStatus(status, st);
    return st == 1 ? RowStride(width) * height : 0;
}

int64_t ZuG4Coder::DecodeFileToDib(CFile* file, ZuDibPtr& dib, ZuProgress* progress, int* status)
{
    dib.reset();
    SetStatus(status, 0);
    if (!file) return 0;
    uint8_t raw[40];
    unsigned got = 0;
    try {
        got = file->Read(raw, sizeof raw);
    } catch (const CFileException&) {
        // A failed read is treated like a file that is too short, and both end in status -1 below.
        got = 0;
    }
    BITMAPINFOHEADER h;
    if (got < sizeof raw || !StoredForm::Read(raw, sizeof raw, h)) {
        SetStatus(status, -1);
        return 0;
    }
    if (!IsOneBitHeader(&h)) {
        SetStatus(status, -2);
        return 0;
    }
    // A picture past the decode budget is never made.
    if (!DecodeBudget::Fits(h.biWidth, h.biHeight)) {
        SetStatus(status, -3);
        return 0;
    }
    const int64_t table = 4 * static_cast<int64_t>(h.biClrUsed);
    const int64_t total = 40 + table + RowStride(h.biWidth) * h.biHeight;
    // Zeroed memory is required, not just convenient: the decoder is told so below and leaves rows
    // it does not reach untouched.
    void* block = std::calloc(1, static_cast<size_t>(total));
    if (!block) {
        SetStatus(status, -3);
        return 0;
    }
    ZuDibPtr out(static_cast<BITMAPINFOHEADER*>(block));
    std::memcpy(block, &h, 40);
    auto* bytes = static_cast<uint8_t*>(block);
    try {
        // A short table counts as a damaged file, status -1. With no table nothing is read, and
        // the codes start right after the header.
        if (table && file->Read(bytes + 40, static_cast<unsigned>(table)) != table) {
            SetStatus(status, -1);
            return 0;
        }
    } catch (const CFileException&) {
        SetStatus(status, -1);
        return 0;
    }
    const int st = DecodeCore(file, bytes + 40 + table, h.biWidth, h.biHeight, progress, true);
    SetStatus(status, st);
    if (st != 1) return 0;
    // Handed over only after status 1, so a stopped or failed decode leaves dib empty, as it was
    // reset at the start.
    dib = std::move(out);
    return total;
}
