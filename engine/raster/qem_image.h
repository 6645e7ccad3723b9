#pragma once
// The engine's raster image: one packed DIB in memory with its resolution,
// transparency, control points and the coordinate frame that places it on
// the map. Projects own images as layers and pictures; painters draw them;
// the tile, WMTS and background code make temporary ones.
//
// The DIB is one C-heap block (free() it, or hold it in a ZuDibPtr): a
// 40-byte header, biClrUsed colour entries, then the rows bottom-up, each
// padded to 4 bytes. Pixel positions in the interfaces count x from the
// left and y from the top row of the picture.
//
// Files: the binary form (qem_image_binary.cpp) and the three older forms
// it falls back to (qem_image_legacy.cpp); pixel operations in
// qem_image_pixels.cpp, depth conversions in qem_image_convert.cpp.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "engine/base/qem_base.h"
#include "engine/base/qem_control_point.h"
#include "engine/base/qem_quad_map.h"
#include "engine/base/qem_xml_records.h"
#include "util/gfx/zu_dib.h"

class CDC;
class QMimeData;
class ZuGeoTiffKeys;
struct RezImageHeader;
class QemLayer;

// One control point of an image (76 bytes in files): records 0 to 3 are
// the corners, further ones added fit points.
using QemImageControlPoint = _BPOS;

// ---- packed-DIB helpers ----

// 1 when a block may be copied between the DIBs: 40-byte headers, and a
// 24- or 32-bit destination takes 8, 24 or 32 bits, any other the same depth.
int IsDibCopyCompatible(const BITMAPINFOHEADER* dst, const BITMAPINFOHEADER* src);
// 40 + 4 x biClrUsed + row bytes x biHeight; 0 for none or biSize != 40.
int64_t DibTotalSize(const BITMAPINFOHEADER* dib);
// A copy of DibTotalSize bytes; null for biSize != 40 or without memory.
ZuDibPtr DibDuplicate(const BITMAPINFOHEADER* dib);
// Header (biSize 40), colour table and rows from the file's position. Null
// on a short read, a header whose sizes make no sense, more bytes than the
// file still holds or more than memory allows.
ZuDibPtr ReadDibFromFile(CFile* file);
// DibTotalSize bytes; 0 for biSize != 40. Raises the file's exceptions.
int WriteDibToFile(CFile* file, const BITMAPINFOHEADER* dib);
// A header that is safe to allocate and walk: biSize 40, width and height
// 1 to 5000000, one of the depths 1, 4, 8, 16, 24, 32, 48, 64, a colour
// count of at most 256 (and at most 2^bits for indexed depths) and at most
// 0xC0000000 pixel bytes.
bool IsSaneDibHeader(const BITMAPINFOHEADER& h);
// True when `bytes` more may be allocated now (the memory the system says
// is available), so that a file never asks for more than there is.
bool DibMemoryAvailable(uint64_t bytes);

// A DIB of 16-bit samples (16-bit grey, 48-bit RGB, 64-bit RGBA) rewritten
// in its own block (which may move) as 8-bit grey with a grey table or as
// 24-bit BGR; false, unchanged, for other depths. flags: 1 scale by the
// largest sample, 2 equalise the result, 4 keep the sample order (else the
// first and third change places), 8 stretch minimum..maximum to 0..255.
// significantBits: bits of a grey sample that carry the value (8 and more).
bool ReduceDibSampleDepth(ZuDibPtr& dib, int significantBits, uint32_t flags);
inline bool ReduceDeepDib(ZuDibPtr& dib, int significantBits, uint32_t flags)
{
    return ReduceDibSampleDepth(dib, significantBits, flags);
}

// Names of the pixel storage codes of the binary form ("LZ77", "JPEG",
// "NONE", "CCITTG4", "ZLIB", "ZPPK"); empty for other codes.
QString RezCompressName(int code);
// The code of a name, compared without regard to case; 0 when unknown.
int RezCompressCode(const QString& name);
// Sub-images announced by the image object at the file's position.
int RezSubImageCount(CFile* file);
// 0 when the file cannot be opened, else RezSubImageCount + 1.
int RezImageCount(const QString& path);
// The counts announced by the older forms (0 when none or unreadable).
int RezSubImageCountV6(CFile* file);
int RezSubImageCountV5(CFile* file);

// Lines found in a bilevel image: pixel positions, or data positions once
// put into the image's frame.
struct QemImageLines {
    std::vector<std::vector<_FPOINT>> lines;
};

class QemImage : public QemBase, public CoordInfo, public QemSideImage {
public:
    // Pixel storage codes (`Compress`).
    enum : int {
        kCompressLz77 = 0,
        kCompressJpeg = 1,
        kCompressNone = 2,
        kCompressG4 = 5,
        kCompressZlib = 6,
        kCompressHdPhoto = 7,
        kCompressZppk = 9,
    };
    // Result codes of the operations that build a new image.
    enum : int { kDone = 0, kCancelled = 9, kNoMemory = 90 };
    // Limits of CreateDib.
    static constexpr int64_t kMaxSide = 5000000;
    static constexpr int64_t kMaxPixelBytes = 0xC0000000LL;
    static constexpr int kRecord160Size = 160;

    QemImage();
    ~QemImage() override;

    static std::unique_ptr<QemBase> CreateObject();
    // The images a ".rez" file holds (RezImageCount); 0 when it does not open.
    static int CountRezPages(const QString& path) { return RezImageCount(path); }
    QString GetRuntimeClass() const override { return QStringLiteral("QemImage"); }

    // Identity: the image registry of this class.
    void SetId(int32_t id) override;
    static bool IsAlive(const QemImage* image);
    static QemImage* FindById(int32_t id);

    // ---- the DIB ----
    BITMAPINFOHEADER* GetDib() const { return dib_.get(); }
    // 1 with the DIB's header (or the header copy of a header-only open).
    int GetBitmapInfoHeader(BITMAPINFOHEADER& out) const;
    const BITMAPINFOHEADER& GetHeaderCopy() const { return headerCopy_; }
    // Takes the DIB and hands the previous one back; nothing else changes.
    ZuDibPtr ReplaceDib(ZuDibPtr dib);
    // Takes the DIB (its resolution too), normalises, hands the previous back.
    ZuDibPtr AttachDib(ZuDibPtr dib);
    ZuDibPtr DetachDib() { return AttachDib(nullptr); }
    int Create(int width, int height, int bits, int colorCount, const RGBQUAD* table, int fill);
    // flags bit 0: fill with `fill` (0x00BBGGRR, -1 white); bit 1: keep the
    // table entries beyond `colorCount` zero instead of a grey ramp; bit 2
    // without bit 0: leave the pixels undefined for a caller that writes
    // every byte (else they are white).
    int CreateDib(int width, int height, int bits, int colorCount, const RGBQUAD* table, int flags,
                  int32_t fill);
    // The DIB rebuilt from a bitmap at `bits` (0 or less: the bitmap's own).
    int SetFromBitmap(HBITMAP bitmap, HPALETTE palette, int bits, CDC* windowDc);
    // Explicit colour counts, 16-bit and compressed DIBs to 24 bits (level
    // 1), 32-bit ones too (level 2); recomputes the frame when asked.
    void NormalizeFormat(bool recalc, int level);

    // ---- settings ----
    void SetDpi(int dpi);
    int RecalcFrame();
    int GetCmyk() const { return cmyk_; }
    void SetCmyk(int cmyk) { cmyk_ = cmyk; }
    int GetBigTiff() const { return bigTiff_; }
    void SetBigTiff(int value) { bigTiff_ = value; }
    int GetUserProjection() const { return userProjection_; }
    void SetUserProjection(int value) { userProjection_ = value; }
    uint8_t GetFlagByte() const { return flagByte_; }
    void SetFlagByte(uint8_t value) { flagByte_ = value; }
    int GetWaveletRatio() const { return waveletRatio_; }
    void SetWaveletRatio(int value) { waveletRatio_ = value; }
    double GetRotation() const { return rotation_; }
    void SetRotation(double radians) { rotation_ = radians; }
    const std::array<uint8_t, kRecord160Size>& GetRecord160() const { return record160_; }
    std::array<uint8_t, kRecord160Size>& Record160() { return record160_; }
    // The version of the form last read (0x700, or 400, 500, 600).
    int GetVersion() const { return version_; }
    // The 1-bit mask plane (rows of ((width + 15) / 16) x 2 bytes) and the
    // second DIB: carried through copies, loads and saves.
    const std::vector<uint8_t>& GetMaskPlane() const { return mask_; }
    void SetMaskPlane(std::vector<uint8_t> mask) { mask_ = std::move(mask); }
    const BITMAPINFOHEADER* GetSecondDib() const { return secondDib_.get(); }
    void SetSecondDib(ZuDibPtr dib) { secondDib_ = std::move(dib); }

    // ---- accessors (0 or null without a DIB) ----
    int GetWidth() const { return dib_ ? dib_->biWidth : 0; }
    int GetHeight() const { return dib_ ? dib_->biHeight : 0; }
    int GetBitCount() const { return dib_ ? dib_->biBitCount : 0; }
    // A 32-bit image carries its own alpha.
    bool HasAlpha() const { return GetBitCount() == 32; }
    int GetColorsUsed() const { return dib_ ? static_cast<int>(dib_->biClrUsed) : 0; }
    RGBQUAD* GetColorTable() const;
    uint8_t* GetBits() const;
    int64_t GetRowBytes() const;
    int64_t GetDibSize() const { return DibTotalSize(dib_.get()); }
    int GetTransparent() const { return transparent_; }
    void SetTransparent(int on) { transparent_ = on; }
    COLORREF GetTransparentColor() const { return TransparentColor; }
    void SetTransparentColor(COLORREF colour) override
    {
        TransparentColor = colour & 0xFFFFFF;
        transparent_ = 1;
    }
    // Set: pictures of this image are drawn without smooth reduction.
    int32_t GetDrawFlag() const override { return drawFlag_; }
    void SetDrawFlag(int32_t flag) { drawFlag_ = flag; }

    // ---- pixels and the map ----
    // Map point of a pixel position; 0 without width or height.
    int PixelToMap(double x, double y, _FPOINT& out) const;
    int MapToPixel(const _FPOINT& point, double& x, double& y);
    int MapToPixel(const _FPOINT& point, _LPOINT& out);

    // ---- control points (qem_image_pixels.cpp) ----
    int GetItemCount() const { return pointCount_; }
    int GetControlPointCapacity() const { return static_cast<int>(points_.size()); }
    QemImageControlPoint* GetControlPoint(int index);
    QemImageControlPoint* GetItem(int index) { return GetControlPoint(index); }
    void ResetControlPoints();
    int GrowControlPoints(int count);
    int DeleteControlPoint(int index);
    int SetControlPoint(int index, const QemImageControlPoint& point);
    int AddControlPoint(const QemImageControlPoint& point);

    // ---- device bitmaps ----
    HPALETTE CreatePalette() const;
    HBITMAP CreateBitmap(CDC* dc) const;
    int DrawToDC(CDC* dc, int x, int y, int cx, int cy, COLORREF transparent) const;

    // ---- copies ----
    // A new image with the same settings, frame and control points; with
    // copyPixels its own copy of the DIB, else none.
    std::unique_ptr<QemImage> Dup(int copyPixels) const;
    // The copy through the binary form in an open file (the Dup of files).
    std::unique_ptr<QemImage> DupThroughFile(int copyPixels, CFile* file) const;
    // The clipboard formats of the flags (1 "QEM7-Image-Info", 2 CF_DIB,
    // 4 CF_BITMAP and CF_PALETTE, 8 "QEM7-Image"); `allPut` false when one
    // of them could not be made.
    std::unique_ptr<QMimeData> MakeClipboardData(int flags, CDC* dc, bool* allPut);
    // 1 when every asked format was put on the clipboard.
    int CopyToClipboard(int flags, CDC* dc);

    // ---- block copies, crops, turns and warps (qem_image_pixels.cpp) ----
    int CopyBlock(int x, int y, int width, int height, const BITMAPINFOHEADER* src, const uint8_t* srcBits,
                  int sx, int sy, uint32_t key, int flags);
    int CopyBlockFromImage(int x, int y, int width, int height, const QemImage* src, int sx, int sy,
                           uint32_t key, int flags);
    int CopyBlockKeyed(int x, int y, int width, int height, const QemImage* src, int sx, int sy,
                       uint32_t key);
    std::unique_ptr<QemImage> Crop(int x0, int y0, int x1, int y1) const;

    // ---- line extraction of bilevel images (qem_image_lines.cpp) ----
    // Thins the dark strokes of a two-colour image to lines one pixel wide,
    // in place, holding `windowRows` rows at a time (at least 64): 1, after
    // which the image is modified; 0 for another format, no memory or a
    // cancel.
    int Thin(int windowRows, ZuProgress* progress);
    // The dark pixels of a 1-bit image as a new layer in pixel positions
    // (x the column, y the row from the bottom). Mode, low 4 bits: 0 centre
    // lines (of a thinned image), 1 outlines with a one-pixel frame, 2
    // without it; 0x1000 the outline clean-up for centre lines too, 0x2000
    // no crossings split. b tolerance, c minimum length, d join distance
    // (pixels), e simplification kind, f and g the junction and corner
    // factors (0: none); toMap puts the layer into the image's frame. Null
    // for other depths, no memory or a cancel.
    std::unique_ptr<QemLayer> TraceToLayer(int mode, double b, double c, double d, int e, double f, double g,
                                           bool toMap, ZuProgress* progress) const;
    // A traced layer put into the image's frame; 1.
    int LayerPixelsToMap(QemLayer& layer) const;
    // The names the snapping code knew these by.
    int PrepareLines(int rows) { return Thin(rows, nullptr); }
    // Centre lines (mode 0x2000 and thresholds as TraceToLayer's b, c and
    // d) as polylines in pixel positions, y downwards, pixel centres at .5.
    std::unique_ptr<QemImageLines> Vectorize(int mode, double threshold1, double threshold2,
                                             double threshold3) const;
    // Puts the lines' pixel positions into the image's frame (data units).
    int LinesToFrame(QemImageLines& lines) const;
    std::unique_ptr<QemImage> Rotate(int kind, int* code = nullptr, ZuProgress* progress = nullptr) const;
    // Margins: left, top, right, bottom (null: none).
    std::unique_ptr<QemImage> WarpQuad(int width, int height, const _FPOINT source[4], const int* margins,
                                       int* code = nullptr, ZuProgress* progress = nullptr) const;

    // ---- depth conversions and readout (qem_image_convert.cpp) ----
    std::unique_ptr<QemImage> ToRgb24From8(int* code = nullptr, ZuProgress* progress = nullptr) const;
    std::unique_ptr<QemImage> ToRgb24From4(int* code = nullptr, ZuProgress* progress = nullptr) const;
    std::unique_ptr<QemImage> ToRgb24From1(int* code = nullptr, ZuProgress* progress = nullptr) const;
    std::unique_ptr<QemImage> ToGray8(int* code = nullptr, ZuProgress* progress = nullptr) const;
    std::unique_ptr<QemImage> ToGray4(int* code = nullptr, ZuProgress* progress = nullptr) const;
    std::unique_ptr<QemImage> ToAlpha32(COLORREF key, int alpha) const;
    std::unique_ptr<QemImage> BlendTo24() const;
    std::unique_ptr<QemImage> ToTrueColor(int alpha) const;
    void NormalizeMonochrome();
    int GetAllPixels(std::vector<int32_t>& out, int flags) const;
    int GetPixels(int x0, int y0, int x1, int y1, std::vector<int32_t>& out, int flags) const;

    // ---- georeference from side files (qem_image_georef.cpp) ----
    // The world file beside the path (the image's own path when null).
    int ReadWorldFile(const QString* path, int epsg);
    int WriteWorldFile(const QString& worldPath);
    // The world file, else the MapInfo table beside the path (own when null).
    int ReadSidecarGeoref(const QString* path, int flags);
    // Width and height of the DIB, else of the header copy.
    int GetRasterWidth() const;
    int GetRasterHeight() const;

    // ---- settings by name ----
    int GetDpi() const { return Resolution; }
    int GetTiffCompress() const { return TiffCompress; }
    void SetTiffCompress(int code) { TiffCompress = code; }
    int GetJpegQuality() const { return JpegQ; }
    int GetUserDefinedProj() const { return userProjection_; }
    void SetUserDefinedProj(int value) { userProjection_ = value; }
    bool IsCmyk() const { return cmyk_ != 0; }
    // A 24-bit copy (1-, 4- and 8-bit images through their tables, 32 bits
    // blended over white); none without pixels or memory.
    std::unique_ptr<QemImage> ConvertTo24() const { return ToTrueColor(0); }
    // The lighter of two colours first (1-bit images), pixels inverted.
    void MakeWhiteFirst() { NormalizeMonochrome(); }
    ZuDibPtr ExchangeDib(ZuDibPtr dib) { return ReplaceDib(std::move(dib)); }

    // ---- raster files by extension (qem_image_file.cpp) ----
    // LoadFile with flags 0.
    int Load(const QString& path, int* code, ZuProgress* progress) override;
    // The reader the extension picks; 1 when the image has pixels. The code
    // word gets the failure code, or on success 0x1000, 0x2000, 0x4000 and
    // 0x8000 for a position, datum, coordinate system and further GeoTIFF
    // indication found (0xF000 for the engine's own forms). Flags: 1 deep
    // images made displayable, 2 (the kit's second JPEG entry: the same
    // reader here), 4 no EXIF reading of JPEG files.
    int LoadFile(const QString& path, int* code, int flags, ZuProgress* progress);
    // The writer the extension picks, through a temporary renamed over the
    // target on success; 1 when the file is in place.
    int Save(const QString& path, int* code, ZuProgress* progress);
    using QemBase::Save;
    int SaveAs(const QString& path, int* code, ZuProgress* progress) override;
    // The raster's header and georeference without its pixels (other types
    // than ".rez", ".bmp", ".tif", ".pdf" and ".wnai" load the whole image).
    int OpenInfo(const QString& path, BITMAPINFOHEADER* header, int* code);
    // The DIB as a BMP file at the file's position; 1, or 0 with code 9
    // (cancelled) or 103 (write error).
    int WriteBmp(CFile* file, int* code, ZuProgress* progress);

    // ---- XML form (qem_image_xml.cpp) ----
    int WriteXml(ZuXmlWriter* writer, int indent, ZuProgress* progress) override;
    int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser) override;

    // ---- pictures kept beside XML documents ----
    QemBase* GetSideImageBase() override { return this; }
    QByteArray GetSideImageDib() const override;
    int SaveSideImage(const QString& path, int tiffCompress) override;
    bool GetSideImageHeader(BITMAPINFOHEADER& out) const override { return GetBitmapInfoHeader(out) != 0; }
    double GetSideImageRotation() const override { return GetRotation(); }
    void SetSideImageRotation(double radians) override { SetRotation(radians); }
    int GetSideImageTransparent(COLORREF* colour) const override
    {
        if (colour) *colour = TransparentColor;
        return GetTransparent();
    }
    const BITMAPINFOHEADER* GetSideImageDibPtr() const override { return dib_.get(); }
    bool ReadSideImageFileInfo(const QString& path, BITMAPINFOHEADER& out) override
    {
        return OpenInfo(path, &out, nullptr) != 0 && out.biSize == 40;
    }
    ZuDibPtr ExchangeSideImageDib(ZuDibPtr dib) override { return ReplaceDib(std::move(dib)); }

    // ---- binary form (qem_image_binary.cpp) ----
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    int ReadBinary(CFile* file, int* code, ZuProgress* progress) override;
    // index 0 or 1: the image; 2 and above: sub-image index - 2.
    int ReadBinaryAt(CFile* file, int index, int* code, ZuProgress* progress);
    int ReadRezHeader(CFile* file, BITMAPINFOHEADER* header);

    // ---- older forms, read only (qem_image_legacy.cpp) ----
    int ReadBinaryV6At(CFile* file, int index, int* code, ZuProgress* progress);
    int ReadBinaryV5At(CFile* file, int index, int* code, ZuProgress* progress);
    int ReadBinaryV5(CFile* file, int* code, ZuProgress* progress)
    {
        return ReadBinaryV5At(file, 0, code, progress);
    }
    int ReadBinaryV4(CFile* file, int* code, ZuProgress* progress) override;
    // The version-5 form, as pictures of older files embed it.
    int ReadBinaryOld(CFile* file, int* code, ZuProgress* progress) override
    {
        return ReadBinaryV5(file, code, progress);
    }
    // Pictures of files fetched from elsewhere (qem_image_picture.cpp).
    int DecodeSideImage(const QByteArray& bytes, const QString& kind, const QString& path,
                        int32_t* pngTransparent) override;
    int ReadHeaderV6(CFile* file, BITMAPINFOHEADER* header);
    int ReadHeaderV5(CFile* file, BITMAPINFOHEADER* header);

    // The switch `SystemEnvMgr`/`CompressZlib` that decides the code a
    // version-600 zlib block gets (6 on, 9 off); read from the settings.
    static int CompressZlibSetting();

    // Settings named by the system, public as it names them.
    COLORREF TransparentColor = 0xC0C0C0;
    int32_t Resolution = 72;
    int32_t TiffCompress = 0;
    int32_t JpegQ = 92;
    int32_t JpegMode = 0;
    int32_t Compress = 0;

private:
    friend struct QemImageAccess;

    // The TIFF steps of LoadFile.
    int LoadTiff(const QString& path, int& bits, bool& side, QString& title, int keep, ZuProgress* progress,
                 ZuDibPtr& dib);
    // The frame from GeoTIFF keys; 0 when they give none.
    int ApplyTiffKeys(ZuGeoTiffKeys& keys, int width, int height, int& bits, bool& side);

    // A new image for the result of an operation: a copy without pixels.
    std::unique_ptr<QemImage> NewResult() const;
    // The grey form of the given depth; none when the image has fewer bits.
    std::unique_ptr<QemImage> ToGray(int bits, int* code, ZuProgress* progress) const;
    void RegisterNew();
    // Reads the pixel block of the current form; see qem_image_binary.cpp.
    int ReadPixelBlock(CFile* file, uint64_t start, int kind, int64_t storedSize, int64_t dibSize, int* code,
                       ZuProgress* progress, ZuDibPtr& out);
    // What every stored header form holds, taken into the image.
    template <typename Header>
    void TakeStoredHeader(const Header& h)
    {
        headerCopy_ = h.bmi;
        TransparentColor = h.transparentColor;
        transparent_ = h.transparent;
        Resolution = h.resolution;
        TiffCompress = h.tiffCompress;
        flagByte_ = h.flagByte;
    }
    // The same and the coding, frame, rotation and wavelet ratio, of the
    // forms that keep them (the current one and version 600's).
    template <typename Header>
    void TakeFramedHeader(const Header& h)
    {
        TakeStoredHeader(h);
        JpegQ = h.jpegQ;
        JpegMode = h.jpegMode;
        Compress = h.compress;
        SetRecord(h.frame);
        rotation_ = h.rotation;
        waveletRatio_ = h.waveletRatio;
    }
    // The current form's header, whole, of the version.
    void TakeRezHeader(const RezImageHeader& h, int version);
    // `n` stored control points of `size` bytes each (76, or the older 64);
    // the array keeps its four corners even when fewer were stored.
    void TakeControlPoints(const std::vector<uint8_t>& raw, int64_t n, int size);
    // A read's pixels become the image's, unmodified; 1 when there are some.
    int TakePixels(ZuDibPtr pixels);
    // The size of the mask plane the header copy stands for: rows of
    // 16-pixel words.
    int64_t MaskPlaneBytes() const;

    BITMAPINFOHEADER headerCopy_{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ZuDibPtr dib_;
    ZuDibPtr secondDib_;
    double rotation_ = 0;
    int32_t transparent_ = 0;
    int32_t drawFlag_ = 0;
    int32_t bigTiff_ = 0;
    int32_t userProjection_ = 1;
    uint8_t flagByte_ = 0;
    int32_t waveletRatio_ = 20;
    int32_t cmyk_ = 0;
    int32_t pointCount_ = 4;
    std::vector<QemImageControlPoint> points_;
    std::array<uint8_t, kRecord160Size> record160_{};
    std::vector<uint8_t> mask_;
    std::unique_ptr<QuadBilinearMap> quadMap_;
    int version_ = 0x700;
};

// The progress sampling of the long image operations: a mask from the
// progress object (0 without one), a report where (i AND mask) == 1.
class QemImageProgress {
public:
    QemImageProgress(ZuProgress* progress, unsigned total, unsigned maxMask = ~0u);
    // True when the operation is to stop.
    bool Step(unsigned i);

private:
    ZuProgress* progress_;
    unsigned total_;
    unsigned mask_ = 0;
};
