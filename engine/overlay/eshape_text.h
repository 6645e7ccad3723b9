#pragma once
// The overlay's texts, point symbols and groups. Texts and points stand at
// one point (their rectangle is that point); a group names other elements
// of its overlay by number and gives the union of their rectangles.

#include <memory>

#include <QtCore/QString>

#include "engine/overlay/eshape_shapes.h"

class CDC;
class RenderParams;

class QemEShapeText : public EShapeKind<QemEShapeText, QemEShapeElm> {
public:
    explicit QemEShapeText(bool forReading = false) : EShapeKind(kEShapeText, forReading) {}
    _FPOINT pos;
    QString string;
    TextPack textpack;
    float angle[2] = {0, 0};  // angle[1]: rotation in degrees counter-clockwise
    uint8_t align = 0;
    uint8_t direction = 0;

    int GetBounds(FRect* out) override;
    bool Write(CFile* file) const override;
    bool Read(CFile* file) override;
    bool WriteXml(ZuXmlWriter& writer, int indent) const override;
    bool ReadXml(const ZuXmlElement* element) override;
    int HitTest(EShapePickContext& pick) override;
    QString XmlTag() const override { return QStringLiteral("Text"); }
    // The text pack's attributes and also angle, align and direction.
    void ReadTextPackXml(const ZuXmlElement* element);
    // The four device corners of the text's box, closed (five points);
    // false when it cannot be measured.
    bool GetScreenBox(const EShapePickContext& pick, ZuArray<_FPOINT>& ring) const;
};

class QemEShapePoint : public EShapeKind<QemEShapePoint, QemEShapeElm> {
public:
    explicit QemEShapePoint(bool forReading = false) : EShapeKind(kEShapePoint, forReading) {}
    _FPOINT pos;
    PointPack pointpack;

    int GetBounds(FRect* out) override;
    bool Write(CFile* file) const override;
    bool Read(CFile* file) override;
    bool WriteXml(ZuXmlWriter& writer, int indent) const override;
    bool ReadXml(const ZuXmlElement* element) override;
    int HitTest(EShapePickContext& pick) override;
    QString XmlTag() const override { return QStringLiteral("Point"); }
    bool GetScreenBox(const EShapePickContext& pick, ZuArray<_FPOINT>& ring) const;
};

class QemEShapeGroup : public EShapeKind<QemEShapeGroup, QemEShapeElm> {
public:
    // Made for reading with its owner's id; its Type comes from the file.
    explicit QemEShapeGroup(int32_t ownerId = 0) : EShapeKind(kEShapeNone, true), ownerId(ownerId) {}
    ZuArray<int, int> members;
    int32_t ownerId = 0;

    int GetBounds(FRect* out) override;
    bool Write(CFile* file) const override;
    bool Read(CFile* file) override;
    bool WriteXml(ZuXmlWriter& writer, int indent) const override;
    bool ReadXml(const ZuXmlElement* element) override;
    QString XmlTag() const override { return QStringLiteral("Group"); }
};
