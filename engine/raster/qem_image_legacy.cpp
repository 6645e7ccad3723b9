// The three older binary forms of images, read only: version 600 (common
// header of 0x602 and a 1416-byte header with 16-byte descriptors), 500 and
// 400 (the 496-byte id record, then 888- or 684-byte headers). Each reader
// falls back to the next older one when its leading record does not match.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_legacy_id.h"
#include "engine/base/qem_sections.h"
#include "engine/raster/image_kit.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/rez_image_header.h"
#include "platform/core/code_page.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_device.h"
#include "util/gfx/zu_compress.h"

namespace {

// Reads images stored in three older layouts into a QemImage, starting at the file's current
// position. A binary reader tests the leading record, takes over the header, loads the optional
// sections and passes the pixel block to ReadLegacyPixels, whose DIB goes on to TakePixels. An
// index of 2 or more picks an embedded sub-image through ReadSubImage instead. The header-only
// reads and the count functions repeat the leading tests without touching pixels. Positions count
// from the image's start in the two newer forms but from the file's start in version 400, so the
// start is noted before anything is read.
constexpr int64_t kMaxInflateRatio = 1100;
// Offsets into the id record: a 32-bit kind at byte 4 and a single version byte at 32, which is
// above 4 for the 888-byte header form.
constexpr int kIdKindAt = 4;
constexpr int kIdVersionAt = 32;

// Tells whether a range lies wholly inside the file, with the end of the file itself allowed for
// an empty range.
bool InFile(CFile* file, uint64_t at, uint64_t bytes)
{
    // The subtraction runs after `at <= length` holds, so it cannot wrap, while `at + bytes`
    // could. With a length of 100, 20 bytes at 90 fail because 20 > 10.
    const uint64_t length = file->GetLength();
    return at <= length && bytes <= length - at;
}

// Reads `bytes` at `at` (nothing when they do not lie in the file).
bool ReadAt(CFile* file, uint64_t at, void* out, uint64_t bytes)
{
    if (!InFile(file, at, bytes)) return false;
    file->Seek(static_cast<int64_t>(at), CFile::begin);
    return ReadFileChunked(*file, out, 1, bytes, nullptr) == bytes;
}

// `n` control points of `size` bytes at `at`: read only when the file holds
// them, so a damaged count costs no memory.
bool ReadPointBytes(CFile* file, uint64_t at, int64_t n, int size, std::vector<uint8_t>& raw)
{
    const uint64_t bytes = static_cast<uint64_t>(n) * static_cast<uint64_t>(size);
    // A negative count turns into a huge unsigned product above, which is harmless because `n <=
    // 0` rejects it before the product is used.
    if (n <= 0 || !InFile(file, at, bytes)) return false;
    raw.resize(static_cast<size_t>(bytes));
    return ReadAt(file, at, raw.data(), bytes);
}

// An ANSI text of a section: ends at its first zero byte.
QString ReadAnsi(CFile* file, uint64_t at, int32_t size)
{
    // Texts above 16 MiB are treated as absent, so a damaged size field cannot ask for a huge
    // buffer. The same empty string stands for a missing, oversized or unreadable text.
    if (size <= 0 || size > (1 << 24)) return {};
    QByteArray bytes(size, '\0');
    if (!ReadAt(file, at, bytes.data(), static_cast<uint64_t>(size))) return {};
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0) bytes.truncate(end);
    return CodePage::FromSystem(bytes);
}

// Sub-image `sub` of a table at `table` (from `start`) of `entrySize`-byte
// entries, each giving its image's position from `start` through
// `position`: read there by `read`, the file then put back where it was.
template <typename Position, typename Read>
int ReadSubImage(CFile* file, uint64_t start, int64_t table, int entrySize, int sub, int* code,
                 Position position, Read read)
{
    // This is the position the caller had reached, normally just behind its header. It is returned
    // to after the nested read, whatever that read gave back.
    const uint64_t back = file->GetPosition();
    uint8_t entry[16];
    // `entry` is a fixed 16-byte buffer, so the entry size is checked before reading into it. With
    // a table at 1000 and 16-byte entries, sub-image 2 has its entry at start + 1032.
    if (table < 0 || entrySize > int(sizeof entry) ||
        !ReadAt(file, start + static_cast<uint64_t>(table) + static_cast<uint64_t>(entrySize) * sub, entry,
                static_cast<uint64_t>(entrySize))) {
        QemSetCode(code, kQemIoDamaged);
        return 0;
    }
    const int64_t at = position(entry);
    // The target must hold at least one byte inside the file. Further checks are left to the
    // nested reader, which finds its own start from the file position set here.
    if (at < 0 || !InFile(file, start + static_cast<uint64_t>(at), 1)) {
        QemSetCode(code, kQemIoDamaged);
        return 0;
    }
    file->Seek(static_cast<int64_t>(start + static_cast<uint64_t>(at)), CFile::begin);
    const int result = read();
    file->Seek(static_cast<int64_t>(back), CFile::begin);
    return result;
}

// The frame of the older headers' 420-byte record.
CoordInfoRecord Frame420(const std::array<uint8_t, 420>& stored)
{
    // The converter fills this buffer in the current record layout, and Load then parses it. It
    // starts zeroed, so a byte the converter leaves alone reads as 0.
    uint8_t frame[CoordInfoRecord::kSize] = {};
    const double heights[2] = {0, 1.0};
    ConvertCoordRecord420(frame, stored.data(), heights);
    CoordInfoRecord rec;
    rec.Load(frame);
    return rec;
}

// The DIB size a header copy stands for (an indexed DIB without an explicit
// count carries its whole table).
int64_t ComputedSize(const BITMAPINFOHEADER& h)
{
    // Works on a copy, so the caller's header keeps its zero colour count. An 8-bit header with
    // biClrUsed 0 is measured with 256 table entries, a 1-bit one with 2.
    BITMAPINFOHEADER hh = h;
    if (hh.biBitCount <= 8 && hh.biClrUsed == 0) hh.biClrUsed = 1u << hh.biBitCount;
    return DibTotalSize(&hh);
}

// Returns an uninitialised block for a whole DIB, header included. Null covers a size that is not
// positive, too little memory and a failed malloc alike, so the caller needs a single test.
ZuDibPtr AllocBlock(int64_t size)
{
    if (size <= 0 || !DibMemoryAvailable(static_cast<uint64_t>(size))) return nullptr;
    return ZuDibPtr(static_cast<BITMAPINFOHEADER*>(std::malloc(static_cast<size_t>(size))));
}

// Checks what an inflated or raw block must be: the DIB of the header copy.
bool MatchesHeader(const BITMAPINFOHEADER* dib, const BITMAPINFOHEADER& h)
{
    // The colour count is left out of the comparison, because ReadLegacyPixels writes that field
    // from the header copy afterwards.
    return dib->biSize == 40 && dib->biWidth == h.biWidth && dib->biHeight == h.biHeight &&
           dib->biBitCount == h.biBitCount;
}

}  // namespace

// Reads one pixel block of the older forms. `kind` as the forms number it
// (0 and 1 zlib or raw, with the explode as second try when `explode`; 2
// PNG; 3 raw; 4 JPEG; 6 zlib or raw). Returns 1 with `out` (or nothing for
// kind -1), 0 with a code.
static int ReadLegacyPixels(CFile* file, uint64_t at, int kind, int64_t stored, int64_t dibSize,
                            const BITMAPINFOHEADER& h, bool explode, int* code, ZuProgress* progress,
                            ZuDibPtr& out)
{
    // Cleared first, so that a kind without pixels succeeds with an empty `out` and no earlier
    // block survives a failure.
    out.reset();
    if (kind < 0) return 1;
    if (stored < 0 || dibSize < 0) {
        QemSetCode(code, kQemIoDamaged);
        return 0;
    }
    // PNG and JPEG carry their own dimensions and the decoder makes the DIB, so `dibSize` and `h`
    // are not compared on this path. The packed data is loaded whole, hence the limit on `stored`
    // and the range test before the vector is sized.
    if (kind == 2 || kind == 4) {
        if (stored <= 0 || stored > INT32_MAX || !InFile(file, at, static_cast<uint64_t>(stored))) {
            QemSetCode(code, kQemIoDamaged);
            return 0;
        }
        std::vector<uint8_t> data(static_cast<size_t>(stored));
        if (!ReadAt(file, at, data.data(), data.size())) {
            QemSetCode(code, kQemIoReadError);
            return 0;
        }
        const int status = kind == 2 ? ImageKit::DecodePng(data.data(), data.size(), out)
                                     : ImageKit::DecodeJpeg(data.data(), data.size(), out, progress);
        if (status != ImageKit::kOk) {
            out.reset();
            QemSetCode(code, kQemIoDamaged);
            return 0;
        }
        return 1;
    }
    // The header is vetted before ComputedSize does arithmetic on its width, height and bit depth.
    if (!IsSaneDibHeader(h)) {
        QemSetCode(code, kQemIoDamaged);
        return 0;
    }
    const int64_t s = ComputedSize(h);
    // A header whose DIB size differs from what its bitmap header makes is
    // damaged: reading it into a buffer of either size would be wrong.
    if (dibSize != s) {
        QemSetCode(code, kQemIoDamaged);
        return 0;
    }
    // A stored size of 0 marks an unpacked block even for the zlib kinds 0, 1 and 6. Its length is
    // then the computed DIB size.
    const bool raw = kind == 3 || stored == 0;
    // A raw block cut short by the file's end is a read error; a packed one
    // that cannot hold the DIB it claims is damaged.
    const bool fits = raw ? InFile(file, at, static_cast<uint64_t>(s))
                          : InFile(file, at, static_cast<uint64_t>(stored)) && s / kMaxInflateRatio <= stored;
    // For packed data the ratio test also runs before allocation: a DIB of 11,000,000 bytes needs
    // at least 10,000 stored bytes, as deflate cannot expand much beyond 1000 to 1. A DIB under
    // 1100 bytes divides to 0 and passes with any stored size.
    if (!fits) {
        QemSetCode(code, raw ? kQemIoReadError : kQemIoDamaged);
        return 0;
    }
    out = AllocBlock(s);
    if (!out) {
        QemSetCode(code, QemImage::kNoMemory);
        return 0;
    }
    // The range tests above do not move the file, so it has to be placed at the block before
    // either way of reading.
    file->Seek(static_cast<int64_t>(at), CFile::begin);
    if (raw) {
        if (ReadFileChunked(*file, out.get(), 1, static_cast<uint64_t>(s), progress) !=
            static_cast<uint64_t>(s)) {
            out.reset();
            QemSetCode(code, kQemIoReadError);
            return 0;
        }
    } else {
        // The number of bytes produced decides success, not `status`: a stream that ends early
        // gives n != s and counts as failed.
        int status = 0;
        uint32_t n = 0;
        {
            // The inner scope ends this device before the file is moved back for a second try with
            // a new one.
            ZuFileDevice device(file);
            n = ZuCompress::InflateFileToMemory(&device, out.get(), static_cast<uint64_t>(s), progress,
                                                &status);
        }
        if (static_cast<int64_t>(n) != s && explode) {
            // Old files may hold a PKWARE DCL stream instead.
            file->Seek(static_cast<int64_t>(at), CFile::begin);
            // The second try writes from the start of the same buffer, so whatever the failed
            // inflate left there is overwritten by a full result.
            ZuFileDevice device(file);
            n = ZuCompress::ExplodeFile(&device, static_cast<uint64_t>(stored), out.get(),
                                        static_cast<uint64_t>(s), progress, &status);
        }
        if (static_cast<int64_t>(n) != s) {
            out.reset();
            QemSetCode(code, kQemIoDamaged);
            return 0;
        }
    }
    // The block's first bytes came from the file, so its own bitmap header is checked against the
    // copy here. A block of the right length but with other dimensions is refused.
    if (!MatchesHeader(out.get(), h)) {
        out.reset();
        QemSetCode(code, kQemIoDamaged);
        return 0;
    }
    // Makes the table size explicit, in line with the size computed above: a 4-bit image with a
    // count of 0 gets 16, while a 24-bit one keeps the header's value.
    out->biClrUsed = h.biBitCount <= 8 && h.biClrUsed == 0 ? 1u << h.biBitCount : h.biClrUsed;
    return 1;
}

// ---- version 600 ----

int QemImage::ReadBinaryV6At(CFile* file, int index, int* code, ZuProgress* progress)
{
    QemSetCode(code, 0);
    if (!file) return 0;
    return GuardedImageRead(code, kNoMemory, [&] {
        // Section positions are relative to this point rather than to the file's beginning, so the
        // same code reads an image embedded in a larger file.
        const uint64_t start = file->GetPosition();
        QemFileHeader6 common;
        if (!common.Read(file) || common.type != kQemFileImage || common.version <= 0x5FF) {
            // The header test has already consumed bytes, and the version 500 reader takes its own
            // start from the current position.
            file->Seek(static_cast<int64_t>(start), CFile::begin);
            return ReadBinaryV5At(file, index, code, progress);
        }
        RezImageHeader1416 h;
        if (!ReadStoredHeader(file, h)) {
            if (index >= 2) QemSetCode(code, kQemIoBadVersion);
            return 0;
        }
        auto& s = h.sections;
        // Indexes 0 and 1 read the main image, and 2 is the first sub-image. With a count of 3,
        // indexes 2 to 4 are valid; index 5 returns 0 with the code still 0, which tells the end
        // of the list from a damaged entry.
        if (index >= 2) {
            const int count = std::max(s[4].second, 0);
            const int sub = index - 2;
            if (sub >= count) return 0;
            // The 64-bit position sits in the second half of the 16-byte entry. The nested call
            // passes index 0, so it reads a main image and does not look into a table again.
            return ReadSubImage(
                file, start, s[4].position, 16, sub, code,
                [](const uint8_t* entry) { return QemBytes::GetI64(entry + 8); },
                [&] { return ReadBinaryV6At(file, 0, code, progress); });
        }
        TakeFramedHeader(h);

        // Repacks a header entry for the section readers: `first` is the length in bytes and
        // `second` the count. Some entries give `second` another meaning, such as the mask's
        // storage form or the pixel kind.
        const auto desc16 = [&](int i) {
            QemSectionDesc16 d;
            d.length = s[i].first;
            d.count = s[i].second;
            d.offset = s[i].position;
            return d;
        };
        QString text;
        if (s[0].second > 0 && ReadStringSection16(file, desc16(0), text, start, 0)) SetTitle(text);
        // The text is emptied so that the title cannot carry over into the memo.
        text.clear();
        if (s[7].second > 0 && ReadStringSection16(file, desc16(7), text, start, 0)) SetMemo(text);
        if (s[1].second > 0 && s[1].position >= 0) {
            // Here the header gives the number of points directly. It is capped at 1 << 24 before
            // being multiplied by the point size, and a section failing the checks leaves the
            // image without these points rather than failing the read.
            const int64_t n = s[1].second;
            std::vector<uint8_t> raw;
            if (n <= (1 << 24) && ReadPointBytes(file, start + static_cast<uint64_t>(s[1].position), n,
                                                 kControlPointSize64, raw))
                TakeControlPoints(raw, n, kControlPointSize64);
        }
        Recalc();
        // An old mask is dropped first. If a later test fails, the image goes on without a mask
        // and no error is set.
        mask_.clear();
        if (s[2].second > 0 && s[2].first > 0 && s[2].position >= 0 && IsSaneDibHeader(headerCopy_)) {
            const int64_t r = MaskPlaneBytes();
            const int64_t stored = s[2].first;
            std::vector<uint8_t> packed;
            const uint64_t at = start + static_cast<uint64_t>(s[2].position);
            // `r` is the unpacked plane size taken from the bitmap header. Both it and the stored
            // size are checked before either buffer is allocated.
            if (InFile(file, at, static_cast<uint64_t>(stored)) && r / kMaxInflateRatio <= stored &&
                DibMemoryAvailable(static_cast<uint64_t>(r))) {
                packed.resize(static_cast<size_t>(stored));
                if (ReadAt(file, at, packed.data(), packed.size())) {
                    // Form 1 is a raw plane, other positive values are packed. A raw plane may be
                    // longer than needed: with r = 2000 and 2048 stored bytes the first 2000 are
                    // kept, while 1999 stored bytes give no mask.
                    if (s[2].second == 1) {
                        if (stored >= r) mask_.assign(packed.begin(), packed.begin() + r);
                    } else {
                        std::vector<uint8_t> plane(static_cast<size_t>(r));
                        // The plane is taken over after a complete unpack; a partial one would
                        // leave part of the mask zero.
                        if (ZuCompress::UncompressMemory(plane.data(), packed.data(), packed.size(),
                                                         plane.size()) == static_cast<uint32_t>(r))
                            mask_ = std::move(plane);
                    }
                }
            }
        }
        if (s[3].second > 0 && s[3].position >= 0) {
            // ReadDibFromFile is given no position, so the file must be placed at the second DIB
            // first.
            file->Seek(static_cast<int64_t>(start + static_cast<uint64_t>(s[3].position)), CFile::begin);
            secondDib_ = ReadDibFromFile(file);
        }
        if (s[8].second > 0) ReadKeyPairSection16(file, desc16(8), start);
        if (s[9].second > 0) {
            QemSectionDesc d;
            // This section's reader takes the other descriptor type, so the 16-byte form is
            // converted before the call.
            ConvertSectionDesc16(desc16(9), d);
            ReadXmlObjectSection(file, d, start);
        }
        if (s[10].second > 0 && s[10].position >= 0)
            ReadAt(file, start + static_cast<uint64_t>(s[10].position), record160_.data(), kRecord160Size);
        if (s[11].second > 0) ReadBlobByIdSection16(file, desc16(11), start);
        if (s[12].second > 0) ReadBlobByNameSection16(file, desc16(12), start);
        if (s[13].second > 0) ReadStringMapSection16(file, desc16(13), start);

        // For this entry `second` holds the pixel kind. Kind 0 reads no pixels in this version,
        // unlike version 500, where it names a block right behind the header.
        const int kind = s[31].second;
        ZuDibPtr pixels;
        if (kind > 0 || kind == -1) {
            // A negative position is accepted just for kind -1, which has no block. The clamp
            // below keeps its unused position from wrapping when cast to unsigned.
            if (kind != -1 && s[31].position < 0) {
                QemSetCode(code, kQemIoDamaged);
                return 0;
            }
            const uint64_t at = start + static_cast<uint64_t>(std::max<int64_t>(s[31].position, 0));
            switch (kind) {
                case 1:
                case 3:
                case 6:
                case 2:
                case 4:
                    if (!ReadLegacyPixels(file, at, kind, h.storedSize, h.dibSize, headerCopy_, false, code,
                                          progress, pixels))
                        return 0;
                    break;
                default:
                    break;
            }
            // Records the compression that matches the stored kind. Kind 1 depends on the current
            // setting, kind 6 is zlib regardless, and kinds without a line here leave the value as
            // it was.
            if (kind == 1) Compress = CompressZlibSetting() ? kCompressZlib : kCompressZppk;
            if (kind == 2) Compress = kCompressLz77;
            if (kind == 3) Compress = kCompressNone;
            if (kind == 4) Compress = kCompressJpeg;
            if (kind == 6) Compress = kCompressZlib;
        }
        version_ = 600;
        // `pixels` is null here for kinds that read no block, such as -1, 0 or 5.
        return TakePixels(std::move(pixels));
    });
}

// ---- version 500 ----

int QemImage::ReadBinaryV5At(CFile* file, int index, int* code, ZuProgress* progress)
{
    QemSetCode(code, 0);
    if (!file) return 0;
    return GuardedImageRead(code, kNoMemory, [&] {
        const uint64_t start = file->GetPosition();
        // Version 400 has no sub-images, so a request for one ends here with a bad version code.
        // Otherwise the file is rewound, because the older reader expects the id record at the
        // current position.
        const auto fallBack = [&]() {
            if (index >= 2) {
                QemSetCode(code, kQemIoBadVersion);
                return 0;
            }
            file->Seek(static_cast<int64_t>(start), CFile::begin);
            return ReadBinaryV4(file, code, progress);
        };
        uint8_t id[kLegacyFileIdSize];
        if (file->Read(id, kLegacyFileIdSize) != kLegacyFileIdSize) return fallBack();
        if (!CheckLegacyFileId(id) || QemBytes::GetI32(id + kIdKindAt) != kLegacyKindImage ||
            id[kIdVersionAt] <= 4)
            return fallBack();
        RezImageHeader888 h;
        // A header that does not load is also offered to the version 400 reader, whose codes then
        // describe the failure.
        if (!ReadStoredHeader(file, h)) return fallBack();
        auto& s = h.sections;
        if (index >= 2) {
            // In this form entry 4's size field is the number of sub-images, not a byte length.
            // The table entries are plain 32-bit positions, widened to 64 bits for ReadSubImage.
            const int count = std::max(s[4].size, 0);
            const int sub = index - 2;
            if (sub >= count) return 0;
            return ReadSubImage(
                file, start, s[4].position, 4, sub, code,
                [](const uint8_t* entry) { return int64_t{QemBytes::GetI32(entry)}; },
                [&] { return ReadBinaryAt(file, 0, code, progress); });
        }
        TakeStoredHeader(h);
        JpegQ = h.jpegQ;
        JpegMode = 0;
        Compress = h.compress;
        SetRecord(Frame420(h.frame420));
        // Turns an entry's position into a file position. Negative values count as 0, since
        // casting them directly would wrap to a huge offset.
        const auto at = [&](int i) { return start + static_cast<uint64_t>(std::max(s[i].position, 0)); };
        if (s[0].size > 0) SetTitle(ReadAnsi(file, at(0), s[0].size));
        if (s[7].size > 0) SetMemo(ReadAnsi(file, at(7), s[7].size));
        if (s[1].size >= kControlPointSize64 && s[1].position >= 0) {
            // This header gives a byte length where version 600 gives a count. Leftover bytes that
            // do not make a whole point are ignored.
            const int64_t n = s[1].size / kControlPointSize64;
            std::vector<uint8_t> raw;
            if (ReadPointBytes(file, at(1), n, kControlPointSize64, raw))
                TakeControlPoints(raw, n, kControlPointSize64);
        }
        Recalc();
        mask_.clear();
        if (s[2].size > 0 && s[2].position >= 0 && IsSaneDibHeader(headerCopy_)) {
            const int64_t r = MaskPlaneBytes();
            // There is no packed form of the mask here, so a section shorter than the plane is
            // passed over and a longer one is read up to `r` bytes.
            if (s[2].size >= r) {
                std::vector<uint8_t> plane(static_cast<size_t>(r));
                if (ReadAt(file, at(2), plane.data(), plane.size())) mask_ = std::move(plane);
            }
        }
        if (s[3].size > 0 && s[3].position >= 0) {
            file->Seek(static_cast<int64_t>(at(3)), CFile::begin);
            secondDib_ = ReadDibFromFile(file);
        }
        if (s[10].size >= kRecord160Size && s[10].position >= 0)
            ReadAt(file, at(10), record160_.data(), kRecord160Size);

        // Entry 31's size field holds the pixel kind; kind 0 sits right
        // behind the header.
        const int kind = s[31].size;
        // For kind 0 this is start + 496 + 888, that is 1384 bytes behind the image's start; other
        // kinds use entry 31's position.
        const uint64_t pixelsAt = kind == 0 ? start + kLegacyFileIdSize + RezImageHeader888::kSize : at(31);
        ZuDibPtr pixels;
        // Kinds outside 0 to 4 load nothing and keep the compression taken from the header. For
        // kinds 0 and 1 the explode fallback is allowed.
        if (kind >= 0 && kind <= 4) {
            if (!ReadLegacyPixels(file, pixelsAt, kind, h.storedSize, h.dibSize, headerCopy_, kind <= 1, code,
                                  progress, pixels))
                return 0;
            Compress = kind == 3 ? kCompressNone : kind == 4 ? kCompressJpeg : kCompressLz77;
        }
        version_ = 500;
        return TakePixels(std::move(pixels));
    });
}

// ---- version 400 ----

int QemImage::ReadBinaryV4(CFile* file, int* code, ZuProgress* progress)
{
    QemSetCode(code, 0);
    if (!file) return 0;
    return GuardedImageRead(code, kNoMemory, [&] {
        const uint64_t start = file->GetPosition();
        uint8_t id[kLegacyFileIdSize];
        if (file->Read(id, kLegacyFileIdSize) != kLegacyFileIdSize) {
            QemSetCode(code, kQemIoReadError);
            return 0;
        }
        if (!CheckLegacyFileId(id) || QemBytes::GetI32(id + kIdKindAt) != kLegacyKindImage) {
            QemSetCode(code, kQemIoBadVersion);
            return 0;
        }
        // The header is read and loaded by hand so that a short read and a wrong size field give
        // different codes.
        std::vector<uint8_t> bytes(RezImageHeader684::kSize);
        if (file->Read(bytes.data(), RezImageHeader684::kSize) != RezImageHeader684::kSize) {
            QemSetCode(code, kQemIoReadError);
            return 0;
        }
        RezImageHeader684 h;
        h.Load(bytes.data());
        if (h.size != RezImageHeader684::kSize) {
            QemSetCode(code, kQemIoDamaged);
            return 0;
        }
        TakeStoredHeader(h);
        Compress = kCompressLz77;
        SetRecord(Frame420(h.frame420));
        // Positions of this header are file positions.
        if (h.titleSize > 0 && h.titleAt >= 0)
            SetTitle(ReadAnsi(file, static_cast<uint64_t>(h.titleAt), h.titleSize));
        // Version 400 uses its own point size, which is passed on so that TakeControlPoints can
        // tell the layouts apart. The length is again in bytes and rounded down to whole points.
        if (h.pointBytes >= kControlPointSize && h.pointsAt >= 0) {
            const int64_t n = h.pointBytes / kControlPointSize;
            std::vector<uint8_t> raw;
            if (ReadPointBytes(file, static_cast<uint64_t>(h.pointsAt), n, kControlPointSize, raw))
                TakeControlPoints(raw, n, kControlPointSize);
        }
        Recalc();
        mask_.clear();
        if (h.maskSize > 0 && h.maskAt >= 0 && IsSaneDibHeader(headerCopy_)) {
            const int64_t r = MaskPlaneBytes();
            if (h.maskSize >= r) {
                std::vector<uint8_t> plane(static_cast<size_t>(r));
                if (ReadAt(file, static_cast<uint64_t>(h.maskAt), plane.data(), plane.size()))
                    mask_ = std::move(plane);
            }
        }
        if (h.secondDibSize > 0 && h.secondDibAt >= 0) {
            file->Seek(h.secondDibAt, CFile::begin);
            secondDib_ = ReadDibFromFile(file);
        }
        version_ = 400;
        // A header without pixels reads nothing: no pixels, no code.
        if (h.dibSize == 0) {
            // This path leaves before TakePixels, yet the title, points and other header data read
            // above stay in the image.
            SetModified(false);
            return 0;
        }
        if (h.dibSize < 0) {
            QemSetCode(code, kQemIoDamaged);
            return 0;
        }
        ZuDibPtr pixels;
        // The pixels follow directly at start + 496 + 684, so 1180 bytes in. This offset does
        // count from the image's start, and the block is read as kind 0 with the explode fallback
        // on.
        if (!ReadLegacyPixels(file, start + kLegacyFileIdSize + RezImageHeader684::kSize, 0, h.storedSize,
                              h.dibSize, headerCopy_, true, code, progress, pixels))
            return 0;
        return TakePixels(std::move(pixels));
    });
}

// ---- header-only reads and sub-image counts ----

int QemImage::ReadHeaderV6(CFile* file, BITMAPINFOHEADER* header)
{
    if (!file) return 0;
    try {
        // Same leading test and rewind as the full read, but the result is just 1 or 0 without a
        // code, and file exceptions count as 0.
        const uint64_t start = file->GetPosition();
        QemFileHeader6 common;
        if (!common.Read(file) || common.type != kQemFileImage || common.version <= 0x5FF) {
            file->Seek(static_cast<int64_t>(start), CFile::begin);
            return ReadHeaderV5(file, header);
        }
        RezImageHeader1416 h;
        if (!ReadStoredHeader(file, h)) return 0;
        TakeFramedHeader(h);
        QemSectionDesc16 d;
        d.length = h.sections[0].first;
        d.count = h.sections[0].second;
        d.offset = h.sections[0].position;
        QString title;
        if (d.count > 0 && ReadStringSection16(file, d, title, start, 0)) SetTitle(title);
        // The caller may pass null when it needs nothing but the members filled in here.
        if (header) *header = h.bmi;
        Recalc();
        version_ = 600;
        return 1;
    } catch (const CFileException&) {
        return 0;
    }
}

// Reads a version 500 or 400 header without pixels. Both share the id record and then differ in
// header type, so the record decides the branch once and nothing is rewound.
int QemImage::ReadHeaderV5(CFile* file, BITMAPINFOHEADER* header)
{
    if (!file) return 0;
    try {
        const uint64_t start = file->GetPosition();
        uint8_t id[kLegacyFileIdSize];
        if (file->Read(id, kLegacyFileIdSize) != kLegacyFileIdSize) return 0;
        const bool v5 = CheckLegacyFileId(id) && QemBytes::GetI32(id + kIdKindAt) == kLegacyKindImage &&
                        id[kIdVersionAt] > 4;
        CoordInfoRecord rec;
        if (v5) {
            RezImageHeader888 h;
            if (!ReadStoredHeader(file, h)) return 0;
            TakeStoredHeader(h);
            Compress = h.compress;
            JpegMode = h.jpegMode;
            JpegQ = h.jpegQ;
            rec = Frame420(h.frame420);
            if (h.sections[0].size > 0)
                SetTitle(ReadAnsi(file, start + static_cast<uint64_t>(std::max(h.sections[0].position, 0)),
                                  h.sections[0].size));
            if (header) *header = h.bmi;
            version_ = 500;
        } else {
            // Version 400: the id record is taken as it is.
            RezImageHeader684 h;
            if (!ReadStoredHeader(file, h)) return 0;
            TakeStoredHeader(h);
            rec = Frame420(h.frame420);
            if (h.titleSize > 0 && h.titleAt >= 0)
                SetTitle(ReadAnsi(file, static_cast<uint64_t>(h.titleAt), h.titleSize));
            if (header) *header = h.bmi;
            version_ = 400;
        }
        // Both branches fill `rec`, and the frame is set before Recalc, the same order as in the
        // full reads.
        SetRecord(rec);
        Recalc();
        return 1;
    } catch (const CFileException&) {
        return 0;
    }
}

namespace {

// A count read ahead of the image, the file put back where it stood; 0 for
// a file that cannot be read that far.
template <class Count>
int PeekSubImageCount(CFile* file, Count count)
{
    if (!file) return 0;
    try {
        const uint64_t start = file->GetPosition();
        const int n = count();
        file->Seek(static_cast<int64_t>(start), CFile::begin);
        return n;
    } catch (const CFileException&) {
        return 0;
    }
}

}  // namespace

// Counts the sub-images that the binary readers reach with indexes from 2 upwards; a negative
// stored count becomes 0.
int RezSubImageCountV6(CFile* file)
{
    // Set inside the lambda and used after the peek has put the file back, so the version 500
    // count starts at the image's beginning. If reading the leading record throws, it stays false
    // and the result is 0.
    bool older = false;
    const int n = PeekSubImageCount(file, [file, &older] {
        QemFileHeader6 common;
        older = !common.Read(file) || common.type != kQemFileImage || common.version <= 0x5FF;
        RezImageHeader1416 h;
        return !older && ReadStoredHeader(file, h) ? std::max(h.sections[4].second, 0) : 0;
    });
    return older ? RezSubImageCountV5(file) : n;
}

int RezSubImageCountV5(CFile* file)
{
    return PeekSubImageCount(file, [file] {
        uint8_t id[kLegacyFileIdSize];
        RezImageHeader888 h;
        // The order of the tests matters: the id record must be consumed before ReadStoredHeader
        // runs, and `h` is looked at after all of them pass. A version 400 image fails the version
        // test and counts 0.
        const bool ok = file->Read(id, kLegacyFileIdSize) == kLegacyFileIdSize && CheckLegacyFileId(id) &&
                        QemBytes::GetI32(id + kIdKindAt) == kLegacyKindImage && id[kIdVersionAt] > 4 &&
                        ReadStoredHeader(file, h);
        return ok ? std::max(h.sections[4].size, 0) : 0;
    });
}
