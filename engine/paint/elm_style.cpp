#include "engine/paint/elm_style.h"

#include <cstring>

int32_t _ELMFONT::Low() const
{
    int32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

int32_t _ELMFONT::High() const
{
    int32_t v;
    std::memcpy(&v, bytes + 4, 4);
    return v;
}

void _ELMFONT::SetRange(int32_t low, int32_t high)
{
    std::memcpy(bytes, &low, 4);
    std::memcpy(bytes + 4, &high, 4);
}

int32_t ElmDispFlags::MapValue(int32_t v) const
{
    for (const _ELMDISPRANGE& r : ranges)
        if (r.low <= v && v <= r.high) return r.value;
    return defaultValue;
}

QString ElmDispFlags::FilterText() const
{
    int n = 0;
    while (n < 16 && text[n]) ++n;
    return QString::fromUtf16(text, n);
}

int FindElmFont(const ElmDispFlags& flags, int32_t v, _ELMFONT& out)
{
    for (const _ELMFONT& f : flags.fonts)
        if (f.Low() <= v && v <= f.High()) {
            out = f;
            return 1;
        }
    return 0;
}
