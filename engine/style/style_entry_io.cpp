#include "engine/style/style_entry_io.h"

#include <algorithm>
#include <cstring>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_side_image.h"
#include "engine/base/qem_style_file.h"
#include "engine/style/style_entries.h"

using namespace QemBytes;

namespace {

constexpr int kBodyBytes = CompactPen::kSize;
constexpr int kBrushBodyBytes = CompactBrush::kSize;
// Pattern data of 16 bytes or less is never written.
constexpr int32_t kMinPatternBytes = 16;

QByteArray Bytes(const uint8_t* data, int64_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

void Append(QByteArray& out, const uint8_t* data, int size)
{
    out.append(reinterpret_cast<const char*>(data), size);
}

// The region between a record and the extension.
struct Body {
    const uint8_t* at;
    int64_t size;
};

bool Split(int64_t size, int recordSize, bool extension, Body& body, const uint8_t* data)
{
    const int64_t tail = extension ? StyleFileExt::kSize : 0;
    if (size < recordSize + tail) return false;
    body = {data + recordSize, size - recordSize - tail};
    return true;
}

void ReadExtension(const uint8_t* data, int64_t size, StyleFileExt& ext)
{
    std::memcpy(ext.bytes, data + size - StyleFileExt::kSize, StyleFileExt::kSize);
}

// A brush's or point pattern's data as read: `at` advances past it.
bool TakePattern(Body& body, int32_t size, StyleBlob& pattern, int32_t& patternSize)
{
    if (size < 0 || size > body.size) return false;
    const QByteArray blob = ReadPatternBlob(body.at, size);
    body.at += size;
    body.size -= size;
    if (blob.isEmpty()) {
        pattern.Clear();
        patternSize = 0;
    } else {
        pattern.Set(blob);
        patternSize = static_cast<int32_t>(blob.size());
    }
    return true;
}

}  // namespace

QByteArray PackSymbol(const uint8_t* data, int64_t size)
{
    if (!data || size < kVPatHeadSize || GetI32(data) != kVPatHeadSize) return {};
    const int32_t count = GetI32(data + 44);
    if (count < 0) return {};
    const uint8_t* end = data + size;
    const uint8_t* segment = data + kVPatHeadSize;
    for (int32_t i = 0; i < count; ++i) {
        segment = VPatSegmentNext(segment, end);
        if (!segment) return {};
    }
    QByteArray out = Bytes(data, segment - data);
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    PutI32(p + 48, static_cast<int32_t>(out.size() - kVPatHeadSize));
    uint8_t* s = p + kVPatHeadSize;
    for (int32_t i = 0; i < count; ++i) {
        if ((GetI32(s) & 0x0F) != 1) std::memset(s + 8 + kBrushBodyBytes, 0, kBodyBytes - kBrushBodyBytes);
        s = const_cast<uint8_t*>(VPatSegmentNext(s));
    }
    return out;
}

QByteArray ReadSymbolBlob(const uint8_t* data, int64_t size) { return PackSymbol(data, size); }

QByteArray ReadPatternBlob(const uint8_t* data, int64_t size)
{
    if (!data || size < 4) return {};
    if (GetI32(data) == 40) {
        const QByteArray dib = Bytes(data, size);
        const qsizetype whole = QemDibTotalSize(dib);
        return whole > 0 ? dib.left(whole) : QByteArray();
    }
    return PackSymbol(data, size);
}

QByteArray WritePatternBlob(const StyleBlob& pattern, int32_t size)
{
    if (!pattern.HasData() || size <= kMinPatternBytes) return {};
    if (pattern.IsDib()) return pattern.Bytes().left(std::min<qsizetype>(size, pattern.Size()));
    const QByteArray packed = PackSymbol(pattern.Data(), std::min<int64_t>(size, pattern.Size()));
    return packed.size() > kMinPatternBytes ? packed : QByteArray();
}

int64_t PenDibLength(const uint8_t* data, int64_t size)
{
    if (!data || size < 40 || GetI32(data) != 40) return 0;
    const int64_t width = GetI32(data + 4);
    const int64_t height = GetI32(data + 8);  // negative: top-down, not taken
    const int bits = GetU16(data + 14);
    const int64_t used = GetU32(data + 32);
    if (width <= 0 || height <= 0 || bits <= 0 || bits > 32) return 0;
    const int64_t colours = (used == 0 && bits <= 8) ? (int64_t{1} << bits) : used;
    if (colours > (size - 40) / 4) return 0;
    const int64_t row = (bits * width + 31) / 32 * 4;
    const int64_t room = size - 40 - 4 * colours;
    if (row > room / height) return 0;
    return 40 + 4 * colours + row * height;
}

// ---- writers ----

QByteArray WriteArcPenEntry(const ArcPen& source, bool extension)
{
    ArcPen pen = source;
    QByteArray dib;
    if (pen.BitmapPattern.HasData()) {
        const int64_t length = PenDibLength(pen.BitmapPattern.Data(), pen.BitmapPattern.Size());
        if (length > 0) dib = pen.BitmapPattern.Bytes().left(static_cast<qsizetype>(length));
    }
    QByteArray symbol;
    if (pen.Symbol.HasData() && pen.SymbolSize > kMinPatternBytes)
        symbol = PackSymbol(pen.Symbol.Data(), std::min<int64_t>(pen.SymbolSize, pen.Symbol.Size()));
    pen.BitmapPattern = dib.isEmpty() ? StyleBlob() : StyleBlob(dib);
    pen.Symbol = symbol.isEmpty() ? StyleBlob() : StyleBlob(symbol);
    pen.SymbolSize = static_cast<int32_t>(symbol.size());
    ArcPenFile record;
    ArcPenToFile(pen, record);
    QByteArray out;
    out.reserve(ArcPenFile::kSize + dib.size() + symbol.size() + (extension ? StyleFileExt::kSize : 0));
    Append(out, record.bytes, ArcPenFile::kSize);
    out += dib;
    out += symbol;
    if (extension) {
        StyleFileExt ext;
        ArcPenToFileExt(pen, ext);
        Append(out, ext.bytes, StyleFileExt::kSize);
    }
    return out;
}

namespace {

// Brushes and point patterns share one entry form: the record, the pattern
// blob unless the entry is extended, then the extension.
template <class T, class File>
QByteArray WritePatternEntry(T item, int32_t T::*extended, void (*toFile)(const T&, File&),
                             void (*toExt)(const T&, StyleFileExt&), bool extension)
{
    // Readers drop the data of an extended entry; it is not written, so the
    // extension behind the record stays where they look for it.
    const QByteArray blob =
        item.*extended < 1 ? WritePatternBlob(item.PatternData, item.PatternSize) : QByteArray();
    item.PatternData = blob.isEmpty() ? StyleBlob() : StyleBlob(blob);
    item.PatternSize = static_cast<int32_t>(blob.size());
    File record;
    toFile(item, record);
    QByteArray out;
    Append(out, record.bytes, File::kSize);
    out += blob;
    if (extension) {
        StyleFileExt ext;
        toExt(item, ext);
        Append(out, ext.bytes, StyleFileExt::kSize);
    }
    return out;
}

template <class T, class File>
bool ReadPatternEntry(const uint8_t* data, int64_t size, bool extension, T& item, int32_t T::*extended,
                      void (*fromFile)(const File&, T&), void (*fromExt)(const StyleFileExt&, T&),
                      void (*release)(T&))
{
    Body body;
    if (!data || !Split(size, File::kSize, extension, body, data)) return false;
    File record;
    std::memcpy(record.bytes, data, File::kSize);
    fromFile(record, item);
    if (item.*extended < 1 && item.PatternData.IsSet() && item.PatternSize != 0) {
        if (!TakePattern(body, item.PatternSize, item.PatternData, item.PatternSize)) return false;
    } else {
        release(item);
    }
    if (extension) {
        StyleFileExt ext;
        ReadExtension(data, size, ext);
        fromExt(ext, item);
    }
    return true;
}

}  // namespace

QByteArray WritePolBrushEntry(const PolBrush& source, bool extension)
{
    return WritePatternEntry(source, &PolBrush::ExBrush, PolBrushToFile, PolBrushToFileExt, extension);
}

QByteArray WritePntPatEntry(const PntPat& source, bool extension)
{
    return WritePatternEntry(source, &PntPat::ExPat, PntPatToFile, PntPatToFileExt, extension);
}

// ---- readers ----

bool ReadArcPenEntry(const uint8_t* data, int64_t size, bool extension, ArcPen& pen)
{
    Body body;
    if (!data || !Split(size, ArcPenFile::kSize, extension, body, data)) return false;
    ArcPenFile record;
    std::memcpy(record.bytes, data, ArcPenFile::kSize);
    ArcPenFromFile(record, pen);
    if (pen.BitmapPattern.IsSet()) {
        const int64_t length = PenDibLength(body.at, body.size);
        if (length == 0) return false;
        QByteArray dib = Bytes(body.at, length);
        // The palette the reader assumed is the one the DIB now states.
        if (GetU32(body.at + 32) == 0 && GetU16(body.at + 14) <= 8)
            PutU32(reinterpret_cast<uint8_t*>(dib.data()) + 32, 1u << GetU16(body.at + 14));
        pen.BitmapPattern.Set(dib);
        body.at += length;
        body.size -= length;
    }
    if (pen.SymbolSize != 0) {
        if (pen.SymbolSize < 0 || pen.SymbolSize > body.size) return false;
        const QByteArray symbol = ReadSymbolBlob(body.at, pen.SymbolSize);
        pen.Symbol = symbol.isEmpty() ? StyleBlob() : StyleBlob(symbol);
        pen.SymbolSize = static_cast<int32_t>(symbol.size());
        if (symbol.isEmpty()) pen.VpatPen &= ~0x10000000;
    } else {
        pen.Symbol.Clear();
    }
    if (extension) {
        StyleFileExt ext;
        ReadExtension(data, size, ext);
        ArcPenFromFileExt(ext, pen);
    }
    return true;
}

bool ReadPolBrushEntry(const uint8_t* data, int64_t size, bool extension, PolBrush& brush)
{
    return ReadPatternEntry(data, size, extension, brush, &PolBrush::ExBrush, PolBrushFromFile,
                            PolBrushFromFileExt, PolBrushFree);
}

bool ReadPntPatEntry(const uint8_t* data, int64_t size, bool extension, PntPat& pattern)
{
    return ReadPatternEntry(data, size, extension, pattern, &PntPat::ExPat, PntPatFromFile, PntPatFromFileExt,
                            PntPatFree);
}
