// Text forms of the annotation records and colours. Numbers are read by
// the locale-free C-runtime parsers and written with QString::asprintf,
// which never uses the process locale.

#include "engine/db/qem_db_text_forms.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "platform/core/crt_parse.h"
#include "util/core/zu_str_number.h"

namespace {

// `last` is the thirteenth number of a font text and `next` the token after
// it, both views into one text.
bool EmptyFaceBefore(QStringView last, QStringView next)
{
    const char16_t* gap = last.utf16() + last.size();
    if (next.utf16() - gap != 2 || next.size() != 8) return false;
    for (const QChar c : next)
        if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f')) return false;
    return true;
}

int32_t Int(QStringView t) { return CrtParse::ToLong(t); }
// Numbers written with %u read back as the same 32 bits.
int32_t UInt(QStringView t) { return static_cast<int32_t>(CrtParse::ToULong(t)); }
uint8_t Byte(QStringView t) { return static_cast<uint8_t>(CrtParse::ToLong(t)); }
double Real(QStringView t) { return CrtParse::ToDouble(t); }

// A text size is written back with "%5.3f": an infinity would come out as
// "inf", which the size's own separator 'f' cuts apart, and the digits of a
// huge value would overrun the 255 characters read back. No text is that
// large, so sizes keep to +-1e15 (NaN stays NaN, which reads back).
double SizeReal(QStringView t) { return std::clamp(Real(t), -1e15, 1e15); }

// Qt writes -0.0 as "0.00" but -0.001 as "-0.00": a value that rounds to
// zero is written as zero, so that its text reads back to the same text.
double Written(double v, int decimals) { return std::fabs(v) < (decimals == 3 ? 0.0005 : 0.005) ? 0.0 : v; }

float ToFloat(double x)
{
    if (std::isnan(x)) return static_cast<float>(x);
    return static_cast<float>(std::clamp(x, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

int32_t TruncInt(double x)
{
    if (std::isnan(x)) return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(x), -2147483648.0, 2147483647.0));
}

uint8_t TruncByte(double x)
{
    if (!std::isfinite(x) || std::fabs(x) >= 9.2e18) return 0;
    return static_cast<uint8_t>(static_cast<int64_t>(x));
}

QString Face(const LOGFONTW& f)
{
    int n = 0;
    while (n < 32 && f.lfFaceName[n]) ++n;
    return QString::fromUtf16(f.lfFaceName, n);
}

}  // namespace

std::vector<QStringView> SplitDbText(const QString& text, int room, const char16_t* separators, int limit)
{
    const QStringView view = QStringView(text).left(room);
    const QStringView seps(separators);
    std::vector<QStringView> tokens;
    qsizetype i = 0;
    while (i < view.size() && static_cast<int>(tokens.size()) < limit) {
        while (i < view.size() && seps.contains(view[i])) ++i;
        if (i >= view.size()) break;
        const qsizetype start = i;
        while (i < view.size() && !seps.contains(view[i])) ++i;
        tokens.push_back(view.mid(start, i - start));
    }
    return tokens;
}

QString FontFaceText(const DbFontFaceRecord& r, bool withFlags)
{
    if (r.tag != 108) return {};
    const LOGFONTW& f = r.font;
    QString s =
        QString::asprintf("%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:", f.lfHeight, f.lfWidth, f.lfEscapement,
                          f.lfOrientation, f.lfWeight, f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet,
                          f.lfOutPrecision, f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily) +
        Face(f);
    if (withFlags) s += QString::asprintf(":%08x", r.flags);
    return s;
}

QString ColorText(uint32_t value, bool cmyk)
{
    if (cmyk)
        return QString::asprintf("%3d: %3d: %3d: %3d", value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF,
                                 value & 0xFF);
    return QString::asprintf("%3d: %3d: %3d", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QString TextSizeText(const DbTextSizeRecord& r)
{
    if (r.tag != 40) return {};
    return QString::asprintf("%5.3f:%5.3f:%5.3f:%d", Written(r.H, 3), Written(r.W, 3), Written(r.P, 3), r.F);
}

QString ScaleCtrlText(const DbScaleCtrlRecord& r)
{
    return QString::asprintf("%d,%.2f,%.2f", r.ctrl, Written(r.minDenomi, 2), Written(r.maxDenomi, 2));
}

QString TextBoxText(const DbTextBoxRecord& r)
{
    if (r.tag != 104) return {};
    const auto d = [](float f) { return Written(f, 2); };
    const uint32_t p5 = (static_cast<uint32_t>(r.p6) & 0x80000000u) ? 0 : 1;
    return QString::asprintf(
        "%d,%u,%u,%.2f,%u,%u,%.2f,%.2f,%.2f,%u,%u,%.2f,%u,%d,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%u,%u,%u,%."
        "2f,%u",
        r.p1, static_cast<uint32_t>(r.p2), static_cast<uint32_t>(r.p3), d(r.p4), p5,
        static_cast<uint32_t>(r.p6), d(r.p7), d(r.first[0]), d(r.second[0]), static_cast<uint32_t>(r.p10),
        static_cast<uint32_t>(r.p11), d(r.p12), unsigned{r.p13}, r.p14, d(r.first[1]), d(r.second[1]),
        d(r.first[2]), d(r.second[2]), d(r.first[3]), d(r.second[3]), d(r.p21), unsigned{r.p22},
        unsigned{r.p23}, unsigned{r.p24}, d(r.p25), unsigned{r.p26});
}

QString TextAttribText(const DbTextAttribRecord& r)
{
    if (r.tag != 316) return {};
    const QString font = r.font.tag == 108 ? FontFaceText(r.font, false) : QStringLiteral("FontFace()");
    const QString size = r.size.tag == 40 ? TextSizeText(r.size) : QStringLiteral("FontSize()");
    const QString box = r.box.tag == 104 ? TextBoxText(r.box) : QStringLiteral("TextBox()");
    return QString::number(r.value8) + u';' + font + u';' + QString::number(r.value124) + u';' + size + u';' +
           box + u';' + ScaleCtrlText(r.scale) + u';' +
           QString::asprintf("%.2f;%d;%d", Written(r.value284, 2), r.value296, r.value292);
}

int ParseFontFaceText(const QString& text, DbFontFaceRecord& out)
{
    out = DbFontFaceRecord{};
    const auto t = SplitDbText(text, 2047, u":", 15);
    // Thirteen numbers and a separator: the form without flags (inside a
    // text attribute) of a record whose face name is empty.
    const QStringView whole = QStringView(text).left(2047);
    const bool facelessNoFlags =
        t.size() == 13 && t[12].utf16() + t[12].size() < whole.utf16() + whole.size();
    if (t.size() < 14 && !facelessNoFlags) return 0;
    out.tag = 108;
    LOGFONTW& f = out.font;
    f.lfHeight = Int(t[0]);
    f.lfWidth = Int(t[1]);
    f.lfEscapement = Int(t[2]);
    f.lfOrientation = Int(t[3]);
    f.lfWeight = Int(t[4]);
    BYTE* bytes[] = {&f.lfItalic,       &f.lfUnderline,     &f.lfStrikeOut, &f.lfCharSet,
                     &f.lfOutPrecision, &f.lfClipPrecision, &f.lfQuality,   &f.lfPitchAndFamily};
    for (int k = 0; k < 8; ++k) *bytes[k] = Byte(t[5 + static_cast<size_t>(k)]);
    // A record without a face name is written "...:13th::flags": the run of
    // separators would swallow the empty name and make the flag word the
    // face. Two separators right after the thirteenth number, then a lone
    // eight-digit hex word, is that written form.
    QStringView faceToken = t.size() > 13 ? t[13] : QStringView();
    QStringView flagToken = t.size() > 14 ? t[14] : QStringView();
    if (t.size() == 14 && EmptyFaceBefore(t[12], t[13])) {
        flagToken = faceToken;
        faceToken = QStringView();
    }
    QStringView face = faceToken.left(31);
    if (face.size() == 31 && face.back().isHighSurrogate()) face.chop(1);
    std::copy(face.utf16(), face.utf16() + face.size(), f.lfFaceName);
    if (!flagToken.isNull()) out.flags = static_cast<uint32_t>(ZuStr::ParseHex(flagToken.toString()));
    return 1;
}

int ParseColorText(const QString& text, uint32_t& value, int cmyk)
{
    const auto t = SplitDbText(text, 255, u" RGBCMYK(,)[];:rgbcmyk", 4);
    if (cmyk) {
        if (t.size() < 4) return 0;
        value =
            uint32_t{Byte(t[0])} << 24 | uint32_t{Byte(t[1])} << 16 | uint32_t{Byte(t[2])} << 8 | Byte(t[3]);
        return 1;
    }
    if (t.size() < 3) return 0;
    value = uint32_t{Byte(t[0])} | uint32_t{Byte(t[1])} << 8 | uint32_t{Byte(t[2])} << 16;
    return 1;
}

int ParseTextSizeText(const QString& text, DbTextSizeRecord& out)
{
    out = DbTextSizeRecord{};
    const auto t = SplitDbText(text, 255, u" HWPF(,)[];:hwpf", 4);
    if (t.size() < 3) return 0;
    out.tag = 40;
    out.H = SizeReal(t[0]);
    out.W = SizeReal(t[1]);
    out.P = SizeReal(t[2]);
    out.F = t.size() > 3 ? Int(t[3]) : 0;
    return 1;
}

int ParseScaleCtrlText(const QString& text, DbScaleCtrlRecord& out)
{
    out = DbScaleCtrlRecord{};
    const auto t = SplitDbText(text, 255, u" HWP(,)[];:hwp", 3);
    if (t.size() < 3) return 0;
    out.ctrl = Int(t[0]);
    out.minDenomi = ToFloat(Real(t[1]));
    out.maxDenomi = ToFloat(Real(t[2]));
    return 1;
}

int ParseTextBoxText(const QString& text, DbTextBoxRecord& out)
{
    out = DbTextBoxRecord{};
    const auto t = SplitDbText(text, 1023, u" (,)[];:hwp", 30);
    if (t.size() < 13) return 0;
    const auto f = [&t](size_t position) { return ToFloat(Real(t[position - 1])); };
    const auto b = [&t](size_t position) { return TruncByte(Real(t[position - 1])); };
    out.tag = 104;
    out.p1 = Int(t[0]);
    out.p2 = UInt(t[1]);
    out.p3 = UInt(t[2]);
    out.p4 = f(4);
    out.p6 = UInt(t[5]);
    if (Int(t[4]) == 0) out.p6 = static_cast<int32_t>(static_cast<uint32_t>(out.p6) | 0x80000000u);
    out.p7 = f(7);
    out.first[0] = f(8);
    out.second[0] = f(9);
    out.p10 = UInt(t[9]);
    out.p11 = UInt(t[10]);
    out.p12 = f(12);
    out.p13 = b(13);
    out.p14 = 1;
    if (t.size() >= 20) {
        out.p14 = TruncInt(Real(t[13]));
        out.first[1] = f(15);
        out.second[1] = f(16);
        out.first[2] = f(17);
        out.second[2] = f(18);
        out.first[3] = f(19);
        out.second[3] = f(20);
    }
    if (t.size() >= 26) {
        out.p21 = f(21);
        out.p22 = b(22);
        out.p23 = b(23);
        out.p24 = b(24);
        out.p25 = f(25);
        out.p26 = b(26);
    }
    return 1;
}

int ParseTextAttribText(const QString& text, DbTextAttribRecord& out)
{
    out = DbTextAttribRecord{};
    const auto t = SplitDbText(text, 2047, u";", 9);
    if (t.size() < 9) return 0;
    out.tag = 316;
    out.value8 = Int(t[0]);
    ParseFontFaceText(t[1].toString(), out.font);
    out.font.tag = 108;
    out.value124 = static_cast<uint32_t>(UInt(t[2]));
    ParseTextSizeText(t[3].toString(), out.size);
    out.size.tag = 40;
    ParseTextBoxText(t[4].toString(), out.box);
    out.box.tag = 104;
    ParseScaleCtrlText(t[5].toString(), out.scale);
    out.value284 = Real(t[6]);
    out.value296 = Byte(t[7]);
    out.value292 = Int(t[8]);
    return 1;
}

COLORREF CmykToColorRef(uint32_t cmyk)
{
    const int k = static_cast<int>(cmyk & 0xFF);
    const auto channel = [k](uint32_t x) {
        int t = static_cast<int>(x) * (100 - k) / 100 + k;
        if (t > 100) t = 100;
        return static_cast<uint32_t>(static_cast<uint8_t>(static_cast<uint8_t>(100 - t) * 255 / 100));
    };
    return channel(cmyk >> 24) | channel((cmyk >> 16) & 0xFF) << 8 | channel((cmyk >> 8) & 0xFF) << 16;
}

uint32_t ColorRefToCmyk(COLORREF color)
{
    const int r = static_cast<int>(color & 0xFF), g = static_cast<int>((color >> 8) & 0xFF),
              b = static_cast<int>((color >> 16) & 0xFF);
    const int k = std::min({255 - r, 255 - g, 255 - b});
    if (k == 255) return 100;
    const auto part = [k](int x) {
        return static_cast<uint32_t>(static_cast<uint8_t>((255 - x - k) * 100 / (255 - k)));
    };
    return part(r) << 24 | part(g) << 16 | part(b) << 8 | static_cast<uint8_t>(k * 100 / 255);
}
