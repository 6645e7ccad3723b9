#include "engine/paint/elm_style.h"

#include <cstring>

#include "engine/db/qem_db_field.h"

bool ElmStyleCache::Assign(int32_t type, int32_t field, bool validNote)
{
    switch (type) {
        case kFieldFontFace:
            FontFace = field;
            return true;
        case kFieldTextSize:
            TextSize = field;
            return true;
        case kFieldRotation:
            Rotation = field;
            return true;
        case kFieldMask:
            Mask = field;
            return true;
        case kFieldTextAlign:
            TextAlign = field;
            return true;
        case kFieldColor:
            Color = field;
            return true;
        case kFieldCircle:
            for (int32_t& slot : Circle)
                if (slot < 0) {
                    slot = field;
                    break;
                }
            return true;
        case kFieldArcArrow:
            ArcArrow = field;
            return true;
        case kFieldTextBox:
            TextBox = field;
            return true;
        case kFieldChart:
            Chart = field;
            return true;
        case kFieldScaleCtrl:
            ScaleCtrl = field;
            return true;
        case kFieldTextAttrib:
            if (TextAttribCount < kMaxTextAttribs) TextAttrib[size_t(TextAttribCount++)] = field;
            return true;
        case kFieldTextAttribB:
            if (validNote) Notes.push_back(field);
            return true;
        default:
            return false;
    }
}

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
