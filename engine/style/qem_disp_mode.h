#pragma once
// A project's display mode (`QemDispMode`): the switches the renderer reads
// on every paint (decorations, overlays, grids, which element parts of the
// current and of the other layers are drawn), the draw order of its passes
// and a per-layer snapshot of the layers' looks (`LayerDispMode`). It is a
// stored engine object with a binary form (file type 13) and a
// <QemDispMode> XML element.

#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QString>

#include "engine/base/qem_base.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/layer_disp_mode.h"

class CFile;
class QemLayer;

// What a display mode needs of its project's layer tree; the project
// implements it.
class QemDispModeProject {
public:
    virtual ~QemDispModeProject() = default;
    // Layers of the whole layer tree.
    virtual int GetLayerCount() = 0;
    // By position when byIndex is non-zero, else by id; null when none.
    virtual QemLayer* GetLayer(int32_t key, int byIndex) = 0;
    // By folder path, else by title anywhere in the tree; null when none.
    virtual QemLayer* FindLayer(const QString& name) = 0;
    // The layer's folder path and title in the layer folder ("\\A\\B");
    // empty when the id is not there.
    virtual QString GetLayerObjectPath(int32_t layerId) = 0;
    // Sub-folders of the layer folder, with theirs down to `depth` levels.
    virtual int CountLayerSubFolders(int depth) = 0;
    // Re-sorts the project's layers into drawing order.
    virtual void RebuildLayerIdList() = 0;
};

class QemDispMode : public QemBase {
public:
    // Selection bits of the binary form.
    enum : int { kLayerList = 0x1, kDrawOrder = 0x2, kAll = -1 };
    // The older forms a reader hands over to: 6 (a header that does not
    // read) or 5 (an older header, also version 4); 1 read, 0 not.
    using OlderFormReader = int (*)(QemDispMode* mode, CFile* file, int form, int* code);

    QemDispMode();
    ~QemDispMode() override;

    static std::unique_ptr<QemBase> CreateObject();
    QString GetRuntimeClass() const override { return QStringLiteral("QemDispMode"); }
    // The older forms' reader (none: such files answer 0 with code 102).
    static void SetOlderFormReader(OlderFormReader reader);

    // Callers read and write the record directly; such changes are not
    // tracked.
    DispModeParams* GetParams() { return &params_; }
    const DispModeParams* GetParams() const { return &params_; }
    // The map view paints through an off-screen image (`IndirectDraw`).
    bool IsIndirectDraw() const { return params_.IndirectDraw != 0; }
    // Kind 1: the second grid; any other kind: the first grid's record
    // gathered from its fields. Both return 1.
    int GetGridParams(int kind, GridParams* out) const;
    int SetGridParams(int kind, const GridParams* in);

    std::vector<_QemPaintDrawOrder>& GetDrawOrder() { return drawOrder_; }
    const std::vector<_QemPaintDrawOrder>& GetDrawOrder() const { return drawOrder_; }

    // ---- the layer list ----
    int GetLayerDispModeCount() const { return static_cast<int>(layers_.size()); }
    // Null when the index is negative or past the end.
    LayerDispMode* GetLayerDispMode(int index);
    void ClearLayerDispModes() { layers_.clear(); }
    void AddLayerDispMode(LayerDispMode entry) { layers_.push_back(std::move(entry)); }
    // Rebuilds the list from the project's layers, one entry per layer
    // position; with visibleOnly a hidden layer leaves a new entry.
    void InitFromProject(QemDispModeProject* project, int visibleOnly);
    // Puts each entry onto the layer its title finds (by path, then by
    // shorter path tails); with rebuildOrder and a flat layer folder the
    // project's layers are re-sorted.
    void ApplyToProject(QemDispModeProject* project, int rebuildOrder);
    // By exact title, then (unless the path starts with a backslash) by the
    // title without its first character, then by its last path part.
    LayerDispMode* FindLayerDispMode(const QString& path);

    void SetModified(bool flag) override;

    // ---- binary form (qem_disp_mode_binary.cpp) ----
    int ReadBinary(CFile* file, int* code, ZuProgress* progress) override;
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    // Flags: kLayerList, kDrawOrder. 1 read, 0 not (code set).
    int ReadBinaryEx(CFile* file, int* code, int flags);
    // 1 written, 0 when the file failed.
    int WriteBinaryEx(CFile* file, int flags);
    // The older forms, read only (qem_disp_mode_older.cpp). Version 6 (its
    // older header), handing anything else to ReadBinary45; version 5 then,
    // from the same place, version 4. 1 read, 0 not (code set, none for a
    // failed version 4).
    int ReadBinary6(CFile* file, int* code);
    int ReadBinary6Ex(CFile* file, int* code, int flags);
    int ReadBinary45(CFile* file, int* code);
    int ReadBinary5(CFile* file, int* code);
    int ReadBinary4(CFile* file);
    // 700 for the current form, else the older version read (600, 500, 400).
    int GetFormatVersion() const { return formatVersion_; }

    // ---- XML form (qem_disp_mode_xml.cpp) ----
    int ReadXml(ZuXmlElement* element, QemBaseParser* parser);
    int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser) override
    {
        return ReadXml(element, parser);
    }
    void OnXmlLoaded(QemBaseParser* parser) override;
    int WriteXml(ZuXmlWriter* writer, int indent, ZuProgress* progress) override;

private:
    // The title, parameter record, layer list and draw order behind the
    // header, read the same way in the current and version 6 forms.
    int ReadSections(CFile* file, uint64_t start, int* code, int flags);

    DispModeParams params_;
    std::vector<LayerDispMode> layers_;
    std::vector<_QemPaintDrawOrder> drawOrder_;
    bool constructed_ = false;
    int formatVersion_ = 700;
};
