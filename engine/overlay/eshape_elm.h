#pragma once
// What every element of the editable-shape overlay shares: identity, type
// code, layer reference and named values (keys), and the four drawing packs
// (line, fill, text, point) that elements and overlay layers carry. Each
// has an XML form (the overlay's stored document) and a little-endian
// binary form; the packs' binary layouts are described once in
// eshape_elm.cpp.
//
// Colours are A << 24 | B << 16 | G << 8 | R; the XML writes them as
// "a,r,g,b" and reads that form or "#rrggbb".

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/qem_record.h"
#include "platform/core/value_types.h"
#include "util/core/zu_array.h"
#include "util/core/zu_types.h"

class CFile;
class ZuXmlAttribute;
class ZuXmlElement;
class ZuXmlWriter;
struct EShapePickContext;

// Type codes of the element kinds.
enum EShapeType : int32_t {
    kEShapeNone = 0,
    kEShapePolyline = 1,
    kEShapeCirCR = 2,
    kEShapeCirP3 = 3,
    kEShapeFan = 4,
    kEShapeArcP3 = 6,
    kEShapeEllipse = 7,
    kEShapeEllipseArc = 8,
    kEShapeText = 9,
    kEShapePoint = 10,
    kEShapeSpline = 11,
    kEShapePolygon = 12,
    kEShapeArrowLine = 13,
    kEShapeGroup = 1001,
};

constexpr uint32_t MakeAlphaColor(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a & 0xFF) << 24 | (b & 0xFF) << 16 | (g & 0xFF) << 8 | (r & 0xFF);
}

// The font of a new text pack: a fixed record (not the desktop's), so that
// written documents do not depend on the machine that wrote them.
LOGFONTW EShapeDefaultFont();

struct LinePack {
    static constexpr int kSize = 28;
    int32_t type = -1;  // pen id; -1: the layer's whole line pack
    int16_t arrowS = 2;
    int16_t arrowE = 1;
    float width = 0.1f;  // millimetres on paper
    float arrowSS = 5.0f;
    float arrowES = 5.0f;
    uint32_t col = MakeAlphaColor(255, 0, 0, 0);
    uint8_t fix = 0;  // 1: sizes hold at every scale

    static LinePack ForLayer();
    void WriteXml(ZuXmlWriter& writer, int indent) const;
    void ReadXml(const ZuXmlElement* element);
};

struct FillPack {
    static constexpr int kSize = 12;
    int32_t type = -1;  // brush id; -1: the layer's whole fill pack
    uint32_t col = MakeAlphaColor(255, 255, 0, 0);
    uint32_t col2 = MakeAlphaColor(255, 255, 255, 255);

    static FillPack ForLayer();
    void WriteXml(ZuXmlWriter& writer, int indent) const;
    void ReadXml(const ZuXmlElement* element);
};

struct TextPack {
    static constexpr int kSize = 120;
    float size[3] = {2.5f, 0, 0};  // size[0]: character height in millimetres
    uint8_t fix = 0;
    uint8_t frame = 0;
    uint8_t mask = 0;
    uint8_t shadow = 0;
    uint8_t bylayer = 1;
    uint32_t col = MakeAlphaColor(255, 0, 0, 0);
    uint32_t col2 = MakeAlphaColor(255, 255, 255, 255);
    LOGFONTW font = EShapeDefaultFont();

    static TextPack ForLayer();
    void WriteXml(ZuXmlWriter& writer, int indent) const;
    void ReadXml(const ZuXmlElement* element);
};

struct PointPack {
    static constexpr int kSize = 24;
    float size = 2.5f;  // millimetres
    float angle = 0;    // degrees, added to the view's rotation
    int32_t type = 0;
    int32_t symbol = 0;  // point-pattern id
    uint32_t col = MakeAlphaColor(255, 0, 0, 255);
    uint8_t bylayer = 1;
    uint8_t fix = 0;

    static PointPack ForLayer();
    void WriteXml(ZuXmlWriter& writer, int indent) const;
    void ReadXml(const ZuXmlElement* element);
};

extern const QemLayout<LinePack> kLinePackLayout;
extern const QemLayout<FillPack> kFillPackLayout;
extern const QemLayout<TextPack> kTextPackLayout;
extern const QemLayout<PointPack> kPointPackLayout;

// One named value of an element or a layer.
struct _EShapePair {
    QString Name;
    QString value;
    int32_t flags = 0;  // bit 1 (2): one line of the element's map label
};

// Every element child (name, element) and every attribute (name,
// attribute) of an XML element, in document order.
void EShapeForChildren(const ZuXmlElement* element,
                       const std::function<void(QStringView, const ZuXmlElement*)>& f);
void EShapeForAttributes(const ZuXmlElement* element,
                         const std::function<void(QStringView, const ZuXmlAttribute*)>& f);
bool EShapeIs(QStringView a, QStringView b);

// Points as "<points>" with one "x,y,z" line each.
void EShapeWritePoints(ZuXmlWriter& writer, int indent, const _FPOINT* points, int count);
// Appends every whole x, y, z triple of the element's text; true when the
// array then holds a point.
bool EShapeReadPoints(const ZuXmlElement* element, ZuArray<_FPOINT>& points);
// ZuStr::FormatDouble with at most n decimals.
QString EShapeNumber(double value, int decimals);

// Little-endian binary form of elements: bytes gathered, then written in
// one call; reads are checked against the bytes left in the file.
class EShapeOut {
public:
    void I32(int32_t v);
    void I64(int64_t v);
    void U8(uint8_t v) { bytes_.append(char(v)); }
    void F32(float v);
    void Point(const _FPOINT& p);
    void Points(const ZuArray<_FPOINT>& points);
    void Text(const QString& text);
    template <class R>
    void Record(const QemLayout<R>& layout, const R& record)
    {
        const qsizetype at = bytes_.size();
        bytes_.resize(at + layout.size);
        QemWrite(layout, record, reinterpret_cast<uint8_t*>(bytes_.data() + at));
    }
    bool Flush(CFile* file);

private:
    QByteArray bytes_;
};

class EShapeIn {
public:
    static constexpr int32_t kMaxText = 8192;
    static constexpr int32_t kMaxPoints = 100000;
    explicit EShapeIn(CFile* file) : file_(file) {}
    bool ok() const { return ok_; }
    void Fail() { ok_ = false; }
    bool Bytes(void* out, int64_t n);
    int32_t I32();
    int64_t I64();
    uint8_t U8();
    float F32();
    _FPOINT Point();
    // A count outside 1..kMaxPoints empties the list and fails.
    bool Points(ZuArray<_FPOINT>& points);
    // A count below 0 or above kMaxText fails.
    QString Text();
    template <class R>
    bool Record(const QemLayout<R>& layout, R& record)
    {
        std::vector<uint8_t> b(size_t(layout.size));
        if (!Bytes(b.data(), layout.size)) return false;
        QemRead(layout, b.data(), record);
        return true;
    }

private:
    CFile* file_;
    bool ok_ = true;
};

class QemEShapeElm {
public:
    static constexpr int kHeadSize = 40;
    static constexpr int32_t kMaxKeys = 256;

    // A new element gets a new uID and the current time; one made for
    // reading keeps both 0.
    explicit QemEShapeElm(int32_t type = kEShapeNone, bool forReading = false);
    // keepIdentity: the source's uID and uTm, else new ones.
    QemEShapeElm(const QemEShapeElm& source, bool keepIdentity);
    virtual ~QemEShapeElm() = default;
    QemEShapeElm& operator=(const QemEShapeElm&) = delete;

    // Binary form: the 40-byte head and the keys, then the kind's data.
    virtual bool Write(CFile* file) const;
    virtual bool Read(CFile* file);
    // 0 no geometry, 1 a point, 2 an extent; the rectangle when asked for.
    virtual int GetBounds(FRect* out);
    virtual std::unique_ptr<QemEShapeElm> Copy() const;
    virtual std::unique_ptr<QemEShapeElm> Clone() const;
    virtual bool Recompute() { return false; }
    // 0, or the kind of the hit recorded (1 vertex, 2 outline, 4 inside).
    virtual int HitTest(EShapePickContext& pick);
    virtual bool WriteXml(ZuXmlWriter& writer, int indent) const;
    // The kind's XML reader: whether the element is accepted.
    virtual bool ReadXml(const ZuXmlElement* element);
    // The XML element name of the kind.
    virtual QString XmlTag() const { return QString(); }

    int64_t NewUid(int64_t value);
    int64_t NewTime(int64_t value);
    // A null value removes the key; an empty name fails.
    bool SetKey(const QString& name, const QString* value, int32_t flags);
    const std::vector<_EShapePair>& GetKeys() const { return Keys; }
    // The label the painter draws: values of keys with flag 2, one a line.
    QString GetLabelText() const;

    void WriteXmlHead(ZuXmlWriter& writer, int indent, const QString& tag) const;
    void ReadXmlCommon(const ZuXmlElement* element, LinePack* line, FillPack* fill, ZuArray<_FPOINT>* points);

    int64_t uID = 0;
    int64_t uTm = 0;
    int32_t Type = kEShapeNone;
    int32_t Flags = 1;
    int32_t Par = 0;
    uint32_t Layer = 0;
    std::vector<_EShapePair> Keys;

protected:
    // Kinds copy themselves member by member; Copy and Clone settle identity.
    QemEShapeElm(const QemEShapeElm&) = default;
    bool WriteBase(EShapeOut& out) const;
    bool ReadBase(EShapeIn& in);
};
