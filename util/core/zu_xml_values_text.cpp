// The readers of zu_xml_values.h that stand on the text utilities: string
// lists, colours, hexadecimal values, fonts and byte blocks.

#include <cmath>
#include <vector>

#include "platform/core/crt_parse.h"
#include "util/core/zu_binary_codec.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_str_token.h"
#include "util/core/zu_sys_api.h"
#include "util/core/zu_xml_values.h"

namespace {

// Up to `count` integer components of a comma/blank list; missing ones 0.
void Components(QStringView text, int* out, int count)
{
    // Clearing the whole array first lets the loop stop early at the end of the text: "12, 34"
    // read for four components gives 12, 34, 0, 0.
    for (int i = 0; i < count; ++i) out[i] = 0;
    int n = 0;
    qsizetype i = 0;
    while (i < text.size() && n < count) {
        while (i < text.size() && QStringView(u" ,\r\n\t").contains(text[i])) ++i;
        const qsizetype start = i;
        while (i < text.size() && !QStringView(u" ,\r\n\t").contains(text[i])) ++i;
        // The test covers separators at the end of the text, which leave an empty piece. Runs of
        // separators count as one, so "1,,2" yields 1 and 2, and a component left out shifts the
        // later ones forward.
        if (i > start) out[n++] = CrtParse::ToInt(text.mid(start, i - start));
    }
}

bool IsHexColour(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    return i < text.size() && text[i] == u'#';
}

// Red lies in the lowest byte and alpha in the highest: (255, 128, 0, 0) gives 0x000080FF. Each
// component keeps its low eight bits without clamping, so 256 turns into 0 and -1 into 255.
COLORREF Pack(int r, int g, int b, int a)
{
    return static_cast<COLORREF>(r & 0xFF) | (static_cast<COLORREF>(g & 0xFF) << 8) |
           (static_cast<COLORREF>(b & 0xFF) << 16) | (static_cast<COLORREF>(a & 0xFF) << 24);
}

}  // namespace

namespace ZuXml {

// The sign is dropped and the fraction cut off, not rounded: 10 points are 13.33 and give 13, and
// -9 gives 12. Callers that need a sign add it themselves, as ReadFont does for the height.
LONG PointsToPixels(double points)
{
    const double px = std::trunc(std::fabs(points) * 96.0 / 72.0);
    // Converting a double outside the range of LONG is undefined in C++, so large values stop at
    // the maximum and NaN becomes 0 before the cast.
    return px >= 2147483647.0 || std::isnan(px) ? (std::isnan(px) ? 0 : 2147483647) : static_cast<LONG>(px);
}

// Appends to the list without clearing it and returns the list's total size, not the number of
// strings added.
int ParseStringList(QStringView text, QStringList& out)
{
    if (text.isEmpty()) return static_cast<int>(out.size());
    // The tokenizer cuts a private copy; the parser's text stays untouched.
    std::vector<char16_t> copy(text.utf16(), text.utf16() + text.size());
    // The tokenizer gets a bare pointer without a length, and a QStringView need not end in a
    // zero.
    copy.push_back(0);
    char16_t* position = nullptr;
    for (char16_t* token = ZuStr::Tokenize(copy.data(), u" ,\r\n\t", &position); token;
         token = ZuStr::Tokenize(nullptr, u" ,\r\n\t", &position))
        out << QString::fromUtf16(token);
    return static_cast<int>(out.size());
}

COLORREF ParseColorRGBA(QStringView text)
{
    if (IsHexColour(text)) return ZuStr::ParseColor(text.trimmed().toString());
    int c[4];
    Components(text, c, 4);
    return Pack(c[0], c[1], c[2], c[3]);
}

// Alpha is the first number here: "128,255,0,0" gives 0x800000FF. A list of just three numbers is
// still read from alpha on and leaves blue at 0. The '#' form is handled as in ParseColorRGBA.
COLORREF ParseColorARGB(QStringView text)
{
    if (IsHexColour(text)) return ZuStr::ParseColor(text.trimmed().toString());
    int c[4];
    Components(text, c, 4);
    return Pack(c[1], c[2], c[3], c[0]);
}

int AttrHex(const ZuXmlAttribute* attr) { return attr ? ZuStr::ParseHex(AttrText(attr)) : 0; }

// The text goes through the hexadecimal parser, which the name does not show.
int64_t AttrInt64(const ZuXmlAttribute* attr) { return attr ? ZuStr::ParseHex64(AttrText(attr)) : 0; }

QByteArray ElementBinary(const ZuXmlNode* textObject, int compress, const QString& key, int* size)
{
    // Set before the first return, so that a null node or a failed decoding leaves 0 and not the
    // caller's old value.
    if (size) *size = 0;
    if (!textObject) return QByteArray();
    ZuBinaryCodec codec;
    codec.compress = compress;
    if (!key.isEmpty()) codec.SetKey(key);
    // The encoded text is the node's name. Compression and key are set on the codec before this
    // call.
    QByteArray block = codec.DecodeText(textObject->GetName());
    if (block.isEmpty()) return QByteArray();
    if (size) *size = static_cast<int>(block.size());
    return block;
}

int ElementBinaryText(const ZuXmlElement* element, int compress, const QString& key, QString& out)
{
    if (!element) return 0;
    // ElementBinary expects a text node, so the element's text is wrapped in a temporary one that
    // lives until the function ends.
    const ZuXmlNode text(ZUXML_TEXT, ElementText(element));
    const QByteArray block = ElementBinary(&text, compress, key);
    if (block.isEmpty()) return 0;
    // The bytes are taken as UTF-16 units, and an odd last byte is dropped: 5 bytes give 2 units.
    // On the paths that return 0, the caller's string stays as it was.
    out = QString::fromUtf16(reinterpret_cast<const char16_t*>(block.constData()), block.size() / 2);
    return 1;
}

// Starts from the system's GUI font, or a zeroed one if that fails, and lets each known attribute
// replace its field. Absent attributes, or a null element, thus keep the defaults, and the result
// is 1 in either case.
int ReadFont(const ZuXmlElement* element, LOGFONTW* font, COLORREF* colour)
{
    LOGFONTW lf;
    if (!ZuSys::GetDefaultGuiFont(lf)) lf = LOGFONTW();
    if (element) {
        for (int i = 0; i < element->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = element->GetAttribute(i);
            const QString& name = a->GetName();
            auto is = [&](const char* n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
            if (is("Name")) {
                const QString face = AttrString(a);
                ZuStr::CopyN(lf.lfFaceName, reinterpret_cast<const char16_t*>(face.utf16()), LF_FACESIZE);
            } else if (is("Height")) {
                // A negative lfHeight asks Windows for a character height, a positive one for a
                // cell height. "9" becomes -12.
                lf.lfHeight = -PointsToPixels(AttrDouble(a));
            } else if (is("Width")) {
                lf.lfWidth = PointsToPixels(AttrDouble(a));
            } else if (is("Escapement")) {
                lf.lfEscapement = AttrInt(a);
            } else if (is("Orientation")) {
                lf.lfOrientation = AttrInt(a);
            } else if (is("Weight")) {
                lf.lfWeight = AttrInt(a);
            } else if (is("Italic")) {
                lf.lfItalic = static_cast<BYTE>(AttrInt(a));
            } else if (is("Underline")) {
                lf.lfUnderline = static_cast<BYTE>(AttrInt(a));
            } else if (is("Color")) {
                int r = 0, g = 0, b = 0;
                AttrInt3(a, &r, &g, &b);
                // Without a Color attribute the caller's colour stays untouched. Alpha 0 keeps the
                // value non-negative as int32, which WriteFont needs to write it out again.
                if (colour) *colour = Pack(r, g, b, 0);
            }
        }
    }
    if (font) *font = lf;
    return 1;
}

}  // namespace ZuXml
