#pragma once
// Quick shapes: simple graphics a project keeps outside its vector layers
// (polylines, rectangles, circles, polygons, arrow lines, point symbols,
// text notes, point patterns), held in one container per project. The
// container's stored form is an XML document (`<QemQShape>`), used for its
// binary form inside project files, for a file of its own (the GPS track,
// "gpsline.qshp") and inside the XML project file.
//
// Element records (QShapeElm::Write/Read) are the little-endian form the
// undo stack keeps of a shape before it is removed.

#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QString>

#include "engine/base/qem_base.h"
#include "platform/core/value_types.h"
#include "util/core/zu_array.h"
#include "util/core/zu_types.h"

class CFile;
class RenderParams;
class ZuXmlAttribute;
class ZuXmlElement;

// The base of the five element classes: identity, creation time, shape
// code, the screen-size switch, the hidden switch and a memo.
class QShapeElm {
public:
    QShapeElm();
    virtual ~QShapeElm() = default;
    QShapeElm(const QShapeElm&) = default;
    QShapeElm& operator=(const QShapeElm&) = default;

    virtual QString GetRuntimeClass() const { return QStringLiteral("QShapeElm"); }
    // The element record at the file's position; always 1.
    virtual int Write(CFile* file) const;
    // Reads the record Write wrote. 1; 0 when the bytes end inside the
    // record or a count runs past them (the element is then partly read).
    virtual int Read(CFile* file);
    // Bounding rectangle: 1 (a point or a rectangle), 0 when there is none.
    virtual int GetExtent(FRect* rect) const;
    virtual int IsPolyline() const { return 0; }
    virtual int IsSymbol() const { return 0; }
    virtual int IsText() const { return 0; }
    virtual int IsPattern() const { return 0; }
    virtual std::unique_ptr<QShapeElm> Clone() const { return std::make_unique<QShapeElm>(*this); }

    // A `QShapeMemo` element gives MemoType and MemoText (bare LF as CR LF);
    // 0 for any other element.
    int ReadMemoXml(const ZuXmlElement* element);
    // The attributes every kind reads; 1 when the attribute was one of them.
    int ReadBaseAttribute(const ZuXmlAttribute* attr);

    int64_t uID = 0;
    int64_t uTm = 0;
    int32_t Type = 0;
    uint8_t Fix = 1;
    uint8_t Hide = 0;
    int32_t MemoType = 0;
    QString MemoText;
};

// Polyline, rectangle, circle, polygon or arrow line.
class QShapeV : public QShapeElm {
public:
    QShapeV();
    QString GetRuntimeClass() const override { return QStringLiteral("QShapeV"); }
    int Write(CFile* file) const override;
    int Read(CFile* file) override;
    int GetExtent(FRect* rect) const override;
    int IsPolyline() const override { return 1; }
    std::unique_ptr<QShapeElm> Clone() const override { return std::make_unique<QShapeV>(*this); }

    ZuArray<_FPOINT> Points;
    int32_t LineType = 0;
    float Width = 1.0f;
    int32_t Color = 0xFF0000;
    float Arrow = 0.0f;
    uint32_t ArrowFlag = 0;
    int32_t FillType = -1;
    int32_t FillColor = 0x0000FF;
    float Alpha = 1.0f;
};

// Point symbol (types 11 to 15).
class QShapeS : public QShapeElm {
public:
    QShapeS();
    QString GetRuntimeClass() const override { return QStringLiteral("QShapeS"); }
    int Write(CFile* file) const override;
    int Read(CFile* file) override;
    int GetExtent(FRect* rect) const override;
    int IsSymbol() const override { return 1; }
    std::unique_ptr<QShapeElm> Clone() const override { return std::make_unique<QShapeS>(*this); }

    _FPOINT Pos;
    float Size = 5.0f;
    int32_t Color = 0x0000FF;
    int32_t Open = 0;
};

// Text note (type 91).
class QShapeT : public QShapeElm {
public:
    QShapeT();
    QString GetRuntimeClass() const override { return QStringLiteral("QShapeT"); }
    int Write(CFile* file) const override;
    int Read(CFile* file) override;
    int GetExtent(FRect* rect) const override;
    int IsText() const override { return 1; }
    std::unique_ptr<QShapeElm> Clone() const override { return std::make_unique<QShapeT>(*this); }

    _FPOINT Pos;
    float Height = 5.0f;
    int32_t Color = 0x0000FF;
    uint8_t BkMode = 0;
    // A non-zero top byte (the default -1): no background.
    int32_t ColorBk = -1;
    QString Text;  // line breaks CR LF
    int32_t Align = 0;
};

// Point pattern of the container's drawing parameters (type 81).
class QShapePat : public QShapeElm {
public:
    QShapePat();
    QString GetRuntimeClass() const override { return QStringLiteral("QShapePat"); }
    int Write(CFile* file) const override;
    int Read(CFile* file) override;
    int GetExtent(FRect* rect) const override;
    int IsPattern() const override { return 1; }
    std::unique_ptr<QShapeElm> Clone() const override { return std::make_unique<QShapePat>(*this); }

    _FPOINT Pos;
    int32_t RenderID = 0;
    double Size = 0.0;
};

// Every LF not preceded by CR becomes CR LF.
QString NormalizeLineBreaks(const QString& text);

class QemQShape : public QemBase {
public:
    QemQShape();
    ~QemQShape() override;
    QemQShape(const QemQShape&) = delete;
    QemQShape& operator=(const QemQShape&) = delete;

    static std::unique_ptr<QemBase> CreateObject();
    static QemQShape* FromId(int32_t id);
    QString GetRuntimeClass() const override { return QStringLiteral("QemQShape"); }

    // Shapes are numbered from 1.
    int GetCount() const { return static_cast<int>(shapes_.size()); }
    // Null out of range, for Type <= 0 and for a polyline of fewer than 2
    // points.
    QShapeElm* GetShape(int n) const;
    // 0 none, 1 a point, 2 an area (see GetShape for what has none).
    int GetShapeExtent(int n, FRect* rect) const;
    // Takes the element (1), recording the addition; 0 (the caller keeps
    // it) for null, Type < 1 or a polyline of fewer than 2 points.
    int AddShape(QShapeElm* shape);
    int AddShape(std::unique_ptr<QShapeElm> shape);
    // Records the shape first; with deleteShape the element is deleted,
    // else the caller takes it. 0 when n is out of range.
    int RemoveShape(int n, int deleteShape);
    // The drawing parameters titled like the container: in the owning
    // project, else in the system project.
    RenderParams* GetRenderParams() const;
    // A deep copy through the stored form, not modified.
    std::unique_ptr<QemQShape> Dup();

    int32_t Std = 0;
    int32_t Type = 0;  // coordinate type of the frame summary; 0 never set
    int32_t Kei = 0;
    int32_t Zone = 0;

    // ---- QemBase behaviour ----
    void SetProject(QemBase* project) override;
    void SetModified(bool flag) override;
    int ReadBinary(CFile* file, int* code, ZuProgress* progress) override;
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser) override;
    int WriteXml(ZuXmlWriter* writer, int level, ZuProgress* progress) override;
    void OnXmlLoaded(QemBaseParser* parser) override;
    int WriteShapeXml(ZuXmlWriter* writer, int level, const QShapeElm* shape) const;

    // The default title: "QuickShape-<id>" ("クイックシェイプ-<id>").
    static QString DefaultTitle(int32_t id);

private:
    void NoteShapeAdded(int n);
    void NoteShapeRemoved(int n);

    int32_t reserved_ = 0;
    std::vector<std::unique_ptr<QShapeElm>> shapes_;
    QString reservedText_;
    bool constructed_ = false;
};
