#pragma once
// What the vector layer needs from subsystems above it, behind small
// interfaces that those subsystems fill at start-up: the project's undo
// stack, the confirmation of layer servers, the raster image of the
// background. Without an installed service the layer does without (no undo
// record, no server beyond the setting's list, no background image).

#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "engine/layer/qem_layer_cover_quad.h"

class CFile;
class QemBase;
class QemLayer;
class ZuProgress;

// The project's undo stack, as the layer hands records to it. The savers
// push a copy of the record as it stands (with its lists); the notes push a
// marker that the element was appended. Each answers false when undo is off
// or the project knows no layer of that id. Union kinds are member kinds
// 1..4.
class QemLayerUndo {
public:
    virtual ~QemLayerUndo() = default;
    virtual bool UndoSaveNode(QemBase* project, int32_t layerId, int32_t node) = 0;
    virtual bool UndoSaveArc(QemBase* project, int32_t layerId, int32_t arc) = 0;
    virtual bool UndoSavePol(QemBase* project, int32_t layerId, int32_t pol) = 0;
    virtual bool UndoSavePnt(QemBase* project, int32_t layerId, int32_t pnt) = 0;
    virtual bool UndoSaveUnion(QemBase* project, int32_t layerId, int memberKind, int32_t index) = 0;
    // The attribute values of one record (fields: all when null).
    virtual bool UndoSaveDbRecords(QemBase* project, int32_t layerId, int kind, int32_t record,
                                   const std::vector<int32_t>* fields) = 0;
    virtual bool UndoNoteNodeAdded(QemBase* project, int32_t layerId, int32_t node) = 0;
    virtual bool UndoNoteArcAdded(QemBase* project, int32_t layerId, int32_t arc) = 0;
    virtual bool UndoNoteUnionAdded(QemBase* project, int32_t layerId, int memberKind, int32_t index) = 0;
    // Switches the project's undo history on or off (clearing it when the
    // state changes); answers the previous state.
    virtual int EnableUndo(QemBase* project, int on) = 0;
};

// What the layer asks of the project it belongs to: its layer tree
// (depth first) and the texts of coordinates and heights in the project's
// own forms.
class QemLayerProject {
public:
    virtual ~QemLayerProject() = default;
    virtual int GetLayerCount(QemBase* project) const = 0;
    virtual QemLayer* GetLayerAt(QemBase* project, int position) const = 0;
    // A null project for the paper form, which needs none.
    virtual QString FormatCoordPair(QemBase* project, const _FPOINT& point, int form, int digits, int option,
                                    int grouped) const = 0;
    // Flags: 1 with the unit, 2 grouped digits.
    virtual QString FormatHeight(QemBase* project, double value, int flags) const = 0;
    virtual QString FormatArea(QemBase* project, double squareMetres, int flags) const = 0;
    virtual QString FormatLength(QemBase* project, double metres, int flags) const = 0;
    // The decimals the project shows coordinates with.
    virtual int GetCoordDecimals(QemBase* project) const = 0;
};

class QemDispMode;
class RenderParams;

// The display mode's switches of one half (foreground for the current
// layer, background for the others) that decide what a pick may find.
struct LayerPickSwitches {
    bool arcLine = false, arcVertex = false, arcAttrib = false;
    bool tNode = false, jNode = false, nodeAttrib = false;
    bool pnt = false, pntAttrib = false;
};

class LayerDisp;
// Whether the display half draws an element of the type (a node, an arc,
// else a point) in a way the switches let a pick find.
bool PickSeesElement(const LayerPickSwitches& sw, int type, const LayerDisp& disp);

// What picking reads on the display side: the project's aperture, its
// current layer and display mode, and the drawing parameters' styles.
class QemLayerPickHost {
public:
    virtual ~QemLayerPickHost() = default;
    // 1: the aperture is elliptic.
    virtual int GetApertureMode(QemBase* project) const = 0;
    virtual bool IsCurLayer(QemBase* project, int32_t layerId) const = 0;
    // The switches of the mode (null: the project's current one); false
    // when there is no display mode.
    virtual bool GetPickSwitches(QemBase* project, QemDispMode* mode, bool background,
                                 LayerPickSwitches& out) const = 0;
    // Drawing parameters by title: the project's, else the system project's.
    virtual RenderParams* FindRenderParams(QemBase* project, const QString& title) const = 0;
    // The styles of the key value (kind 1 arc pens, else point patterns):
    // true when none is found or one of them is visible at the scale.
    virtual bool IsStyleShownAt(RenderParams* params, int kind, int32_t key, double scale) const = 0;
};

// The user's say on a layer server that a layer file names and the
// setting does not list: the shell asks before the first connection (and
// may remember the answer). Without one such servers are never contacted.
class QemLayerServer {
public:
    virtual ~QemLayerServer() = default;
    virtual bool ConfirmServer(const QString& host, int32_t port, const QString& layerName) = 0;
};

// The background image object (the raster image class implements it).
class QemLayerImage {
public:
    virtual ~QemLayerImage() = default;
    virtual QemBase* GetImageBase() = 0;
    // True when the image holds pixels.
    virtual bool HasDib() const = 0;
    // Loads the image file; 1 loaded, 0 not (code set).
    virtual int LoadImage(const QString& path, int* code, ZuProgress* progress) = 0;
    // Saves the image file (format by extension); 1 saved.
    virtual int SaveImage(const QString& path, int* code, ZuProgress* progress) = 0;
    virtual void SetFrameRecord(const CoordInfoRecord& record) = 0;
};

using QemLayerImageMaker = std::unique_ptr<QemLayerImage> (*)();
// The readers of the older versions of the layer form.
using QemLayerOlderReaderFn = int (*)(QemLayer& layer, CFile* file, int* code, ZuProgress* progress,
                                      int flags);

struct QemLayerServices {
    QemLayerUndo* undo = nullptr;
    QemLayerServer* server = nullptr;
    QemLayerProject* projects = nullptr;
    QemLayerPickHost* pick = nullptr;
    QemLayerImageMaker imageMaker = nullptr;
    QemLayerOlderReaderFn olderReader = nullptr;
};

// Registers "QemLayer" with the class registry and installs the services,
// replacing what was installed before. Called once at start-up.
void InstallEngineLayerServices(const QemLayerServices& services);
const QemLayerServices& GetLayerServices();
