#pragma once
// The coordinate frame of a data set: in which system its data coordinates
// are given (plane rectangular or UTM metres, degrees, paper, local), the
// quadrilateral it covers, its scale and resolution and its height scaling.
// Its whole persistent state is the 692-byte CoordInfoRecord, stored byte
// for byte in the files of every framed object; Recalc keeps the derived
// fields and a small cache consistent after every change.
//
// Datum byte: 0 Tokyo (Bessel 1841), 1 JGD2000, 2 JGD2011 (both GRS80). It
// only chooses the ellipsoid; no conversion here shifts between datums.

#include <array>
#include <cstdint>
#include <memory>

#include <QtCore/QString>

#include "platform/core/value_types.h"
#include "util/core/zu_array.h"
#include "util/core/zu_types.h"

class CFile;
class TransverseMercator;
class ZuXmlElement;
class ZuXmlWriter;

// Height scaling: height = value * Factor + Offset.
struct CoordZScale {
    double Offset = 0;
    double Factor = 0;
};

struct CoordXY {
    double x = 0;
    double y = 0;
};

struct CoordSize {
    double width = 0;
    double height = 0;
};

// The stored frame. Fields marked derived are rewritten by Recalc. Index 0
// of the resolution pairs is x (the stored value), index 1 its y copy.
struct CoordInfoRecord {
    static constexpr int kSize = 692;

    uint8_t Type = 0;               // 1 plane, 2 degrees, 3 paper, 4 local; else unset
    uint8_t JGD = 0;                // 0 Tokyo, 1 JGD2000, 2 JGD2011
    int32_t RectCornerMode = 0;     // 0 axis-parallel, 1 rotated quadrilateral
    _FPOINT RectQP[4];              // lower left, upper left, upper right, lower right
    double RectResolution[2] = {};  // cells per metre; [1] derived
    int32_t RectKei = 0;            // plane rectangular system 1..19, 0 none
    int32_t UtmZone = 0;            // 1..60, 0 none
    double RectScaleDenomi = 0;
    int32_t DegCornerMode = 0;
    _FPOINT DegQP[4];            // x longitude, y latitude
    CoordXY DegPixelsPerDegree;  // derived
    double HorizontalUnit = 0;   // degrees of longitude across HorizontalPixel
    double VerticalUnit = 0;     // degrees of latitude across VerticalPixel
    double HorizontalPixel = 0;
    double VerticalPixel = 0;
    double DegScaleDenomi = 0;
    _FPOINT DegCentre;               // derived; x = central meridian for a UTM frame
    _FPOINT DegOriginUtm;            // derived: UTM of DegQP corner 0
    CoordXY MetresPerDegree;         // derived
    CoordSize PaperSize;             // millimetres
    double PaperResolution[2] = {};  // cells per millimetre of paper; [1] derived
    double PaperScaleDenomi = 0;
    _FPOINT PaperOrigin;  // data position (metres) of the paper's lower left corner
    CoordZScale CoordZ;
    double Tolerance = 0;                 // point tolerance in data units
    int32_t ToleranceFixed = 0;           // non-zero: Recalc keeps Tolerance
    int32_t CornersFixed = 0;             // 1: Recalc leaves all four corners as set
    int32_t ProjectionFlag = 0;           // 1: degree frame shown in Web Mercator
    std::array<uint8_t, 236> Reserved{};  // kept as read, never interpreted

    // Little-endian, exactly kSize bytes.
    void Store(uint8_t* out) const;
    void Load(const uint8_t* in);
};

// Tolerance of a point set: the larger extent times 1e-10, at most 1e-6.
double ExtentTolerance(const _FPOINT* points, int count);

class CoordInfo {
public:
    enum : int { kPlane = 1, kDegree = 2, kPaper = 3, kLocal = 4 };
    // Bits of IsSameFrame.
    enum : unsigned { kSameDatum = 1, kSameCoordZ = 2 };
    // The frame block: a 96-byte head before the record.
    static constexpr int kBlockHeadSize = 96;
    static constexpr int kBlockSize = kBlockHeadSize + CoordInfoRecord::kSize;

    // The built-in default: a paper frame of 800 x 600 mm at 1:2500.
    CoordInfo();
    // Copies take the record (and recompute); never the projection object.
    CoordInfo(const CoordInfo& other);
    CoordInfo& operator=(const CoordInfo& other);
    virtual ~CoordInfo();

    // The record itself, for readers and converters that write fields
    // directly and call Recalc when done.
    CoordInfoRecord& Rec() { return rec_; }
    const CoordInfoRecord& Rec() const { return rec_; }

    // ---- Record access and type tests ----
    CoordInfoRecord& GetRecord(CoordInfoRecord& out) const;
    void CopyRecordTo(CoordInfoRecord& out) const;
    void SetRecord(const CoordInfoRecord& in);
    // The process-wide default frame record, which new framed objects that
    // are not CoordInfos themselves (elevation meshes) copy their datum and
    // zones from. Nothing replaces it after start-up, so it is the built-in
    // default frame's.
    static void GetDefaultRecord(CoordInfoRecord& out);
    void SetCoordType(int type);
    void SetJgd(int datum);  // no Recalc

    int GetCoordType() const { return rec_.Type; }
    bool IsCoordType(int type) const { return rec_.Type == type; }
    bool IsPlaneRect(bool needZone = false) const;
    bool IsDegree() const { return rec_.Type == kDegree; }
    bool IsPaper() const { return rec_.Type == kPaper; }
    // Type 4, or type 1 without a plane rectangular system (also UTM).
    bool IsLocal() const;
    bool IsJgd() const { return rec_.JGD == 1 || rec_.JGD == 2; }
    bool IsJgd2011() const { return rec_.JGD == 2; }
    // 1 plane rectangular, 4 UTM, 2 degrees, 3 paper, 0 otherwise.
    int GetFrameKind() const;

    double GetScaleDenomi() const;
    void SetScaleDenomi(double denominator);
    int GetProjectionFlag() const { return rec_.ProjectionFlag; }
    double GetTolerance() const { return rec_.Tolerance; }
    // Metres per data unit along x and y; returns the valid flag.
    int GetMetresPerUnit(double& x, double& y) const;
    // The frame's own projection, created on first use.
    TransverseMercator* GetProjection();

    bool IsSamePoint(const _FPOINT& a, const _FPOINT& b) const;
    bool IsSamePoint3D(const _FPOINT& a, const _FPOINT& b) const;
    // 1 when the other record describes the same frame (flags: kSameDatum,
    // kSameCoordZ); doubles compare exactly.
    int IsSameFrame(const CoordInfoRecord& other, unsigned flags) const;

    void Recalc();

    // The frame block (96-byte head and the record). ReadBinary leaves the
    // frame untouched unless the whole block arrived and is well-formed; it
    // does not Recalc (the owner does once the object is complete).
    virtual int ReadBinary(CFile* file);
    virtual int WriteBinary(CFile* file);

    // ---- Points between data, degrees, plane rectangular and UTM ----
    // A failing conversion returns 0 and leaves its output alone.
    int DataToDeg(const _FPOINT& point, _FPOINT& out);
    // zone (in/out): 0 on a plane frame takes RectKei.
    int DegToData(const _FPOINT& point, _FPOINT& out, int32_t& zone);
    int DegToData(const _FPOINT& point, _FPOINT& out);
    // centralLon -1: the frame's (degree frames) or the point's own band.
    int DataToUtm(const _FPOINT& point, _FPOINT& out, double centralLon = -1);
    int UtmToData(const _FPOINT& point, _FPOINT& out, int zone = -1);
    int DataToUtmNear(const _FPOINT& point, _FPOINT& out, const _FPOINT* nearPoint = nullptr);
    int UtmToDataNear(const _FPOINT& point, _FPOINT& out, const _FPOINT* nearPoint = nullptr);
    int ZoneRectToData(const _FPOINT& point, _FPOINT& out, int32_t zone);
    int DataToZoneRect(const _FPOINT& point, _FPOINT& out, int32_t& zone);
    int DataToAutoZoneRect(const _FPOINT& point, _FPOINT& out);
    int DegToFrameZone(const _FPOINT& point, _FPOINT& out);
    int ConvertZone(const _FPOINT& point, int32_t zone, _FPOINT& out);
    // Convergence in radians when asked.
    int RectToDegEx(const _FPOINT& point, _FPOINT& out, double* convergence = nullptr);
    double GetRectAuxAt(const _FPOINT& point);
    // Through the shared projection, fixed to the zone of DegCentre x.
    int DegToProjected(const _FPOINT& point, _FPOINT& out, double* convergence = nullptr);
    int ProjectedToDeg(const _FPOINT& point, _FPOINT& out);

    // ---- Paper millimetres (rotation is not applied) ----
    int DataToPaper(const _FPOINT& point, _FPOINT& out) const;
    int PaperToData(const _FPOINT& point, _FPOINT& out) const;
    int DataRectToPaper(const FRect& in, FRect& out) const;

    // ---- Lengths: x along the parallel or data x, y along the meridian ----
    int DataLengthToMetres(double length, double* x = nullptr, double* y = nullptr,
                           const _FPOINT* at = nullptr);
    int MetresToDataLength(double metres, double* x = nullptr, double* y = nullptr,
                           const _FPOINT* at = nullptr);
    int DataLengthToPaper(double length, double* x = nullptr, double* y = nullptr,
                          const _FPOINT* at = nullptr);
    int DataLengthToPaperAxis(double length, double& out, bool xAxis);
    int PaperLengthToData(double mm, double& out, bool xAxis) const;
    int PaperLengthToDataExact(double mm, double* x = nullptr, double* y = nullptr,
                               const _FPOINT* at = nullptr);
    int DegLengthToMeters(double degrees, double& out, bool xAxis);
    int UtmLengthToDeg(double metres, double& out, bool xAxis);
    int PlaneLengthToDeg(double metres, double& out, bool xAxis);
    int DegLengthToPlane(double degrees, double& out, bool xAxis);

    // ---- Distances and polylines (metres) ----
    // Degree frames: ellipsoidal (selector as EllipsoidDistance); others planar.
    double DataDistanceEx(const _FPOINT& a, const _FPOINT& b, double* out = nullptr, int selector = 0) const;
    double DataDistance(const _FPOINT& a, const _FPOINT& b, double* out = nullptr) const;
    // 1 and the total, or 0 for fewer than 2 points; segments (optional)
    // receives count - 1 lengths.
    int PolylineLengthEx(const _FPOINT* points, int count, double& out, ZuArray<double>* segments = nullptr,
                         int selector = 0);
    int PolylineLength(const ZuArray<_FPOINT>& points, double& out, ZuArray<double>* segments = nullptr,
                       int selector = 0);

    // ---- Raster cells (rows grow with data y; rotation not applied) ----
    int CellToData(const _LPOINT& cell, _FPOINT& out) const;
    int CellToDataD(const _FPOINT& cell, _FPOINT& out) const;
    int DataToCell(const _FPOINT& point, _FPOINT& out) const;
    int ConvertRectCorners(int32_t left, int32_t top, int32_t right, int32_t bottom, FRect& out) const;

    int TransformRect(const FRect& in, CoordInfo& target, FRect& out, _FPOINT* corners = nullptr);

    // ---- Texts and XML ----
    int FormatPoint(const _FPOINT& point, QString& out, const QString* format = nullptr) const;
    int FormatPointXY(const _FPOINT& point, QString& first, QString& second,
                      const QString* format = nullptr) const;
    int ParsePointXY(const QString& first, const QString& second, _FPOINT& out) const;
    int FormatPaperPoint(const _FPOINT& mm, QString& out, const QString* format = nullptr) const;
    int WriteXml(ZuXmlWriter& writer, int level) const;
    // 0 unless the element is named exactly "CoordInfo".
    int ReadXml(const ZuXmlElement* element);

    // ---- Frame geometry and re-framing ----
    int GetQuad(_FPOINT out[4]) const;
    int SetQuad(const _FPOINT in[4]);  // no Recalc
    int GetRotRect(ZuRotRect& out) const;
    int SetRotRect(const ZuRotRect& rect);
    int GetExtent(FRect& out) const;
    int GetPixelSize(FRect& out) const;
    int GetPixelRect(RECT* out = nullptr) const;
    int GetDegQuad(_FPOINT out[4]);
    int GetZoneQuad(int32_t zone, _FPOINT out[4]);
    int GetUtmQuad(int32_t zone, _FPOINT out[4]);
    int ConvertToRect(int32_t zone);
    int ConvertToDegree();
    int ConvertToPaper();
    // Converts this frame to the kind of the target's (plane rectangular in
    // the target's system, degrees or paper); 1 when this frame is now of
    // that kind, 0 when it cannot be (a local or unset target of another
    // type, a plane frame without a scale for paper).
    int ConvertToFrame(const CoordInfoRecord& target);
    int UnionFrame(const CoordInfoRecord& other);
    int Rotate90(bool counterClockwise);
    int Crop(double a, double b, double c, double d);
    int SetFromGridCode(const QString& text);

private:
    int PlaneAsUtm(const _FPOINT& point, _FPOINT& out) const;
    void RecalcCorners(_FPOINT quad[4], int32_t cornerMode);
    void RecalcDegree();

    CoordInfoRecord rec_;
    std::unique_ptr<TransverseMercator> projection_;
    // Cache, filled by Recalc.
    double metresPerUnit_[2] = {1, 1};
    double resolution_[2] = {0, 0};
    _FPOINT origin_;
    int32_t cornerMode_ = 0;
    double rotSin_ = 0;
    double rotCos_ = 1;
    int valid_ = 0;
};

// ---- Free conversion helpers ----
// Plane rectangular system (1..19) to degrees; ellipsoid by jgd.
int RectToDeg(int32_t zone, const _FPOINT& point, _FPOINT& out, bool jgd, double* convergence = nullptr);
// A zone outside 1..19 is replaced by the zone for the point and written back.
int DegToRect(const _FPOINT& point, int32_t& zone, _FPOINT& out, bool jgd);
// 0 (default): metre lengths of degree frames in the UTM projection;
// positive: ellipsoidal distances.
void SetDistanceEllipsoid(int value);
int GetDistanceEllipsoid();
TransverseMercator* GetSharedProjection();
double PlanarPolylineLength(const ZuArray<_FPOINT>& points);

// Tokyo datum <-> JGD2000 shift of a degree point {lon, lat, z}; 1 on
// success. Installed by the application once its datum grid is loaded; null
// removes it.
using DatumShifter = int (*)(const _FPOINT& in, _FPOINT& out, bool tokyoToJgd);
void SetDatumShifter(DatumShifter shifter);
// True when one frame is on the Tokyo datum and the other on JGD2000 or
// JGD2011: their coordinates differ by several hundred metres in Japan.
bool FramesDifferInDatum(const CoordInfo& a, const CoordInfo& b);

// Between frames: 0 when the pair of frame kinds is not supported. Frames on
// different datums are shifted through degrees when a shifter is installed.
int TransformPoints(CoordInfo& source, const _FPOINT* in, CoordInfo& target, _FPOINT* out, int count);
int TransformRect(CoordInfo& source, const FRect& in, CoordInfo& target, FRect& out,
                  _FPOINT* corners = nullptr);

// ---- Texts ----
// Four numbers: y and x of corner 0, y and x of corner 2; 0 when one is missing.
int ParseRectQP(const QString& text, _FPOINT corners[4]);
// "lon lat,lon lat" into corners 0 and 2.
int ParseDegPair(const QString& text, _FPOINT corners[4]);

// ---- Quadrilaterals and codes ----
void QuadBilinear(const _FPOINT corners[4], double u, double v, _FPOINT& out);
void QuadToBounds(_FPOINT corners[4]);
// Grid-square code: its level (1 to 4 for 4, 6, 8 and 9 digits), 0 when the
// text holds none.
int ParseMeshCode(const QString& text, FRect& out);
// Sheet code of a plane rectangular zone: 1, the rectangle, zone and scale.
int ParseSheetCode(const QString& text, FRect& out, int32_t& zone, int32_t& scale);
