#pragma once
// The one place where the system's colour words meet Qt's colours.
// COLORREF is 0x00BBGGRR. An engine colour is a COLORREF whose non-zero top
// byte is an alpha (0 meaning opaque); GDI itself ignores the top byte.

#include <QtGui/QColor>
#include <QtGui/QRgb>

#include "platform/core/value_types.h"

// GDI reading: the top byte is ignored, the colour is opaque.
inline QRgb ColorRefToQRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline QColor ColorRefToQColor(COLORREF c) { return QColor::fromRgb(ColorRefToQRgb(c)); }
inline COLORREF QRgbToColorRef(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }
inline COLORREF QColorToColorRef(const QColor& c) { return QRgbToColorRef(c.rgb()); }

// Engine reading: a non-zero top byte is the alpha.
inline QColor EngineColorToQColor(COLORREF c)
{
    const int a = GetAValue(c);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c), a == 0 ? 255 : a);
}
inline COLORREF QColorToEngineColor(const QColor& c)
{
    const int a = c.alpha();
    return RGB(c.red(), c.green(), c.blue()) | (a == 255 ? 0u : static_cast<COLORREF>(a == 0 ? 1 : a) << 24);
}

// 0xAARRGGBB, the word GDI+ and QRgb share.
inline uint32_t ColorRefToArgb(COLORREF c, int alpha = 255)
{
    return (static_cast<uint32_t>(alpha & 0xFF) << 24) | (GetRValue(c) << 16) | (GetGValue(c) << 8) |
           GetBValue(c);
}
inline COLORREF ArgbToColorRef(uint32_t argb)
{
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}
