#pragma once
// The elevation project: the one engine object of a chart project that
// holds its elevation data. It owns the project's meshes (kept coarse
// first, finest last after sorting), an optional merged mesh that stands
// for all of them, the tiled meshes, 256 colour-scale slots and 256
// bird's-eye view slots, and the settings with which the chart shows its
// image. Its frame (the CoordInfo part) is derived from the meshes after
// every read; it answers heights finest mesh first, then the tiled meshes.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/coord_info.h"
#include "engine/base/qem_base.h"
#include "engine/relief/bv_view.h"
#include "engine/relief/hmesh_color_scale.h"
#include "engine/relief/qem_hmesh.h"
#include "engine/relief/qem_hmesh_buffer.h"
#include "engine/relief/qem_hwmesh.h"
#include "util/core/zu_progress.h"
#include "util/gfx/zu_dib.h"

// What answered a height lookup: a mesh or a tiled mesh, or neither.
struct HMeshHit {
    QemHMesh* mesh = nullptr;
    QemHWMesh* tiled = nullptr;
    explicit operator bool() const { return mesh || tiled; }
};

// Progress of one part of several (meshes of a project image) passed on to
// a parent as 0..256 of the whole.
class _MProgress : public ZuProgress {
public:
    explicit _MProgress(ZuProgress* parent, int32_t parts) : PartCount(parts < 1 ? 1 : parts), Parent(parent)
    {
    }
    // The parent's answer (non-zero: stop), 0 when nothing was passed on.
    int SetPos(int done, int total) override;

    int32_t PartCount = 1;
    int32_t CurrentPart = 0;
    int32_t LastValue = -1;
    ZuProgress* Parent = nullptr;  // not owned
    int32_t Stopped = 0;           // the parent asked to stop
};

class QemHMeshMgr : public QemBase, public CoordInfo {
public:
    static constexpr int kSlots = 256;

    QemHMeshMgr();
    ~QemHMeshMgr() override;

    static std::unique_ptr<QemBase> CreateObject();
    QString GetRuntimeClass() const override { return QStringLiteral("QemHMeshMgr"); }
    // The owning project, kept directly.
    QemMgr* GetProject() const override { return project_; }
    void SetProject(QemBase* project) override;

    // ---- files ----
    // The current form; an older header hands over to ReadBinary6, whose
    // older header hands over to ReadBinary5.
    int ReadBinary(CFile* file, int* code, ZuProgress* progress) override;
    int ReadBinary6(CFile* file, int* code, ZuProgress* progress);
    // Also read directly by the oldest project files at this place.
    int ReadBinary5(CFile* file, int* code, ZuProgress* progress);
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    // raw: every mesh's heights stored uncompressed.
    int WriteBinaryEx(CFile* file, int* code, ZuProgress* progress, int raw);
    int WriteXml(ZuXmlWriter* writer, int level, ZuProgress* progress) override;
    int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser) override;
    void OnXmlChildBegin(ZuXmlElement* element, QemBaseParser* parser) override;
    void OnXmlChildEnd(ZuXmlElement* element, QemBaseParser* parser) override;
    void OnXmlLoaded(QemBaseParser* parser) override;

    // ---- meshes ----
    int GetMeshCount() const { return static_cast<int>(meshes_.size()); }
    QemHMesh* GetMesh(int i) const;
    // Takes the mesh; refused (and handed back) when its frame type is not
    // the first mesh's.
    int AddMesh(std::unique_ptr<QemHMesh>& mesh);
    int AppendMesh(std::unique_ptr<QemHMesh> mesh);
    QemHMesh* GetSingleMesh() const;
    // keep: the caller takes the merged mesh (returned) instead of its deletion.
    std::unique_ptr<QemHMesh> DropMergedMesh(bool keep);
    void SetMergedMesh(std::unique_ptr<QemHMesh> mesh) { mergedMesh_ = std::move(mesh); }
    QemHMesh* GetMergedMesh() const { return mergedMesh_.get(); }
    int GetTiledMeshCount() const { return static_cast<int>(tiled_.size()); }
    QemHWMesh* GetTiledMesh(int i) const;
    void AddTiledMesh(std::unique_ptr<QemHWMesh> mesh);
    bool HasMeshes() const { return !meshes_.empty() || !tiled_.empty(); }

    // ---- colour scales and view parameters ----
    // Made on demand from scale 0; slots 3 and 4 get their presets.
    HMeshColorScale* GetColorScale(int i);
    void SetColorScale(int i, std::unique_ptr<HMeshColorScale> scale);
    H3DParams* GetViewParams(int i) const;
    void SetViewParams(int i, std::unique_ptr<H3DParams> block);

    // ---- frame, extent and order ----
    void UpdateFrame();
    // 0 when the project holds nothing.
    int GetExtent(FRect& out) const;
    int ToLocalMetres(const _FPOINT& point, _FPOINT& out) const;
    int RectToLocalMetres(const FRect& rect, FRect& out) const;
    int GetLocalExtent(FRect& out) const;
    int SortMeshes(const BvView* view);
    double GetMaxCellSize() const;
    HMeshHit GetHeightAt(const _FPOINT& point, double& out, int mode) const;

    // ---- cell windows ----
    // Snaps the window to the project's cells (mode bits 0-1: counted from
    // the extent, bit 0 also clipping) and counts them.
    int64_t CountWindowCells(FRect& window, int mode, int32_t& columns, int32_t& rows) const;
    std::unique_ptr<QemHMeshBuffer> MakeCellBuffer(FRect& window, int mode, ZuProgress* progress) const;

    // ---- images (qem_hmesh_mgr_render.cpp) ----
    // Render modes: 0 relief (negative counts as 0), 1 slope, 2 slope classes.
    // The window snapped to whole cells and clipped to the extent (handed
    // back) as a new packed 24-bit DIB of the project's choice of size
    // (width or height below 1) or shaped after the asked one; scale gets
    // pixels per cell. Null when nothing can be shown.
    ZuDibPtr RenderWindow(FRect& window, double& scale, int width, int height, HMeshColorScale* colours,
                          int mode);
    // Background gradient, then every mesh (coarse first) into the DIB. 1, or
    // 0 for a null DIB or a cancel from the progress.
    int RenderToDib(BITMAPINFOHEADER* dib, const FRect* window, HMeshColorScale* colours, BvView* view,
                    int interval, int mode, ZuProgress* progress);
    // The meshes resampled into one of the asked shape, no finer than the
    // finest mesh (columns and rows handed back); null unless the project
    // holds more than one mesh.
    std::unique_ptr<QemHMesh> ResampleWindow(const FRect& window, int& columns, int& rows);
    // Bytes the window image may use: a quarter of the available memory
    // once it passes 128 MiB (0: ask the system).
    void SetImageMemoryBudget(uint64_t bytes) { imageBudget_ = bytes; }

    // ---- settings shown with the project's image ----
    int32_t Display = 1;
    int32_t Compression = 1;
    int32_t Alpha = 0;
    int32_t TranslucencyMode = 0;
    int32_t TransparencySwitch = 0;
    COLORREF TransparentColor = 0xFFFFFF;
    // Project frame to local metres: X = x sx + ox, Y = y sy + oy.
    double LocalSx = 1, LocalSy = 1, LocalOx = 0, LocalOy = 0;
    int32_t UtmBandCentre = 0;
    int32_t UtmZoneOfCentre = 0;

private:
    uint64_t imageBudget_ = 0;
    QemMgr* project_ = nullptr;
    std::vector<std::unique_ptr<QemHMesh>> meshes_;
    std::unique_ptr<QemHMesh> mergedMesh_;
    std::vector<std::unique_ptr<QemHWMesh>> tiled_;
    std::array<std::unique_ptr<HMeshColorScale>, kSlots> scales_;
    std::array<std::unique_ptr<H3DParams>, kSlots> views_;
};
