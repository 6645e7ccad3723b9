// Colour and text-attribute texts never crash their parsers, a refused
// text leaves its record cleared, and an accepted record's written form
// reads back to the same text.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QtCore/QString>

#include "engine/db/qem_db_text_forms.h"

namespace {

template <class R>
bool IsZero(const R& r)
{
    static const R zero{};
    return std::memcmp(&r, &zero, sizeof r) == 0;
}

// Parse, and when accepted write, parse again and write again: the two
// written texts must agree.
template <class R>
void RoundTrip(const QString& text, int (*parse)(const QString&, R&), QString (*write)(const R&))
{
    R r;
    if (!parse(text, r)) {
        if (!IsZero(r)) std::abort();
        return;
    }
    const QString once = write(r);
    R again;
    if (!once.isEmpty() && !parse(once, again)) std::abort();
    if (!once.isEmpty() && write(again) != once) std::abort();
}

QString FontText(const DbFontFaceRecord& r) { return FontFaceText(r); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    switch (data[0] % 6) {
        case 0:
            RoundTrip<DbFontFaceRecord>(text, ParseFontFaceText, FontText);
            break;
        case 1: {
            uint32_t v = 0x12345678;
            const int cmyk = data[0] & 0x80 ? 1 : 0;
            if (!ParseColorText(text, v, cmyk)) {
                if (v != 0x12345678) std::abort();
                break;
            }
            uint32_t again = 0;
            if (!ParseColorText(ColorText(v, cmyk != 0), again, cmyk) || again != v) std::abort();
            CmykToColorRef(v);
            ColorRefToCmyk(v);
            break;
        }
        case 2:
            RoundTrip<DbTextSizeRecord>(text, ParseTextSizeText, TextSizeText);
            break;
        case 3:
            RoundTrip<DbScaleCtrlRecord>(text, ParseScaleCtrlText, ScaleCtrlText);
            break;
        case 4:
            RoundTrip<DbTextBoxRecord>(text, ParseTextBoxText, TextBoxText);
            break;
        default:
            RoundTrip<DbTextAttribRecord>(text, ParseTextAttribText, TextAttribText);
            break;
    }
    return 0;
}
