/*
 * Converts text between numbered code pages and UTF-16, in the manner of the Windows conversion
 * calls. A public call resolves aliases such as kAcp to a real page, then decodeAny or encodeAny
 * picks the converter: lookup tables for code page 932, hand-written code for UTF-8 and UTF-16,
 * and iconv for other pages. Converters do not stop at bad input; they substitute and raise a
 * flag, which ToWide and FromWide turn into an error only when the caller's flags ask for it,
 * while Decode and Encode ignore it. The 932 tables are built once, on first use, and shared by
 * later calls.
 */
#include "platform/core/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace CodePage {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kDbcsReplacement = 0x30FB;  // what Windows gives for bad CP932/EUC bytes

// The text is complete even when invalid is set, with replacements standing where input was bad,
// so lenient callers can use it. When no converter could be opened, invalid is set and the text
// stays empty.
struct Decoded {
    std::u16string text;
    bool invalid = false;
};

struct Encoded {
    std::string bytes;
    bool invalid = false;      // a lone surrogate met (UTF-8 strict)
    bool usedDefault = false;  // a character the code page cannot hold
};

// ---------------------------------------------------------------- iconv

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (ok()) iconv_close(cd_);
    }
    // Copying is forbidden because two owners would close the same descriptor twice.
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // iconv_open reports failure as the value -1 and not as null, so a null test would miss it.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // A call without buffers puts the descriptor back into its initial state, so nothing left from
    // an earlier or failed conversion affects the next one.
    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }
    // Converts as much as it can; returns the errno of the stop (0 when all
    // input was used).
    int run(const char*& in, size_t& inLeft, char*& out, size_t& outLeft)
    {
        // iconv takes a non-const pointer for historical reasons but does not write to the input.
        // The advanced position goes back to the caller, who can resume from there.
        char* inp = const_cast<char*>(in);
        size_t r = iconv(cd_, &inp, &inLeft, &out, &outLeft);
        in = inp;
        // Any other result counts as success, including a positive count of approximate
        // conversions. Callers that refuse a best fit must therefore decode the result and
        // compare.
        return r == static_cast<size_t>(-1) ? errno : 0;
    }

private:
    iconv_t cd_;
};

// ---------------------------------------------------------------- CP932 tables

struct Cp932Tables {
    char16_t single[256] = {};
    bool lead[256] = {};
    bool singleValid[256] = {};
    // Zero marks a pair without a character. The bytes 0x82 0xA0 are looked up at index 0x82A0,
    // which holds U+3042.
    std::vector<char16_t> dbcs = std::vector<char16_t>(0x10000, 0);      // lead<<8|trail -> unit
    // 0xFFFF marks a unit without a code. A code up to 0xFF is written as one byte, a larger one
    // as lead byte and then trail byte.
    std::vector<uint16_t> enc = std::vector<uint16_t>(0x10000, 0xFFFF);  // unit -> code
};

// Trail bytes overlap ASCII letters and the lead range, so a byte can be classified only by
// scanning from a known character start. 0x7F is never a trail byte.
bool isTrail932(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool isLead932(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Returns null when iconv lacks either direction; users of the tables must test for that.
std::unique_ptr<Cp932Tables> buildCp932()
{
    auto t = std::make_unique<Cp932Tables>();
    // The byte order is named explicitly because plain "UTF-16" may put a byte order mark before
    // the text, which would break the two-byte size test below.
    Iconv dec("UTF-16LE", "CP932");
    Iconv enc("CP932", "UTF-16LE");
    if (!dec.ok() || !enc.ok()) return nullptr;
    auto decodeOne = [&](const char* bytes, size_t n, char16_t& out) {
        dec.reset();
        unsigned char buf[8];
        char* o = reinterpret_cast<char*>(buf);
        size_t oLeft = sizeof buf;
        const char* in = bytes;
        size_t inLeft = n;
        // Accepts a sequence only if it converts without error to exactly one UTF-16 unit, since a
        // table slot holds no more than that.
        if (dec.run(in, inLeft, o, oLeft) != 0 || sizeof buf - oLeft != 2) return false;
        out = static_cast<char16_t>(buf[0] | (buf[1] << 8));
        return true;
    };
    for (int b = 0; b < 256; ++b) {
        // A lead byte has no meaning of its own, so it gets no single entry and is left to the
        // pair loop.
        if (isLead932(static_cast<uint8_t>(b))) {
            t->lead[b] = true;
            continue;
        }
        char c = static_cast<char>(b);
        char16_t u = 0;
        if (decodeOne(&c, 1, u)) {
            t->single[b] = u;
            t->singleValid[b] = true;
        }
    }
    // Single bytes of the Windows table that iconv leaves undefined.
    const std::pair<uint8_t, char16_t> extras[] = {
        {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};
    // Fills gaps only: where iconv already defined the byte, its mapping stays.
    for (auto [b, u] : extras) {
        if (!t->singleValid[b]) {
            t->single[b] = u;
            t->singleValid[b] = true;
        }
    }
    for (int l = 0x81; l <= 0xFC; ++l) {
        // Skips 0xA0 to 0xDF, which lie between the two lead ranges and stand for single bytes.
        if (!t->lead[l]) continue;
        for (int r = 0x40; r <= 0xFC; ++r) {
            if (!isTrail932(static_cast<uint8_t>(r))) continue;
            char pair[2] = {static_cast<char>(l), static_cast<char>(r)};
            char16_t u = 0;
            if (decodeOne(pair, 2, u)) t->dbcs[(l << 8) | r] = u;
        }
    }
    // Encoding: iconv's choice for every BMP unit (it prefers the NEC and
    // IBM rows as Windows does, and knows the usual best fits such as
    // U+301C -> 0x8160); then the extra single bytes.
    for (int u = 0; u < 0x10000; ++u) {
        // Half of a surrogate pair is no character. These slots keep 0xFFFF, and encode932 relies
        // on that to reach its default branch.
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        unsigned char in[2] = {static_cast<unsigned char>(u & 0xFF), static_cast<unsigned char>(u >> 8)};
        unsigned char out[4];
        enc.reset();
        const char* ip = reinterpret_cast<const char*>(in);
        size_t inLeft = 2;
        char* op = reinterpret_cast<char*>(out);
        size_t oLeft = sizeof out;
        if (enc.run(ip, inLeft, op, oLeft) != 0) continue;
        size_t n = sizeof out - oLeft;
        if (n == 1)
            t->enc[u] = out[0];
        else if (n == 2)
            t->enc[u] = static_cast<uint16_t>((out[0] << 8) | out[1]);
    }
    // Gives the extra bytes a way back, so that 0xA0 decodes to U+F8F0 and encodes to 0xA0 again,
    // unless iconv already chose a code for that unit.
    for (auto [b, u] : extras)
        if (t->enc[u] == 0xFFFF) t->enc[u] = b;
    return t;
}

// The build runs over 65,000 conversions, so it happens once, and call_once makes concurrent first
// callers wait for it. A null result is kept too: a missing converter is not tried again.
const Cp932Tables* cp932()
{
    static std::once_flag once;
    static std::unique_ptr<Cp932Tables> tables;
    std::call_once(once, [] { tables = buildCp932(); });
    return tables.get();
}

Decoded decode932(const unsigned char* p, size_t n)
{
    Decoded d;
    const Cp932Tables* t = cp932();
    if (!t) {
        d.invalid = true;
        return d;
    }
    // Each step spends at least one byte and adds one unit, so n units are enough.
    d.text.reserve(n);
    for (size_t i = 0; i < n;) {
        uint8_t b = p[i];
        if (t->lead[b]) {
            // For 0x82 0xA0 0x41 the result is U+3042 and "A". For 0x82 0x20 the second byte is no
            // trail byte, so the result is U+30FB and the space survives.
            if (i + 1 < n && isTrail932(p[i + 1])) {
                char16_t u = t->dbcs[(b << 8) | p[i + 1]];
                // The pair is well formed but unassigned: both bytes are spent on a single
                // replacement, unlike a lead byte without its trail.
                if (u == 0) {
                    d.invalid = true;
                    u = kDbcsReplacement;
                }
                d.text.push_back(u);
                i += 2;
            } else {
                // A lead byte without a trail byte: only the lead is spent.
                d.invalid = true;
                d.text.push_back(kDbcsReplacement);
                i += 1;
            }
        } else if (t->singleValid[b]) {
            d.text.push_back(t->single[b]);
            ++i;
        } else {
            d.invalid = true;
            d.text.push_back(kDbcsReplacement);
            ++i;
        }
    }
    return d;
}

// Units whose code page 932 bytes a strict Shift_JIS reader takes for the
// same character.
std::vector<bool> buildShiftJisHeld(const Cp932Tables& t)
{
    std::vector<bool> held(0x10000, false);
    // ASCII is held without asking the converter, so it is still reported when the strict reader
    // cannot be opened.
    for (int u = 0; u < 0x80; ++u) held[static_cast<size_t>(u)] = true;
    Iconv sjis("UTF-16LE", "SHIFT_JIS");
    if (!sjis.ok()) return held;
    for (int u = 0x80; u < 0x10000; ++u) {
        const uint16_t code = t.enc[static_cast<size_t>(u)];
        // Only exact codes: a best fit reads back as another character here.
        if (code == 0xFFFF || (code > 0xFF ? t.dbcs[code] : t.single[code]) != u) continue;
        // Code 0x82A0 becomes 0x82, 0xA0. For a single-byte code both elements hold that byte, and
        // the length below keeps the second from being read.
        const char bytes[2] = {static_cast<char>(code > 0xFF ? code >> 8 : code),
                               static_cast<char>(code & 0xFF)};
        const size_t n = code > 0xFF ? 2 : 1;
        unsigned char out[8];
        sjis.reset();
        const char* in = bytes;
        size_t inLeft = n;
        char* op = reinterpret_cast<char*>(out);
        size_t oLeft = sizeof out;
        // The strict reader must use the whole input and return exactly this one unit; an error or
        // a different character leaves the unit out.
        held[static_cast<size_t>(u)] =
            sjis.run(in, inLeft, op, oLeft) == 0 && sizeof out - oLeft == 2 && (out[0] | (out[1] << 8)) == u;
    }
    return held;
}

// ---------------------------------------------------------------- UTF-8

// Invalid input is replaced per maximal subpart (the Unicode practice that
// Windows 10 and Python's "replace" follow).
Decoded decodeUtf8(const unsigned char* p, size_t n)
{
    Decoded d;
    // No sequence yields more units than it has bytes: even a four-byte one gives only a surrogate
    // pair.
    d.text.reserve(n);
    size_t i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80) {
            d.text.push_back(b);
            ++i;
            continue;
        }
        int need = 0;
        uint32_t cp = 0;
        // Limits for the next continuation byte. Four lead bytes narrow them: 0xE0 and 0xF0 to
        // refuse overlong forms, 0xED to refuse encoded surrogates, and 0xF4 to refuse values
        // above U+10FFFF.
        uint8_t lo = 0x80, hi = 0xBF;
        // 0xC0 and 0xC1 are left out because they could only begin overlong forms. They fall to
        // the last branch with stray continuation bytes and 0xF5 and above, one replacement per
        // byte.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            d.invalid = true;
            d.text.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        int got = 0;
        while (got < need && j < n) {
            uint8_t c = p[j];
            if (c < lo || c > hi) break;
            cp = (cp << 6) | (c & 0x3F);
            // The narrowed limits hold for the first continuation byte only; later ones may use
            // the full range.
            lo = 0x80;
            hi = 0xBF;
            ++j;
            ++got;
        }
        if (got < need) {
            d.invalid = true;
            d.text.push_back(kReplacement);
            // Resumes at the byte that broke the sequence, because it may start a character. E3 81
            // 41 gives one U+FFFD for the first two bytes and then "A"; ED A0 80 gives three, as
            // A0 is already refused after ED.
            i = j;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here; its upper bits 0x3D give 0xD83D and its lower ten bits
            // 0x200 give 0xDE00.
            cp -= 0x10000;
            d.text.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            d.text.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            d.text.push_back(static_cast<char16_t>(cp));
        }
        i = j;
    }
    return d;
}

Encoded encodeUtf8(const char16_t* s, size_t n)
{
    Encoded e;
    // Three bytes per unit is the upper bound: a surrogate pair takes four bytes for its two
    // units.
    e.bytes.reserve(n * 3);
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Reverses the split in decodeUtf8: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra increment spends the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A lone surrogate is written as U+FFFD, bytes EF BF BD. Only FromWide with
            // kWcErrInvalidChars makes this a failure.
            e.invalid = true;
            c = kReplacement;
        }
        if (c < 0x80) {
            e.bytes.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            e.bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
            e.bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            e.bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
            e.bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            e.bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            e.bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
            e.bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            e.bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            e.bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return e;
}

// ---------------------------------------------------------------- UTF-16 bytes

Decoded decodeUtf16(const unsigned char* p, size_t n, bool bigEndian)
{
    Decoded d;
    d.text.reserve(n / 2 + 1);
    // Units are copied unchecked: lone surrogates and a byte order mark pass through as they are.
    // Writing the test as i + 1 < n also keeps an empty input from wrapping below zero.
    for (size_t i = 0; i + 1 < n; i += 2)
        d.text.push_back(bigEndian ? static_cast<char16_t>((p[i] << 8) | p[i + 1])
                                   : static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
    // An odd last byte is half a unit and becomes one replacement; this is the only input marked
    // invalid here.
    if (n % 2) {
        d.invalid = true;
        d.text.push_back(kReplacement);
    }
    return d;
}

// Lone surrogates are written unchanged, so neither flag is ever set for UTF-16 output.
Encoded encodeUtf16(const char16_t* s, size_t n, bool bigEndian)
{
    Encoded e;
    e.bytes.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        char hi = static_cast<char>(s[i] >> 8), lo = static_cast<char>(s[i] & 0xFF);
        e.bytes.push_back(bigEndian ? hi : lo);
        e.bytes.push_back(bigEndian ? lo : hi);
    }
    return e;
}

// ---------------------------------------------------------------- other pages via iconv

std::string iconvName(unsigned cp)
{
    switch (cp) {
        case kEucJp:
            return "EUC-JP";
        case kEucJpMs:
            return "EUC-JP-MS";
        case kUsAscii:
            return "ASCII";
        // The three pages share one converter, so no difference between them is kept.
        case 50220:
        case 50221:
        case 50222:
            return "ISO-2022-JP";
        case 28591:
            return "ISO-8859-1";
        default:
            // Page 1252 becomes "CP1252". A number iconv does not know yields a name it refuses,
            // which is how IsSupported finds out.
            return "CP" + std::to_string(cp);
    }
}

char16_t replacementFor(unsigned cp)
{
    return cp == kEucJp || cp == kEucJpMs ? kDbcsReplacement : kReplacement;
}

// Tries the decoding direction only; encodeIconv tests its own descriptor.
bool iconvAvailable(unsigned cp)
{
    Iconv probe("UTF-16LE", iconvName(cp).c_str());
    return probe.ok();
}

Decoded decodeIconvNamed(const char* name, char16_t replacement, const unsigned char* p, size_t n)
{
    Decoded d;
    Iconv cd("UTF-16LE", name);
    if (!cd.ok()) {
        d.invalid = true;
        return d;
    }
    // The buffer is a working size and no limit: if it fills, the loop collects the units and
    // calls iconv again for the rest.
    std::vector<unsigned char> out(n * 2 + 16);
    const char* in = reinterpret_cast<const char*>(p);
    size_t inLeft = n;
    while (true) {
        char* o = reinterpret_cast<char*>(out.data());
        size_t oLeft = out.size();
        int err = cd.run(in, inLeft, o, oLeft);
        size_t produced = out.size() - oLeft;
        for (size_t k = 0; k + 1 < produced; k += 2)
            d.text.push_back(static_cast<char16_t>(out[k] | (out[k + 1] << 8)));
        // Input that is used up ends the loop before the error cases, so no replacement is added
        // after the last character.
        if (err == 0 || inLeft == 0) break;
        if (err == E2BIG) continue;
        // EILSEQ: one bad byte; EINVAL: the input ends inside a character.
        d.invalid = true;
        d.text.push_back(replacement);
        // A character cut off at the end costs one replacement, and its remaining bytes are
        // dropped.
        if (err == EINVAL) break;
        // Skips a single byte so that a good character right behind the bad one is still found.
        // The descriptor is reset because its state after an error is not to be relied on.
        ++in;
        --inLeft;
        cd.reset();
    }
    return d;
}

Decoded decodeIconv(unsigned cp, const unsigned char* p, size_t n)
{
    return decodeIconvNamed(iconvName(cp).c_str(), replacementFor(cp), p, n);
}

// Whether the bytes decode back to exactly the units (no best fit taken).
bool decodesTo(unsigned cp, const char* bytes, size_t n, const unsigned char* units, size_t unitBytes)
{
    // Uses a descriptor of its own, apart from the encoder's. One is opened per character, which
    // makes exact encoding much slower than the lenient kind.
    Iconv back("UTF-16LE", iconvName(cp).c_str());
    if (!back.ok()) return false;
    unsigned char out[16];
    const char* in = bytes;
    size_t inLeft = n;
    char* op = reinterpret_cast<char*>(out);
    size_t oLeft = sizeof out;
    return back.run(in, inLeft, op, oLeft) == 0 && sizeof out - oLeft == unitBytes &&
           std::memcmp(out, units, unitBytes) == 0;
}

Encoded encodeIconv(unsigned cp, const char16_t* s, size_t n, const std::string& defaultChar, bool exact)
{
    Encoded e;
    Iconv cd(iconvName(cp).c_str(), "UTF-16LE");
    if (!cd.ok()) {
        e.invalid = true;
        return e;
    }
    // Each character gets its own iconv call, so one that the page cannot hold costs only itself a
    // default and the rest goes on.
    for (size_t i = 0; i < n;) {
        size_t units = 1;
        // Both halves of a pair must go in together, since iconv refuses either one alone. A lone
        // surrogate is passed as one unit and ends as the default.
        if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            units = 2;
        unsigned char in[4];
        for (size_t k = 0; k < units; ++k) {
            in[2 * k] = static_cast<unsigned char>(s[i + k] & 0xFF);
            in[2 * k + 1] = static_cast<unsigned char>(s[i + k] >> 8);
        }
        char out[16];
        const char* ip = reinterpret_cast<const char*>(in);
        size_t inLeft = units * 2;
        char* op = out;
        size_t oLeft = sizeof out;
        cd.reset();
        int err = cd.run(ip, inLeft, op, oLeft);
        if (err == 0) {
            // Flush any shift state (ISO-2022-JP).
            cd.run(ip, inLeft, op, oLeft);
        }
        if (err == 0 && (!exact || decodesTo(cp, out, sizeof out - oLeft, in, units * 2))) {
            e.bytes.append(out, sizeof out - oLeft);
        } else {
            e.usedDefault = true;
            e.bytes += defaultChar;
        }
        i += units;
    }
    return e;
}

// ---------------------------------------------------------------- dispatch

bool isUnicodePage(unsigned cp) { return cp == kUtf8 || cp == kUtf16Le || cp == kUtf16Be; }

// Expects a page that went through Resolve: an alias such as kAcp has no case here and would be
// taken for an iconv page.
Decoded decodeAny(unsigned cp, const unsigned char* p, size_t n)
{
    switch (cp) {
        case kShiftJis:
            return decode932(p, n);
        case kUtf8:
            return decodeUtf8(p, n);
        case kUtf16Le:
            return decodeUtf16(p, n, false);
        case kUtf16Be:
            return decodeUtf16(p, n, true);
        default:
            return decodeIconv(cp, p, n);
    }
}

// exact: only codes that decode back to the same unit (no best fit).
Encoded encode932(const char16_t* s, size_t n, const std::string& defaultChar, bool exact)
{
    Encoded e;
    const Cp932Tables* t = cp932();
    if (!t) {
        e.invalid = true;
        return e;
    }
    e.bytes.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        uint16_t code = t->enc[s[i]];
        // U+301C encodes to 0x8160, but that code decodes to U+FF5E, so exact mode treats it as a
        // character the page cannot hold.
        if (exact && code != 0xFFFF && (code > 0xFF ? t->dbcs[code] : t->single[code]) != s[i]) code = 0xFFFF;
        if (code == 0xFFFF) {
            // A surrogate pair is one character: one default for both units.
            if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
                ++i;
            e.usedDefault = true;
            e.bytes += defaultChar;
        } else if (code > 0xFF) {
            e.bytes.push_back(static_cast<char>(code >> 8));
            e.bytes.push_back(static_cast<char>(code & 0xFF));
        } else {
            e.bytes.push_back(static_cast<char>(code));
        }
    }
    return e;
}

// The Unicode encoders take neither the default character nor exact, as they can write every
// character.
Encoded encodeAny(unsigned cp, const char16_t* s, size_t n, const std::string& defaultChar,
                  bool exact = false)
{
    switch (cp) {
        case kShiftJis:
            return encode932(s, n, defaultChar, exact);
        case kUtf8:
            return encodeUtf8(s, n);
        case kUtf16Le:
            return encodeUtf16(s, n, false);
        case kUtf16Be:
            return encodeUtf16(s, n, true);
        default:
            return encodeIconv(cp, s, n, defaultChar, exact);
    }
}

void setStatus(CodePageStatus* status, CodePageStatus v)
{
    if (status) *status = v;
}

}  // namespace

// The system page is fixed and does not follow the locale of the machine.
unsigned SystemCodePage() { return kShiftJis; }

// Resolving twice does no harm, which lets ToWide and FromWide pass an already resolved page to
// IsSupported.
unsigned Resolve(unsigned codePage)
{
    if (codePage == kAcp || codePage == kOemCp || codePage == kThreadAcp) return SystemCodePage();
    return codePage;
}

bool IsSupported(unsigned codePage)
{
    unsigned cp = Resolve(codePage);
    if (cp == kShiftJis) return cp932() != nullptr;
    if (isUnicodePage(cp)) return true;
    return iconvAvailable(cp);
}

// Returns the number of units written, or the number needed when dstCapacity is 0. A return of 0
// means failure, with the reason in status; empty input counts as a failure too, so 0 is never a
// valid length.
int ToWide(unsigned codePage, uint32_t flags, const char* src, int srcLen, char16_t* dst, int dstCapacity,
           CodePageStatus* status)
{
    setStatus(status, CodePageStatus::Ok);
    unsigned cp = Resolve(codePage);
    if (src == nullptr || srcLen == 0 || srcLen < -1 || dstCapacity < 0 ||
        (dstCapacity > 0 && dst == nullptr)) {
        setStatus(status, CodePageStatus::InvalidParameter);
        return 0;
    }
    if ((flags & ~kErrInvalidChars) != 0) {
        setStatus(status, CodePageStatus::InvalidFlags);
        return 0;
    }
    if (!IsSupported(cp)) {
        setStatus(status, CodePageStatus::InvalidParameter);
        return 0;
    }
    // With -1 the terminating zero is converted and counted: "AB" gives 3. With an explicit length
    // no terminator is added.
    size_t n = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
    Decoded d = decodeAny(cp, reinterpret_cast<const unsigned char*>(src), n);
    // Comes before the size query, so a strict caller learns of bad input already when asking for
    // the length.
    if (d.invalid && (flags & kErrInvalidChars)) {
        setStatus(status, CodePageStatus::NoUnicodeTranslation);
        return 0;
    }
    // The count is returned as an int, so a longer result cannot be reported.
    if (d.text.size() > static_cast<size_t>(INT32_MAX)) {
        setStatus(status, CodePageStatus::InvalidParameter);
        return 0;
    }
    int need = static_cast<int>(d.text.size());
    if (dstCapacity == 0) return need;
    if (need > dstCapacity) {
        // Windows fills what fits before failing; callers must not rely on it.
        std::memcpy(dst, d.text.data(), static_cast<size_t>(dstCapacity) * sizeof(char16_t));
        setStatus(status, CodePageStatus::InsufficientBuffer);
        return 0;
    }
    std::memcpy(dst, d.text.data(), d.text.size() * sizeof(char16_t));
    return need;
}

// The counterpart of ToWide, with the same rules for lengths, size queries and a return of 0, but
// counting bytes in the destination.
int FromWide(unsigned codePage, uint32_t flags, const char16_t* src, int srcLen, char* dst, int dstCapacity,
             const char* defaultChar, bool* usedDefault, CodePageStatus* status)
{
    setStatus(status, CodePageStatus::Ok);
    if (usedDefault) *usedDefault = false;
    unsigned cp = Resolve(codePage);
    if (src == nullptr || srcLen == 0 || srcLen < -1 || dstCapacity < 0 ||
        (dstCapacity > 0 && dst == nullptr)) {
        setStatus(status, CodePageStatus::InvalidParameter);
        return 0;
    }
    // Unicode pages never need a default character, so asking for one, or only for the report of
    // its use, is an error, as it is on Windows.
    if (isUnicodePage(cp) && (defaultChar || usedDefault)) {
        setStatus(status, CodePageStatus::InvalidParameter);
        return 0;
    }
    // Strict checking of surrogates is accepted for UTF-8 only; with another page the flag itself
    // is the error.
    uint32_t allowed = kWcNoBestFitChars | (cp == kUtf8 ? kWcErrInvalidChars : 0);
    if ((flags & ~allowed) != 0) {
        setStatus(status, CodePageStatus::InvalidFlags);
        return 0;
    }
    if (!IsSupported(cp)) {
        setStatus(status, CodePageStatus::InvalidParameter);
        return 0;
    }
    size_t n = 0;
    if (srcLen == -1) {
        while (src[n] != 0) ++n;
        ++n;
    } else {
        n = static_cast<size_t>(srcLen);
    }
    // Reads at most two bytes, so a double-byte default need not be zero-terminated and a longer
    // string is cut.
    std::string def = defaultChar ? std::string(defaultChar, strnlen(defaultChar, 2)) : std::string("?");
    Encoded e = encodeAny(cp, src, n, def, (flags & kWcNoBestFitChars) != 0);
    if (e.invalid && (flags & kWcErrInvalidChars)) {
        setStatus(status, CodePageStatus::NoUnicodeTranslation);
        return 0;
    }
    if (e.bytes.size() > static_cast<size_t>(INT32_MAX)) {
        setStatus(status, CodePageStatus::InvalidParameter);
        return 0;
    }
    // Set before the size checks, so a size query and a call with too small a buffer report it as
    // well.
    if (usedDefault) *usedDefault = e.usedDefault;
    int need = static_cast<int>(e.bytes.size());
    if (dstCapacity == 0) return need;
    if (need > dstCapacity) {
        // The cut is made by bytes and may fall inside a character.
        std::memcpy(dst, e.bytes.data(), static_cast<size_t>(dstCapacity));
        setStatus(status, CodePageStatus::InsufficientBuffer);
        return 0;
    }
    std::memcpy(dst, e.bytes.data(), e.bytes.size());
    return need;
}

// Has no way to report trouble: bad bytes show up only as replacement characters, and a page iconv
// cannot open gives an empty string.
QString Decode(unsigned codePage, QByteArrayView bytes)
{
    unsigned cp = Resolve(codePage);
    if (bytes.isEmpty()) return QString();
    Decoded d = decodeAny(cp, reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<size_t>(bytes.size()));
    return QString(reinterpret_cast<const QChar*>(d.text.data()), static_cast<qsizetype>(d.text.size()));
}

// Characters the page cannot hold become "?" and best fits are accepted, both without notice to
// the caller.
QByteArray Encode(unsigned codePage, QStringView text)
{
    unsigned cp = Resolve(codePage);
    if (text.isEmpty()) return QByteArray();
    Encoded e = encodeAny(cp, text.utf16(), static_cast<size_t>(text.size()), "?");
    return QByteArray(e.bytes.data(), static_cast<qsizetype>(e.bytes.size()));
}

bool IsKnownEncoding(const QByteArray& name)
{
    if (name.isEmpty()) return false;
    Iconv probe("UTF-16LE", name.constData());
    return probe.ok();
}

// Goes straight to iconv, past Resolve and the 932 tables. Even "CP932" thus gets U+FFFD for bad
// bytes and not U+30FB, and lacks the extra single bytes.
QString DecodeNamed(const QByteArray& name, QByteArrayView bytes)
{
    if (bytes.isEmpty() || name.isEmpty()) return QString();
    Decoded d =
        decodeIconvNamed(name.constData(), kReplacement, reinterpret_cast<const unsigned char*>(bytes.data()),
                         static_cast<size_t>(bytes.size()));
    return QString(reinterpret_cast<const QChar*>(d.text.data()), static_cast<qsizetype>(d.text.size()));
}

bool ShiftJisHolds(char16_t unit)
{
    static std::once_flag once;
    static std::vector<bool> held;
    std::call_once(once, [] {
        if (const Cp932Tables* t = cp932())
            held = buildShiftJisHeld(*t);
        else
            held.assign(0x80, true);
    });
    // The size test matters when the 932 tables are missing: the list then covers only the 0x80
    // ASCII units.
    return unit < held.size() && held[unit];
}

bool IsLeadByte(unsigned codePage, uint8_t byte)
{
    switch (Resolve(codePage)) {
        case kShiftJis:
            return isLead932(byte);
        case kEucJp:
        case kEucJpMs:
            // 0x8F starts a three-byte character in EUC-JP, so a caller must not assume that
            // exactly one byte follows a lead byte.
            return byte == 0x8E || byte == 0x8F || (byte >= 0xA1 && byte <= 0xFE);
        default:
            // UTF-8 ends here as well: its multi-byte sequences are not reported through lead
            // bytes.
            return false;
    }
}

}  // namespace CodePage
