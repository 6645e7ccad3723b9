/*
 * Turns the Windows records into their stored bytes and back. Each Write overload streams the
 * fields through a LeWriter and takes its buffer; the matching Read checks the input's length
 * once, then pulls the same fields in the same order through a LeReader. The order of the fields
 * in these chains is the stored format, so a change to one side must be made to the other as well.
 */
#include "platform/core/value_types.h"

#include <cstring>
#include <type_traits>

namespace {

// Appends integers lowest byte first, whatever the byte order of the machine. The reserve size
// only avoids regrowth; the bytes written are decided by the types of the values streamed in, so a
// field's declared width is part of the format.
class LeWriter {
public:
    explicit LeWriter(qsizetype reserve) { bytes_.reserve(reserve); }
    template <typename T>
    LeWriter& operator<<(T v)
    {
        using U = std::make_unsigned_t<T>;
        U u = static_cast<U>(v);
        for (size_t i = 0; i < sizeof(T); ++i) bytes_.append(static_cast<char>((u >> (8 * i)) & 0xFF));
        return *this;
    }
    // Moves the buffer out, so it is the last call on a writer.
    QByteArray take() { return std::move(bytes_); }

private:
    QByteArray bytes_;
};

// The reverse of LeWriter. It knows no end of input and advances by the size of each target, so
// the caller must have checked the full record length first. Reading single bytes means the data
// needs no alignment.
class LeReader {
public:
    explicit LeReader(const void* data) : p_(static_cast<const unsigned char*>(data)) {}
    template <typename T>
    LeReader& operator>>(T& v)
    {
        using U = std::make_unsigned_t<T>;
        U u = 0;
        // The bytes fe ff ff ff build up 0xFFFFFFFE, which the cast to a signed 32-bit field below
        // turns into -2.
        for (size_t i = 0; i < sizeof(T); ++i) u = static_cast<U>(u | (static_cast<U>(p_[i]) << (8 * i)));
        p_ += sizeof(T);
        v = static_cast<T>(u);
        return *this;
    }

private:
    const unsigned char* p_;
};

// Input longer than the record passes, and the extra bytes are ignored; null is refused whatever
// size is claimed.
bool fits(const void* data, qsizetype size, qsizetype need) { return data != nullptr && size >= need; }

// The part that both font records share: five 32-bit numbers and eight single bytes, 28 bytes in
// all. The face name follows it and is written by the caller, since its character width differs.
template <typename Font>
void writeFontNumbers(LeWriter& w, const Font& v)
{
    w << v.lfHeight << v.lfWidth << v.lfEscapement << v.lfOrientation << v.lfWeight << v.lfItalic
      << v.lfUnderline << v.lfStrikeOut << v.lfCharSet << v.lfOutPrecision << v.lfClipPrecision << v.lfQuality
      << v.lfPitchAndFamily;
}

// Must name the fields in the same order as writeFontNumbers; it leaves the reader at the face
// name, 28 bytes in.
template <typename Font>
void readFontNumbers(LeReader& r, Font& v)
{
    r >> v.lfHeight >> v.lfWidth >> v.lfEscapement >> v.lfOrientation >> v.lfWeight >> v.lfItalic >>
        v.lfUnderline >> v.lfStrikeOut >> v.lfCharSet >> v.lfOutPrecision >> v.lfClipPrecision >>
        v.lfQuality >> v.lfPitchAndFamily;
}

}  // namespace

namespace StoredForm {

QByteArray Write(const POINT& v) { return (LeWriter(8) << v.x << v.y).take(); }
QByteArray Write(const SIZE& v) { return (LeWriter(8) << v.cx << v.cy).take(); }
QByteArray Write(const RECT& v) { return (LeWriter(16) << v.left << v.top << v.right << v.bottom).take(); }

QByteArray Write(const LOGFONTW& v)
{
    LeWriter w(kLogFontWSize);
    writeFontNumbers(w, v);
    // All 32 units are written, including those after the terminator, so the size is fixed: 28 +
    // 32 * 2 = 92.
    for (WCHAR c : v.lfFaceName) w << static_cast<uint16_t>(c);
    return w.take();
}

QByteArray Write(const LOGFONTA& v)
{
    LeWriter w(kLogFontASize);
    writeFontNumbers(w, v);
    // One byte per character here: 28 + 32 = 60.
    for (char c : v.lfFaceName) w << static_cast<uint8_t>(c);
    return w.take();
}

// biSize is written as the record holds it, not set to 40 here.
QByteArray Write(const BITMAPINFOHEADER& v)
{
    return (LeWriter(40) << v.biSize << v.biWidth << v.biHeight << v.biPlanes << v.biBitCount
                         << v.biCompression << v.biSizeImage << v.biXPelsPerMeter << v.biYPelsPerMeter
                         << v.biClrUsed << v.biClrImportant)
        .take();
}

QByteArray Write(const RGBQUAD& v)
{
    return (LeWriter(4) << v.rgbBlue << v.rgbGreen << v.rgbRed << v.rgbReserved).take();
}

QByteArray Write(const FILETIME& v) { return (LeWriter(8) << v.dwLowDateTime << v.dwHighDateTime).take(); }

QByteArray Write(const SYSTEMTIME& v)
{
    return (LeWriter(16) << v.wYear << v.wMonth << v.wDayOfWeek << v.wDay << v.wHour << v.wMinute << v.wSecond
                         << v.wMilliseconds)
        .take();
}

// The first three fields are numbers and get their bytes reversed, while Data4 is a byte array and
// keeps its order.
QByteArray Write(const GUID& v)
{
    LeWriter w(16);
    w << v.Data1 << v.Data2 << v.Data3;
    for (BYTE b : v.Data4) w << b;
    return w.take();
}

bool Read(const void* data, qsizetype size, POINT& out)
{
    if (!fits(data, size, 8)) return false;
    LeReader(data) >> out.x >> out.y;
    return true;
}

bool Read(const void* data, qsizetype size, SIZE& out)
{
    if (!fits(data, size, 8)) return false;
    LeReader(data) >> out.cx >> out.cy;
    return true;
}

bool Read(const void* data, qsizetype size, RECT& out)
{
    if (!fits(data, size, 16)) return false;
    LeReader(data) >> out.left >> out.top >> out.right >> out.bottom;
    return true;
}

bool Read(const void* data, qsizetype size, LOGFONTW& out)
{
    if (!fits(data, size, kLogFontWSize)) return false;
    LeReader r(data);
    readFontNumbers(r, out);
    // The units are copied as stored; no terminator is added.
    for (WCHAR& c : out.lfFaceName) {
        uint16_t u = 0;
        r >> u;
        c = static_cast<WCHAR>(u);
    }
    return true;
}

bool Read(const void* data, qsizetype size, LOGFONTA& out)
{
    if (!fits(data, size, kLogFontASize)) return false;
    LeReader r(data);
    readFontNumbers(r, out);
    for (char& c : out.lfFaceName) {
        uint8_t u = 0;
        r >> u;
        c = static_cast<char>(u);
    }
    return true;
}

// Reads just the 40 header bytes. biSize is handed on without being compared with the size read,
// and whatever follows the header, such as a colour table, is left to the caller.
bool Read(const void* data, qsizetype size, BITMAPINFOHEADER& out)
{
    if (!fits(data, size, kBitmapInfoHeaderSize)) return false;
    LeReader(data) >> out.biSize >> out.biWidth >> out.biHeight >> out.biPlanes >> out.biBitCount >>
        out.biCompression >> out.biSizeImage >> out.biXPelsPerMeter >> out.biYPelsPerMeter >> out.biClrUsed >>
        out.biClrImportant;
    return true;
}

bool Read(const void* data, qsizetype size, RGBQUAD& out)
{
    if (!fits(data, size, 4)) return false;
    LeReader(data) >> out.rgbBlue >> out.rgbGreen >> out.rgbRed >> out.rgbReserved;
    return true;
}

bool Read(const void* data, qsizetype size, FILETIME& out)
{
    if (!fits(data, size, 8)) return false;
    LeReader(data) >> out.dwLowDateTime >> out.dwHighDateTime;
    return true;
}

bool Read(const void* data, qsizetype size, SYSTEMTIME& out)
{
    if (!fits(data, size, kSystemTimeSize)) return false;
    LeReader(data) >> out.wYear >> out.wMonth >> out.wDayOfWeek >> out.wDay >> out.wHour >> out.wMinute >>
        out.wSecond >> out.wMilliseconds;
    return true;
}

bool Read(const void* data, qsizetype size, GUID& out)
{
    if (!fits(data, size, kGuidSize)) return false;
    LeReader r(data);
    r >> out.Data1 >> out.Data2 >> out.Data3;
    for (BYTE& b : out.Data4) r >> b;
    return true;
}

}  // namespace StoredForm
