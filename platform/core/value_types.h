#pragma once
// Plain value types with the exact sizes and field order of the Windows
// records that the system keeps in its files, settings and packed DIBs.
// Fields are fixed-width (Windows LONG is 32 bits, WCHAR 16 bits), so the
// in-memory layout on x86-64 and AArch64 Linux equals the stored one; the
// byte functions below still read and write field by field, little-endian,
// so no caller ever depends on that.

#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using WCHAR = char16_t;
using COLORREF = uint32_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct POINT {
    LONG x = 0;
    LONG y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
    friend bool operator==(const SIZE&, const SIZE&) = default;
};

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};

// COLORREF is 0x00BBGGRR; the system also keeps an alpha in the top byte
// of its "engine colours", so the helpers never assume it is zero.
constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>(static_cast<BYTE>(r)) | (static_cast<COLORREF>(static_cast<BYTE>(g)) << 8) |
           (static_cast<COLORREF>(static_cast<BYTE>(b)) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
// The top byte of a COLORREF (alpha of an engine colour, 0 for plain colours).
constexpr BYTE GetAValue(COLORREF c) { return static_cast<BYTE>((c >> 24) & 0xFF); }

constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    WCHAR lfFaceName[LF_FACESIZE] = {};
};

// The 8-bit form: face name in the system code page.
struct LOGFONTA {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;

struct BITMAPINFOHEADER {
    DWORD biSize = 40;
    LONG biWidth = 0;
    LONG biHeight = 0;
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = BI_RGB;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};

struct RGBQUAD {
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
    friend bool operator==(const RGBQUAD&, const RGBQUAD&) = default;
};

// 100-nanosecond intervals since 1601-01-01 UTC, split in two 32-bit halves.
struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
    friend bool operator==(const FILETIME&, const FILETIME&) = default;
};

struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;
    WORD wDayOfWeek = 0;  // 0 = Sunday
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
    friend bool operator==(const SYSTEMTIME&, const SYSTEMTIME&) = default;
};

struct GUID {
    DWORD Data1 = 0;
    WORD Data2 = 0;
    WORD Data3 = 0;
    BYTE Data4[8] = {};
    friend bool operator==(const GUID&, const GUID&) = default;
};

static_assert(sizeof(POINT) == 8 && sizeof(SIZE) == 8 && sizeof(RECT) == 16);
static_assert(sizeof(LOGFONTW) == 92 && offsetof(LOGFONTW, lfFaceName) == 28);
static_assert(sizeof(LOGFONTA) == 60);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4 && sizeof(FILETIME) == 8);
static_assert(sizeof(SYSTEMTIME) == 16 && sizeof(GUID) == 16);

// FILETIME as one 64-bit count and back.
constexpr uint64_t FileTimeToU64(const FILETIME& ft)
{
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
constexpr FILETIME U64ToFileTime(uint64_t v)
{
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

// Stored forms: little-endian, field by field. The readers take exactly the
// record's size and answer false (leaving the output untouched) for a
// shorter input.
namespace StoredForm {

constexpr int kLogFontWSize = 92;
constexpr int kLogFontASize = 60;
constexpr int kBitmapInfoHeaderSize = 40;
constexpr int kSystemTimeSize = 16;
constexpr int kGuidSize = 16;

QByteArray Write(const POINT& v);
QByteArray Write(const SIZE& v);
QByteArray Write(const RECT& v);
QByteArray Write(const LOGFONTW& v);
QByteArray Write(const LOGFONTA& v);
QByteArray Write(const BITMAPINFOHEADER& v);
QByteArray Write(const RGBQUAD& v);
QByteArray Write(const FILETIME& v);
QByteArray Write(const SYSTEMTIME& v);
QByteArray Write(const GUID& v);

bool Read(const void* data, qsizetype size, POINT& out);
bool Read(const void* data, qsizetype size, SIZE& out);
bool Read(const void* data, qsizetype size, RECT& out);
bool Read(const void* data, qsizetype size, LOGFONTW& out);
bool Read(const void* data, qsizetype size, LOGFONTA& out);
bool Read(const void* data, qsizetype size, BITMAPINFOHEADER& out);
bool Read(const void* data, qsizetype size, RGBQUAD& out);
bool Read(const void* data, qsizetype size, FILETIME& out);
bool Read(const void* data, qsizetype size, SYSTEMTIME& out);
bool Read(const void* data, qsizetype size, GUID& out);

template <typename T>
bool Read(const QByteArray& bytes, T& out)
{
    return Read(bytes.constData(), bytes.size(), out);
}

}  // namespace StoredForm
