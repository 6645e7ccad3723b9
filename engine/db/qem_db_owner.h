#pragma once
// What an attribute database needs of the vector layer that owns it and of
// the project that holds it. engine/db lies below engine/layer and
// engine/project, so QemLayer implements QemDbOwnerLayer and QemMgr
// implements QemDbProject; the database never sees those classes.
//
// Element kinds: 1 arc, 2 node, 3 polygon, 4 point, 5 grid cell, 8 the
// layer's further kind, 11 the arc's extension record, 21 to 24 the unions
// of arcs, nodes, polygons and points. Element numbers start at 1.

#include <cstdint>
#include <vector>

#include <QtCore/QString>

class CoordInfo;
struct _FPOINT;
class QemBase;
class QemDb;

// Views of one live element's record, valid until the layer changes.
struct QemDbArcView {
    int32_t node1 = 0, node2 = 0;
    int32_t right = 0, left = 0;  // polygons on either side
    int32_t time = 0;             // stored change time (seconds, unsigned)
    int32_t count = 0;            // points
    const _FPOINT* points = nullptr;
};
struct QemDbNodeView {
    const _FPOINT* position = nullptr;
    int32_t count = 0;
    const int32_t* arcs = nullptr;  // +k: arc k starts here; -k: ends here
};
struct QemDbPolView {
    int32_t parent = 0;  // 0 or less: none
    int32_t childCount = 0;
    int32_t boundaryCount = 0;
    const int32_t* boundary = nullptr;  // +k forwards, -k backwards
    const _FPOINT* label = nullptr;     // set only when its z is above 0
};

class QemDbOwnerLayer {
public:
    virtual ~QemDbOwnerLayer() = default;

    // The layer as an engine object: its id (change reports), its project,
    // its access checks and its deferred load.
    virtual QemBase* GetOwnerObject() = 0;

    // Kinds 1-5 and 8: the used count when `used` is not 0, else the live
    // count; other kinds as the layer defines them; unknown kinds 0.
    virtual int32_t GetElmCount(int32_t kind, int32_t used) const = 0;
    // True when `index` is from 1 to the used count and that element is
    // live. Options bit 0: polygons with flag bit 3 (holes) count as dead.
    virtual bool IsLiveElm(int32_t kind, int32_t index, int32_t options) const = 0;
    // Replaces the list by the live element numbers of the kind, ascending
    // (hole polygons left out); answers the count.
    virtual int32_t ListLiveVec(int32_t kind, std::vector<int32_t>& list) const = 0;
    // Stamps the element's change time: `time` seconds since 1970, or now
    // when 0. Answers 1 for a known kind (numbers beyond the count are
    // ignored), 0 otherwise.
    virtual int SetElmTimeOf(int32_t kind, int32_t index, int64_t time) = 0;
    // The number (from 1) of the first live union of the member kind (1-4)
    // whose members include the element, 0 when none. `isPilot`, when
    // given, receives 1 when the element sits at the union's pilot place.
    virtual int32_t FindUnionOf(int32_t memberKind, int32_t element, int32_t* isPilot) const = 0;
    // Appends the live members of the live union, the pilot first when it
    // is live, then the others in member order; answers the list's size
    // (0 and the list untouched for a union that is not live).
    virtual int32_t GetUnionMembers(int32_t memberKind, int32_t unionIndex,
                                    std::vector<int32_t>& list) const = 0;
    // True when the layer's link word is set and the layer has a file path.
    virtual bool IsLinked() const = 0;
    // The layer's link record word (0: no link record).
    virtual int32_t GetLinkRecordWord() const = 0;

    // ---- What the field calculator reads of the element ----
    // The layer's coordinate frame.
    virtual CoordInfo* GetOwnerFrame() = 0;
    // False (the view untouched) unless the element exists and is live.
    virtual bool GetArcOf(int32_t arc, QemDbArcView* out) const = 0;
    virtual bool GetNodeOf(int32_t node, QemDbNodeView* out) const = 0;
    virtual bool GetPolOf(int32_t pol, QemDbPolView* out) const = 0;
    virtual bool GetPntOf(int32_t pnt, _FPOINT* position) const = 0;
    // The arc's label point (stored, else placed along the arc).
    virtual bool GetArcCPOf(int32_t arc, _FPOINT* point) = 0;
    // The arc's direction in radians: range 0 in -pi/2..pi/2, 1 in
    // 0..2pi, 2 in -pi..pi. Segment -1: at the label position; else that
    // segment (from point `segment` to the next).
    virtual bool GetArcAngleOf(int32_t arc, int32_t segment, int range, double* radians) = 0;
    virtual bool GetArcLengthOf(int32_t arc, double* length) = 0;
    virtual bool GetPolPerimeterOf(int32_t pol, double* length) = 0;
    // With the holes subtracted.
    virtual bool GetPolAreaOf(int32_t pol, double* area) = 0;
    // The stored change time (0 when none).
    virtual int32_t GetElmTimeOf(int32_t kind, int32_t index) const = 0;
    // True when the element is live and its flag word has a bit of `mask`.
    virtual bool HasFlagOf(int32_t kind, int32_t index, uint32_t mask) const = 0;
    // The arc's curve record: its type and change time; false when none.
    virtual bool GetArcSplineOf(int32_t arc, uint32_t* type, int32_t* time) = 0;
    // The layer's database of the kind (1-5), or null.
    virtual QemDb* GetElmDbOf(int32_t kind) const = 0;
    // The drawing-parameter title the layer names for the kind.
    virtual QString GetRenderTitleOf(int32_t kind) const = 0;
};

class QemDbProject {
public:
    virtual ~QemDbProject() = default;
    // The project's database found by folder path ("\A\B\title"), else by
    // title anywhere in its database tree; null when none.
    virtual QemDb* FindDb(const QString& pathOrTitle) = 0;
    // The project's database with that title anywhere in its tree, or null.
    virtual QemDb* FindDbByTitle(const QString& title) = 0;

    // ---- What the field calculator reads of the project ----
    virtual QemBase* GetProjectBase() = 0;
    // The layer found by folder path, else by title; null when none.
    virtual QemDbOwnerLayer* FindOwnerLayer(const QString& pathOrTitle) = 0;
    virtual bool IsCurLayerId(int32_t layerId) = 0;
    // The view values the last paint pass left.
    virtual double GetDispScaleDenomi() const = 0;
    virtual double GetViewRot() const = 0;
    // All open projects, in the order they were opened.
    virtual int ListProjects(std::vector<QemDbProject*>& out) = 0;
    virtual QemDbProject* GetSystemDbProject() = 0;
    // The caption of the entry whose ID range holds `id` in the drawing
    // parameters named `name` (byTitle: by title only, else by folder path
    // or title): kind 1 an arc pen, 3 a polygon brush, 2 and 4 a point
    // pattern. False when there is none.
    virtual bool GetRenderCaption(const QString& name, bool byTitle, int32_t kind, int32_t id,
                                  QString* caption) = 0;
    // Tree 0 the databases, 1 the layers: the folder path and title of the
    // object, and the name of the folder that holds it; empty when the
    // tree does not hold it.
    virtual QString GetObjectFullTitle(int tree, int32_t id) = 0;
    virtual QString GetObjectFolderName(int tree, int32_t id) = 0;
};

// The system project as the database services were given it; null before
// start-up or without a project library.
QemDbProject* QemDbProjectDirectory();
// The object seen as a database project (a dynamic cast), null for none.
QemDbProject* AsDbProject(QemBase* object);
