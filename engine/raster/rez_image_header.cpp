/*
 * Translates the stored image headers and control points between file bytes and structs. Each
 * field table pairs a struct member with its byte offset, and QemRead and QemWrite walk the table,
 * so neither padding nor member order in the structs affects the file. Frames and section tables
 * that a layout leaves out are handled by the Load and Store methods at fixed offsets. Only the
 * current header and the 76-byte control point can be written; the older forms are read only. An
 * offset changed here changes which files can be read.
 */
#include "engine/raster/rez_image_header.h"

#include <cstring>

#include "engine/base/qem_bytes.h"

using H = RezImageHeader;
using H684 = RezImageHeader684;
using H888 = RezImageHeader888;
using H1416 = RezImageHeader1416;

namespace {

// The offsets follow the standard 40-byte Windows header, with the two 16-bit members at 12 and
// 14. All four image headers embed this table at byte 4, which is why their next field starts at
// 44.
constexpr QemField kBitmapInfoHeaderFields[] = {
    QemF<&BITMAPINFOHEADER::biSize>("biSize", 0),
    QemF<&BITMAPINFOHEADER::biWidth>("biWidth", 4),
    QemF<&BITMAPINFOHEADER::biHeight>("biHeight", 8),
    QemF<&BITMAPINFOHEADER::biPlanes>("biPlanes", 12),
    QemF<&BITMAPINFOHEADER::biBitCount>("biBitCount", 14),
    QemF<&BITMAPINFOHEADER::biCompression>("biCompression", 16),
    QemF<&BITMAPINFOHEADER::biSizeImage>("biSizeImage", 20),
    QemF<&BITMAPINFOHEADER::biXPelsPerMeter>("biXPelsPerMeter", 24),
    QemF<&BITMAPINFOHEADER::biYPelsPerMeter>("biYPelsPerMeter", 28),
    QemF<&BITMAPINFOHEADER::biClrUsed>("biClrUsed", 32),
    QemF<&BITMAPINFOHEADER::biClrImportant>("biClrImportant", 36),
};

constexpr QemField kFPointFields[] = {
    QemF<&_FPOINT::x>("x", 0),
    QemF<&_FPOINT::y>("y", 8),
    QemF<&_FPOINT::z>("z", 16),
};
constexpr QemLayout<_FPOINT> kFPointLayout{"FPoint", 24, kFPointFields};

// The pixel position of the 64-byte control point: whole pixels.
constexpr QemField kFPointI32Fields[] = {
    QemF<&_FPOINT::x>("x", 0).As(QemStore::I32),
    QemF<&_FPOINT::y>("y", 4).As(QemStore::I32),
    QemF<&_FPOINT::z>("z", 8).As(QemStore::I32),
};
// Three 4-byte integers take 12 bytes where kFPointLayout takes 24; the members in memory are the
// same, only the stored type differs.
constexpr QemLayout<_FPOINT> kFPointI32Layout{"LPoint", 12, kFPointI32Fields};

// The two nested points take 24 bytes each: P fills 12 to 35, R fills 36 to 59, and W follows at
// 60. Bytes 2 and 3 belong to no field.
constexpr QemField kControlPointFields[] = {
    QemF<&_BPOS::status>("Used", 0),
    QemF<&_BPOS::kind>("Kind", 1),
    QemF<&_BPOS::flag>("Flag", 4),
    QemF<&_BPOS::tm>("Time", 8),
    QemF<&_BPOS::P>("P", 12, kFPointLayout),
    QemF<&_BPOS::R>("R", 36, kFPointLayout),
    QemF<&_BPOS::W>("W", 60),
    QemF<&_BPOS::spare>("Spare", 68),
};
constexpr QemLayout<_BPOS> kControlPointLayout{"QemImageControlPoint", kControlPointSize,
                                               kControlPointFields};

// The same members as above with P stored in 12 bytes instead of 24, so everything after P sits 12
// bytes earlier: R at 24, W at 48, Spare at 56, and the record is 64 bytes rather than 76.
constexpr QemField kControlPoint64Fields[] = {
    QemF<&_BPOS::status>("Used", 0),
    QemF<&_BPOS::kind>("Kind", 1),
    QemF<&_BPOS::flag>("Flag", 4),
    QemF<&_BPOS::tm>("Time", 8),
    QemF<&_BPOS::P>("P", 12, kFPointI32Layout),
    QemF<&_BPOS::R>("R", 24, kFPointLayout),
    QemF<&_BPOS::W>("W", 48),
    QemF<&_BPOS::spare>("Spare", 56),
};
constexpr QemLayout<_BPOS> kControlPoint64Layout{"QemImageControlPoint64", kControlPointSize64,
                                                 kControlPoint64Fields};

}  // namespace

// Defined outside the unnamed namespace because the header declares it extern, and ahead of the
// header tables because they nest it.
const QemLayout<BITMAPINFOHEADER> kBitmapInfoHeaderLayout{"BITMAPINFOHEADER", 40, kBitmapInfoHeaderFields};

namespace {

// The two DIB sizes are 64-bit here, so StoredSize is at 52 and not at 48 as in the older forms.
// The table jumps from 90 to 784 because the 692-byte frame record lies at 92 (92 + 692 = 784);
// Store and Load handle it and the sections from 924 on.
constexpr QemField kHeaderFields[] = {
    QemF<&H::size>("Size", 0),
    QemF<&H::bmi>("Bmi", 4, kBitmapInfoHeaderLayout),
    QemF<&H::dibSize>("DibSize", 44),
    QemF<&H::storedSize>("StoredSize", 52),
    QemF<&H::transparentColor>("TransparentColor", 60),
    QemF<&H::transparent>("Transparent", 64),
    QemF<&H::resolution>("Resolution", 68),
    QemF<&H::tiffCompress>("TiffCompress", 72),
    QemF<&H::compress>("Compress", 76),
    QemF<&H::jpegMode>("JpegMode", 80),
    QemF<&H::jpegQ>("JpegQ", 84),
    QemF<&H::flagByte>("Flag", 88),
    QemF<&H::cmyk>("Cmyk", 89),
    QemF<&H::bigTiff>("BigTiff", 90),
    QemF<&H::rotation>("Rotation", 784),
    QemF<&H::waveletRatio>("WaveletRatio", 792),
};
constexpr QemLayout<H> kHeaderLayout{"RezImageHeader", H::kSize, kHeaderFields};

// This form has no section table: title, points, mask and second DIB each have their own size and
// position pair after the frame, which starts at 72 and ends at 72 + 420 = 492.
constexpr QemField kHeader684Fields[] = {
    QemF<&H684::size>("Size", 0),
    QemF<&H684::bmi>("Bmi", 4, kBitmapInfoHeaderLayout),
    QemF<&H684::dibSize>("DibSize", 44),
    QemF<&H684::storedSize>("StoredSize", 48),
    QemF<&H684::transparentColor>("TransparentColor", 52),
    QemF<&H684::transparent>("Transparent", 56),
    QemF<&H684::resolution>("Resolution", 60),
    QemF<&H684::tiffCompress>("TiffCompress", 64),
    QemF<&H684::flagByte>("Flag", 68),
    QemF<&H684::frame420>("Frame", 72),
    QemF<&H684::titleSize>("TitleSize", 492),
    QemF<&H684::titleAt>("TitleAt", 496),
    QemF<&H684::pointBytes>("PointBytes", 500),
    QemF<&H684::pointsAt>("PointsAt", 504),
    QemF<&H684::maskSize>("MaskSize", 508),
    QemF<&H684::maskAt>("MaskAt", 512),
    QemF<&H684::secondDibSize>("SecondDibSize", 516),
    QemF<&H684::secondDibAt>("SecondDibAt", 520),
};
constexpr QemLayout<H684> kHeader684Layout{"RezImageHeader684", H684::kSize, kHeader684Fields};

// Compress, JpegMode and JpegQ come in after TiffCompress and move Flag from 68 to 80. The frame
// ends at 84 + 420 = 504, exactly where the section table begins.
constexpr QemField kHeader888Fields[] = {
    QemF<&H888::size>("Size", 0),
    QemF<&H888::bmi>("Bmi", 4, kBitmapInfoHeaderLayout),
    QemF<&H888::dibSize>("DibSize", 44),
    QemF<&H888::storedSize>("StoredSize", 48),
    QemF<&H888::transparentColor>("TransparentColor", 52),
    QemF<&H888::transparent>("Transparent", 56),
    QemF<&H888::resolution>("Resolution", 60),
    QemF<&H888::tiffCompress>("TiffCompress", 64),
    QemF<&H888::compress>("Compress", 68),
    QemF<&H888::jpegMode>("JpegMode", 72),
    QemF<&H888::jpegQ>("JpegQ", 76),
    QemF<&H888::flagByte>("Flag", 80),
    QemF<&H888::frame420>("Frame", 84),
};
constexpr QemLayout<H888> kHeader888Layout{"RezImageHeader888", H888::kSize, kHeader888Fields};

// The gap between Flag and Rotation holds the frame record (84 + 692 = 776) and 32 descriptors of
// 16 bytes (776 + 512 = 1288). Load reads both by hand.
constexpr QemField kHeader1416Fields[] = {
    QemF<&H1416::size>("Size", 0),
    QemF<&H1416::bmi>("Bmi", 4, kBitmapInfoHeaderLayout),
    QemF<&H1416::dibSize>("DibSize", 44),
    QemF<&H1416::storedSize>("StoredSize", 48),
    QemF<&H1416::transparentColor>("TransparentColor", 52),
    QemF<&H1416::transparent>("Transparent", 56),
    QemF<&H1416::resolution>("Resolution", 60),
    QemF<&H1416::tiffCompress>("TiffCompress", 64),
    QemF<&H1416::compress>("Compress", 68),
    QemF<&H1416::jpegMode>("JpegMode", 72),
    QemF<&H1416::jpegQ>("JpegQ", 76),
    QemF<&H1416::flagByte>("Flag", 80),
    QemF<&H1416::rotation>("Rotation", 1288),
    QemF<&H1416::waveletRatio>("WaveletRatio", 1296),
};
constexpr QemLayout<H1416> kHeader1416Layout{"RezImageHeader1416", H1416::kSize, kHeader1416Fields};

}  // namespace

// `out` must have room for kSize bytes. The three writes cover separate ranges, so their order
// doesn't matter, but Load must use the same offsets.
void RezImageHeader::Store(uint8_t* out) const
{
    QemWrite(kHeaderLayout, *this, out);
    frame.Store(out + kFrameAt);
    for (int i = 0; i < kSectionCount; ++i) sections[i].Store(out + kSectionsAt + QemSectionDesc::kSize * i);
}

// Takes whatever the bytes hold; ReadStoredHeader compares the loaded size with kSize afterwards
// and rejects a mismatch.
void RezImageHeader::Load(const uint8_t* in)
{
    QemRead(kHeaderLayout, in, *this);
    frame.Load(in + kFrameAt);
    for (int i = 0; i < kSectionCount; ++i)
        sections[i] = QemSectionDesc::Load(in + kSectionsAt + QemSectionDesc::kSize * i);
}

// The table covers everything this form keeps; the old frame stays as 420 raw bytes for the caller
// to interpret.
void RezImageHeader684::Load(const uint8_t* in) { QemRead(kHeader684Layout, in, *this); }

void RezImageHeader888::Load(const uint8_t* in)
{
    QemRead(kHeader888Layout, in, *this);
    for (int i = 0; i < 32; ++i) {
        // Entries are 8 bytes, size first: entry 2 has its size at 504 + 16 = 520 and its position
        // at 524.
        sections[i].size = QemBytes::GetI32(in + kSectionsAt + 8 * i);
        sections[i].position = QemBytes::GetI32(in + kSectionsAt + 8 * i + 4);
    }
}

void RezImageHeader1416::Load(const uint8_t* in)
{
    QemRead(kHeader1416Layout, in, *this);
    frame.Load(in + kFrameAt);
    for (int i = 0; i < 32; ++i) {
        // Entry 2 starts at 776 + 32 = 808. The position is 64-bit in this form, unlike the
        // 888-byte header's.
        const QemSectionDesc16 d = QemSectionDesc16::Load(in + kSectionsAt + 16 * i);
        // {first, second, position}: the 16-byte descriptor's fields in order.
        sections[i].first = d.length;
        sections[i].second = d.count;
        sections[i].position = d.offset;
    }
}

void StoreControlPoint(const _BPOS& point, uint8_t* out) { QemWrite(kControlPointLayout, point, out); }

void LoadControlPoint(const uint8_t* in, _BPOS& point) { QemRead(kControlPointLayout, in, point); }

// Fills the same struct as LoadControlPoint, so callers need to choose by file version only here;
// the whole-pixel position is converted on reading.
void LoadControlPoint64(const uint8_t* in, _BPOS& point) { QemRead(kControlPoint64Layout, in, point); }
