/*
 * Gathers a document's title, author, tool and rights texts from two sources that are read
 * independently. Read loads the whole file within a size limit and hands the bytes to ReadBytes,
 * which clears the object and fills the parts named by its flags. Dictionary keys are found by
 * plain substring search and their values pass through DecodeLiteral or DecodeHex; the XMP packet
 * is cut out, parsed and walked down to its descriptions. The two sources fill separate fields,
 * and the getters choose between them.
 */
#include "engine/raster/pdf_doc_info.h"

#include <QtCore/QFile>
#include <QtCore/QStringDecoder>

#include "util/core/zu_profile.h"
#include "util/core/zu_str_codepage.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_values.h"

namespace {

// A slash is a stop because it begins the next key's name. A value that holds one itself is
// handled by ReadBytes, which widens its range stop by stop.
bool IsStop(char c) { return c == 0 || c == '\r' || c == '\n' || c == '/'; }

// The next stop at or after from; the end of the bytes when there is none.
qsizetype NextStop(const QByteArray& bytes, qsizetype from)
{
    while (from < bytes.size() && !IsStop(bytes[from])) ++from;
    return from;
}

// The first bracketed text of two characters or more in [from, to): its
// inside to *inside, true for parentheses; *end gets the closing bracket's
// position + 1. -1 when there is none.
int FindBracketed(const QByteArray& bytes, qsizetype from, qsizetype to, QByteArray* inside, qsizetype* end)
{
    qsizetype i = from;
    while (i < to) {
        const char c = bytes[i];
        if (c == '(' || c == '<') {
            const char close = c == '(' ? ')' : '>';
            qsizetype j = i + 1;
            while (j < to && bytes[j] != close) ++j;
            // The value may merely be cut by a stop, so -1 lets ReadBytes try again with a wider
            // range.
            if (j >= to) return -1;
            if (j - i - 1 >= 2) {
                *inside = bytes.mid(i + 1, j - i - 1);
                *end = j + 1;
                return c == '(' ? 1 : 0;
            }
            i = j + 1;  // an empty or one-character value is passed over
        } else {
            ++i;
        }
    }
    return -1;
}

QString Utf8OrAnsi(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call. The conversion runs on assignment to text, so hasError has to come after it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    QString ansi;
    ZuStr::AnsiToCStringN(bytes.constData(), int(bytes.size()), ansi);
    return ansi;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Named(const ZuXmlElement* e, const char* name)
{
    return e && e->GetNameView().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The type test skips nodes that are not elements and makes the downcast valid. e must not be
// null.
template <typename F>
void ForChildElements(const ZuXmlElement* e, F f)
{
    for (int i = 0; i < e->GetChildCount(); ++i) {
        const ZuXmlNode* node = e->GetChild(i);
        if (node && node->GetObjectType() == ZUXML_ELEMENT) f(static_cast<const ZuXmlElement*>(node));
    }
}

// The text of the last "rdf:li" beneath e, children before their parents.
void LastListItem(const ZuXmlElement* e, QString& out)
{
    // Each match overwrites out, so the last one met wins; with no match out keeps what it had.
    ForChildElements(e, [&](const ZuXmlElement* child) {
        LastListItem(child, out);
        if (Named(child, "rdf:li")) out = ZuXml::ElementText(child);
    });
}

}  // namespace

QString PdfDocInfo::DecodeLiteral(const QByteArray& bytes)
{
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        QString out;
        for (qsizetype i = 2; i + 1 < n; i += 2) out.append(QChar(char16_t(b[i] | (b[i + 1] << 8))));
        return out;
    }
    // Big-endian text ends at the first zero unit: FE FF 6D 66 00 00 00 41 gives the one character
    // U+6D66. An odd last byte is left out in either byte order.
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        QString out;
        for (qsizetype i = 2; i + 1 < n; i += 2) {
            const char16_t unit = char16_t((b[i] << 8) | b[i + 1]);
            if (!unit) break;
            out.append(QChar(unit));
        }
        return out;
    }
    return Utf8OrAnsi(bytes);
}

QString PdfDocInfo::DecodeHex(const QByteArray& digits)
{
    // Blanks may stand between the digits, so all other characters go first and the fixed steps of
    // four and two below stay aligned.
    QByteArray hex;
    for (const char c : digits)
        if (HexDigit(c) >= 0) hex.append(c);
    if (hex.size() >= 4 && hex.left(4).toLower() == "feff") {
        QString out;
        // Four digits make one UTF-16 unit, so FEFF6D668CC0 gives U+6D66 and U+8CC0; a shorter
        // remainder is dropped.
        for (qsizetype i = 4; i + 3 < hex.size(); i += 4) {
            const char16_t unit = char16_t((HexDigit(hex[i]) << 12) | (HexDigit(hex[i + 1]) << 8) |
                                           (HexDigit(hex[i + 2]) << 4) | HexDigit(hex[i + 3]));
            out.append(QChar(unit));
        }
        return out;
    }
    QByteArray bytes;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        bytes.append(char((HexDigit(hex[i]) << 4) | HexDigit(hex[i + 1])));
    return Utf8OrAnsi(bytes);
}

int PdfDocInfo::Read(const QString& path, int flags)
{
    *this = PdfDocInfo();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    // The product is formed in 64 bits; the default of 256 gives 268435456 bytes, and a setting of
    // 0 refuses every file.
    const int64_t limit =
        int64_t(ZuProfile::GetInt(QStringLiteral("PDFImport"), QStringLiteral("PdfConvMaxMB"), 256)) *
        1048576;
    if (file.size() >= limit) return 0;
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size()) return 0;
    return ReadBytes(bytes, flags);
}

int PdfDocInfo::ReadBytes(const QByteArray& bytes, int flags)
{
    *this = PdfDocInfo();
    int found = 0;
    if (flags & kInfoDictionary) {
        struct Key {
            const char* name;
            QString* value;
        } keys[4] = {
            {"/Title", &title_}, {"/Author", &author_}, {"/Creator", &creator_}, {"/Producer", &producer_}};
        // After a value, the next key is searched from 4096 bytes before that value's end; after a
        // missing key, from the start of the bytes.
        qsizetype from = 0;
        for (const Key& key : keys) {
            const qsizetype at = bytes.indexOf(key.name, from);
            if (at < 0) {
                from = 0;
                continue;
            }
            const qsizetype start = at + qsizetype(qstrlen(key.name));
            qsizetype stop = NextStop(bytes, start);
            qsizetype end = start;
            if (stop - start >= 2) {
                QByteArray inside;
                for (;;) {
                    const int kind = FindBracketed(bytes, start, stop, &inside, &end);
                    if (kind >= 0) {
                        *key.value = kind == 1 ? DecodeLiteral(inside) : DecodeHex(inside);
                        break;
                    }
                    if (stop >= bytes.size()) {
                        end = start;
                        break;
                    }
                    stop = NextStop(bytes, stop + 1);
                }
            }
            // The key's name alone sets the flag, even when no value followed it.
            found |= kInfoDictionary;
            from = std::max<qsizetype>(0, end - 4096);
        }
    }
    if (flags & kXmp) {
        const qsizetype open = bytes.indexOf("<x:xmpmeta");
        const qsizetype close = open >= 0 ? bytes.indexOf("</x:xmpmeta>", open) : -1;
        if (close >= 0) {
            xmp_ = Utf8OrAnsi(bytes.mid(open, close + 12 - open));
            ZuXmlParser parser;
            // A packet that does not parse stays in xmp_. A null root does no harm, since Named is
            // false for null.
            if (parser.ParseText(xmp_)) ReadXmpElement(parser.GetRoot());
            found |= kXmp;
        }
    }
    return found;
}

void PdfDocInfo::ReadXmpElement(const ZuXmlElement* element)
{
    // Descends through these wrappers alone, so a description nested in any other element is not
    // reached.
    if (Named(element, "[Root]") || Named(element, "x:xmpmeta") || Named(element, "rdf:RDF"))
        ForChildElements(element, [&](const ZuXmlElement* child) { ReadXmpElement(child); });
    else if (Named(element, "rdf:Description"))
        ReadDescription(element);
}

void PdfDocInfo::ReadDescription(const ZuXmlElement* description)
{
    // With several descriptions, a later element overwrites the text of an earlier one with the
    // same name.
    ForChildElements(description, [&](const ZuXmlElement* e) {
        if (Named(e, "xmp:CreatorTool"))
            creatorTool_ = ZuXml::ElementText(e);
        else if (Named(e, "pdf:Producer"))
            xmpProducer_ = ZuXml::ElementText(e);
        else if (Named(e, "pdfx:Company"))
            company_ = ZuXml::ElementText(e);
        else if (Named(e, "dc:title"))
            LastListItem(e, xmpTitle_);
        else if (Named(e, "dc:rights"))
            LastListItem(e, rights_);
    });
}
