// The current binary form of an image (file type 4, version 0x700): the
// common header, the 1692-byte image header with its 32 section
// descriptors, then the sections. Offsets count from the object's start.
//
// Every count, size and offset read is checked against the file before
// anything is allocated: a damaged or hostile file gets a code, never a
// huge allocation.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/qem_file_header.h"
#include "engine/base/qem_sections.h"
#include "engine/raster/image_kit.h"
#include "engine/raster/qem_image.h"
#include "platform/gfx/hd_photo_codec.h"
#include "engine/raster/rez_image_header.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_device.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_progress.h"
#include "util/gfx/zu_compress.h"
#include "util/gfx/zu_g4_coder.h"

namespace {

// zlib never expands more than about 1032 to 1: a block that claims more
// is damaged.
constexpr int64_t kMaxInflateRatio = 1100;

// These numbers are part of the file form: each one picks a 24-byte descriptor out of h.sections.
// The descriptors start at byte 924 of the image header, so pixels sit at 924 + 24 x 31 = 1668 and
// the table ends at 1692. Renumbering an entry would make files already written unreadable.
enum Section : int {
    kTitle = 0,
    kPoints = 1,
    kMask = 2,
    kSecondDib = 3,
    kSubImages = 4,
    kMemo = 7,
    kKeyPairs = 8,
    kXmlObject = 9,
    kRecord160 = 10,
    kBlobsById = 11,
    kBlobsByName = 12,
    kStringMap = 13,
    kPixels = 31,
};

// Bytes left in the file after `at`; 0 when `at` lies beyond the end.
uint64_t Remaining(CFile* file, uint64_t at)
{
    // The comparison comes before the subtraction because both values are unsigned: with a length
    // of 100 and `at` of 120, length - at would wrap to a huge number of bytes left.
    const uint64_t length = file->GetLength();
    return at >= length ? 0 : length - at;
}

// Compares the size with what is left instead of adding it to the position, so a huge `bytes` read
// from a file cannot wrap the sum and pass. In a file of 100 bytes, 10 bytes at 90 pass and 11 do
// not; zero bytes at 100 pass.
bool InFile(CFile* file, uint64_t at, uint64_t bytes)
{
    return at <= file->GetLength() && bytes <= Remaining(file, at);
}

// Walks the biClrUsed colour entries that follow the bitmap header and stops at the first one
// whose red, green and blue differ. ChooseCode needs this because a coloured 8-bit palette goes to
// zlib, not JPEG.
bool IsGreyTable(const BITMAPINFOHEADER* dib)
{
    const auto* t = reinterpret_cast<const RGBQUAD*>(dib + 1);
    for (DWORD i = 0; i < dib->biClrUsed; ++i)
        if (t[i].rgbRed != t[i].rgbGreen || t[i].rgbGreen != t[i].rgbBlue) return false;
    return true;
}

// The storage code actually used for a DIB of S bytes.
int ChooseCode(const BITMAPINFOHEADER* dib, int compress, int64_t size)
{
    // The order of the tests matters. An explicit setting that fits the depth wins over the
    // small-size rule, so a 64 x 64 one-bit image of 560 bytes is stored raw under setting 0 but
    // as Group 4 under setting 9. A setting that does not fit, such as JPEG for one bit, falls
    // through to the size rule and then to the default for the depth.
    const bool b1 = dib->biBitCount == 1;
    int k = b1 ? QemImage::kCompressG4 : QemImage::kCompressZlib;
    if (compress == QemImage::kCompressNone)
        k = QemImage::kCompressNone;
    else if (compress == QemImage::kCompressZppk)
        k = b1 ? QemImage::kCompressG4 : QemImage::kCompressZlib;
    else if (dib->biBitCount == 24 && compress == QemImage::kCompressJpeg)
        k = QemImage::kCompressJpeg;
    else if (dib->biBitCount == 24 && compress == QemImage::kCompressHdPhoto)
        k = QemImage::kCompressHdPhoto;
    else if (dib->biBitCount == 8 && compress == QemImage::kCompressJpeg)
        k = IsGreyTable(dib) ? QemImage::kCompressJpeg : QemImage::kCompressZlib;
    else if (size <= 1024)
        k = QemImage::kCompressNone;
    // From 2 GiB on, JPEG and HD Photo give way to the coders that write to the file as they go.
    // Raw storage stays raw at any size.
    if (k != QemImage::kCompressNone && size >= 0x80000000LL)
        k = b1 ? QemImage::kCompressG4 : QemImage::kCompressZlib;
    return k;
}

// Raw DIB in pieces of at most 1 MiB, with progress between pieces.
void WriteRaw(CFile* file, const BITMAPINFOHEADER* dib, int64_t size, ZuProgress* progress)
{
    // Progress is given in KiB so that it fits an int: a DIB of 3 GiB reports 3145728 as its
    // total. The piece limit also keeps the cast to unsigned exact.
    const auto* p = reinterpret_cast<const uint8_t*>(dib);
    int64_t done = 0;
    while (done < size) {
        const int64_t piece = std::min<int64_t>(size - done, 0x100000);
        file->Write(p + done, static_cast<unsigned>(piece));
        done += piece;
        if (progress) progress->SetPos(static_cast<int>(done >> 10), static_cast<int>(size >> 10));
    }
}

}  // namespace

// Falls back to 1, meaning on, when the profile has no such entry.
int QemImage::CompressZlibSetting()
{
    return ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CompressZlib"), 1);
}

// Codes without a name give an empty string; that includes 7, the HD Photo code. The codes here
// and the list in RezCompressCode have to stay in step, or a name would no longer map back to its
// code.
QString RezCompressName(int code)
{
    switch (code) {
        case 0:
            return QStringLiteral("LZ77");
        case 1:
            return QStringLiteral("JPEG");
        case 2:
            return QStringLiteral("NONE");
        case 5:
            return QStringLiteral("CCITTG4");
        case 6:
            return QStringLiteral("ZLIB");
        case 9:
            return QStringLiteral("ZPPK");
        default:
            return {};
    }
}

// Compares the name with each known one, ignoring case, so "zlib" gives 6. An empty or unknown
// name gives 0, which is also the code of LZ77, so the caller cannot tell the two apart from the
// result.
int RezCompressCode(const QString& name)
{
    if (name.isEmpty()) return 0;
    for (int code : {0, 1, 2, 5, 6, 9})
        if (name.compare(RezCompressName(code), Qt::CaseInsensitive) == 0) return code;
    return 0;
}

// ---- write ----

int QemImage::WriteBinary(CFile* file, int* code, ZuProgress* progress)
{
    // The image header goes out twice: first to reserve its 1692 bytes, then again at the end,
    // when the section offsets, the final pixel code and the stored size are known. In between,
    // the sections follow one another at the current file position.
    QemSetCode(code, 0);
    if (!file) {
        QemSetCode(code, kQemIoWriteError);
        return 0;
    }
    try {
        // The object may begin anywhere in the file. Section offsets are taken relative to this
        // position, so the written bytes can later be moved or appended behind another image
        // unchanged.
        const uint64_t start = file->GetPosition();
        QemFileHeader common(kQemFileImage);
        if (!common.Write(file)) throw CFileException(CFileException::genericException, -1);
        const uint64_t headerAt = file->GetPosition();
        RezImageHeader h;
        if (dib_) h.bmi = *dib_;
        const int64_t dibSize = DibTotalSize(dib_.get());
        h.dibSize = dibSize;
        h.transparentColor = TransparentColor;
        h.transparent = transparent_;
        h.resolution = Resolution;
        h.tiffCompress = TiffCompress;
        h.compress = Compress;
        h.jpegMode = JpegMode;
        h.jpegQ = JpegQ;
        h.flagByte = flagByte_;
        h.cmyk = static_cast<uint8_t>(cmyk_);
        h.bigTiff = static_cast<uint8_t>(bigTiff_);
        h.frame = Rec();
        h.rotation = rotation_;
        h.waveletRatio = waveletRatio_;
        std::vector<uint8_t> bytes(RezImageHeader::kSize);
        h.Store(bytes.data());
        file->Write(bytes.data(), RezImageHeader::kSize);

        auto& s = h.sections;
        const QString title = GetTitle();
        WriteStringSection(file, s[kTitle], &title, start, 0);
        // Each point takes a fixed-size record, 76 bytes in this form, so an image with its usual
        // four points writes 304 bytes here.
        std::vector<uint8_t> points(static_cast<size_t>(pointCount_) * kControlPointSize);
        for (int i = 0; i < pointCount_; ++i)
            StoreControlPoint(points_[static_cast<size_t>(i)], &points[i * kControlPointSize]);
        WriteSection(file, s[kPoints], points.data(), kControlPointSize, pointCount_, start, 0);
        // For the mask the two descriptor numbers have their own meaning: count is the plain size
        // of the plane and length the bytes really stored. The reader compares them to tell a
        // packed plane from a plain one. A plane of 54 bytes packed into 30 gets 54 and 30; stored
        // plain it gets 54 and 54.
        if (!mask_.empty()) {
            const int64_t r = static_cast<int64_t>(mask_.size());
            s[kMask].offset = static_cast<int64_t>(file->GetPosition() - start);
            s[kMask].count = static_cast<int32_t>(std::min<int64_t>(r, INT32_MAX));
            int64_t n = 0;
            std::vector<uint8_t> packed;
            // Planes of 1 GiB and more are not packed: n stays 0 and the plain branch below writes
            // them in chunks. The limit keeps the packing buffer near 2 GiB and the packed size
            // within the unsigned that Write takes.
            if (r < 0x40000000) {
                packed.resize(static_cast<size_t>(2 * r + 256));
                n = ZuCompress::CompressMemory(packed.data(), mask_.data(), static_cast<uint64_t>(r));
            }
            // Packing has to gain at least one byte. With n equal to r the reader would see count
            // <= length and take packed bytes for a plain plane.
            if (n > 0 && n < r) {
                file->Write(packed.data(), static_cast<unsigned>(n));
                s[kMask].length = n;
            } else {
                WriteFileChunked(*file, mask_.data(), 1, static_cast<uint64_t>(r), nullptr);
                s[kMask].length = r;
            }
        }
        if (secondDib_) {
            s[kSecondDib].offset = static_cast<int64_t>(file->GetPosition() - start);
            s[kSecondDib].count = 1;
            WriteDibToFile(file, secondDib_.get());
            s[kSecondDib].length = DibTotalSize(secondDib_.get());
        }
        const QString memo = GetMemo();
        WriteStringSection(file, s[kMemo], &memo, start, 0);
        WriteKeyPairSection(file, s[kKeyPairs], start);
        WriteXmlObjectSection(file, s[kXmlObject], start);
        WriteSection(file, s[kRecord160], record160_.data(), kRecord160Size, 1, start, 0);
        WriteBlobByIdSection(file, s[kBlobsById], start);
        WriteBlobByNameSection(file, s[kBlobsByName], start);
        WriteStringMapSection(file, s[kStringMap], start);

        if (dib_) {
            // k may still change below: when the JPEG or HD Photo coder delivers nothing it
            // becomes kCompressNone, and the raw write further down takes over.
            int k = ChooseCode(dib_.get(), Compress, dibSize);
            const uint64_t at = file->GetPosition();
            s[kPixels].offset = static_cast<int64_t>(at - start);
            int64_t stored = 0;
            bool raw = false;
            if (k == kCompressJpeg) {
                QByteArray jpeg;
                // Only the two low bits of JpegMode reach the encoder; the header keeps the whole
                // value.
                if (ImageKit::EncodeJpeg(dib_.get(), JpegQ, JpegMode & 3, jpeg, progress) == ImageKit::kOk &&
                    !jpeg.isEmpty()) {
                    file->Write(jpeg.constData(), static_cast<unsigned>(jpeg.size()));
                    stored = jpeg.size();
                } else {
                    k = kCompressNone;
                }
            } else if (k == kCompressHdPhoto) {
                // The coder takes rows from the top.
                const int w = dib_->biWidth, h = dib_->biHeight;
                // In this block h is the picture height and hides the image header of the same
                // name. DIB rows lie bottom-up, so with 21 rows the top one is fetched from slot
                // 20.
                const int64_t rb = GetRowBytes();
                std::vector<uint8_t> rows(static_cast<size_t>(rb * h));
                for (int y = 0; y < h; ++y)
                    std::memcpy(rows.data() + y * rb, GetBits() + (h - 1 - y) * rb, static_cast<size_t>(rb));
                // The 0 to 100 quality is clamped and scaled to 0.0 to 1.0, so 55 becomes 0.55 and
                // 100 becomes 1.0.
                const QByteArray coded =
                    HdPhoto::Encode(rows.data(), w, h, rb, std::clamp(JpegQ, 0, 100) / 100.0);
                if (!coded.isEmpty()) {
                    file->Write(coded.constData(), static_cast<unsigned>(coded.size()));
                    stored = coded.size();
                } else {
                    k = kCompressNone;
                }
            } else if (k == kCompressG4 || k == kCompressZlib) {
                // Both coders write straight into the file, so whether the block shrank is known
                // only afterwards.
                int status = 0;
                int64_t n = 0;
                if (k == kCompressG4)
                    n = ZuG4Coder::EncodeDibToFileProgress(dib_.get(), file, progress, &status);
                else {
                    ZuFileDevice device(file);
                    n = ZuCompress::DeflateMemoryToFile(dib_.get(), static_cast<uint64_t>(dibSize), &device,
                                                        progress, &status);
                }
                if (n > 0 && n < dibSize) {
                    stored = n;
                } else {
                    // No gain or a failed coder: go back to the block's start and write the DIB
                    // raw there. The code k is kept; a stored size of 0 is what tells
                    // ReadPixelBlock that the bytes under a Group 4 or zlib code are raw.
                    file->Seek(static_cast<int64_t>(at), CFile::begin);
                    raw = true;
                }
            }
            if (k == kCompressNone || raw) {
                WriteRaw(file, dib_.get(), dibSize, progress);
                stored = 0;
            }
            // A raw block can end before the coder's leftovers do. If the block starts at 2000,
            // the coder reached 15000 and the raw DIB has 12328 bytes, the file is cut at 14328.
            // The image therefore has to be the last thing in the file.
            const uint64_t end = file->GetPosition();
            // A coder that stopped midway may have left bytes behind.
            if (raw && file->GetLength() > end) file->SetLength(end);
            // Taken only now, after every fallback, so the descriptor names the form the bytes
            // really have. The length is measured from the file position and holds for raw and
            // coded blocks alike, while storedSize is 0 for raw ones.
            s[kPixels].count = k;
            s[kPixels].length = static_cast<int64_t>(end - at);
            h.storedSize = stored;
        } else {
            // Marks an image without pixels. Code 0 is a compression code, so -1 says it plainly;
            // ReadBinaryAt looks for a block only when the count is above 0.
            s[kPixels].count = -1;
        }
        h.Store(bytes.data());
        WriteBack(file, headerAt, bytes.data(), RezImageHeader::kSize);
    } catch (...) {
        // The modified flag is left as it was, so an image whose writing failed still counts as
        // unsaved.
        return QemWriteFailure(code);
    }
    SetModified(false);
    return 1;
}

// ---- read ----

int QemImage::ReadBinary(CFile* file, int* code, ZuProgress* progress)
{
    return ReadBinaryAt(file, 0, code, progress);
}

// Reads one pixel block into `out` and, on success, sets Compress to the block's kind. It works
// from headerCopy_, so the header has to be taken first. On failure it returns 0 with `out` empty;
// an HD Photo block that does not decode also leaves the code at 0.
int QemImage::ReadPixelBlock(CFile* file, uint64_t at, int kind, int64_t storedSize, int64_t dibSize,
                             int* code, ZuProgress* progress, ZuDibPtr& out)
{
    out.reset();
    const BITMAPINFOHEADER& h = headerCopy_;
    // Comes before any size is computed, because the DIB size below is worked out from these
    // fields.
    if (!IsSaneDibHeader(h)) {
        QemSetCode(code, kQemIoDamaged);
        return 0;
    }
    // Colour entries the block holds: an indexed DIB without an explicit
    // count carries its whole table.
    BITMAPINFOHEADER hh = h;
    // With 8 bits and no explicit count this gives 256 entries, that is 1024 bytes of table
    // between the header and the rows. Leaving the 0 could make the computed size s miss them.
    if (hh.biBitCount <= 8 && hh.biClrUsed == 0) hh.biClrUsed = 1u << hh.biBitCount;
    const int64_t s = DibTotalSize(&hh);
    if (storedSize < 0) {
        QemSetCode(code, kQemIoDamaged);
        return 0;
    }
    // Called only after the block has passed its size checks, so a false claim in the file is
    // refused before memory is asked for.
    const auto alloc = [&]() -> bool {
        if (!DibMemoryAvailable(static_cast<uint64_t>(s))) return false;
        out.reset(static_cast<BITMAPINFOHEADER*>(std::malloc(static_cast<size_t>(s))));
        return out != nullptr;
    };
    // The branches below read on from the current position, the Group 4 decoder and the inflater
    // included, so this seek has to come before the switch.
    file->Seek(static_cast<int64_t>(at), CFile::begin);
    // Reads s bytes as a complete DIB, header included. The caller picks the code for a file that
    // is too short: a read error for the None and Group 4 kinds, damage for zlib, where the size
    // has already been cross-checked.
    const auto readRaw = [&](int shortCode) -> int {
        if (!InFile(file, at, static_cast<uint64_t>(s))) {
            QemSetCode(code, shortCode);
            return 0;
        }
        if (!alloc()) {
            QemSetCode(code, kNoMemory);
            return 0;
        }
        if (ReadFileChunked(*file, out.get(), 1, static_cast<uint64_t>(s), progress) !=
            static_cast<uint64_t>(s)) {
            out.reset();
            QemSetCode(code, shortCode);
            return 0;
        }
        // Puts the explicit number of colours into the DIB, so later code need not work out the
        // full table from a 0.
        out->biClrUsed = hh.biClrUsed;
        return 1;
    };
    switch (kind) {
        case kCompressNone:
            if (!readRaw(kQemIoReadError)) return 0;
            Compress = kCompressNone;
            return 1;
        case kCompressJpeg:
        case kCompressHdPhoto: {
            // The stored size is tested against the file before the buffer is made, and against
            // INT32_MAX because Read takes its length as an unsigned.
            if (storedSize <= 0 || !InFile(file, at, static_cast<uint64_t>(storedSize)) ||
                storedSize > INT32_MAX) {
                QemSetCode(code, kQemIoDamaged);
                return 0;
            }
            std::vector<uint8_t> data(static_cast<size_t>(storedSize));
            if (file->Read(data.data(), static_cast<unsigned>(storedSize)) !=
                static_cast<unsigned>(storedSize)) {
                QemSetCode(code, kQemIoReadError);
                return 0;
            }
            if (kind == kCompressHdPhoto) {
                // Nothing decoded: no pixels, no code.
                HdPhoto::Picture picture;
                // The decoder gets a byte limit, and the picture's sides are checked again before
                // the DIB is made: they come from the coded stream, not from the image header.
                if (HdPhoto::Decode(data.data(), data.size(), static_cast<uint64_t>(kMaxPixelBytes),
                                    picture) != HdPhoto::DecodeResult::kOk ||
                    picture.width > kMaxSide || picture.height > kMaxSide ||
                    !DibMemoryAvailable(static_cast<uint64_t>(picture.stride * picture.height)))
                    return 0;
                const int ht = picture.height;
                // The DIB takes the size of the decoded picture, even where the image header says
                // something else. A 3 x 2 photo in a block whose header says 37 x 21 gives an
                // image 3 wide.
                out = ZuDib::Alloc(picture.width, ht, 24, 0);
                if (!out) {
                    QemSetCode(code, kNoMemory);
                    return 0;
                }
                const int64_t rb = ZuDib::RowBytes(out.get());
                uint8_t* bits = ZuDib::Bits(out.get());
                // The decoder delivers rows from the top and the DIB wants them from the bottom:
                // with 21 rows, picture row 0 goes to slot 20.
                for (int y = 0; y < ht; ++y)
                    std::memcpy(bits + (ht - 1 - y) * rb, picture.Row(y), static_cast<size_t>(rb));
                Compress = kCompressHdPhoto;
                return 1;
            }
            const int status = ImageKit::DecodeJpeg(data.data(), data.size(), out, progress);
            if (status != ImageKit::kOk) {
                QemSetCode(code, MapImageKitStatus(status));
                return 0;
            }
            Compress = kCompressJpeg;
            return 1;
        }
        case kCompressG4: {
            // A stored size of 0 is the writer's sign that coding did not pay and the DIB follows
            // raw. Compress still becomes Group 4, so the setting survives the round trip.
            if (storedSize == 0) {
                if (!readRaw(kQemIoReadError)) return 0;
                Compress = kCompressG4;
                return 1;
            }
            int status = 0;
            ZuG4Coder::DecodeFileToDib(file, out, progress, &status);
            // A partly decoded DIB is dropped, so the caller does not see one along with an error.
            // Status -3 is reported as lack of memory, other failures as damage.
            if (!out || status < 0) {
                out.reset();
                QemSetCode(code,
                           status == -3 ? static_cast<int>(kNoMemory) : static_cast<int>(kQemIoDamaged));
                return 0;
            }
            Compress = kCompressG4;
            return 1;
        }
        case kCompressZlib: {
            if (storedSize == 0) {
                // Raw under the zlib code: the size the header states has to equal the one
                // computed from its bitmap fields, or the two disagree about where the rows end.
                if (dibSize != s) {
                    QemSetCode(code, kQemIoDamaged);
                    return 0;
                }
                if (!readRaw(kQemIoDamaged)) return 0;
                Compress = kCompressZlib;
                return 1;
            }
            // Checks the claimed size against what zlib could produce. A 4000 x 4000 image of 24
            // bits needs 48000040 bytes, so a block of fewer than 43636 stored bytes is refused
            // before anything is allocated.
            if (!InFile(file, at, static_cast<uint64_t>(storedSize)) || s / kMaxInflateRatio > storedSize) {
                QemSetCode(code, kQemIoDamaged);
                return 0;
            }
            if (!alloc()) {
                QemSetCode(code, kNoMemory);
                return 0;
            }
            int status = 0;
            ZuFileDevice device(file);
            const uint32_t n = ZuCompress::InflateFileToMemory(&device, out.get(), static_cast<uint64_t>(s),
                                                               progress, &status);
            // The inflated data begins with a bitmap header of its own. It has to agree with the
            // image header in size and depth, because the buffer was measured by the latter.
            if (static_cast<int64_t>(n) != s || out->biSize != 40 || out->biWidth != h.biWidth ||
                out->biHeight != h.biHeight || out->biBitCount != h.biBitCount) {
                out.reset();
                QemSetCode(code, kQemIoDamaged);
                return 0;
            }
            out->biClrUsed = hh.biClrUsed;
            Compress = kCompressZlib;
            return 1;
        }
        // A kind not handled here is no error: `out` stays empty, and TakePixels then returns 0
        // without a code.
        default:
            return 1;
    }
}

void QemImage::TakeRezHeader(const RezImageHeader& h, int version)
{
    TakeFramedHeader(h);
    cmyk_ = h.cmyk;
    bigTiff_ = h.bigTiff;
    version_ = version;
}

// Loads n records of `size` bytes, where the size also selects the record layout. If raw holds
// fewer bytes than n records need, or n is not positive, the points stay as they are.
void QemImage::TakeControlPoints(const std::vector<uint8_t>& raw, int64_t n, int size)
{
    if (n <= 0 || static_cast<uint64_t>(n) * static_cast<uint64_t>(size) > raw.size()) return;
    if (static_cast<int64_t>(points_.size()) < n) points_.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t* at = &raw[static_cast<size_t>(i) * static_cast<size_t>(size)];
        if (size == kControlPointSize64)
            LoadControlPoint64(at, points_[static_cast<size_t>(i)]);
        else
            LoadControlPoint(at, points_[static_cast<size_t>(i)]);
    }
    // The count does not go below four: one stored point still gives 4, seven give 7.
    pointCount_ = static_cast<int32_t>(std::max<int64_t>(n, 4));
}

// Takes ownership of the DIB, replacing the one held before even when `pixels` is empty. The
// modified flag is cleared last, so the setters used while reading do not leave the image marked
// as changed.
int QemImage::TakePixels(ZuDibPtr pixels)
{
    dib_ = std::move(pixels);
    NormalizeFormat(false, 1);
    SetModified(false);
    return dib_ ? 1 : 0;
}

// One bit per pixel, with rows padded to 16 bits: a width of 33 takes three words or 6 bytes a
// row, so 9 rows make 54 bytes.
int64_t QemImage::MaskPlaneBytes() const
{
    return ((headerCopy_.biWidth + 15) / 16) * 2 * int64_t{headerCopy_.biHeight};
}

// Index 0 or 1 reads the image itself, 2 and up the sub-images in table order. A result of 0 with
// code 0 is not damage: there was no such sub-image, or nothing to show.
int QemImage::ReadBinaryAt(CFile* file, int index, int* code, ZuProgress* progress)
{
    QemSetCode(code, 0);
    if (!file) return 0;
    uint64_t start = 0;
    return GuardedImageRead(code, kNoMemory, [&] {
        start = file->GetPosition();
        QemFileHeader common;
        int headerCode = 0;
        const bool ok = common.Read(file, &headerCode) != 0;
        // Older files keep their version as a plain decimal such as 400, 500 or 600, all below
        // 0x6FF, which is 1791. Their reader parses the header itself, so the file goes back to
        // the start first.
        if (!ok || common.type != kQemFileImage || common.version <= 0x6FF) {
            file->Seek(static_cast<int64_t>(start), CFile::begin);
            int older = 0;
            const int result = ReadBinaryV6At(file, index, &older, progress);
            QemSetCode(code, result ? 0 : older);
            return result;
        }
        RezImageHeader h;
        if (!ReadStoredHeader(file, h)) {
            QemSetCode(code, kQemIoBadVersion);
            return 0;
        }
        auto& s = h.sections;
        if (index >= 2) {
            // A negative count is read as no sub-images, which also keeps the table size below
            // from turning into a huge unsigned number.
            const int count = std::max(s[kSubImages].count, 0);
            const int sub = index - 2;
            if (sub >= count) return 0;
            const uint64_t back = file->GetPosition();
            const uint64_t table = start + static_cast<uint64_t>(s[kSubImages].offset);
            if (s[kSubImages].offset < 0 || !InFile(file, table, 24ull * static_cast<uint64_t>(count))) {
                QemSetCode(code, kQemIoDamaged);
                return 0;
            }
            uint8_t entry[24];
            // The table holds 24-byte entries in the form of section descriptors, of which only
            // the offset is used. Index 3 is sub-image 1, so its entry lies at table + 24.
            file->Seek(static_cast<int64_t>(table + 24ull * static_cast<uint64_t>(sub)), CFile::begin);
            if (file->Read(entry, 24) != 24) {
                QemSetCode(code, kQemIoReadError);
                return 0;
            }
            const int64_t offset = QemSectionDesc::Load(entry).offset;
            if (offset < 0 || !InFile(file, start + static_cast<uint64_t>(offset), 1)) {
                QemSetCode(code, kQemIoDamaged);
                return 0;
            }
            file->Seek(static_cast<int64_t>(start + static_cast<uint64_t>(offset)), CFile::begin);
            // The sub-image is a complete object whose offsets count from its own start. Passing
            // index 0 keeps the recursion one level deep, since the inner call does not follow a
            // table of its own.
            const int result = ReadBinaryAt(file, 0, code, progress);
            file->Seek(static_cast<int64_t>(back), CFile::begin);
            return result;
        }
        // Has to come before the sections: the mask plane size and the pixel block are both worked
        // out from headerCopy_.
        TakeRezHeader(h, common.version);

        QString title;
        if (ReadStringSection(file, s[kTitle], title, start, 0)) SetTitle(title);
        if (s[kPoints].count > 0) {
            const int64_t n = s[kPoints].count;
            const uint64_t at = start + static_cast<uint64_t>(std::max<int64_t>(s[kPoints].offset, 0));
            // Damaged control points do not stop the read. A count of 1 << 28 would need about 20
            // GB, so it fails this test, the points are skipped and the pixels are still read.
            if (s[kPoints].offset >= 0 && InFile(file, at, static_cast<uint64_t>(n) * kControlPointSize)) {
                std::vector<uint8_t> raw(static_cast<size_t>(n) * kControlPointSize);
                file->Seek(static_cast<int64_t>(at), CFile::begin);
                if (file->Read(raw.data(), static_cast<unsigned>(raw.size())) == raw.size())
                    TakeControlPoints(raw, n, kControlPointSize);
            }
        }
        Recalc();
        // Drops the mask of an earlier read, so that a missing or damaged section leaves none.
        mask_.clear();
        if (s[kMask].count > 0 && s[kMask].length > 0 && IsSaneDibHeader(headerCopy_)) {
            const int64_t r = MaskPlaneBytes();
            const int64_t stored = s[kMask].length;
            const uint64_t at = start + static_cast<uint64_t>(std::max<int64_t>(s[kMask].offset, 0));
            // The writer's count is the plain size, so a count no larger than the stored length
            // means plain; a count of 1 is taken as plain too. With 54 and 30 the plane is packed.
            const bool plain = s[kMask].count == 1 || s[kMask].count <= stored;
            if (s[kMask].offset >= 0 && InFile(file, at, static_cast<uint64_t>(stored)) &&
                (plain ? stored >= r : r / kMaxInflateRatio <= stored) &&
                DibMemoryAvailable(static_cast<uint64_t>(r))) {
                std::vector<uint8_t> packed(static_cast<size_t>(plain ? r : stored));
                file->Seek(static_cast<int64_t>(at), CFile::begin);
                if (ReadFileChunked(*file, packed.data(), 1, packed.size(), nullptr) == packed.size()) {
                    if (plain) {
                        mask_ = std::move(packed);
                    } else {
                        std::vector<uint8_t> plane(static_cast<size_t>(r));
                        // Only a plane that unpacks to exactly r bytes is kept; otherwise the
                        // image goes on without a mask.
                        if (ZuCompress::UncompressMemory(plane.data(), packed.data(), packed.size(),
                                                         plane.size()) == static_cast<uint32_t>(r))
                            mask_ = std::move(plane);
                    }
                }
            }
        }
        if (s[kSecondDib].count > 0 && s[kSecondDib].offset >= 0) {
            file->Seek(static_cast<int64_t>(start + static_cast<uint64_t>(s[kSecondDib].offset)),
                       CFile::begin);
            secondDib_ = ReadDibFromFile(file);
        }
        QString memo;
        if (ReadStringSection(file, s[kMemo], memo, start, 0)) SetMemo(memo);
        if (s[kKeyPairs].count > 0) ReadKeyPairSection(file, s[kKeyPairs], start);
        if (s[kXmlObject].count > 0) ReadXmlObjectSection(file, s[kXmlObject], start);
        if (s[kRecord160].count > 0)
            ReadSection(file, s[kRecord160], record160_.data(), kRecord160Size, 1, start, 0);
        if (s[kBlobsById].count > 0) ReadBlobByIdSection(file, s[kBlobsById], start);
        if (s[kBlobsByName].count > 0) ReadBlobByNameSection(file, s[kBlobsByName], start);
        if (s[kStringMap].count > 0) ReadStringMapSection(file, s[kStringMap], start);

        ZuDibPtr pixels;
        // Skips both -1, which the writer sets for an image without pixels, and 0. What was read
        // before stays in the image although the result is then 0.
        if (s[kPixels].count > 0) {
            if (s[kPixels].offset < 0) {
                QemSetCode(code, kQemIoDamaged);
                return 0;
            }
            if (!ReadPixelBlock(file, start + static_cast<uint64_t>(s[kPixels].offset), s[kPixels].count,
                                h.storedSize, h.dibSize, code, progress, pixels))
                return 0;
        }
        return TakePixels(std::move(pixels));
    });
}

// Reads the settings and the title but no pixel block, and hands older files to their own header
// reader. `header` may be null. The file position is not put back after a successful read of the
// current form.
int QemImage::ReadRezHeader(CFile* file, BITMAPINFOHEADER* header)
{
    if (!file) return 0;
    try {
        const uint64_t start = file->GetPosition();
        QemFileHeader common;
        if (!common.Read(file) || common.type != kQemFileImage || common.version <= 0x6FF) {
            file->Seek(static_cast<int64_t>(start), CFile::begin);
            return ReadHeaderV6(file, header);
        }
        RezImageHeader h;
        if (!ReadStoredHeader(file, h)) return 0;
        TakeRezHeader(h, common.version);
        if (header) *header = h.bmi;
        QString title;
        if (ReadStringSection(file, h.sections[kTitle], title, start, 0)) SetTitle(title);
        Recalc();
        return 1;
    } catch (const CFileException&) {
        return 0;
    }
}

int RezSubImageCount(CFile* file)
{
    if (!file) return 0;
    try {
        const uint64_t start = file->GetPosition();
        QemFileHeader common;
        if (common.Read(file) && common.type == kQemFileImage && common.version > 0x6FF) {
            RezImageHeader h;
            const bool whole = ReadStoredHeader(file, h);
            // Goes back to the object's start, whether or not the header was whole, so the caller
            // can read the image from the same file next.
            file->Seek(static_cast<int64_t>(start), CFile::begin);
            if (!whole) return 0;
            return std::max(h.sections[kSubImages].count, 0);
        }
        file->Seek(static_cast<int64_t>(start), CFile::begin);
        return RezSubImageCountV6(file);
    } catch (const CFileException&) {
        return 0;
    }
}

// Counts the image itself plus its sub-images, so two sub-images give 3. Only a file that cannot
// be opened gives 0; one that opens but holds no readable image still gives 1.
int RezImageCount(const QString& path)
{
    std::unique_ptr<CFile> file = ZuFile::OpenReadRetry(path, 0);
    if (!file) return 0;
    return RezSubImageCount(file.get()) + 1;
}
