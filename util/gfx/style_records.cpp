#include "util/gfx/style_records.h"

QString StyleCaptionText(const char16_t (&caption)[kStyleCaptionUnits])
{
    int n = 0;
    while (n < kStyleCaptionUnits && caption[n] != 0) ++n;
    return QString::fromUtf16(caption, n);
}

void StyleCaptionSet(char16_t (&caption)[kStyleCaptionUnits], const QString& text)
{
    std::memset(caption, 0, sizeof(caption));
    qsizetype n = std::min<qsizetype>(text.size(), kStyleCaptionUnits - 1);
    // A high surrogate whose partner does not fit would leave a broken character.
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate()) --n;
    std::memcpy(caption, text.utf16(), size_t(n) * sizeof(char16_t));
}
