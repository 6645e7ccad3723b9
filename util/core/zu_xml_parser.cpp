/*
 * Turns XML bytes or text into a tree of nodes under root_ by recursive descent: ParseChildren
 * asks NextToken what comes next and calls the reader for that construct. Bytes first pass
 * DetectEncoding; UTF-8 is then decoded window by window during the reading, other encodings as a
 * whole before it. text_, len_ and pos_ describe the current window and can change whenever a look
 * ahead refills it, so places are carried as offsets from pos_. Nodes live in store_, where a mark
 * taken before each construct lets a failed or unwanted one be given back.
 */
#include "util/core/zu_xml_parser.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileDevice>
#include <QtCore/QStringDecoder>

#include "platform/core/code_page.h"
#include "platform/core/crt_parse.h"
#include "util/core/zu_file_device.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_xml_stream_decoder.h"

namespace {

constexpr int kMaxDepth = 2000;  // deeper nesting is refused, not recursed into

// Wider than the four blanks of XML: the control characters from 1 to 13 count as well. Zero does
// not, because the reader takes it for the end of the input.
bool IsBlank(char16_t c) { return c == u' ' || (c >= 1 && c <= 13); }

// The offset of the first unit equal to a or b in p[0..n), or n. Text runs
// and line counting go through here: eight units a step where SSE2 is.
int64_t FindEither(const char16_t* p, int64_t n, char16_t a, char16_t b)
{
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    // A step needs eight whole units, so no load reaches past n; the plain loop below takes the
    // rest, or the whole run where SSE2 is missing.
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb)));
        // The mask has two bits for each 16-bit unit, so the bit index is halved. A hit in unit 3
        // sets bits 6 and 7; the lowest is 6, and 6 >> 1 is 3.
        if (m) return i + (__builtin_ctz(static_cast<unsigned>(m)) >> 1);
    }
#endif
    for (; i < n; ++i)
        if (p[i] == a || p[i] == b) return i;
    return n;
}

// Names are short: compared in line rather than by a call.
bool SameUnits(const char16_t* a, const char16_t* b, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Characters that end a name without being part of it.
bool IsNameEnd(char16_t c) { return c == 0 || c <= u' ' || c == u'/' || c == u'>' || c == u'='; }

bool IsIllegalInName(char16_t c) { return c == u'<' || c == u'"' || c == u'\'' || c == u'&'; }

// Whether the document starts with "<?xml" written as UTF-16 (big-endian
// when asked), after nothing but UTF-16 blanks within the sniffed bytes.
// Only the start counts: the same bytes further in are text or damage, and
// a reader must not let them decide how the whole file is read.
bool StartsWithUtf16Declaration(const char* bytes, int64_t length, bool bigEndian)
{
    static const char kDecl[] = "<?xml";
    const int64_t n = std::min<int64_t>(length, ZuXml::kSniffLength);
    const auto unit = [&](int64_t i) {
        const auto a = static_cast<uint8_t>(bytes[i]);
        const auto b = static_cast<uint8_t>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    int64_t i = 0;
    while (i + 1 < n && (unit(i) == u' ' || unit(i) == u'\t' || unit(i) == u'\r' || unit(i) == u'\n')) i += 2;
    // Five characters take ten bytes. This test keeps the comparison below from reading past the
    // sniffed bytes.
    if (i + 10 > n) return false;
    for (int k = 0; k < 5; ++k)
        if (unit(i + 2 * k) != static_cast<char16_t>(kDecl[k])) return false;
    return true;
}

// Works in pairs from the start of the buffer; an odd last byte has no partner and stays as it is.
void SwapPairs(char* bytes, int64_t length)
{
    for (int64_t i = 0; i + 1 < length; i += 2) std::swap(bytes[i], bytes[i + 1]);
}

void AppendCodePoint(QString& out, char32_t cp)
{
    // Characters above U+FFFF need a surrogate pair in UTF-16: U+1F600 is appended as D83D and
    // then DE00.
    if (cp > 0xFFFF) {
        out += QChar(QChar::highSurrogate(cp));
        out += QChar(QChar::lowSurrogate(cp));
    } else {
        out += QChar(static_cast<char16_t>(cp));
    }
}

const char16_t* PredefinedEntity(QStringView name)
{
    if (name == u"lt") return u"<";
    if (name == u"gt") return u">";
    if (name == u"amp") return u"&";
    if (name == u"apos") return u"'";
    if (name == u"quot") return u"\"";
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Encoding and entities

QByteArray ZuXml::DeclaredEncoding(const char* bytes, int64_t length)
{
    if (!bytes || length <= 0) return QByteArray();
    // A UTF-8 mark may stand before the declaration and is stepped over. With anything else in
    // front there is no declaration and the result is empty.
    int64_t i = length >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    if (length - i < 6 || std::memcmp(bytes + i, "<?xml", 5) != 0 ||
        !IsBlank(static_cast<uint8_t>(bytes[i + 5])))
        return QByteArray();
    // The declaration's pseudo-attributes, up to its "?>".
    const int64_t end = std::min<int64_t>(length, i + 1000);
    i += 5;
    // Each round reads one name, an equals sign and a quoted value. With version="1.0"
    // encoding="EUC-JP" the first round passes over version and its value, and the second returns
    // EUC-JP. Any break in this form, or a value without its closing quote within the limit, gives
    // an empty result.
    for (;;) {
        while (i < end && IsBlank(static_cast<uint8_t>(bytes[i]))) ++i;
        if (i >= end || bytes[i] == '?') return QByteArray();
        const int64_t nameStart = i;
        while (i < end && bytes[i] != '=' && !IsBlank(static_cast<uint8_t>(bytes[i])) && bytes[i] != '?') ++i;
        const QByteArrayView name(bytes + nameStart, static_cast<qsizetype>(i - nameStart));
        while (i < end && IsBlank(static_cast<uint8_t>(bytes[i]))) ++i;
        if (i >= end || bytes[i] != '=') return QByteArray();
        ++i;
        while (i < end && IsBlank(static_cast<uint8_t>(bytes[i]))) ++i;
        if (i >= end || (bytes[i] != '"' && bytes[i] != '\'')) return QByteArray();
        const char quote = bytes[i++];
        const int64_t valueStart = i;
        while (i < end && bytes[i] != quote) ++i;
        if (i >= end) return QByteArray();
        if (name == "encoding") return QByteArray(bytes + valueStart, static_cast<qsizetype>(i - valueStart));
        ++i;
    }
}

int ZuXml::EncodingOfName(const QByteArray& name)
{
    const auto any = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (name.compare(n, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    if (name.isEmpty()) return ZUXML_ENC_UNKNOWN;
    if (any({"UTF-8", "UTF8"})) return ZUXML_ENC_UTF8;
    if (any({"UTF-16", "UTF16", "UTF-16LE", "UTF-16BE", "UCS-2", "ISO-10646-UCS-2"}))
        return ZUXML_ENC_UTF16LE;
    if (any({"EUC-JP", "EUCJP", "x-euc-jp", "eucJP-ms", "eucJP-open", "eucJP-win", "csEUCPkdFmtJapanese"}))
        return ZUXML_ENC_EUCJP;
    // The files say "Shift_JIS" and hold code page 932, as do these names.
    if (any({"Shift_JIS", "Shift-JIS", "SJIS", "Windows-31J", "CP932", "MS932", "x-sjis", "MS_Kanji",
             "csShiftJIS", "csWindows31J", "x-ms-cp932", "IBM-943"}))
        return ZUXML_ENC_SHIFT_JIS;
    // A name that neither the lists above nor the code-page tables know gets its own result, apart
    // from a missing name. ParseBytes refuses the first and reads the second as UTF-8.
    return CodePage::IsKnownEncoding(name) ? ZUXML_ENC_OTHER : ZUXML_ENC_UNSUPPORTED;
}

// The result is 1 for little-endian, 2 for big-endian and 0 for neither. The bytes are only looked
// at here, whereas DetectEncoding may swap them.
int ZuXml::Utf16DeclarationAtStart(const char* bytes, int64_t length)
{
    if (!bytes || length < 2) return 0;
    if (StartsWithUtf16Declaration(bytes, length, false)) return 1;
    return StartsWithUtf16Declaration(bytes, length, true) ? 2 : 0;
}

// The buffer must be writable, as big-endian text is turned round in place and then reported as
// little-endian. The order of the tests matters: byte order marks and UTF-16 declarations come
// first, because an 8-bit search for the declaration cannot match UTF-16 bytes.
int ZuXml::DetectEncoding(char* bytes, int64_t length)
{
    if (!bytes || length < 2) return ZUXML_ENC_UNKNOWN;
    const auto b0 = static_cast<uint8_t>(bytes[0]);
    const auto b1 = static_cast<uint8_t>(bytes[1]);
    if (b0 == 0xFF && b1 == 0xFE) return ZUXML_ENC_UTF16LE;
    // Big-endian text, with or without its mark, becomes little-endian in place.
    if ((b0 == 0xFE && b1 == 0xFF) || StartsWithUtf16Declaration(bytes, length, true)) {
        // The swap also turns the mark FE FF into FF FE, so a second call on the same buffer finds
        // little-endian text and does not swap it back.
        SwapPairs(bytes, length);
        return ZUXML_ENC_UTF16LE;
    }
    if (b0 == 0) return ZUXML_ENC_UNKNOWN;
    if (StartsWithUtf16Declaration(bytes, length, false)) return ZUXML_ENC_UTF16LE;
    // Only the XML declaration names the encoding; without one it is UTF-8.
    return EncodingOfName(DeclaredEncoding(bytes, length));
}

QString ZuXml::ToWideText(char* bytes, int64_t length)
{
    if (!bytes || length <= 0) return QString();
    // The detection runs before the decoding starts and may have swapped the bytes, so both must
    // be given the same buffer.
    return DecodeDocument(bytes, length, DetectEncoding(bytes, length));
}

QString ZuXml::DecodeDocument(const char* bytes, int64_t length, int encoding)
{
    if (!bytes || length <= 0) return QString();
    QString text;
    const QByteArrayView view(bytes, static_cast<qsizetype>(length));
    switch (encoding) {
        case ZUXML_ENC_UTF16LE: {
            // An odd last byte is left out by the division. Units are put together low byte first,
            // whatever the byte order of the machine.
            const qsizetype units = static_cast<qsizetype>(length / 2);
            text.resize(units);
            for (qsizetype i = 0; i < units; ++i)
                text[i] = QChar(static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                                      (static_cast<uint8_t>(bytes[2 * i + 1]) << 8)));
            break;
        }
        case ZUXML_ENC_SHIFT_JIS:
            text = CodePage::Decode(CodePage::kOemCp, view);
            break;
        case ZUXML_ENC_EUCJP:
            text = CodePage::Decode(CodePage::kEucJp, view);
            break;
        case ZUXML_ENC_OTHER:
            // The encoding number says only that some other known encoding is meant, so the name
            // is read from the declaration once more.
            text = CodePage::DecodeNamed(DeclaredEncoding(bytes, length), view);
            break;
        case ZUXML_ENC_UNSUPPORTED:
            return QString();
        default:
            // Same replacement rule for bad bytes (U+FFFD) as the code-page
            // converter, at a fraction of its cost on large documents.
            text = QString::fromUtf8(view);
            break;
    }
    // The text ends at the first zero, as the reader would take it for the end anyway. A leading
    // byte order mark is removed so that it does not turn into content before the first tag.
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) text.truncate(nul);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

// Expects the text after the ampersand. For #x41; start is 2 and the semicolon stands at 4, so the
// digits are 41, the value is 0x41 (A) and the length is 5, semicolon included. A result of 0
// leaves value and length untouched.
int ZuXml::DecodeCharRef(QStringView s, char32_t* value, int* length)
{
    if (s.size() < 3 || s[0] != u'#') return 0;
    int start = 1;
    bool hex = false;
    if (s[1] == u'x' || s[1] == u'X') {
        hex = true;
        start = 2;
    }
    // One to five characters, then ';'; the first is taken whatever it is.
    int semi = -1;
    for (int i = start + 1; i <= start + 5 && i < s.size(); ++i)
        if (s[i] == u';') {
            semi = i;
            break;
        }
    if (semi < 0) return 0;
    const QStringView digits = s.mid(start, semi - start);
    uint32_t v = hex ? CrtParse::ToULong(digits, nullptr, 16)
                     : static_cast<uint32_t>(CrtParse::ToLong(digits, nullptr, 10));
    // A code point beyond the planes or a lone surrogate cannot be held.
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) v = 0xFFFD;
    if (value) *value = v;
    if (length) *length = semi + 1;
    return 1;
}

// Makes one pass over the raw text and never reads its own output again, so an escaped ampersand
// followed by lt; comes out as an ampersand and lt;, not as a less-than sign. An ampersand that
// starts nothing known is kept as written, without a report.
QString ZuXml::DecodeEntities(QStringView text)
{
    QString out;
    if (text.isEmpty()) return out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSurrogate() && i + 1 < text.size()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c != u'&') {
            out += c;
            continue;
        }
        const QStringView rest = text.mid(i + 1);
        struct {
            const char16_t* name;
            char16_t ch;
        } static const kNamed[] = {
            {u"lt;", u'<'}, {u"gt;", u'>'}, {u"apos;", u'\''}, {u"quot;", u'"'}, {u"amp;", u'&'},
        };
        bool done = false;
        for (const auto& e : kNamed) {
            const QStringView n(e.name);
            if (rest.startsWith(n)) {
                out += QChar(e.ch);
                // i stands on the ampersand, so adding the length of the name puts it on the
                // semicolon, and the loop's own step moves past that. For lt; this is i + 3.
                i += n.size();
                done = true;
                break;
            }
        }
        if (done) continue;
        char32_t cp = 0;
        int len = 0;
        if (DecodeCharRef(rest, &cp, &len)) {
            AppendCodePoint(out, cp);
            i += len;
            continue;
        }
        out += c;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Parser

ZuXmlParser::ZuXmlParser() : root_(QStringLiteral("[Root]")) {}

ZuXmlParser::~ZuXmlParser() { Clear(); }

int ZuXmlParser::ParseBuffer(QByteArray& bytes)
{
    if (bytes.isEmpty()) return 0;
    // data() detaches a shared array, so a byte swap does not reach other copies. The pointer then
    // equals constData(), which ParseBytes checks before it lets the store hold the array.
    char* data = bytes.data();
    return ParseBytes(data, bytes.size(), &bytes);
}

int ZuXmlParser::ParseBytes(char* bytes, int64_t length, const QByteArray* owner)
{
    // Empty input returns before anything is cleared, so the earlier tree stays. From here on the
    // old tree is gone, even if the parse fails or the encoding is refused.
    if (!bytes || length <= 0) return 0;
    const int encoding = ZuXml::DetectEncoding(bytes, length);
    if (encoding == ZUXML_ENC_UNSUPPORTED) return RefuseEncoding(ZuXml::DeclaredEncoding(bytes, length));
    if (encoding != ZUXML_ENC_UTF8 && encoding != ZUXML_ENC_UNKNOWN)
        return Parse(ZuXml::DecodeDocument(bytes, length, encoding));
    // UTF-8 is decoded a window at a time while the tokens are read, so that
    // the whole document never exists a second time as UTF-16 text.
    Parse(QString(), false);
    memBytes_ = bytes;
    memLength_ = length;
    memPos_ = 0;
    // Bytes the store can keep: their ASCII texts are not copied.
    held_ = owner && owner->constData() == bytes && owner->size() >= length;
    if (held_) store_.Hold(*owner);
    windowBase_ = 0;
    marks_.clear();
    markCursor_ = 0;
    BeginParse(length);
    // The window is still empty, so this look brings in the first piece. A byte order mark is
    // passed without counting a column.
    if (PeekChar() == 0xFEFF) ++pos_;
    const int result = ParseChildren(&root_, 0);
    // memBytes_ points into the caller's buffer and text_ into the window, so neither may be used
    // after this call. Without memBytes_, FillWindow has nothing more to give.
    memBytes_ = nullptr;
    memWindow_.clear();
    held_ = false;
    marks_.clear();
    text_ = nullptr;
    len_ = pos_ = 0;
    return result;
}

// Finds the place in the document's bytes where a run of the window stands, or null when it has to
// be copied. pos counts within the current window, so it must have been taken after the last
// refill.
const char* ZuXmlParser::HeldText(int64_t pos, int64_t n)
{
    if (!held_ || n <= 0 || marks_.empty()) return nullptr;
    const int64_t unit = windowBase_ + pos;
    // The last mark at or before the text; texts come in order, so the
    // search goes on from the last one.
    size_t k = markCursor_ < marks_.size() && marks_[markCursor_].units <= unit ? markCursor_ : 0;
    if (marks_[k].units > unit) return nullptr;
    if (k == 0 && marks_.size() > 1)
        k = static_cast<size_t>(
                std::upper_bound(marks_.begin(), marks_.end(), unit,
                                 [](int64_t u, const ZuXml::Utf8Mark& m) { return u < m.units; }) -
                marks_.begin()) -
            1;
    while (k + 1 < marks_.size() && marks_[k + 1].units <= unit) ++k;
    markCursor_ = k;
    // A character other than ASCII among the text would have its mark inside it.
    if (k + 1 < marks_.size() && marks_[k + 1].units <= unit + n) return nullptr;
    const ZuXml::Utf8Mark& m = marks_[k];
    // A negative byte offset means that the place of the following units in the document is not
    // known, so nothing can be pointed at.
    if (m.bytes < 0) return nullptr;
    // ASCII stands byte for unit after the mark.
    const int64_t byte = m.bytes + (unit - m.units);
    // With a mark at unit 6 and byte 7, a text at unit 10 starts at byte 7 + (10 - 6) = 11. The
    // range is checked against the document before a pointer is made.
    if (byte < 0 || byte + n > memLength_) return nullptr;
    return memBytes_ + byte;
}

bool ZuXmlParser::FillWindow()
{
    if (!memBytes_ || memPos_ >= memLength_) return false;
    // Windows small enough to stay in the cache while they are read.
    const int64_t chunk = std::min<int64_t>(memLength_ - memPos_, 32 * 1024);
    QByteArrayView bytes(memBytes_ + memPos_, static_cast<qsizetype>(chunk));
    // Windows end between characters, unless the text does.
    if (memPos_ + chunk < memLength_) {
        const qsizetype whole = ZuXml::WholeUtf8(bytes);
        // If no whole character was found, the piece is taken as it is. Cutting it to nothing
        // would leave memPos_ where it was, and the callers' loops would never end.
        if (whole > 0) bytes.truncate(whole);
    }
    const int64_t first = memPos_;
    memPos_ += bytes.size();
    DecodeIntoWindow(memWindow_, bytes, held_ ? first : -1);
    return true;
}

void ZuXmlParser::DecodeIntoWindow(QString& window, QByteArrayView utf8, int64_t firstByte)
{
    // The window's room is reused: what is kept moves to its front and the
    // next characters are decoded straight behind it.
    const int64_t keepFrom = std::max<int64_t>(0, pos_ - 10);
    // Kept are up to ten units before the position and everything not yet read. Pointers and views
    // into the window are no longer valid after this.
    const qsizetype keep = window.size() - static_cast<qsizetype>(keepFrom);
    if (keepFrom > 0) {
        QChar* d = window.data();
        std::memmove(d, d + keepFrom, static_cast<size_t>(keep) * sizeof(QChar));
    }
    // A UTF-8 byte yields at most one UTF-16 unit, so this is room enough for the piece; the
    // resize after decoding cuts off what was not used.
    window.resize(keep + utf8.size());
    windowBase_ += keepFrom;
    auto* out = reinterpret_cast<char16_t*>(window.data() + keep);
    qsizetype units = 0;
    if (firstByte < 0) {
        units = ZuXml::DecodeUtf8(utf8, out);
    } else {
        // Marks before the window go, but for the last: it holds for the start.
        size_t drop = 0;
        while (drop + 1 < marks_.size() && marks_[drop + 1].units <= windowBase_) ++drop;
        marks_.erase(marks_.begin(), marks_.begin() + static_cast<ptrdiff_t>(drop));
        markCursor_ = 0;
        const int64_t startUnit = windowBase_ + keep;
        // The window's start needs a mark of its own only where the last one
        // does not already hold for it (at the start, after malformed bytes).
        if (marks_.empty() || marks_.back().bytes < 0 ||
            marks_.back().bytes + (startUnit - marks_.back().units) != firstByte)
            marks_.push_back({static_cast<qsizetype>(startUnit), static_cast<qsizetype>(firstByte)});
        const size_t from = marks_.size();
        units = ZuXml::DecodeUtf8(utf8, out, &marks_);
        // The new marks count from the start of this piece and are moved here to offsets in the
        // whole document. A negative byte offset is left alone, since adding to it could make it
        // look like a real place.
        for (size_t i = from; i < marks_.size(); ++i) {
            marks_[i].units += startUnit;
            if (marks_[i].bytes >= 0) marks_[i].bytes += firstByte;
        }
    }
    window.resize(keep + units);
    // The position moves back by as much as windowBase_ went forward, so their sum stays the same:
    // base 0 and position 100 become base 90 and position 10.
    pos_ -= keepFrom;
    text_ = reinterpret_cast<const char16_t*>(window.utf16());
    len_ = window.size();
}

void ZuXmlParser::AppendToWindow(QString& window, const QString& next)
{
    // Keep up to ten characters before the position for StepBack.
    const int64_t keepFrom = std::max<int64_t>(0, pos_ - 10);
    if (keepFrom > 0) window.remove(0, static_cast<qsizetype>(keepFrom));
    window += next;
    pos_ -= keepFrom;
    text_ = reinterpret_cast<const char16_t*>(window.utf16());
    len_ = window.size();
}

int ZuXmlParser::RefuseEncoding(const QByteArray& name)
{
    // Read as anything else, the text would come out silently wrong.
    Parse(QString());
    // Has to follow the empty parse, which clears the log; a report written before it would be
    // lost. That parse also cleared the old tree and set line and column to 1.
    Report(105, QStringLiteral("Unknown encoding '%1'.").arg(QString::fromLatin1(name)));
    return 0;
}

int ZuXmlParser::ParseText(const char16_t* text)
{
    if (!text) return 0;
    return Parse(QString::fromUtf16(text));
}

int ZuXmlParser::ParseText(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return Parse(nul >= 0 ? text.left(nul) : text);
}

int ZuXmlParser::ParseFile(QIODevice* file, int64_t length)
{
    if (!file) return 0;
    // For a random-access device this is the whole size, not what is left after the position.
    // Without a length the position must therefore be at the start, or the read below falls short.
    if (length <= 0) length = file->size();
    if (length <= 0) return 0;
    // Only the padding after the text is cleared: clearing a large file's
    // buffer first would touch every page twice.
    constexpr int kPadding = 256;
    QByteArray bytes(static_cast<qsizetype>(length + kPadding), Qt::Uninitialized);
    std::memset(bytes.data() + length, 0, kPadding);
    // A short read gives 0 before any parsing, so the previous tree is still there.
    if (file->read(bytes.data(), length) != length) return 0;
    return ParseBytes(bytes.data(), length, &bytes);
}

void ZuXmlParser::SetLogFile(CFile* log)
{
    // logDevice_ owns the wrapper and log_ only borrows it. A null log removes the wrapper, and
    // with log_ null ReportError writes nothing.
    logDevice_.reset(log ? new ZuFileDevice(log) : nullptr);
    log_ = logDevice_.get();
}

int ZuXmlParser::ParseFile(CFile* file, int64_t length)
{
    if (!file) return 0;
    // The wrapper need only live for this call, because all bytes are read into memory before the
    // parse begins.
    ZuFileDevice device(file);
    return ParseFile(&device, length);
}

int ZuXmlParser::ParsePath(const QString& path)
{
    if (path.isEmpty() || path.contains(QStringLiteral("://"))) return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return ParseFile(&file, file.size());
}

int ZuXmlParser::IsInsideElement(QStringView name, int count) const
{
    // Goes outwards from the innermost open element through at most count names, so a count of 1
    // asks about the current element alone. Letter case matters here, unlike in the matching of
    // end tags. Elements within discarded content are not in names_.
    for (qsizetype i = names_.size() - 1; i >= 0 && count > 0; --i, --count)
        if (names_[i] && name == *names_[i]) return 1;
    return 0;
}

QString ZuXmlParser::GetErrorText(int code) const
{
    switch (code) {
        case 101:
            return QStringLiteral("NULL buffer passed in");
        case 102:
            return QStringLiteral("Unexpected end of buffer");
        case 103:
            return QStringLiteral("Out of memory");
        case 104:
            return QStringLiteral("Unable to retrieve a token");
        case 105:
            return QStringLiteral("Illegal characters encountered in token");
        case 106:
            return QStringLiteral("Unexpected token type");
        case 107:
            return QStringLiteral("Missing end tag");
        case 108:
            return QStringLiteral("Bad entity string");
        case 109:
            return QStringLiteral("Bad integer value");
        case 110:
            return QStringLiteral("Missing end bracket in tag");
        case 201:
            return QStringLiteral("Unexpected end tag");
        default:
            return QStringLiteral("Unknown Error");
    }
}

int ZuXmlParser::ReportError(int code, const QString& message, int line, int column, int /*user*/)
{
    if (!log_) return 0;
    QString text;
    // The message is filled in last, so a percent sign with a digit inside it, perhaps from a name
    // in the document, is not taken for a place to fill.
    if (code >= 101 && code <= 110)
        text = QStringLiteral("XMLParser: Error (%1) at line %2, col %3: %4")
                   .arg(code)
                   .arg(line)
                   .arg(column)
                   .arg(message);
    else if (code == 201)
        text = QStringLiteral("XMLParser: Warning (%1) at line %2, col %3: %4")
                   .arg(code)
                   .arg(line)
                   .arg(column)
                   .arg(message);
    else
        text = QStringLiteral("XMLParser: line %1, col %2: %3").arg(line).arg(column).arg(message);
    text += QStringLiteral("\r\n");
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    // Written low byte first on any machine: the letter A becomes the bytes 41 00.
    for (QChar c : std::as_const(text)) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    log_->write(bytes);
    return 0;
}

int ZuXmlParser::Report(int code, const QString& message)
{
    return ReportError(code, message, line_, column_, 0);
}

// These defaults keep the whole tree. True from OnStartElement makes ParseChildren drop the
// content of the element, and true from OnElement drops the finished element itself. An
// empty-element tag gets OnElement alone, as there is no content to parse.
bool ZuXmlParser::OnStartElement(ZuXmlElement*, int) { return false; }
bool ZuXmlParser::OnElement(ZuXmlElement*, int) { return false; }
void ZuXmlParser::OnEndElement(ZuXmlElement*, int) {}

void ZuXmlParser::Clear()
{
    // The children of root_ live in the store, so the links to them are dropped before the store
    // lets the nodes go.
    root_.DeleteContents();
    store_.Clear();
    text_ = nullptr;
    len_ = pos_ = 0;
    input_.clear();
}

void ZuXmlParser::BeginParse(int64_t totalLength)
{
    line_ = 1;
    column_ = 1;
    root_.SetName(QStringLiteral("[Root]"));
    root_.SetParent(nullptr);
    totalLength_ = totalLength;
    tokenCount_ = 0;
    cancelled_ = false;
    discarding_ = false;
    progressClock_.start();
}

// With run false this only clears the old state and the log; ParseBytes then sets up its window
// and starts the content loop itself.
int ZuXmlParser::Parse(const QString& text, bool run)
{
    Clear();
    input_ = text;
    // text_ points into input_, so input_ must not be changed while the parse runs.
    text_ = reinterpret_cast<const char16_t*>(input_.utf16());
    len_ = input_.size();
    pos_ = 0;
    inMemory_ = true;
    names_.clear();
    if (log_) {
        if (auto* fd = qobject_cast<QFileDevice*>(log_))
            fd->resize(0);
        else if (auto* buf = qobject_cast<QBuffer*>(log_))
            buf->buffer().clear();
        else if (auto* cf = dynamic_cast<ZuFileDevice*>(log_)) {
            // A file that cannot be shortened does not stop the parse: the exception ends here and
            // the log is written from its start over the old contents.
            try {
                cf->File()->SetLength(0);
            } catch (const CFileException&) {
            }
        }
        log_->seek(0);
    }
    if (!run) return 0;
    BeginParse(len_);
    return ParseChildren(&root_, 0);
}

// ---------------------------------------------------------------------------
// Character input

char16_t ZuXmlParser::PeekSlow(int64_t ahead)
{
    // Each refill can move pos_ and change text_ and len_, so the index is worked out anew every
    // time. One window may not be enough for a long look ahead, hence the loop.
    while (pos_ + ahead >= len_)
        if (!FillWindow()) return 0;
    return text_[pos_ + ahead];
}

char16_t ZuXmlParser::ReadChar()
{
    char16_t c = PeekChar();
    if (c == 0) return 0;
    ++pos_;
    if (c == u'\r') {
        // This look may bring in the next window, so a CR LF pair that was split between two
        // windows is still read as one line end.
        if (PeekChar() == u'\n') ++pos_;
        c = u'\n';
    }
    ++column_;
    if (c == u'\n') {
        ++line_;
        column_ = 0;
    }
    return c;
}

char16_t ZuXmlParser::ReadChars(int n)
{
    char16_t c = 0;
    for (int i = 0; i < n; ++i) c = ReadChar();
    return c;
}

// Returns 0 at the end of the input and 1 when another character is waiting, which callers use to
// tell a cut-off tag from one that goes on.
int ZuXmlParser::SkipBlanks()
{
    for (;;) {
        // Blanks are counted as they are passed; most calls pass none.
        while (pos_ < len_) {
            const char16_t c = text_[pos_];
            if (!IsBlank(c)) return c != 0 ? 1 : 0;
            if (c == u'\r') {
                if (pos_ + 1 >= len_) break;  // its LF may come with the next window
                pos_ += text_[pos_ + 1] == u'\n' ? 2 : 1;
                ++line_;
                column_ = 0;
            } else if (c == u'\n') {
                ++pos_;
                ++line_;
                column_ = 0;
            } else {
                ++pos_;
                ++column_;
            }
        }
        const char16_t c = PeekChar();
        if (!IsBlank(c)) return c != 0 ? 1 : 0;
        ReadChar();
    }
}

// The n units must already lie in the window, as nothing is refilled here. For ab CR LF cd with n
// of 6, the line end is found at 2, start becomes 4, the line goes up by one and the column is 6 -
// 4 = 2.
void ZuXmlParser::Consume(int64_t n)
{
    const char16_t* p = text_ + pos_;
    // Lines end at LF, CR LF or a lone CR; the column counts what follows
    // the last line end.
    int line = line_;
    int64_t column = column_;
    int64_t start = 0;
    for (int64_t i = 0;;) {
        const int64_t k = i + FindEither(p + i, n - i, u'\n', u'\r');
        if (k >= n) break;
        i = p[k] == u'\r' && k + 1 < n && p[k + 1] == u'\n' ? k + 2 : k + 1;
        ++line;
        start = i;
        column = 0;
    }
    line_ = line;
    column_ = static_cast<int>(column + (n - start));
    pos_ += n;
}

int64_t ZuXmlParser::ScanToEither(char16_t a, char16_t b, int64_t from)
{
    // from and the result are both offsets from pos_, so they hold across a refill. At the end of
    // the input the result is the offset of the end, where PeekChar gives 0.
    int64_t k = pos_ + from;
    for (;;) {
        k += FindEither(text_ + k, len_ - k, a, b);
        if (k < len_) return k - pos_;
        const int64_t offset = k - pos_;
        if (!FillWindow()) return offset;
        k = pos_ + offset;
    }
}

ZuXmlParser::Run ZuXmlParser::ScanRun(char16_t stop)
{
    // Line ends are LF, CR LF and a lone CR: every LF and every CR count,
    // but for a CR right before an LF.
    Run r;
    // Measures the run up to stop, a zero or the end without moving pos_. Since a refill keeps
    // everything from the position on, the whole run ends up in one piece in the window, however
    // many windows it took.
    bool lastCr = false;  // the unit before the one looked at is a CR
    int64_t k = pos_;
    // For a CR LF b the CR has bits 2 and 3 and the LF bits 4 and 5. lf >> 2 covers the CR and
    // removes it, so one line is counted. The highest bit is 5, giving unit 2, and the text after
    // the line end starts at 3.
    const auto count = [&](int64_t i, unsigned lf, unsigned cr) {
        // Two mask bits a unit; i is the first unit of the masks. A line end
        // is an LF or a CR not right before an LF; they are few, so they are
        // counted a bit at a time.
        unsigned ends = (lf | (cr & ~(lf >> 2))) & 0x5555u;
        if (lastCr && (lf & 1)) ends &= ~1u;
        for (; ends; ends &= ends - 1) ++r.lines;
        const unsigned any = lf | cr;
        if (any) r.afterLastEnd = i + ((31 - __builtin_clz(any)) >> 1) + 1 - pos_;
    };
    for (;;) {
        const char16_t* p = text_;
        int64_t i = k;
#if defined(__SSE2__)
        const __m128i vStop = _mm_set1_epi16(static_cast<short>(stop));
        const __m128i vAmp = _mm_set1_epi16(u'&');
        const __m128i vCr = _mm_set1_epi16(u'\r');
        const __m128i vLf = _mm_set1_epi16(u'\n');
        const __m128i zero = _mm_setzero_si128();
        __m128i amp = zero;
        for (; i + 8 <= len_; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const unsigned end = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, vStop), _mm_cmpeq_epi16(v, zero))));
            unsigned lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, vLf)));
            unsigned cr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, vCr)));
            if (end) {
                // Only what stands before the stop counts.
                const unsigned before = (1u << __builtin_ctz(end)) - 1;
                lf &= before;
                cr &= before;
                r.amp = r.amp || _mm_movemask_epi8(amp) != 0 ||
                        (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, vAmp))) & before) != 0;
                r.cr = r.cr || cr != 0;
                if (lf | cr) count(i, lf, cr);
                r.n = i + (__builtin_ctz(end) >> 1) - pos_;
                return r;
            }
            amp = _mm_or_si128(amp, _mm_cmpeq_epi16(v, vAmp));
            if (lf | cr) {
                r.cr = r.cr || cr != 0;
                count(i, lf, cr);
                // A CR in the last unit of a step was counted already, since its LF could not be
                // seen. The next step uses this flag to leave that LF out.
                lastCr = (cr >> 14) & 1;
            } else {
                lastCr = false;
            }
        }
        // Ampersands are gathered over the whole loop and looked at once here, before the plain
        // loop goes on with the remaining units.
        r.amp = r.amp || _mm_movemask_epi8(amp) != 0;
#endif
        for (; i < len_; ++i) {
            const char16_t c = p[i];
            if (c == stop || c == 0) {
                r.n = i - pos_;
                return r;
            }
            if (c == u'&') r.amp = true;
            if (c == u'\r' || c == u'\n') {
                if (c == u'\r') r.cr = true;
                if (!(c == u'\n' && lastCr)) ++r.lines;
                r.afterLastEnd = i + 1 - pos_;
            }
            lastCr = c == u'\r';
        }
        // Refilling moves the window: offsets from the position stay.
        const int64_t offset = len_ - pos_;
        if (!FillWindow()) {
            r.n = offset;
            return r;
        }
        k = pos_ + offset;
    }
}

QStringView ZuXmlParser::TakeScanned(const Run& run)
{
    // The view points into the window and is good only until the next refill. Line and column come
    // from the counts in run, so the text is not walked a second time.
    const QStringView text(text_ + pos_, static_cast<qsizetype>(run.n));
    if (run.lines) {
        line_ += run.lines;
        column_ = static_cast<int>(run.n - run.afterLastEnd);
    } else {
        column_ += static_cast<int>(run.n);
    }
    pos_ += run.n;
    return text;
}

template <typename Stop>
int64_t ZuXmlParser::ScanTo(int64_t from, Stop stop)
{
    // Here from is an index in the window, while the result is an offset from pos_. stop is asked
    // once for each unit in order, which the integer reader relies on for its count. It must
    // itself stop at zero, which is not tested here.
    int64_t k = from;
    for (;;) {
        while (k < len_ && !stop(text_[k])) ++k;
        if (k < len_) return k - pos_;
        // Refilling moves the window: keep the offset from the position.
        const int64_t offset = k - pos_;
        if (!FillWindow()) return offset;
        k = pos_ + offset;
    }
}

QString ZuXmlParser::TakeText(int64_t n) { return TakeRun(n).toString(); }

QStringView ZuXmlParser::TakeRun(int64_t n)
{
    const QStringView text = Normalized(QStringView(text_ + pos_, static_cast<qsizetype>(n)));
    Consume(n);
    return text;
}

QStringView ZuXmlParser::Normalized(QStringView raw)
{
    const auto* p = reinterpret_cast<const char16_t*>(raw.utf16());
    const int64_t n = raw.size();
    int64_t cr = FindEither(p, n, u'\r', u'\r');
    // Without a CR the view is returned as it came. Otherwise the result stands in the shared
    // scratch string and lasts until that is used again.
    if (cr == n) return raw;
    // Line ends read as LF, as every reader does: CR LF and a lone CR alike.
    QString& text = Scratch();
    text.resize(static_cast<qsizetype>(n));
    auto* out = reinterpret_cast<char16_t*>(text.data());
    int64_t written = 0;
    // Copies the stretch up to each CR, writes one LF and skips an LF that follows. The result
    // cannot be longer than the input: a CR LF b CR c has six units and becomes a LF b LF c with
    // five.
    for (int64_t i = 0;;) {
        std::memcpy(out + written, p + i, static_cast<size_t>(cr - i) * sizeof(char16_t));
        written += cr - i;
        if (cr >= n) break;
        out[written++] = u'\n';
        i = cr + 1;
        if (i < n && p[i] == u'\n') ++i;
        cr = i + FindEither(p + i, n - i, u'\r', u'\r');
    }
    text.resize(static_cast<qsizetype>(written));
    return text;
}

// Takes n units at the position as a name and moves past them; they must already be in the window.
// For KEY the key is (3 * 31 + 75 * 7 + 89) = 707, modulo kRecentNames. A clash of keys costs only
// a store lookup, as the units are compared before a kept name is used.
const QString* ZuXmlParser::Intern(int64_t n)
{
    const char16_t* p = text_ + pos_;
    // Documents repeat a few names: the last name of each small key is
    // tried before the store's table.
    const size_t key = n > 0 ? (static_cast<size_t>(n) * 31 + p[0] * 7 + p[n - 1]) % kRecentNames : 0;
    const QString* name = recentNames_[key];
    if (!name || name->size() != n || !SameUnits(reinterpret_cast<const char16_t*>(name->utf16()), p, n)) {
        const QStringView view(p, static_cast<qsizetype>(n));
        name = store_.Shared(view);
        if (name)
            recentNames_[key] = name;
        else
            name = store_.Intern(view);  // goes with its nodes: never kept here
    }
    // Names end at blanks: no line end lies among them.
    pos_ += n;
    column_ += static_cast<int>(n);
    return name;
}

void ZuXmlParser::StepBack(int n)
{
    if (n >= 0 && pos_ >= n) pos_ -= n;
}

void ZuXmlParser::ReportProgress()
{
    if (inMemory_ && progressClock_.elapsed() > 1000) {
        // In window mode the progress counts decoded bytes, which run ahead of the reader by what
        // is still unread in the window.
        if (memBytes_)
            progress_->SetPos(static_cast<int>(memPos_), static_cast<int>(memLength_));
        else
            progress_->SetPos(static_cast<int>(pos_), static_cast<int>(len_));
        progressClock_.restart();
    }
}

ZuXmlParser::Token ZuXmlParser::NextToken()
{
    if (cancelled_) return kTokNone;
    // Blanks before markup are layout; before text they are the text's own.
    // Blanks that are an element's whole content are its text too.
    int blanks = 0;
    while (IsBlank(PeekChar(blanks))) ++blanks;
    const char16_t next = PeekChar(blanks);
    // An element that holds nothing but blanks keeps them as its text. Blanks directly before a
    // child element are dropped as layout, and so are those after the first token of the content
    // if markup follows.
    const bool contentOnly = atContentStart_ && blanks > 0 && next == u'<' && PeekChar(blanks + 1) == u'/';
    atContentStart_ = false;
    // Content holds no '=' or quote of markup: those start text, blanks included.
    const bool markup = next == 0 || next == u'>' || (next == u'<' && !contentOnly) ||
                        (next == u'/' && PeekChar(blanks + 1) == u'>') ||
                        (next == u'-' && PeekChar(blanks + 1) == u'-' && PeekChar(blanks + 2) == u'>');
    if (markup) SkipBlanks();
    if (next == 0) return kTokNone;
    ++tokenCount_;
    if (progress_ && tokenCount_ % 4096 == 0) {
        // Looking at progress only at every 4096th token keeps the clock and the callback out of
        // the usual path. After a cancel each further call gives kTokNone, so all open levels of
        // ParseChildren end.
        ReportProgress();
        if (progress_->GetCancelled()) {
            cancelled_ = true;
            return kTokNone;
        }
    }
    const char16_t c = PeekChar();
    // Blanks are still here only when text follows them or they are the whole content. They are
    // not consumed, so that the text reader can take them along.
    if (IsBlank(c)) return kTokText;
    switch (c) {
        case u'<': {
            const char16_t c1 = PeekChar(1);
            if (c1 == u'/') {
                ReadChars(2);
                return kTokEndTag;
            }
            if (c1 == u'?') {
                ReadChars(2);
                return kTokProcInst;
            }
            if (c1 == u'!') {
                if (PeekChar(2) == u'-' && PeekChar(3) == u'-') {
                    ReadChars(4);
                    return kTokComment;
                }
                ReadChars(2);
                return kTokMarkup;
            }
            ReadChar();
            return kTokStartTag;
        }
        case u'>':
            ReadChar();
            return kTokTagClose;
        case u'/':
            if (PeekChar(1) == u'>') {
                ReadChars(2);
                return kTokEmptyClose;
            }
            return kTokText;
        case u'-':
            if (PeekChar(1) == u'-' && PeekChar(2) == u'>') {
                ReadChars(3);
                return kTokCommentClose;
            }
            return kTokText;
        case u'=':
            // Content that starts with '=' is text, the '=' its first
            // character: consuming it here would drop it from the document.
            return kTokEquals;
        case u'"':
        case u'\'':
            return kTokQuote;
        default:
            return kTokText;
    }
}

// ---------------------------------------------------------------------------
// Construct parsers

namespace {

// Stops a name at both kinds of character; ReadName then looks at which one it was to tell a
// finished name from a bad one.
bool EndsName(char16_t c) { return IsNameEnd(c) || IsIllegalInName(c); }

}  // namespace

bool ZuXmlParser::ReadName(const QString** name, bool allowEnd)
{
    const int64_t n = ScanTo(pos_, [](char16_t c) { return EndsName(c); });
    // Names hold no line ends: the characters are taken whole.
    *name = Intern(n);
    const char16_t c = PeekChar();
    if (c == 0) {
        if (allowEnd) return true;
        Report(102, QStringLiteral("Unexpected end of buffer while name."));
        return false;
    }
    // The ending character is left unread, because the caller decides by it what comes next: an
    // equals sign, a closing bracket or a blank.
    if (IsNameEnd(c)) return true;
    Report(105, QStringLiteral("Illegal character (%1) encountered while parsing name.").arg(QChar(c)));
    return false;
}

ZuXmlElement* ZuXmlParser::ParseStartTag(bool* emptyTag)
{
    *emptyTag = false;
    const char16_t first = PeekChar();
    if (first == 0) {
        Report(102, QStringLiteral("Unexpected end of buffer while searching for tag name."));
        return nullptr;
    }
    if (IsNameEnd(first) || IsIllegalInName(first)) {
        Report(106, QStringLiteral("Expecting tag name - none found."));
        return nullptr;
    }
    const QString* name = nullptr;
    if (!ReadName(&name, false)) return nullptr;
    // The caller gives the store's room back when this fails.
    ZuXmlElement* element = store_.NewElement(name);
    // One list is reused for all tags. That works because a tag's attributes are handed to the
    // store before its content, and with it any nested tag, is read.
    attributes_.clear();
    const auto closingNotFound = [&] {
        Report(110, QStringLiteral("Closing bracket for start tag '%1' not found.").arg(*name));
        return nullptr;
    };
    const auto done = [&] {
        store_.SetAttributes(element, attributes_.data(), attributes_.size());
        return element;
    };
    for (;;) {
        if (!SkipBlanks()) return closingNotFound();
        const char16_t c = PeekChar();
        if (c == u'>') {
            ReadChar();
            return done();
        }
        if (c == u'/') {
            if (PeekChar(1) != u'>') return closingNotFound();
            ReadChars(2);
            *emptyTag = true;
            return done();
        }
        if (IsNameEnd(c) || IsIllegalInName(c)) {
            Report(105,
                   QStringLiteral("Illegal character (%1) encountered while parsing name.").arg(QChar(c)));
            return nullptr;
        }
        const QString* attrName = nullptr;
        if (!ReadName(&attrName, false)) return nullptr;
        const auto unexpected = [&] {
            Report(106, QStringLiteral("Unexpected token while parsing attribute (element %1, name %2).")
                            .arg(*name, *attrName));
            return nullptr;
        };
        if (!SkipBlanks()) return closingNotFound();
        if (PeekChar() != u'=') return unexpected();
        ReadChar();
        if (!SkipBlanks()) return closingNotFound();
        ZuXmlAttribute* attr = store_.NewAttribute(attrName);
        const char16_t v = PeekChar();
        if (v == u'"' || v == u'\'') {
            ReadChar();
            const Run scanned = ScanRun(v);
            const int64_t n = scanned.n;
            // Taken after the scan, which may have moved the window, and before TakeScanned moves
            // the position past the value.
            const int64_t start = pos_;
            const QStringView run = TakeScanned(scanned);
            // Entities of attribute strings stay as written: ASCII ones stay
            // in the document, line ends too (read as LF when taken).
            if (const char* held = HeldText(start, n))
                store_.SetValueAt(attr, held, static_cast<size_t>(n), scanned.cr);
            else
                store_.SetValue(attr, scanned.cr ? Normalized(run) : run);
            // run may point into the window, and this look may refill it, so the value has to be
            // in the store by now.
            if (PeekChar() == 0) {
                Report(102, QStringLiteral("Unexpected end of buffer while parsing string."));
                return nullptr;
            }
            ReadChar();
        } else if (v == u'-' || v == u'+' || (v >= u'0' && v <= u'9')) {
            // A sign, then digits, up to the end of the name; read in place.
            int64_t index = 0;
            // The counter lets a sign pass in first place only. For DATA=5/ the scan ends at the
            // slash with n of 1; the slash may end a name, so 5 is accepted and the next round
            // reads the empty-tag close.
            const int64_t n = ScanTo(pos_, [&index](char16_t ch) {
                const bool sign = index++ == 0 && (ch == u'-' || ch == u'+');
                return !sign && (ch < u'0' || ch > u'9');
            });
            attr->SetIntValue(CrtParse::ToInt(QStringView(text_ + pos_, static_cast<qsizetype>(n))));
            // Signs and digits contain no line ends, so position and column can both move by n
            // without Consume.
            pos_ += n;
            column_ += static_cast<int>(n);
            const char16_t ch = PeekChar();
            if (ch == 0) {
                Report(102, QStringLiteral("Unexpected end of buffer while parsing integer."));
                return nullptr;
            }
            if (!IsNameEnd(ch)) {
                Report(109, QStringLiteral("Bad integer value (element %1, name %2).").arg(*name, *attrName));
                return nullptr;
            }
        } else {
            return unexpected();
        }
        attributes_.push_back(attr);
    }
}

bool ZuXmlParser::ParseEndTag(const QString** name)
{
    *name = nullptr;
    SkipBlanks();
    const char16_t first = PeekChar();
    if (first == 0) {
        Report(102, QStringLiteral("Unexpected end of buffer while parsing endtag."));
        return false;
    }
    // Nothing between the slash and the bracket is an error of its own, reported before an empty
    // name could be interned.
    if (first == u'>') {
        Report(106, QStringLiteral("Missing end tag name."));
        return false;
    }
    // The name is everything up to a blank or '>', taken whole and shared
    // with the start tag's name.
    const int64_t n = ScanTo(pos_, [](char16_t c) { return c == 0 || IsBlank(c) || c == u'>'; });
    *name = Intern(n);
    if (PeekChar() == 0) {
        Report(102, QStringLiteral("Unexpected end of buffer while parsing endtag."));
        return false;
    }
    SkipBlanks();
    const char16_t c = PeekChar();
    if (c == u'>') {
        ReadChar();
        return true;
    }
    if (c == 0)
        Report(102, QStringLiteral("Unexpected end of buffer while parsing endtag."));
    else
        Report(104, QStringLiteral("Missing end bracket while parsing end tag '%1'.").arg(**name));
    return false;
}

// Looks for the terminator and makes a node of the text before it. With a comment text that ends
// in three hyphens and a bracket, the try at the first hyphen fails, from becomes 1, the next try
// matches and the node keeps one hyphen.
ZuXmlNode* ZuXmlParser::ReadUntil(QStringView terminator, int kind, const QString& endMessage)
{
    const int n = static_cast<int>(terminator.size());
    for (int64_t from = 0;;) {
        // Runs up to the terminator's first character are taken whole.
        const int64_t k = ScanToEither(terminator[0].unicode(), 0, from);
        if (PeekChar(k) == 0) {
            // Moves to the end of the input first, so that the report gives the place where the
            // input ran out and not the start of the construct.
            Consume(k);
            Report(102, endMessage);
            return nullptr;
        }
        bool match = true;
        for (int i = 1; i < n && match; ++i) match = PeekChar(k + i) == terminator[i];
        if (match) {
            // TakeRun leaves the position on the terminator, which the next step reads away. The
            // node holds neither the opening nor the closing characters.
            ZuXmlNode* node = store_.NewText(kind, TakeRun(k));
            ReadChars(n);
            return node;
        }
        from = k + 1;
    }
}

ZuXmlNode* ZuXmlParser::ParseProcessingInstruction()
{
    return ReadUntil(u"?>", ZUXML_PROCINST,
                     QStringLiteral("Unexpected end of buffer while parsing processing instruction."));
}

ZuXmlNode* ZuXmlParser::ParseComment()
{
    return ReadUntil(u"-->", ZUXML_COMMENT,
                     QStringLiteral("Unexpected end of buffer while parsing comment."));
}

ZuXmlNode* ZuXmlParser::ParseMarkup()
{
    static const char16_t kCData[] = u"[CDATA[";
    bool cdata = true;
    // The opening bracket and exclamation mark are already gone. PeekChar consumes nothing, so if
    // this is not CDATA the declaration below is read from its first character.
    for (int k = 0; k < 7 && cdata; ++k) cdata = PeekChar(k) == kCData[k];
    if (cdata) {
        ReadChars(7);
        return ReadUntil(u"]]>", ZUXML_CDATA, QStringLiteral("Unexpected end of buffer while CDATA."));
    }
    // A declaration ends at the first '>' outside quotes and its internal subset.
    QString text;
    // In a DOCTYPE with an ELEMENT declaration in square brackets, the inner closing bracket is
    // met with brackets at 1 and kept as text; after the square bracket closes the count is 0 and
    // the next one ends the markup. Inside quotes neither kind is counted.
    int brackets = 0;
    char16_t quote = 0;
    for (;;) {
        const char16_t c = PeekChar();
        if (c == 0) {
            Report(102, text.startsWith(QStringLiteral("DOCTYPE"))
                            ? QStringLiteral("Unexpected end of buffer while parsing DOCTYPE entry.")
                            : QStringLiteral("Unexpected end of buffer while parsing markup."));
            return nullptr;
        }
        ReadChar();
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'[') {
            ++brackets;
        } else if (c == u']') {
            --brackets;
        } else if (c == u'>' && brackets <= 0) {
            return store_.NewText(ZUXML_MARKUP, text);
        }
        text += QChar(c == u'\r' ? u'\n' : c);
    }
}

// Unlike ZuXml::DecodeEntities this reports what it cannot decode, with code 108, and keeps the
// ampersand as text. These reports do not fail the parse. The run was already taken, so they give
// the place where it ends.
QString ZuXmlParser::DecodeTextEntities(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != u'&') {
            // The run up to the next entity goes in whole.
            qsizetype next = raw.indexOf(u'&', i);
            if (next < 0) next = raw.size();
            out += raw.mid(i, next - i);
            i = next - 1;
            continue;
        }
        qsizetype end = i + 1;
        while (end < raw.size() && raw[end] != u';' && raw[end] != u'&' && !IsBlank(raw[end].unicode()))
            ++end;
        const QStringView name = raw.mid(i + 1, end - i - 1);
        if (end >= raw.size() || raw[end] != u';') {
            Report(108, QStringLiteral("Missing ';' on character entity '&%1'.").arg(name));
            out += c;
            // Only the ampersand is dealt with here; the characters after it are read again as
            // ordinary text. A lone ampersand between blanks gives a report with an empty name and
            // stays in the text.
            continue;
        }
        if (const char16_t* rep = PredefinedEntity(name)) {
            out += QStringView(rep);
            i = end;
            continue;
        }
        bool ok = false;
        uint32_t cp = 0;
        if (name.size() >= 2 && name[0] == u'#') {
            if (name[1] == u'x' || name[1] == u'X')
                cp = name.mid(2).toUInt(&ok, 16);
            else
                cp = name.mid(1).toUInt(&ok, 10);
            // Zero would end the text for the reader, and surrogates or values above 0x10FFFF are
            // no characters. Such references are reported and kept as written, where DecodeCharRef
            // puts U+FFFD for the last two.
            ok = ok && cp != 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (ok) {
            AppendCodePoint(out, cp);
            i = end;
            continue;
        }
        Report(108, QStringLiteral("Bad character entity '&%1;' encountered.").arg(name));
        out += c;
    }
    return out;
}

ZuXmlNode* ZuXmlParser::ParseTextObject()
{
    const Run scanned = ScanRun(u'<');
    const int64_t n = scanned.n;
    // ScanRun can shift the window, so the start is read after it and before the text is taken.
    const int64_t start = pos_;
    const QStringView raw = TakeScanned(scanned);
    if (!scanned.amp) {
        // ASCII text without entities stays in a held document, line ends
        // as written (read as LF when taken).
        if (const char* held = HeldText(start, n))
            return store_.NewTextAt(ZUXML_TEXT, held, static_cast<size_t>(n), scanned.cr);
    }
    // Line ends are evened out before entities are decoded. A CR written as a character reference
    // therefore stays a CR, while one standing in the document becomes LF.
    const QStringView run = scanned.cr ? Normalized(raw) : raw;
    if (!scanned.amp) return store_.NewText(ZUXML_TEXT, run);
    return store_.NewText(ZUXML_TEXT, DecodeTextEntities(run));
}

// ---------------------------------------------------------------------------
// The content loop

int ZuXmlParser::ParseChildren(ZuXmlElement* element, int depth)
{
    // Remembers which call began the discarding, so that only that level ends it again and nested
    // elements cannot switch it off early.
    bool setDiscarding = false;
    const bool tracked = !discarding_;
    if (tracked) {
        if (OnStartElement(element, depth)) {
            discarding_ = true;
            setDiscarding = true;
        }
        // Pushed only outside discarded content, and popped under the same condition below, so
        // names_ keeps matching the open elements that OnStartElement was told about.
        names_.push_back(element->NamePtr());
    }

    bool ok = true;
    bool endedByTag = false;
    atContentStart_ = depth > 0;
    while (ok) {
        const Token token = NextToken();
        if (token == kTokNone) break;
        // What this token makes is given back to the store unless it stays
        // in the tree.
        const ZuXmlStore::Mark mark = store_.GetMark();
        switch (token) {
            case kTokStartTag: {
                bool emptyTag = false;
                ZuXmlElement* child = ParseStartTag(&emptyTag);
                if (!child) {
                    store_.Rewind(mark);
                    ok = false;
                    break;
                }
                if (!emptyTag) {
                    // The document level has depth 0. An element with content may stand at depth
                    // 1999; at 2000 it is refused, while an empty-element tag there still passes
                    // because it needs no further call.
                    if (depth + 1 >= kMaxDepth) {
                        Report(106, QStringLiteral("Elements nested too deeply."));
                        ok = false;
                    } else if (!ParseChildren(child, depth + 1)) {
                        ok = false;
                    }
                    if (!ok) {
                        // Gives back the child with everything below it. The failure goes up
                        // through all levels this way, so root_ keeps just the top-level nodes
                        // that were finished before it.
                        store_.Rewind(mark);
                        break;
                    }
                }
                // Content of a discarded element is parsed to find its end, then thrown away
                // without a call of OnElement. The element that began the discarding is past this
                // test, since its own ParseChildren has already reset the flag.
                if (discarding_) {
                    store_.Rewind(mark);
                    break;
                }
                // The parent is set before OnElement so that the handler can look upwards; the
                // child joins its parent's list only if the handler lets it stay.
                child->SetParent(element);
                if (OnElement(child, depth + 1))
                    store_.Rewind(mark);
                else
                    ZuXmlStore::AppendChild(element, child);
                break;
            }
            case kTokEndTag: {
                const QString* name = nullptr;
                if (!ParseEndTag(&name)) {
                    ok = false;
                    break;
                }
                // At the top level there is no element to close, so a stray end tag is a warning
                // and reading goes on.
                if (depth == 0) {
                    Report(201, QStringLiteral("Unexpected end tag '%1'.").arg(*name));
                    break;
                }
                // Names are shared, so a matching end tag is mostly the same name.
                const QString* open = element->NamePtr();
                // Equal pointers settle the usual case without comparing text. Otherwise letter
                // case is ignored, so an element opened as key may be closed as KEY.
                if (name == open || (open && name->compare(*open, Qt::CaseInsensitive) == 0)) {
                    endedByTag = true;
                    break;
                }
                Report(107, QStringLiteral("Expecting end tag '%1'. Found end tag '%2' instead.")
                                .arg(element->GetName(), *name));
                ok = false;
                break;
            }
            case kTokProcInst:
            case kTokComment:
            case kTokMarkup:
            case kTokText:
            case kTokEquals:
            case kTokQuote: {
                ZuXmlNode* node = nullptr;
                if (token == kTokProcInst)
                    node = ParseProcessingInstruction();
                else if (token == kTokComment)
                    node = ParseComment();
                else if (token == kTokMarkup)
                    node = ParseMarkup();
                else
                    node = ParseTextObject();
                if (!node) {
                    store_.Rewind(mark);
                    if (!discarding_) ok = false;
                    break;
                }
                if (discarding_)
                    store_.Rewind(mark);
                else
                    ZuXmlStore::AppendChild(element, node);
                break;
            }
            default:
                // Reached by a closing bracket, an empty-tag close or a comment close at the start
                // of a piece of content. Within a text they do no harm, as a text runs on to the
                // next less-than sign.
                Report(106, QStringLiteral("Unexpected token."));
                ok = false;
                break;
        }
        if (endedByTag) break;
    }

    if (setDiscarding) discarding_ = false;
    if (tracked && !discarding_) {
        // Also called when the content failed, so each OnStartElement has its OnEndElement.
        OnEndElement(element, depth);
        names_.pop_back();
    }
    if (!ok) return 0;
    // Running out of tokens is the normal end for the document level only. For an element it means
    // that the end tag never came, or that the parse was cancelled.
    if (depth == 0 || endedByTag) return 1;
    Report(107, QStringLiteral("Missing end tag '%1'.").arg(element->GetName()));
    return 0;
}
