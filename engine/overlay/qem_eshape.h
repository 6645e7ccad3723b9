#pragma once
// The editable-shape overlay of a project: drawing elements numbered from
// 1 (numbers stay for the overlay's life), sorted into overlay layers that
// hold default packs, a reference scale and a shown switch. Its stored form
// is one XML document (`<QemEShape>`), also inside the project file.

#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "engine/base/qem_base.h"
#include "engine/overlay/eshape_text.h"

class QemLayer;
class QemMgr;
class RenderParams;

struct EShapeLayer {
    LinePack linepack = LinePack::ForLayer();
    FillPack fillpack = FillPack::ForLayer();
    TextPack textpack = TextPack::ForLayer();
    PointPack pointpack = PointPack::ForLayer();
    uint32_t id = 0;
    QString title;
    double refscale = 1000.0;
    int32_t status = 1;  // bit 0: the layer's elements are drawn
    std::vector<_EShapePair> keys;

    bool IsVisible() const { return (status & 1) != 0; }
    void WriteXml(ZuXmlWriter& writer, int indent) const;
    bool ReadXml(const ZuXmlElement* element);
};

class QemEShape : public QemBase, public CoordInfo {
public:
    QemEShape();
    ~QemEShape() override;
    QemEShape(const QemEShape&) = delete;
    QemEShape& operator=(const QemEShape&) = delete;

    static std::unique_ptr<QemBase> CreateObject() { return std::make_unique<QemEShape>(); }
    // The overlay of that id, null when none.
    static QemEShape* Find(int32_t id);
    QString GetRuntimeClass() const override { return QStringLiteral("QemEShape"); }

    void SetProject(QemBase* project) override;
    void SetModified(bool flag) override;
    int ReadBinary(CFile* file, int* code, ZuProgress* progress) override;
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser) override;
    void OnXmlLoaded(QemBaseParser* parser) override;
    int WriteXml(ZuXmlWriter* writer, int indent, ZuProgress* progress) override;

    int GetElementCount() const { return count_; }
    // Null outside 1..count, for an empty slot or an element of Type 0.
    QemEShapeElm* GetElement(int number) const;
    int FindElementByUid(int64_t uid) const;
    int GetElementBounds(int number, FRect* out) const;
    // Takes the element; its number, or 0 when no room could be had (the
    // element is then deleted).
    int AddElement(std::unique_ptr<QemEShapeElm> element);
    bool GrowElementTable(int n);

    int GetLayerCount() const { return static_cast<int>(layers_.size()); }
    EShapeLayer* GetLayer(int index) const;
    EShapeLayer* FindLayerById(uint32_t id) const;
    // The layer of an element's `Layer` id, else the first one.
    EShapeLayer* LayerOf(const QemEShapeElm& element) const;
    // Null title: nothing made.
    EShapeLayer* CreateLayer(uint32_t id, const QString* title);
    EShapeLayer* MergeLayer(const EShapeLayer& read);

    RenderParams* FindRenderParams() const;
    QemLayer* GetProjectCurLayer() const;
    void FitToProjectFrame();

    // The overlay's document in memory (what WriteBinary writes); empty
    // when the write failed or was cancelled.
    QByteArray ToXml(ZuProgress* progress);
    // Reads a document held in memory; what ReadBinary answers.
    int FromXml(const QByteArray& xml);

private:
    std::vector<std::unique_ptr<QemEShapeElm>> table_;  // slot 0 unused
    int count_ = 0;
    std::vector<std::unique_ptr<EShapeLayer>> layers_;
    bool constructed_ = false;
    // Layer ids of the document being read, mapped to the overlay's own.
    std::vector<std::pair<uint32_t, uint32_t>> readLayerIds_;
};

// The project's drawing overlay, null without one.
QemEShape* GetProjectEShape(const QemMgr* project);
