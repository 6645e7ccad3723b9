#pragma once
// A project's drawing layer kept in the system's GeoJSON dialect: marker
// points (an icon or an HTML snippet, with a label), polylines, single-ring
// polygons, circles measured on the ground and circle markers measured on
// the screen. The project reads the layer from its file, draws it and
// writes it back; nothing edits its elements. Its stored form is one
// GeoJSON FeatureCollection.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/qem_base.h"
#include "engine/overlay/drawing_elements.h"
#include "engine/overlay/drawing_icon.h"
#include "engine/overlay/json_properties.h"
#include "util/core/zu_array.h"
#include "util/core/zu_types.h"

class CFile;
class QemMgr;
struct DKStyle;

class DKShape : public QemBase {
public:
    enum Kind : int32_t { kPoint = 1, kLine = 3, kPolygon = 4, kCircle = 5, kCircleMarker = 6 };

    class DKElm {
    public:
        explicit DKElm(int32_t k = 0) : kind(k) {}
        virtual ~DKElm() = default;
        virtual int ToBytes(QByteArray& bytes) const;
        // The base part at `pos`, its pairs appended to `attributes`; false
        // (nothing changed) when a count is negative or runs past the end.
        bool ReadBase(const QByteArray& bytes, qsizetype& pos);
        // The whole byte form: its size, 0 for a form of another kind, the
        // bare base or one cut short (the element then unchanged).
        virtual int FromBytes(const QByteArray& bytes);
        void SetValid(int32_t v) { valid = v; }
        virtual int GetBounds(FRect& rect) const;
        virtual void Offset(double dx, double dy);

        int32_t kind;
        int32_t valid = 1;
        int32_t hidden = 0;
        int32_t reserved = 0;
        QString name;
        QString description;
        std::vector<std::pair<QString, QString>> attributes;

    protected:
        void AppendBase(QByteArray& bytes) const;
        virtual bool ReadKind(const QByteArray&, qsizetype&) { return false; }
        virtual void AppendKind(QByteArray&) const {}
    };

    class DKPoint : public DKElm {
    public:
        DKPoint() : DKElm(kPoint) {}
        int GetBounds(FRect& rect) const override;
        void Offset(double dx, double dy) override;
        _FPOINT position;
        QString iconUrl;
        double iconScale = 1.0;
        int32_t iconOpacity = 255;
        QString html;
        uint32_t textColor = 0xDDAA0000;
        double textFactor = 1.0;

    protected:
        bool ReadKind(const QByteArray& bytes, qsizetype& pos) override;
        void AppendKind(QByteArray& bytes) const override;
    };

    class DKLine : public DKElm {
    public:
        DKLine() : DKElm(kLine) {}
        int GetBounds(FRect& rect) const override;
        void Offset(double dx, double dy) override;
        ZuArray<_FPOINT> points;
        double weight = 5.0;
        uint32_t color = 0x7F0000FF;

    protected:
        bool ReadKind(const QByteArray& bytes, qsizetype& pos) override;
        void AppendKind(QByteArray& bytes) const override;
    };

    class DKPolygon : public DKElm {
    public:
        DKPolygon() : DKElm(kPolygon) {}
        int GetBounds(FRect& rect) const override;
        void Offset(double dx, double dy) override;
        ZuArray<_FPOINT> ring;
        double weight = 5.0;
        uint32_t color = 0x7F0000FF;
        uint32_t fillColor = 0x7F00FF00;

    protected:
        bool ReadKind(const QByteArray& bytes, qsizetype& pos) override;
        void AppendKind(QByteArray& bytes) const override;
    };

    class DKCircle : public DKElm {
    public:
        DKCircle() : DKElm(kCircle) {}
        // The ground extent of the radius round the centre (UTM of the
        // centre's own zone).
        int GetBounds(FRect& rect) const override;
        void Offset(double dx, double dy) override;
        _FPOINT center;
        double radius = 1000.0;  // metres on the ellipsoid
        double weight = 5.0;
        uint32_t color = 0x7F0000FF;
        uint32_t fillColor = 0x7F00FF00;

    protected:
        explicit DKCircle(int32_t k, double r) : DKElm(k), radius(r) {}
        bool ReadKind(const QByteArray& bytes, qsizetype& pos) override;
        void AppendKind(QByteArray& bytes) const override;
    };

    // Radius in 1/96 inch on the screen: the marker keeps its size.
    class DKCircleMarker : public DKCircle {
    public:
        DKCircleMarker() : DKCircle(kCircleMarker, 100.0) {}
        int GetBounds(FRect& rect) const override;
    };

    DKShape();
    ~DKShape() override;
    DKShape(const DKShape&) = delete;
    DKShape& operator=(const DKShape&) = delete;
    QString GetRuntimeClass() const override { return QStringLiteral("DKShape"); }
    static DKShape* Find(int32_t id);

    int AddElm(std::unique_ptr<DKElm> element);
    int GetElmCount() const { return elements_.Count(); }
    DKElm* GetElm(int i) const { return elements_.At(i); }
    DKElm* GetValidElm(int i) const { return elements_.ValidAt(i); }
    int GetValidCount() const { return elements_.ValidCount(); }
    const BITMAPINFOHEADER* GetIconImage(const QString& url) { return icons_.Get(url); }
    DrawingIconCache& IconCache() { return icons_; }
    // The hatch of filled areas (low three bits; 0 solid). No stored form
    // carries it: a layer read from its file starts solid.
    int32_t GetHatch() const { return hatch_; }
    void SetHatch(int32_t hatch) { hatch_ = hatch; }

    // The valid elements as one FeatureCollection (UTF-8, no mark).
    QByteArray ToGeoJson() const;
    // ToGeoJson at the file's position: 1, or 0 when the file fails.
    int WriteGeoJson(CFile* file);
    // A byte-order mark and the GeoJSON text, as a file of its own.
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    // Adds the elements of a GeoJSON text (this dialect or plain GeoJSON):
    // 1 when it is JSON, also without an element; 0 (nothing added) when it
    // is not.
    int ReadGeoJson(const QByteArray& text, ZuProgress* progress = nullptr);
    int ReadGeoJson(CFile* file, int64_t size, int* error, ZuProgress* progress);
    // A GeoJSON file by path: 0 when it cannot be opened.
    int Load(const QString& path, int* code, ZuProgress* progress) override;
    // `size` bytes at the file's position, read in memory.
    int ReadFromStream(CFile* file, int64_t size, int* error, ZuProgress* progress);

private:
    void ReadGeometry(const OrderedJson& geometry, std::vector<JsonProperty> list);
    static void ParseStyle(const std::vector<JsonProperty>& list, DKStyle& style);
    void AddPointElm(const _FPOINT& position, const DKStyle& style);
    void AddMultiPointElms(const std::vector<_FPOINT>& positions, const DKStyle& style);
    void AddLineElm(const std::vector<_FPOINT>& positions, const DKStyle& style);
    void AddMultiLineElms(const std::vector<std::vector<_FPOINT>>& lines, const DKStyle& style);
    void AddPolygonElm(const std::vector<_FPOINT>& ring, const DKStyle& style);
    void AddMultiPolygonElms(const std::vector<std::vector<_FPOINT>>& firstRings, const DKStyle& style);
    void Adopt(std::unique_ptr<DKElm> element, const DKStyle& style);

    DrawingElementList<DKElm> elements_;
    DrawingIconCache icons_;
    int32_t hatch_ = 0;
};

// The project's GeoJSON drawing layer at an index, or of an id.
DKShape* GetProjectDKShape(const QemMgr* project, int32_t key, int byIndex);

// "#%06x" text of a COLORREF's red, green and blue as 0xRRGGBB.
QString DKColorText(uint32_t colour);
// The colour of a "#RRGGBB" text (0 when empty) with the opacity of a
// number text x 255 in its top byte; 255 without an opacity text.
uint32_t ParseColorOpacity(const QString& colour, const QString* opacity);
// Two integers above 0 from a text such as "[ 30, 30 ]" split at blanks,
// commas, tabs, CR and LF.
bool ParseIconSize(const QString& text, int& w, int& h);
