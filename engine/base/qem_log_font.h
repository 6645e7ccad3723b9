#pragma once
// The stored LOGFONTW (92 bytes) that database, layer and palette records
// embed: once with the face name read up to its terminator, so that a
// record written again compares equal to the one read, and once read as
// stored, every unit kept. Older records embed the 60-byte LOGFONTA, its
// face name in the ANSI code page.

#include "engine/base/qem_record.h"
#include "platform/core/value_types.h"

namespace QemLogFontDetail {

template <bool RawName>
inline constexpr QemField kFields[] = {
    QemF<&LOGFONTW::lfHeight>("Height", 0),
    QemF<&LOGFONTW::lfWidth>("Width", 4),
    QemF<&LOGFONTW::lfEscapement>("Escapement", 8),
    QemF<&LOGFONTW::lfOrientation>("Orientation", 12),
    QemF<&LOGFONTW::lfWeight>("Weight", 16),
    QemF<&LOGFONTW::lfItalic>("Italic", 20),
    QemF<&LOGFONTW::lfUnderline>("Underline", 21),
    QemF<&LOGFONTW::lfStrikeOut>("StrikeOut", 22),
    QemF<&LOGFONTW::lfCharSet>("CharSet", 23),
    QemF<&LOGFONTW::lfOutPrecision>("OutPrecision", 24),
    QemF<&LOGFONTW::lfClipPrecision>("ClipPrecision", 25),
    QemF<&LOGFONTW::lfQuality>("Quality", 26),
    QemF<&LOGFONTW::lfPitchAndFamily>("PitchAndFamily", 27),
    RawName ? QemF<&LOGFONTW::lfFaceName>("FaceName", 28).Raw() : QemF<&LOGFONTW::lfFaceName>("FaceName", 28),
};

}  // namespace QemLogFontDetail

inline constexpr QemLayout<LOGFONTW> kLogFontW{"LOGFONTW", StoredForm::kLogFontWSize,
                                               QemLogFontDetail::kFields<false>};
inline constexpr QemLayout<LOGFONTW> kLogFontWRawName{"LOGFONTW", StoredForm::kLogFontWSize,
                                                      QemLogFontDetail::kFields<true>};

inline constexpr QemField kLogFontAFields[] = {
    QemF<&LOGFONTA::lfHeight>("Height", 0),
    QemF<&LOGFONTA::lfWidth>("Width", 4),
    QemF<&LOGFONTA::lfEscapement>("Escapement", 8),
    QemF<&LOGFONTA::lfOrientation>("Orientation", 12),
    QemF<&LOGFONTA::lfWeight>("Weight", 16),
    QemF<&LOGFONTA::lfItalic>("Italic", 20),
    QemF<&LOGFONTA::lfUnderline>("Underline", 21),
    QemF<&LOGFONTA::lfStrikeOut>("StrikeOut", 22),
    QemF<&LOGFONTA::lfCharSet>("CharSet", 23),
    QemF<&LOGFONTA::lfOutPrecision>("OutPrecision", 24),
    QemF<&LOGFONTA::lfClipPrecision>("ClipPrecision", 25),
    QemF<&LOGFONTA::lfQuality>("Quality", 26),
    QemF<&LOGFONTA::lfPitchAndFamily>("PitchAndFamily", 27),
    QemF<&LOGFONTA::lfFaceName>("FaceName", 28),
};
inline constexpr QemLayout<LOGFONTA> kLogFontA{"LOGFONTA", 60, kLogFontAFields};
