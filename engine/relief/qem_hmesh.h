#pragma once
// The elevation mesh: a regular grid of 32-bit raw heights over a rectangle
// of a coordinate frame, one scale factor (metres per raw unit) and two
// reserved raw values for cells without data and cells under water. Row 0
// is the southern edge, column 0 the western; cell (c, r) is element
// r * Width + c, and results name cells 1-based (r * Width + c + 1).
//
// An elevation project holds meshes in its list; the tiled mesh builds one
// per map window; the painter draws them. A mesh is not an engine object
// (no id, keys or modified flag): readers make meshes by class name through
// the small factory below.
//
// Sizes read from files are checked in 64 bits against kMaxCells and the
// bytes present before anything is allocated, and a height block must
// inflate to exactly Width x Height values.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/qem_record.h"
#include "util/core/zu_types.h"

struct BITMAPINFOHEADER;
class BvView;
class CFile;
class HMeshColorScale;
struct HMeshCellRange;
class QemDb;
class QemHMeshBuffer;
class QemHMeshMgr;
class QemImage;
class QemBaseParser;
class ZuXmlElement;
class ZuProgress;
class ZuXmlWriter;

// Reserved raw heights; never ordinary heights, never Min or Max.
constexpr int32_t HeightNoData = static_cast<int32_t>(0xF0000001u);
constexpr int32_t HeightWater = static_cast<int32_t>(0xF0000002u);
// The 32-bit image form writes a raw -1 as this (-1 is the image's empty fill).
constexpr int32_t kHMeshImageMinusOne = static_cast<int32_t>(0xF000000Fu);
// The 24-bit tile form's no-data sample.
constexpr int32_t kHMeshTileNoData = 0x800000;
// In the double grids of ResampleInto and SetFromGrid.
constexpr double kGridNoData = -99998;
constexpr double kGridWater = -99999;

inline bool IsReservedHeight(int32_t raw) { return raw == HeightNoData || raw == HeightWater; }

// The fixed scalars of the 212-byte record (the descriptors follow at 116).
struct HMeshFileHeader {
    int32_t Size = 212;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t CoordType = 2;
    int32_t Min = 0;
    int32_t Max = 0;
    int64_t PackedLength = 0;  // 0: the heights are stored raw
    double Rect[4] = {};       // xmin, ymin, xmax, ymax
    double HeightFactor = 1;
    double UPP = 1;
    uint8_t KEI = 0;
    uint8_t UtmZone = 0;
    uint8_t JGD = 0;
    uint8_t PROJECTION = 0;

    static constexpr int kSize = 212;
    static constexpr int kDescAt = 116;
};
extern const QemLayout<HMeshFileHeader> kHMeshFileHeaderLayout;

class QemHMesh {
public:
    // 1 GiB of heights: larger grids come as tiled meshes.
    static constexpr int64_t kMaxCells = int64_t{1} << 28;

    QemHMesh();
    virtual ~QemHMesh();
    QemHMesh(const QemHMesh&) = delete;
    QemHMesh& operator=(const QemHMesh&) = delete;

    virtual QString GetRuntimeClass() const { return QStringLiteral("QemHMesh"); }
    static std::unique_ptr<QemHMesh> CreateObject();

    // ---- accessors ----
    double GetMinHeight() const { return Min * HeightFactor; }
    double GetMaxHeight() const { return Max * HeightFactor; }
    FRect* GetRect(FRect* out) const
    {
        *out = Rect;
        return out;
    }
    void SetRect(const FRect& rect, int32_t coordType)
    {
        Rect = rect;
        CoordType = coordType;
    }
    double GetHeightFactor() const { return HeightFactor; }
    double GetUPP() const { return UPP; }
    void SetUPP(double upp) { UPP = upp; }
    void GetTitle(QString& out) const { out = Title; }
    void SetTitle(const QString& title) { Title = title; }
    bool HasHeights() const { return !Heights.empty(); }
    // Heights for exactly the grid (what every lookup needs).
    bool HasGrid() const
    {
        return Width > 0 && Height > 0 && static_cast<int64_t>(Heights.size()) == CellCount();
    }
    int64_t CellCount() const { return int64_t{Width} * Height; }
    int32_t RawAt(int32_t c, int32_t r) const { return Heights[static_cast<size_t>(int64_t{r} * Width + c)]; }

    // ---- statistics and size ----
    virtual void CalcMinMax();
    virtual double CalcUPP();

    // ---- heights ----
    // 1 with metres in out; 0 (out untouched) outside or on a reserved value.
    int GetCellHeight(const _LPOINT& cell, double& out) const;
    // Modes: 0 nearest; 9 nearest, a reserved value returned as the result;
    // 2 bilinear with filling; 3 bilinear, else nearest; others nearest must
    // hold a height, then as 2. Returns the 1-based cell number, 0 for none.
    int GetHeightAt(const _FPOINT& point, double& out, int mode) const;

    // ---- images ----
    virtual std::unique_ptr<QemImage> ToImage() const;
    virtual int FromImage(const QemImage* image);
    // 24-bit samples of height / unit (unit <= 0: the height factor), the
    // reserved values as 0x800000; FromTileImage with factor = unit reads
    // it back. flags is not used.
    virtual std::unique_ptr<QemImage> ToTileImage(double unit, int flags) const;
    // flags bits 0-1 go to the pixel reader, bit 4 takes samples - 65536.
    virtual int FromTileImage(const QemImage* image, double heightFactor, int flags);

    // ---- elevation-model files ----
    // The reader by the extension (.csv, .tif/.tiff, .hgf, .hgt, .dem with
    // its .HDR, .asc, else the binary record); the title becomes the file
    // name. 1, or 0 with the mesh possibly partly changed.
    virtual int Import(const QString& path);
    int ReadCsv(CFile* file, int withData);
    int ReadTiff(const QString& path, int withData);
    int ReadHgf(CFile* file, int withData);
    // N35E139, S08W079: the one-degree square into rect.
    int ParseHgtName(const QString& name, FRect& rect);
    // extend 1: one more row and column (the next tile's first).
    int ReadHgt(CFile* file, int extend, int withData);
    int ReadBilHeader(const QString& path, FRect& rect);
    int ReadBil(CFile* file);
    int ReadAsc(CFile* file);
    // The writer by the extension (.tif/.tiff, .csv/.txt, .mem/.sem/.tem
    // sheets, else the binary record). 1, or 0 on failure.
    virtual int Export(const QString& path);
    // mode 1, 2, 3: metres, decimetres, centimetres; others raw. Samples are
    // 16-bit (flags bits 1-2, floating point, are refused).
    int WriteTiff(const QString& path, int mode, int flags);
    // mode 1-3: metres with the factor's decimals; others raw integers.
    int WriteCsv(CFile* file, int mode);
    // sheetCode outside 300000..700000: the second-level square of the
    // south-west corner. Refuses meshes of more than 519 rows or 1636 columns.
    int WriteSheet(CFile* file, int sheetCode);

    // ---- own binary record ----
    // 1; 0 when empty (nothing written) or the file fails.
    int WriteBinary(CFile* file, int storeRaw);
    // withData 0: the header and title only.
    int ReadBinary(CFile* file, int withData);
    // The mesh records of older project files (version 6 with its cell
    // table, version 5 with a code-page title); heights always.
    int ReadBinary6(CFile* file);
    int ReadBinary5(CFile* file);

    // ---- XML form ----
    int WriteXml(ZuXmlWriter* writer, int level) const;
    int ReadXml(const ZuXmlElement* element, QemBaseParser* parser);

    // ---- grids of metres with the elevation project ----
    int ResampleInto(double* grid, QemDb* targetDb, int gridWidth, int gridHeight, const FRect& targetRect,
                     int flags) const;
    // Takes over db. 0 when the size is not allowed.
    int SetFromGrid(int32_t coordType, const FRect& rect, double heightFactor, double upp, const double* grid,
                    int gridWidth, int gridHeight, std::unique_ptr<QemDb> db);

    // Cells (c0..c1, r0..r1) into the buffer from (columnOffset, rowOffset)
    // on, with their attribute records; 0 when the progress cancels.
    int CopyCellsToBuffer(int32_t c0, int32_t r0, int32_t c1, int32_t r1, QemHMeshBuffer& buffer,
                          int32_t columnOffset, int32_t rowOffset, ZuProgress* progress) const;

    // ---- relief and slope images (hmesh_render.cpp) ----
    // Into the 24-bit DIB image at the mesh's window fractions (0 left or
    // bottom, 1 right or top); interval: contour and band step in whole
    // metres (0 none, above 0 bands and lines, below 0 lines only). 1 when
    // something was painted; 0 for nothing visible, a grid that cannot be
    // held, or a cancel from the progress (the image then left as it was).
    int RenderRelief(BITMAPINFOHEADER* image, const FRect& window, BvView* view, const HMeshColorScale* scale,
                     const QemHMeshMgr* project, int interval, ZuProgress* progress) const;
    // classes non-zero: the scale's stops as slope classes.
    int RenderSlope(BITMAPINFOHEADER* image, const FRect& window, BvView* view, const HMeshColorScale* scale,
                    const QemHMeshMgr* project, int interval, int classes, ZuProgress* progress) const;
    // gc x gr zeroed values (metres) and states (0 none, 1 height, 2 water)
    // sampled over the range with a one-cell margin where the mesh has one.
    // false when the grid is not allowed.
    bool BuildRenderGrid(int gc, int gr, const HMeshCellRange& range, std::vector<double>& values,
                         std::vector<uint8_t>& states) const;
    // columns x rows samples of the cell range into rows of rowStride values
    // (0 or less: columns), bilinear between ordinary corners.
    void SampleGrid(const HMeshCellRange& range, int columns, int rows, double* values, uint8_t* states,
                    int64_t rowStride) const;
    void SetZones(int32_t kei, int32_t utmZone)
    {
        KEI = kei;
        UtmZone = utmZone;
    }

    QemHMeshMgr* Owner = nullptr;  // not owned
    std::unique_ptr<QemDb> CellDb;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Min = 0;
    int32_t Max = 0;
    double UPP = 1.0;
    double HeightFactor = 1.0;
    std::vector<int32_t> Heights;
    int32_t CoordType = 2;
    int32_t JGD = 0;
    FRect Rect;
    int32_t KEI = 0;
    int32_t UtmZone = 0;
    int32_t PROJECTION = 0;
    QString Title;
    double SortKey = 0;

protected:
    // What the .HDR of a .dem says beyond the grid and frame.
    struct BilLayout {
        bool hasNoData = false;
        int64_t noData = 0;
        bool littleEndian = false;  // BYTEORDER I
        int64_t skipBytes = 0;
        int64_t rowBytes = 0;  // BANDROWBYTES / TOTALROWBYTES, 0: the samples alone
    };
    BilLayout bil_;

    // The frame of the image forms (title, "UPP" key, type, corners, zones).
    void CopyFrameTo(QemImage& image) const;
    // Width x Height values, or false (and no heights) when not allowed.
    bool ResizeHeights(int32_t width, int32_t height);
};

// The 1-based cell number of (c, r) in a grid of this width.
inline int HMeshCellNumber(int32_t c, int32_t r, int32_t width) { return r * width + c + 1; }

// A cell's corner heights, corners 0..3 going round (0 at tx = ty = 0, 1 at
// ty = 1, 2 at tx = ty = 1, 3 at tx = 1): a corner without a height takes
// its next neighbour's, else its previous one's. The bilinear height at
// (tx, ty) when all four have one; false otherwise.
inline bool BlendCornerHeights(double value[4], bool valid[4], double tx, double ty, double& out)
{
    for (int k = 0; k < 4; ++k) {
        if (valid[k]) continue;
        const int next = (k + 1) % 4, prev = (k + 3) % 4;
        if (valid[next]) {
            value[k] = value[next];
            valid[k] = true;
        } else if (valid[prev]) {
            value[k] = value[prev];
            valid[k] = true;
        }
    }
    if (!(valid[0] && valid[1] && valid[2] && valid[3])) return false;
    out = (1 - ty) * ((1 - tx) * value[0] + tx * value[3]) + ty * ((1 - tx) * value[1] + tx * value[2]);
    return true;
}

// Angle text of the sheet records: [-]DDDMMSS, or [-]DDDMMSS.T with tenths.
void FormatDms(double angle, QByteArray& out, int withTenths);
// The first min(length, width) bytes of text into a record field, no terminator.
void CopyFieldText(char* destination, const QByteArray& text, int width);

// Dynamic creation of meshes and the classes derived from them by name.
namespace QemHMeshClasses {
using Maker = std::function<std::unique_ptr<QemHMesh>()>;
void Register(const QString& className, Maker maker);
// Null for a name nobody registered.
std::unique_ptr<QemHMesh> Create(const QString& className);
}  // namespace QemHMeshClasses
