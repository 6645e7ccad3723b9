#pragma once
// A project's drawing layer kept in the system's KML dialect: icon points,
// text labels, polylines, polygons and geodesic circles, each with a name,
// a description and its style. The project reads the layer from its file,
// draws it and writes it back; nothing edits its elements. The layer's
// whole stored form is its KML text.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/qem_base.h"
#include "engine/overlay/drawing_elements.h"
#include "engine/overlay/drawing_icon.h"
#include "util/core/zu_array.h"
#include "util/core/zu_types.h"

class CFile;
class KmlPull;
class QemMgr;

struct CJLabelStyle {
    int32_t colour = 0;
    double scale = 0;
    void Read(KmlPull& reader);
};
struct CJIconStyle {
    QString href;
    double scale = 0;
    void Read(KmlPull& reader);
};
struct CJLineStyle {
    int32_t colour = 0;
    double width = 0;
    void Read(KmlPull& reader);
};
struct CJPolyStyle {
    int32_t colour = 0;
    int32_t fill = 0;
    void Read(KmlPull& reader);
};

class CJShape : public QemBase {
public:
    enum Kind : int32_t { kPoint = 1, kText = 2, kLine = 3, kPolygon = 4, kCircle = 5 };

    class CJElm {
    public:
        explicit CJElm(int32_t k = 0) : kind(k) {}
        virtual ~CJElm() = default;
        // Clears the bytes, appends the element's byte form; the size.
        virtual int ToBytes(QByteArray& bytes) const;
        // The four base integers and three texts at `pos`; false (the
        // element and `pos` as they were) when the bytes end first.
        bool ReadBase(const QByteArray& bytes, qsizetype& pos);
        // The whole byte form from the start: its size, or 0 for a form of
        // another kind or one that runs past the end (the element keeps
        // what it had).
        virtual int FromBytes(const QByteArray& bytes);
        void SetValid(int32_t value) { valid = value; }
        // Points used: 0 without any (the rectangle untouched).
        virtual int GetBounds(FRect& rect) const;
        virtual void Offset(double dx, double dy);

        int32_t kind;
        int32_t valid = 1;
        int32_t cflag = 0;
        int32_t cflag2 = 0;
        QString name;
        QString description;
        QString attrs;

    protected:
        void AppendBase(QByteArray& bytes) const;
        // The kind's fields after the base, read into the element.
        virtual bool ReadKind(const QByteArray&, qsizetype&) { return false; }
        virtual void AppendKind(QByteArray&) const {}
    };

    class CJPoint : public CJElm {
    public:
        CJPoint() : CJElm(kPoint) {}
        int GetBounds(FRect& rect) const override;
        void Offset(double dx, double dy) override;
        QString href;
        double scale = 1.0;
        _FPOINT position;

    protected:
        bool ReadKind(const QByteArray& bytes, qsizetype& pos) override;
        void AppendKind(QByteArray& bytes) const override;
    };

    class CJText : public CJElm {
    public:
        CJText() : CJElm(kText) {}
        int GetBounds(FRect& rect) const override;
        void Offset(double dx, double dy) override;
        int32_t colour = int32_t(0xb200ffff);
        int32_t bkColour = 0xffffff;
        double scale = 1.0;
        int32_t tflag = 0;  // bit 0: extra-bold
        _FPOINT position;

    protected:
        bool ReadKind(const QByteArray& bytes, qsizetype& pos) override;
        void AppendKind(QByteArray& bytes) const override;
    };

    class CJLine : public CJElm {
    public:
        CJLine() : CJElm(kLine) {}
        int GetBounds(FRect& rect) const override;
        void Offset(double dx, double dy) override;
        int32_t lineStyle = 0;
        double width = 1.0;
        int32_t colour = int32_t(0xb200ffff);
        ZuArray<_FPOINT> points;

    protected:
        bool ReadKind(const QByteArray& bytes, qsizetype& pos) override;
        void AppendKind(QByteArray& bytes) const override;
    };

    class CJPolygon : public CJElm {
    public:
        CJPolygon() : CJElm(kPolygon) {}
        int GetBounds(FRect& rect) const override;
        void Offset(double dx, double dy) override;
        int32_t lineStyle = 0;
        double width = 0.0;
        int32_t lineColour = int32_t(0xb200ffff);
        int32_t fillStyle = 1;  // not part of the byte form
        int32_t fillColour = 0x7f00ff80;
        ZuArray<_FPOINT> ring;

    protected:
        explicit CJPolygon(int32_t k) : CJElm(k) {}
        bool ReadKind(const QByteArray& bytes, qsizetype& pos) override;
        void AppendKind(QByteArray& bytes) const override;
    };

    class CJCircle : public CJPolygon {
    public:
        CJCircle() : CJPolygon(kCircle) { width = 1.0; }
        void Offset(double dx, double dy) override;
        // Stores centre and radius (metres) and rebuilds the ring of 180
        // segments; the ring's point count, 181.
        int SetCircle(const _FPOINT& centre, double radius);
        _FPOINT centre;
        double radius = 0.0;

    protected:
        bool ReadKind(const QByteArray& bytes, qsizetype& pos) override;
        void AppendKind(QByteArray& bytes) const override;
    };

    CJShape();
    ~CJShape() override;
    CJShape(const CJShape&) = delete;
    CJShape& operator=(const CJShape&) = delete;
    QString GetRuntimeClass() const override { return QStringLiteral("CJShape"); }

    int GetElmCount() const { return elements_.Count(); }
    // Elements count from 1; null outside 1..count.
    CJElm* GetElm(int i) const { return elements_.At(i); }
    // Null also when the element's valid is not 1.
    CJElm* GetValidElm(int i) const { return elements_.ValidAt(i); }
    int GetValidCount() const { return elements_.ValidCount(); }
    // Takes the element, closes a polygon's or circle's ring, marks the
    // layer modified; the new count.
    int AddElm(std::unique_ptr<CJElm> element);
    // The decoded icon of an href, null when it cannot be had (kept so).
    const BITMAPINFOHEADER* GetIconImage(const QString& href) { return icons_.Get(href); }
    // How the cache loads an href it does not hold yet.
    static ZuDibPtr LoadIconImage(const QString& href) { return LoadDrawingIcon(href); }
    DrawingIconCache& IconCache() { return icons_; }

    // The layer as its KML document.
    QByteArray ToKml();
    // The document at the file's position; 0 when the file fails.
    int WriteKml(CFile* file);
    // The document into memory, then to the file at its position; 0 when
    // the file takes it not whole.
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    // Reads a KML document of the dialect: 1 when it was read to its end, 0
    // when it is no KML text or broke off (the elements before the break
    // stay). The layer is left unmodified.
    int ReadKml(const QByteArray& kml);
    // A KML file by path: 0 when it cannot be opened, else ReadKml's answer.
    int Load(const QString& path, int* code, ZuProgress* progress) override;
    // `size` bytes from the file's position (a layer inside a project file),
    // read in memory: ReadKml's answer, 0 when fewer bytes are there.
    int ReadFromStream(CFile* file, int64_t size);

    static CJShape* Find(int32_t id);

private:
    void ReadTopElement(KmlPull& reader);
    void ReadStyle(KmlPull& reader);
    void ReadFolder(KmlPull& reader);
    void ReadPlacemark(KmlPull& reader);
    // The "Data" names and "value" texts of an "ExtendedData" element (the
    // first value of a name wins).
    static void ReadExtendedData(KmlPull& reader, std::map<QString, QString>& map);

    DrawingElementList<CJElm> elements_;
    std::map<QString, CJLabelStyle> labelStyles_;
    std::map<QString, CJIconStyle> iconStyles_;
    std::map<QString, CJLineStyle> lineStyles_;
    std::map<QString, CJPolyStyle> polyStyles_;
    DrawingIconCache icons_;
};

// Lets projects make, read and write both kinds of drawing layers.
void InstallDrawingLayerOps();

// The project's KML drawing layer at an index, or of an id.
CJShape* GetProjectCJShape(const QemMgr* project, int32_t key, int byIndex);
