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

class QemBase;
class QemDb;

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
};

class QemDbProject {
public:
    virtual ~QemDbProject() = default;
    // The project's database found by folder path ("\A\B\title"), else by
    // title anywhere in its database tree; null when none.
    virtual QemDb* FindDb(const QString& pathOrTitle) = 0;
    // The project's database with that title anywhere in its tree, or null.
    virtual QemDb* FindDbByTitle(const QString& title) = 0;
};
