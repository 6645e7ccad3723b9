// The stored forms of a background image layer: the current binary block
// (version 700), the three older blocks still read (6, 5, 1) and the
// QemWaiLayer XML element.

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_legacy_id.h"
#include "engine/base/qem_sections.h"
#include "engine/raster/rez_image_header.h"
#include "engine/web/qem_wai.h"
#include "engine/web/qem_wai_io.h"
#include "platform/core/code_page.h"
#include "util/core/zu_str_codepage.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

using namespace QemBytes;

namespace {

// The fixed fields of the four header forms; the switches of the newer
// forms are single bytes, those of version 5 and 1 whole words.
struct LayerHead {
    // Each reader compares this with the size of its own layout before it accepts a block, so
    // together with `version` it identifies the stored form.
    int32_t size = 0;
    // Holds 700, 6, 5 or 1 in the file. The layer's formatVersion_ uses another numbering for the
    // old forms: 600, 500 and 400.
    int32_t version = 0;
    int32_t count = 0;  // version 1: the number of records
    int32_t wide = 0;   // texts are UTF-16
    COLORREF color = 0;
    COLORREF colorTP = 0;
    int32_t hide = 0;
    int32_t topLevel = 0;
    int32_t noGdiplus = 0;
    int32_t transparent = 0;
    int32_t bitMask = 0;
    int32_t blend = 0;
    int32_t alpha = 0;
    int32_t slave = 0;
    ScaleDispControl scale;
    uint32_t transparentEx = 0;
};

// Each entry ties a member to its byte offset in the file, so the offsets are part of the format
// and must not move. The eight switches from 24 to 31 take one byte each through As(QemStore::U8),
// although the members are 32-bit.
constexpr QemField kHead700Fields[] = {
    QemF<&LayerHead::size>("size", 0),
    QemF<&LayerHead::version>("version", 4),
    QemF<&LayerHead::wide>("wide", 12),
    QemF<&LayerHead::color>("Color", 16),
    QemF<&LayerHead::colorTP>("ColorTP", 20),
    QemF<&LayerHead::hide>("Hide", 24).As(QemStore::U8),
    QemF<&LayerHead::topLevel>("TopLevel", 25).As(QemStore::U8),
    QemF<&LayerHead::noGdiplus>("NoGdiplus", 26).As(QemStore::U8),
    QemF<&LayerHead::transparent>("Transparent", 27).As(QemStore::U8),
    QemF<&LayerHead::bitMask>("BitMask", 28).As(QemStore::U8),
    QemF<&LayerHead::blend>("Blend", 29).As(QemStore::U8),
    QemF<&LayerHead::alpha>("Alpha", 30).As(QemStore::U8),
    QemF<&LayerHead::slave>("SlaveLayer", 31).As(QemStore::U8),
    QemF<&LayerHead::scale>("ScaleDispControl", 32, kScaleDispControlFile),
    QemF<&LayerHead::transparentEx>("TransparentEx", 428),
};
// The header is 684 bytes, which is also the size of the raw buffers in WriteBinary and
// ReadBinary; all three have to agree.
constexpr QemLayout<LayerHead> kHead700{"QemWaiLayer", 684, kHead700Fields};

// Same offsets as version 700, but bytes 27 and 31 are not mapped because this form has no
// Transparent or SlaveLayer, and there is no TransparentEx. QemRead therefore has nothing to put
// in those members.
constexpr QemField kHead6Fields[] = {
    QemF<&LayerHead::size>("size", 0),
    QemF<&LayerHead::version>("version", 4),
    QemF<&LayerHead::wide>("wide", 12),
    QemF<&LayerHead::color>("Color", 16),
    QemF<&LayerHead::colorTP>("ColorTP", 20),
    QemF<&LayerHead::hide>("Hide", 24).As(QemStore::U8),
    QemF<&LayerHead::topLevel>("TopLevel", 25).As(QemStore::U8),
    QemF<&LayerHead::noGdiplus>("NoGdiplus", 26).As(QemStore::U8),
    QemF<&LayerHead::bitMask>("BitMask", 28).As(QemStore::U8),
    QemF<&LayerHead::blend>("Blend", 29).As(QemStore::U8),
    QemF<&LayerHead::alpha>("Alpha", 30).As(QemStore::U8),
    QemF<&LayerHead::scale>("ScaleDispControl", 32, kScaleDispControlFile),
};
constexpr QemLayout<LayerHead> kHead6{"QemWaiLayer6", 556, kHead6Fields};

// The switches are mostly four-byte words here, so the offsets after Hide differ from the newer
// forms. BitMask is the exception: it is read as a single byte at 32, and the next field still
// starts at 36.
constexpr QemField kHead5Fields[] = {
    QemF<&LayerHead::size>("size", 0),
    QemF<&LayerHead::version>("version", 4),
    QemF<&LayerHead::color>("Color", 16),
    QemF<&LayerHead::colorTP>("ColorTP", 20),
    QemF<&LayerHead::hide>("Hide", 24),
    QemF<&LayerHead::topLevel>("TopLevel", 28),
    QemF<&LayerHead::bitMask>("BitMask", 32).As(QemStore::U8),
    QemF<&LayerHead::blend>("Blend", 36),
    QemF<&LayerHead::alpha>("Alpha", 40),
    QemF<&LayerHead::scale>("ScaleDispControl", 48, kScaleDispControlFile),
};
constexpr QemLayout<LayerHead> kHead5{"QemWaiLayer5", 444, kHead5Fields};

// This form has its own field order: `count` sits at 8, which moves Color to 12, and ColorTP comes
// after TopLevel. It has neither Blend nor Alpha.
constexpr QemField kHead1Fields[] = {
    QemF<&LayerHead::size>("size", 0),
    QemF<&LayerHead::version>("version", 4),
    QemF<&LayerHead::count>("count", 8),
    QemF<&LayerHead::color>("Color", 12),
    QemF<&LayerHead::hide>("Hide", 16),
    QemF<&LayerHead::bitMask>("BitMask", 20).As(QemStore::U8),
    QemF<&LayerHead::topLevel>("TopLevel", 24),
    QemF<&LayerHead::colorTP>("ColorTP", 28),
    QemF<&LayerHead::scale>("ScaleDispControl", 32, kScaleDispControlFile),
};
constexpr QemLayout<LayerHead> kHead1{"QemWaiLayer1", 1040, kHead1Fields};

// The section descriptors start here in both the 700 and the version 6 header. In the 700 header
// they have to end before TransparentEx at 428, which leaves 384 bytes, or 24 for each of the 16.
constexpr int kDescAt = 44;
constexpr int kDescCount = 16;
// Stride of the version 6 image records; the 700 form uses kWaiImageRecordSize instead.
constexpr int kRecord6Size = 760;
// Two 8-byte doubles and a 4-byte unit fill the first 20 bytes; the other 36 are written as zeros.
// The reader accepts the block only with exactly this length.
constexpr int kResolutionBlock = 56;

// Records beyond what the file can hold are never allocated.
bool RecordsFit(CFile* file, uint64_t base, int64_t offset, int64_t count, int64_t size)
{
    // The division keeps the total byte count within a 32-bit int: with 760-byte records at most
    // 2825636 pass. Zero and negative counts fail too, so callers can size a vector from `count`
    // once this returns true.
    return count > 0 && count <= INT32_MAX / size && WaiIo::Inside(file, base, offset, count * size);
}

// Compares the whole name without regard to case, so "BitMask" does not match "BitMaskC" and the
// order of the tests in ReadXmlElement does not matter.
bool Is(const QString& name, const char* word)
{
    return name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

QString Rgb(COLORREF c)
{
    // A COLORREF keeps red in its lowest byte, so 0x00FF8040 becomes "64,128,255".
    return QStringLiteral("%1,%2,%3").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF);
}

// An 8-bit text of the system code page, up to its terminator or `room`.
QString AnsiField(const uint8_t* bytes, int room)
{
    // `room` bounds the scan, so a text that fills its field completely needs no terminator and
    // the following field is not read into it.
    int n = 0;
    while (n < room && bytes[n]) ++n;
    return CodePage::Decode(CodePage::kAcp, QByteArrayView(bytes, n));
}

}  // namespace

// Writes the header twice. The first pass reserves its 684 bytes while the descriptors are still
// unfilled; the sections follow and record their position and length in `desc`; then the finished
// header is written back over the first one. Offsets count from `start`, not from the beginning of
// the file, so the block can stand anywhere in a larger file.
int QemWaiLayer::WriteBinary(CFile* file, int*, ZuProgress*)
{
    if (!file) return 0;
    try {
        const uint64_t start = file->GetPosition();
        LayerHead head;
        head.size = kHead700.size;
        head.version = 700;
        head.wide = 1;
        head.color = Color;
        head.colorTP = ColorTP;
        head.hide = Hide;
        head.topLevel = TopLevel;
        head.noGdiplus = NoGdiplus;
        head.transparent = Transparent;
        head.bitMask = BitMask.BitMask;
        head.blend = int32_t(Blend);
        head.alpha = Alpha;
        head.slave = SlaveLayer;
        head.scale = ScaleDisp;
        head.transparentEx = TransparentEx;
        QemSectionDesc desc[kDescCount];
        uint8_t bytes[684];
        // Captures by reference, so the second call picks up the descriptors that were filled in
        // after the first.
        auto fill = [&] {
            QemWrite(kHead700, head, bytes);
            for (int i = 0; i < kDescCount; ++i) desc[i].Store(bytes + kDescAt + QemSectionDesc::kSize * i);
        };
        fill();
        file->Write(bytes, sizeof bytes);

        const QString title = GetTitle();
        WriteStringSection(file, desc[0], &title, start, 0);
        const int n = GetItemCount();
        if (n > 0) {
            std::vector<uint8_t> records(size_t(n) * kWaiImageRecordSize);
            // The path ids go to the pool in the same order as the records. ReadBinary relies on
            // that order to match the ids it gets back with the images.
            std::vector<uint32_t> ids(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                StoreWaiImageRecord(images_[size_t(i)], records.data() + size_t(i) * kWaiImageRecordSize);
                ids[size_t(i)] = uint32_t(images_[size_t(i)].PathId);
            }
            WriteSection(file, desc[1], records.data(), kWaiImageRecordSize, n, start, 0);
            // The pool decides how much it writes, so its length is taken from the file position
            // before and after.
            const uint64_t at = file->GetPosition();
            pool_->Write(file, ids.data(), n, nullptr);
            desc[2].count = n;
            desc[2].offset = int64_t(at - start);
            desc[2].length = int64_t(file->GetPosition() - at);
        }
        // The offset has to be taken before WriteBlock moves the file position.
        desc[3].offset = int64_t(file->GetPosition() - start);
        BitMask.WriteBlock(file);
        desc[3].count = 1;
        desc[3].length = BitMaskInfo::kBlockSize;
        // The block is written only when both resolutions are positive and a unit is set.
        // Otherwise desc[4] is left as it was and the reader falls back to zeros.
        if (RegResoX > 0 && RegResoY > 0 && RegResoUnit != 0) {
            uint8_t block[kResolutionBlock] = {};
            double values[2] = {RegResoX, RegResoY};
            for (int i = 0; i < 2; ++i) {
                uint64_t word = 0;
                // The bits of the double are carried in an integer, so the value comes back
                // exactly, without any rounding through text.
                std::memcpy(&word, &values[i], 8);
                PutU64(block + 8 * i, word);
            }
            PutI32(block + 16, RegResoUnit);
            // In order: one entry, a field left at 0, the length of 56 bytes and the offset from
            // `start`. It must come before the Write below, which moves the position.
            desc[4] = {1, 0, kResolutionBlock, int64_t(file->GetPosition() - start)};
            file->Write(block, sizeof block);
        }
        fill();
        WriteBack(file, start, bytes, sizeof bytes);
    } catch (...) {
        return 0;
    }
    return 1;
}

// Reads the 700 form, or hands over to ReadBinaryV6 when the header is too short, has another size
// or a version below 700. A higher version with the same header size is read as 700. A section
// that is missing or does not fit in the file is skipped, and the call still returns 1 with the
// rest of the layer.
int QemWaiLayer::ReadBinary(CFile* file, int* code, ZuProgress* progress)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    uint8_t bytes[684];
    LayerHead head;
    if (WaiIo::Read(file, bytes, sizeof bytes) != int64_t(sizeof bytes) || GetI32(bytes) != kHead700.size ||
        GetI32(bytes + 4) < 700) {
        // The next reader takes the current position as the start of its block, so the bytes
        // consumed by this attempt have to be given back first.
        WaiIo::SeekTo(file, start);
        return ReadBinaryV6(file, code, progress);
    }
    QemRead(kHead700, bytes, head);
    QemSectionDesc desc[kDescCount];
    for (int i = 0; i < kDescCount; ++i)
        desc[i] = QemSectionDesc::Load(bytes + kDescAt + QemSectionDesc::kSize * i);
    Color = head.color;
    Hide = head.hide;
    NoGdiplus = head.noGdiplus;
    BitMask.BitMask = uint8_t(head.bitMask);
    Transparent = head.transparent;
    TransparentEx = head.transparentEx;
    TopLevel = head.topLevel;
    ColorTP = head.colorTP;
    ScaleDisp = head.scale;
    Blend = uint32_t(head.blend);
    Alpha = head.alpha;
    SlaveLayer = head.slave;
    QString title;
    ReadStringSection(file, desc[0], title, start, 0);
    SetTitle(&title);

    // The old images go before the section is checked, so a file with no usable records leaves an
    // empty layer instead of the previous images.
    RemoveAllImages();
    const int n = desc[1].count;
    // The stored length must equal the count times the record size exactly, and the range must lie
    // within the file; both are settled before memory is allocated for `n` records.
    if (n > 0 && desc[1].length == int64_t(n) * kWaiImageRecordSize &&
        RecordsFit(file, start, desc[1].offset, n, kWaiImageRecordSize)) {
        std::vector<uint8_t> records(size_t(n) * kWaiImageRecordSize);
        // Starts at zero because the pool read further down may be skipped. Id 0 is also what the
        // older readers store for an image without a path.
        std::vector<uint32_t> ids(size_t(n), 0);
        if (ReadSection(file, desc[1], records.data(), kWaiImageRecordSize, n, start, 0)) {
            // The pool is emptied before it is filled from the file. The 256 bytes of slack in
            // Grow are the reason for the INT32_MAX - 256 limit: the sum still fits in an int.
            pool_->Reset();
            // Room for the texts only when the file holds them.
            if (desc[2].length > 0 && desc[2].length < INT32_MAX - 256 &&
                WaiIo::Inside(file, start, desc[2].offset, desc[2].length))
                pool_->Grow(uint32_t(desc[2].length + 256));
            if (WaiIo::SeekInside(file, start, desc[2].offset, 0)) pool_->Read(file, ids.data(), n, nullptr);
            images_.resize(size_t(n));
            for (int i = 0; i < n; ++i) {
                _QemWaiImage& image = images_[size_t(i)];
                LoadWaiImageRecord(records.data() + size_t(i) * kWaiImageRecordSize, image);
                // The id from the pool read replaces whatever PathId the record carried.
                image.PathId = int32_t(ids[size_t(i)]);
                // A bitmap pointer has no meaning outside the process that held it, so it is
                // cleared whatever the record contained.
                image.Dib = nullptr;
                // Keeps the upper four bits and drops the lower four: 0x13 becomes 0x10.
                image.State &= 0xF0;
            }
        }
    }
    if (desc[3].count == 1 && WaiIo::SeekInside(file, start, desc[3].offset, 0))
        BitMask.ReadBlock(file, desc[3].length);
    // Cleared first, so that a file without the resolution block does not leave the values of the
    // layer read before.
    RegResoX = RegResoY = 0;
    RegResoUnit = 0;
    uint8_t block[kResolutionBlock];
    if (desc[4].count == 1 && desc[4].length == kResolutionBlock &&
        WaiIo::SeekInside(file, start, desc[4].offset, kResolutionBlock) &&
        WaiIo::Read(file, block, kResolutionBlock) == kResolutionBlock) {
        uint64_t words[2] = {GetU64(block), GetU64(block + 8)};
        std::memcpy(&RegResoX, &words[0], 8);
        std::memcpy(&RegResoY, &words[1], 8);
        RegResoUnit = GetI32(block + 16);
    }
    formatVersion_ = 700;
    // Comes after the title and the images have been set, so the layer ends up unmodified whatever
    // those steps marked.
    SetModified(false);
    return 1;
}

// Reads the form with 16-bit-suffixed descriptors and 760-byte records. Transparent,
// TransparentEx, SlaveLayer and the RegReso values are not stored in it and keep what the layer
// already held. When the header does not match, the position is restored and 0 is returned, with
// the layer untouched.
int QemWaiLayer::ReadBinaryV6(CFile* file, int*, ZuProgress*)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    uint8_t bytes[556];
    if (WaiIo::Read(file, bytes, sizeof bytes) != int64_t(sizeof bytes) || GetI32(bytes) != kHead6.size ||
        GetI32(bytes + 4) != 6) {
        WaiIo::SeekTo(file, start);
        return 0;
    }
    LayerHead head;
    QemRead(kHead6, bytes, head);
    QemSectionDesc16 desc[kDescCount];
    for (int i = 0; i < kDescCount; ++i)
        desc[i] = QemSectionDesc16::Load(bytes + kDescAt + QemSectionDesc16::kSize * i);
    Color = head.color;
    ColorTP = head.colorTP;
    Hide = head.hide;
    TopLevel = head.topLevel;
    NoGdiplus = head.noGdiplus;
    BitMask.BitMask = uint8_t(head.bitMask);
    Blend = uint32_t(head.blend);
    Alpha = head.alpha;
    ScaleDisp = head.scale;
    QString title;
    ReadStringSection16(file, desc[0], title, start, 0);
    SetTitle(&title);
    RemoveAllImages();

    // Becomes true once a path was decoded from the system code page. The layer is then reported
    // as modified at the end, while one with UTF-16 paths is not.
    bool converted = false;
    const int n = desc[1].count;
    if (n > 0 && RecordsFit(file, start, desc[1].offset, n, kRecord6Size) &&
        WaiIo::SeekInside(file, start, desc[1].offset, 0)) {
        std::vector<uint8_t> records(size_t(n) * kRecord6Size);
        // The path pool as it was in memory: each record names its text by
        // byte offset. Its texts go into a pool of our own.
        QByteArray pool;
        if (WaiIo::Read(file, records.data(), int64_t(records.size())) == int64_t(records.size())) {
            if (desc[2].length > 0 && WaiIo::SeekInside(file, start, desc[2].offset, desc[2].length)) {
                pool.resize(desc[2].length);
                // A short read discards the whole pool. The images are still loaded, but with no
                // path.
                if (WaiIo::Read(file, pool.data(), desc[2].length) != desc[2].length) pool.clear();
            }
            const bool wide = head.wide != 0;
            pool_->Reset();
            images_.resize(size_t(n));
            for (int i = 0; i < n; ++i) {
                _QemWaiImage& image = images_[size_t(i)];
                LoadWaiImageRecord(records.data() + size_t(i) * kRecord6Size, image);
                // At this point PathId is still the byte offset into the stored pool, not an id of
                // this layer's pool. Offset 0 means no path, and an offset outside the pool is
                // treated the same way. With a 7-byte 8-bit pool and offset 1, `room` is 6, enough
                // for a five-letter text and its terminator.
                const int64_t at = image.PathId;
                QString path;
                if (at > 0 && at < pool.size()) {
                    const auto* p = reinterpret_cast<const uint8_t*>(pool.constData()) + at;
                    const int64_t room = pool.size() - at;
                    if (wide) {
                        // A unit ends the text only when both of its bytes are zero, so the bytes
                        // 41 00 count as a letter. Halving `room` keeps an odd last byte out: 13
                        // bytes allow at most 6 units.
                        int64_t units = 0;
                        while (units < room / 2 && (p[2 * units] | p[2 * units + 1])) ++units;
                        path = QString::fromUtf16(reinterpret_cast<const char16_t*>(p), qsizetype(units));
                    } else {
                        path = AnsiField(p, int(std::min<int64_t>(room, INT32_MAX)));
                        converted = true;
                    }
                }
                // From here on PathId is an id in the layer's own pool, the same meaning as after
                // ReadBinary.
                image.PathId = path.isEmpty() ? 0 : AddPath(path);
                image.State = 0;
                image.Dib = nullptr;
            }
        }
    }
    if (desc[3].count == 1 && WaiIo::SeekInside(file, start, desc[3].offset, 0))
        BitMask.ReadBlock(file, desc[3].length);
    SetModified(converted);
    formatVersion_ = 600;
    return 1;
}

// Loads the fixed-size records shared by versions 5 and 1; the `...At` arguments are byte offsets
// within one record. Texts are in the system code page, and the coordinate frame is an older
// 420-byte record that is converted before loading. Returns the number of images now in the layer.
int QemWaiLayer::ReadOldRecords(CFile* file, int64_t at, int count, int recordSize, int pathAt, int frameAt,
                                int headerAt, int weAt)
{
    images_.clear();
    if (count <= 0 || !WaiIo::SeekInside(file, at, 0, 0)) return 0;
    // As many whole records as the file holds.
    const int64_t room = std::max<int64_t>(WaiIo::Length(file) - int64_t(at), 0);
    // Rounds down to whole records and ignores a larger stored count: with 3000 bytes left and
    // 984-byte records, 3 are read even if the header claims 10.
    const int n = int(std::min<int64_t>(count, room / recordSize));
    std::vector<uint8_t> record(static_cast<size_t>(recordSize));
    for (int i = 0; i < n; ++i) {
        if (WaiIo::Read(file, record.data(), recordSize) != recordSize) break;
        _QemWaiImage image;
        // The path field runs to the next field (WE in version 5, the frame in 1).
        const int pathRoom = (weAt > pathAt && weAt < frameAt ? weAt : frameAt) - pathAt;
        // For version 5 the room is 512 bytes, because WE at 512 lies between the path at 0 and
        // the frame at 520. For version 1 WE lies behind the frame, so the room is 268 - 8 = 260.
        const QString path = AnsiField(record.data() + pathAt, pathRoom);
        image.PathId = path.isEmpty() ? 0 : AddPath(path);
        image.WE = GetI32(record.data() + weAt);
        QemRead(kBitmapInfoHeaderLayout, record.data() + headerAt, image.Header);
        uint8_t frame[CoordInfoRecord::kSize] = {};
        ConvertCoordRecord420(frame, record.data() + frameAt, nullptr);
        image.Frame.Load(frame);
        // Runs after the header and the frame are in place; nothing is read from an old record for
        // the resolution itself.
        _QemWaiImage::ComputeResolution(image);
        images_.push_back(image);
    }
    SortImages(1);
    return GetItemCount();
}

// Reads version 5, or rewinds and tries ReadBinaryV1 when size or version differ. A title of zero
// length leaves the current title alone, and NoGdiplus, which this header lacks, is not changed
// either.
int QemWaiLayer::ReadBinaryV5(CFile* file, int* code, ZuProgress* progress)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    uint8_t bytes[444];
    if (WaiIo::Read(file, bytes, sizeof bytes) != int64_t(sizeof bytes) || GetI32(bytes) != kHead5.size ||
        GetI32(bytes + 4) != 5) {
        WaiIo::SeekTo(file, start);
        return ReadBinaryV1(file, code, progress);
    }
    LayerHead head;
    QemRead(kHead5, bytes, head);
    Color = head.color;
    ColorTP = head.colorTP;
    Hide = head.hide;
    TopLevel = head.topLevel;
    BitMask.BitMask = uint8_t(head.bitMask);
    Blend = uint32_t(head.blend);
    Alpha = head.alpha;
    ScaleDisp = head.scale;
    // The sections are described by pairs of 32-bit count and offset, 8 bytes apart from 60 on:
    // the title uses 60 and 64, the image records 68 and 72.
    auto descCount = [&](int i) { return GetI32(bytes + 60 + 8 * i); };
    auto descOffset = [&](int i) { return int64_t(GetI32(bytes + 64 + 8 * i)); };
    const int titleBytes = descCount(0);
    if (titleBytes > 0 && WaiIo::SeekInside(file, start, descOffset(0), titleBytes)) {
        // Allocated only after SeekInside has confirmed that the text lies within the file. The
        // zero fill ends the text even if the read comes up short.
        std::vector<uint8_t> text(size_t(std::max(titleBytes, 256)) + 4, 0);
        WaiIo::Read(file, text.data(), titleBytes);
        const QString title = AnsiField(text.data(), titleBytes);
        SetTitle(&title);
    }
    // A negative offset is raised to 0, since adding it as an unsigned number would wrap. The
    // figures are the record size, then the path, frame, header and WE offsets.
    ReadOldRecords(file, start + uint64_t(std::max<int64_t>(descOffset(1), 0)), descCount(1), 1044, 0, 520,
                   940, 512);
    SetModified(false);
    formatVersion_ = 500;
    return 1;
}

// This form has no section descriptors: the count stands in the header and the records follow
// directly behind its 1040 bytes. When the header does not match, the position is restored and 0
// is returned.
int QemWaiLayer::ReadBinaryV1(CFile* file, int*, ZuProgress*)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    uint8_t bytes[1040];
    if (WaiIo::Read(file, bytes, sizeof bytes) != int64_t(sizeof bytes) || GetI32(bytes) != kHead1.size ||
        GetI32(bytes + 4) != 1) {
        WaiIo::SeekTo(file, start);
        return 0;
    }
    LayerHead head;
    QemRead(kHead1, bytes, head);
    Color = head.color;
    Hide = head.hide;
    BitMask.BitMask = uint8_t(head.bitMask);
    TopLevel = head.topLevel;
    ColorTP = head.colorTP;
    ScaleDisp = head.scale;
    ReadOldRecords(file, start + 1040, head.count, 984, 8, 268, 688, 728);
    SetModified(false);
    formatVersion_ = 400;
    return 1;
}

// Writes one element per line of content at indent `n` + 1 inside the root at `n`; ReadXmlElement
// takes the same names back. SlaveLayer is not part of the XML form.
int QemWaiLayer::WriteXml(ZuXmlWriter* writer, int n, ZuProgress*)
{
    if (!writer) return 0;
    writer->Printf(n, u"<QemWaiLayer>");
    const QString title = GetTitle();
    if (!title.isEmpty()) writer->Printf(n + 1, u"<Title>%s</Title>", ZuXml::Escape(title, true));
    // Without blending both attributes are left out. Alpha has to stand before Blend, because
    // reading Alpha sets Blend to 1 and the stored value must then override it.
    const QString blend =
        Blend ? QStringLiteral("Alpha=\"%1\" Blend=\"%2\"").arg(Alpha).arg(Blend) : QString();
    writer->Printf(n + 1,
                   u"<Flags Hide=\"%d\" NoGdiplus=\"%d\" RegResoX=\"%s\" RegResoY=\"%s\" RegResoUnit=\"%d\" "
                   u"Color=\"%s\" BitMask=\"%02X\" BitMaskC=\"%02X\" Transparent=\"%d\" TransparentEx=\"%u\" "
                   u"TopLevel=\"%d\" ColorTP=\"%s\" %s />",
                   Hide, NoGdiplus, ZuStr::FormatDouble(RegResoX, 10), ZuStr::FormatDouble(RegResoY, 10),
                   RegResoUnit, Rgb(Color), unsigned(BitMask.BitMask), unsigned(BitMask.BitMaskC),
                   Transparent, TransparentEx, TopLevel, Rgb(ColorTP), blend);
    for (int i = 0; i < 8; ++i)
        writer->Printf(n + 1, u"<BitMaskC%d>%s</BitMaskC%d>", i, Rgb(BitMask.Colors[size_t(i)]), i);
    WriteScaleDispControlXml(writer, n + 1, ScaleDisp);
    for (const _QemWaiImage& image : images_) {
        const QString path = ZuXml::Escape(GetEntryPath(&image), true);
        const CoordInfoRecord& f = image.Frame;
        const BITMAPINFOHEADER& h = image.Header;
        auto d = [](double v) { return ZuXml::FormatDouble(v); };
        if (f.Type == CoordInfo::kPlane) {
            // Two opposite corners, 0 and 2, are enough, as the reader derives the others. Each
            // plane corner is written y first, then x.
            const QString rc = d(f.RectQP[0].y) + u' ' + d(f.RectQP[0].x) + u' ' + d(f.RectQP[2].y) + u' ' +
                               d(f.RectQP[2].x);
            writer->Printf(n + 1,
                           u"<WAI Path=\"%s\" CT=\"RECT\" W=\"%d\" H=\"%d\" BIT=\"%d\" RC=\"%s\" K=\"%d\" "
                           u"SC=\"%.0f\" WE=\"%d\" Hide=\"%d\"/>",
                           path, int(h.biWidth), int(h.biHeight), int(h.biBitCount), rc, f.RectKei,
                           f.RectScaleDenomi, image.WE, int(image.Hide));
        } else if (f.Type == CoordInfo::kDegree) {
            const QString rc = QString::fromUtf16(ZuStr::FormatLatLon(f.DegQP[0].x, f.DegQP[0].y, 3)) + u' ' +
                               QString::fromUtf16(ZuStr::FormatLatLon(f.DegQP[2].x, f.DegQP[2].y, 3));
            writer->Printf(n + 1,
                           u"<WAI Path=\"%s\" CT=\"DEG\" W=\"%d\" H=\"%d\" BIT=\"%d\" RC=\"%s\" SC=\"%.0f\" "
                           u"WE=\"%d\" Hide=\"%d\"/>",
                           path, int(h.biWidth), int(h.biHeight), int(h.biBitCount), rc, f.RectScaleDenomi,
                           image.WE, int(image.Hide));
        } else if (f.Type == CoordInfo::kPaper) {
            // Paper placement uses PI instead of RC: width, height, scale denominator, then the
            // origin as y and x. There is no SC attribute, the scale being part of the list.
            const QString pi = d(f.PaperSize.width) + u' ' + d(f.PaperSize.height) + u' ' +
                               d(f.PaperScaleDenomi) + u' ' + d(f.PaperOrigin.y) + u' ' + d(f.PaperOrigin.x);
            writer->Printf(n + 1,
                           u"<WAI Path=\"%s\" CT=\"PAPER\" W=\"%d\" H=\"%d\" BIT=\"%d\" PI=\"%s\" WE=\"%d\" "
                           u"Hide=\"%d\"/>",
                           path, int(h.biWidth), int(h.biHeight), int(h.biBitCount), pi, image.WE,
                           int(image.Hide));
        }
    }
    writer->Printf(n, u"</QemWaiLayer>");
    return 1;
}

// Called with one element at a time and stores what it finds straight into the layer. Returns 1
// for a name it knows and 0 for one it does not.
int QemWaiLayer::ReadXmlElement(ZuXmlElement* e, QemBaseParser*)
{
    if (!e) return 0;
    const QString name = e->GetName();
    if (Is(name, "QemWaiLayer")) {
        SetModified(false);
        return 1;
    }
    if (Is(name, "Title")) {
        const QString title = ZuXml::ElementString(e);
        SetTitle(&title);
        return 1;
    }
    if (Is(name, "Flags")) {
        // Attributes that are absent leave their members unchanged. The spelling "Transparet" is
        // accepted as well as "Transparent".
        for (int i = 0; i < e->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = e->GetAttribute(i);
            const QString key = a->GetName();
            if (Is(key, "Hide"))
                Hide = ZuXml::AttrInt(a);
            else if (Is(key, "NoGdiplus"))
                NoGdiplus = ZuXml::AttrInt(a);
            else if (Is(key, "Transparent") || Is(key, "Transparet"))
                Transparent = ZuXml::AttrInt(a);
            else if (Is(key, "TopLevel"))
                TopLevel = ZuXml::AttrInt(a);
            else if (Is(key, "Blend"))
                Blend = uint32_t(ZuXml::AttrInt(a));
            else if (Is(key, "Color"))
                Color = ZuXml::AttrColor(a);
            else if (Is(key, "ColorTP"))
                ColorTP = ZuXml::AttrColor(a);
            else if (Is(key, "TransparentEx"))
                // Written as an unsigned number, so read back as one.
                TransparentEx = uint32_t(ZuXml::AttrIntText(a));
            else if (Is(key, "BitMask"))
                BitMask.BitMask = uint8_t(ZuXml::AttrHex(a));
            else if (Is(key, "BitMaskC"))
                BitMask.BitMaskC = uint8_t(ZuXml::AttrHex(a));
            else if (Is(key, "Alpha")) {
                // Alpha alone switches blending on. With Alpha="128" Blend="2" in that order,
                // Blend is first 1 and then 2.
                Alpha = ZuXml::AttrInt(a);
                Blend = 1;
            } else if (Is(key, "RegResoX"))
                RegResoX = ZuXml::AttrDouble(a);
            else if (Is(key, "RegResoY"))
                RegResoY = ZuXml::AttrDouble(a);
            else if (Is(key, "RegResoUnit"))
                RegResoUnit = int32_t(ZuXml::AttrDouble(a));
        }
        return 1;
    }
    if (Is(name, "ScaleDispControl")) {
        ReadScaleDispControlXml(e, &ScaleDisp);
        return 1;
    }
    if (Is(name, "WAI")) {
        // The default record supplies every frame value that the attributes do not mention; the
        // header likewise starts as a 40-byte, one-plane, one-bit header.
        CoordInfo defaults;
        CoordInfoRecord frame = defaults.Rec();
        BITMAPINFOHEADER header;
        header.biSize = 40;
        header.biPlanes = 1;
        header.biBitCount = 1;
        QString path, ct;
        QStringList rc, pi;
        int32_t we = 0;
        int hide = 0;
        // RC and PI are only collected as lists here. How RC is read depends on CT, and XML
        // attributes can come in any order, so both wait until the loop is done.
        for (int i = 0; i < e->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = e->GetAttribute(i);
            const QString key = a->GetName();
            if (Is(key, "Path"))
                path = ZuXml::AttrString(a);
            else if (Is(key, "CT"))
                ct = ZuXml::AttrString(a);
            else if (Is(key, "W"))
                header.biWidth = ZuXml::AttrInt(a);
            else if (Is(key, "H"))
                header.biHeight = ZuXml::AttrInt(a);
            else if (Is(key, "BIT"))
                header.biBitCount = WORD(ZuXml::AttrInt(a));
            else if (Is(key, "WE"))
                we = ZuXml::AttrInt(a);
            else if (Is(key, "Hide"))
                hide = ZuXml::AttrInt(a);
            else if (Is(key, "K"))
                frame.RectKei = ZuXml::AttrInt(a);
            else if (Is(key, "SC"))
                frame.RectScaleDenomi = frame.DegScaleDenomi = ZuXml::AttrInt(a);
            else if (Is(key, "RC"))
                ZuXml::AttrStringList(a, rc);
            else if (Is(key, "PI"))
                ZuXml::AttrStringList(a, pi);
        }
        auto number = [](const QString& text) { return ZuStr::ToDouble(text); };
        if (rc.size() >= 4) {
            // With at least four values, any CT other than DEG, even a missing one, means a plane
            // frame. Degree corners are listed x first, plane corners y first: RC="10 20 30 40"
            // puts plane corner 0 at y 10, x 20 and corner 2 at y 30, x 40.
            if (Is(ct, "DEG")) {
                frame.DegQP[0].x = ZuStr::ParseAngle(rc[0]);
                frame.DegQP[0].y = ZuStr::ParseAngle(rc[1]);
                frame.DegQP[2].x = ZuStr::ParseAngle(rc[2]);
                frame.DegQP[2].y = ZuStr::ParseAngle(rc[3]);
                frame.Type = CoordInfo::kDegree;
            } else {
                frame.RectQP[0].y = number(rc[0]);
                frame.RectQP[0].x = number(rc[1]);
                frame.RectQP[2].y = number(rc[2]);
                frame.RectQP[2].x = number(rc[3]);
                frame.Type = CoordInfo::kPlane;
            }
        }
        // Looks at the list and not at CT. Coming after the RC step, it decides the type when an
        // element has both.
        if (pi.size() >= 5) {
            frame.PaperSize.width = number(pi[0]);
            frame.PaperSize.height = number(pi[1]);
            frame.PaperScaleDenomi = number(pi[2]);
            frame.PaperOrigin.y = number(pi[3]);
            frame.PaperOrigin.x = number(pi[4]);
            frame.Type = CoordInfo::kPaper;
        }
        // A WAI element without a path adds no image but still counts as handled.
        if (!path.isEmpty()) {
            // The frame's derived fields (the other two corners) from the two read.
            CoordInfo placed;
            placed.SetRecord(frame);
            // AddImage has no argument for Hide, so it is set on the entry just appended, and only
            // when the result says that one was added.
            if (AddImage(path, placed.Rec(), header, we) > 0) images_.back().Hide = uint8_t(hide);
        }
        return 1;
    }
    // Matches the names BitMaskC0 to BitMaskC7, the digit being the index into Colors. The
    // attribute BitMaskC of Flags has no digit and is a separate value.
    for (int i = 0; i < 8; ++i)
        if (Is(name, QStringLiteral("BitMaskC%1").arg(i).toLatin1().constData())) {
            BitMask.Colors[size_t(i)] = ZuXml::ElementColor(e);
            return 1;
        }
    return 0;
}
