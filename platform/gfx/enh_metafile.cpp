/*
 * Turns a block of EMF bytes into a checked metafile handle, and gives its bytes, header and frame
 * back from that handle. Loading from a file and copying both end in the SetEnhMetaFileBits that
 * takes a size and a pointer, so the checks on the header and the record frames sit in one place.
 * That function copies the bytes, decodes the header and builds a record list pointing into the
 * copy, which must therefore stay unchanged while the handle lives. The caller owns a returned
 * handle and gives it up through DeleteEnhMetaFile.
 */
#include "platform/gfx/enh_metafile.h"

#include <cstring>

#include <QtCore/QFile>

#include "platform/core/safe_save.h"

namespace {

constexpr DWORD kMinHeader = 88;

// Reads the header's fields that the record holds; the rest stay zero.
ENHMETAHEADER DecodeHeader(const uint8_t* p, DWORD recordSize)
{
    // The zero fill lets the fixed offsets below be read whatever the record's length. With an
    // 88-byte header, szlMicrometers comes out as 0 x 0 and EnhMetaFileFramePixels goes on to the
    // millimetres.
    uint8_t raw[sizeof(ENHMETAHEADER)] = {};
    std::memcpy(raw, p, std::min<size_t>(recordSize, sizeof raw));
    ENHMETAHEADER h;
    h.iType = EmfU32(raw);
    h.nSize = EmfU32(raw + 4);
    StoredForm::Read(raw + 8, 16, h.rclBounds);
    StoredForm::Read(raw + 24, 16, h.rclFrame);
    h.dSignature = EmfU32(raw + 40);
    h.nVersion = EmfU32(raw + 44);
    h.nBytes = EmfU32(raw + 48);
    h.nRecords = EmfU32(raw + 52);
    h.nHandles = EmfU16(raw + 56);
    h.sReserved = EmfU16(raw + 58);
    h.nDescription = EmfU32(raw + 60);
    h.offDescription = EmfU32(raw + 64);
    h.nPalEntries = EmfU32(raw + 68);
    StoredForm::Read(raw + 72, 8, h.szlDevice);
    StoredForm::Read(raw + 80, 8, h.szlMillimeters);
    h.cbPixelFormat = EmfU32(raw + 88);
    h.offPixelFormat = EmfU32(raw + 92);
    h.bOpenGL = EmfU32(raw + 96);
    StoredForm::Read(raw + 100, 8, h.szlMicrometers);
    return h;
}

}  // namespace

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data)
{
    // This test must come first: the fields read below reach up to offset 52, inside the 88 bytes
    // it guarantees.
    if (!data || size < kMinHeader) return nullptr;
    const DWORD type = EmfU32(data);
    const DWORD headerSize = EmfU32(data + 4);
    if (type != EMR_HEADER || headerSize < kMinHeader || headerSize % 4 != 0 || headerSize > size ||
        EmfU32(data + 40) != ENHMETA_SIGNATURE)
        return nullptr;
    const DWORD total = EmfU32(data + 48);
    if (total < headerSize || total > size) return nullptr;

    auto mf = std::make_unique<EnhMetaFileObj>();
    // Cut to nBytes, so bytes that follow the metafile in the block are not kept.
    mf->bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(total));
    mf->header = DecodeHeader(data, headerSize);
    const auto* base = reinterpret_cast<const uint8_t*>(mf->bytes.constData());
    size_t off = 0;
    while (off < total) {
        // Type and size take 8 bytes, so fewer left over cannot hold a record frame. As off is
        // below total here, the subtraction cannot wrap.
        if (total - off < 8) return nullptr;
        const DWORD rtype = EmfU32(base + off);
        const DWORD rsize = EmfU32(base + off + 4);
        if (rsize < 8 || rsize % 4 != 0 || rsize > total - off) return nullptr;
        // The header may appear only first; a second one would restart the
        // players' state in the middle of the picture.
        if (rtype == EMR_HEADER && off != 0) return nullptr;
        // Added before the EOF test so that the list includes the EOF record.
        mf->records.push_back(EmfRecord{rtype, rsize, base + off});
        off += rsize;
        if (rtype == EMR_EOF) break;
    }
    // Until this point the unique_ptr frees the half-built object on an early return.
    return mf.release();
}

HENHMETAFILE SetEnhMetaFileBits(const QByteArray& data)
{
    return SetEnhMetaFileBits(UINT(data.size()), reinterpret_cast<const BYTE*>(data.constData()));
}

UINT GetEnhMetaFileBits(HENHMETAFILE mf, UINT size, BYTE* out)
{
    if (!mf) return 0;
    const UINT n = UINT(mf->bytes.size());
    // The size query comes before the size check, so a size of 0 asks for the length even with a
    // buffer given.
    if (!out || size == 0) return n;
    if (size < n) return 0;
    std::memcpy(out, mf->bytes.constData(), n);
    return n;
}

HENHMETAFILE GetEnhMetaFileW(const QString& path)
{
    if (path.isEmpty()) return nullptr;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return nullptr;
    // nBytes is a 32-bit count, so a larger file cannot be one metafile.
    if (f.size() > qint64(UINT32_MAX)) return nullptr;
    const QByteArray data = f.readAll();
    // readAll hands back what it got even after a read error, so the error state is what tells a
    // partial read from a complete one.
    if (f.error() != QFileDevice::NoError) return nullptr;
    return SetEnhMetaFileBits(data);
}

HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE mf, const QString& path)
{
    if (!mf) return nullptr;
    if (!path.isEmpty()) {
        // Written under a temporary name and moved over the target, so a
        // failed copy never leaves a cut-off metafile behind.
        if (!FileSystem::SaveBytes(path, mf->bytes)) return nullptr;
    }
    // Parsing again gives the copy its own buffer and records that point into it, so either handle
    // can be deleted first.
    return SetEnhMetaFileBits(mf->bytes);
}

BOOL DeleteEnhMetaFile(HENHMETAFILE mf)
{
    if (!mf) return FALSE;
    // The records' data pointers die with the byte buffer, so no EmfRecord taken from this handle
    // may be used afterwards.
    delete mf;
    return TRUE;
}

UINT GetEnhMetaFileHeader(HENHMETAFILE mf, UINT size, ENHMETAHEADER* out)
{
    if (!mf) return 0;
    // A header record may be longer than the struct: nSize 88 gives 88, nSize 200 gives 108.
    const UINT held = std::min<UINT>(mf->header.nSize, sizeof(ENHMETAHEADER));
    if (!out) return held;
    const UINT n = std::min(size, held);
    std::memcpy(out, &mf->header, n);
    return n;
}

QRectF EnhMetaFileFramePixels(const ENHMETAHEADER& h)
{
    // Pixels per 0.01 mm of the reference device; micrometres are the finer
    // measure where the writer gave them.
    double px = 0, py = 0;
    if (h.szlMicrometers.cx > 0 && h.szlMicrometers.cy > 0) {
        // The factor 10 turns micrometres into units of 0.01 mm: 1000 px over 254000 µm is 0.03937
        // px per unit, so a frame 10000 units wide gives 393.7 px.
        px = double(h.szlDevice.cx) * 10.0 / h.szlMicrometers.cx;
        py = double(h.szlDevice.cy) * 10.0 / h.szlMicrometers.cy;
    } else if (h.szlMillimeters.cx > 0 && h.szlMillimeters.cy > 0) {
        px = double(h.szlDevice.cx) / (h.szlMillimeters.cx * 100.0);
        py = double(h.szlDevice.cy) / (h.szlMillimeters.cy * 100.0);
    }
    // Also reached when the measures are positive but the device's pixel size is zero or negative.
    // One bad axis replaces both, as an inch is 2540 units of 0.01 mm.
    if (!(px > 0 && py > 0)) {
        // A header without a usable reference device: 96 dpi.
        px = py = 96.0 / 2540.0;
    }
    const double x0 = h.rclFrame.left * px;
    const double y0 = h.rclFrame.top * py;
    const double x1 = h.rclFrame.right * px;
    const double y1 = h.rclFrame.bottom * py;
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}
