/*
 * Answers the queries a database makes to its owner layer and its project from public containers
 * that a test fills by hand. The layer keeps two independent stores: `elements` drives counts and
 * liveness, while the tables of arcs, nodes, pols and pnts drive geometry, times and flags.
 * Nothing keeps the two in step, so a test that needs both fills both. Views handed out point
 * straight into these containers, and databases and layers are held as plain pointers that the
 * test must keep alive.
 */
#pragma once
// Test doubles of the layer that owns a database and of the project that
// holds it: elements are plain lists, unions a map of member lists.

#include <cmath>
#include <map>
#include <vector>

#include "engine/base/coord_info.h"
#include "engine/base/qem_base.h"
#include "engine/db/qem_db.h"
#include "util/gfx/zu_geom.h"

class FakeDbLayer : public QemBase, public QemDbOwnerLayer {
public:
    QemBase* GetOwnerObject() override { return this; }
    // With `used` set this is the highest index, deleted elements included; otherwise it counts
    // the live ones. For flags {true, false, true} that is 3 and 2. An unknown kind has 0.
    int32_t GetElmCount(int32_t kind, int32_t used) const override
    {
        auto it = elements.find(kind);
        if (it == elements.end()) return 0;
        if (used) return static_cast<int32_t>(it->second.size());
        int32_t live = 0;
        for (bool b : it->second) live += b ? 1 : 0;
        return live;
    }
    // Indices start at 1, so 0 and anything past the end are not live.
    bool IsLiveElm(int32_t kind, int32_t index, int32_t /*options*/) const override
    {
        auto it = elements.find(kind);
        return it != elements.end() && index >= 1 && index <= static_cast<int32_t>(it->second.size()) &&
               it->second[static_cast<size_t>(index - 1)];
    }
    // Replaces the list, unlike GetUnionMembers, which appends.
    int32_t ListLiveVec(int32_t kind, std::vector<int32_t>& list) const override
    {
        list.clear();
        // The bound must be the used count. With flags {true, false, true} the live count 2 would
        // stop before element 3.
        for (int32_t i = 1; i <= GetElmCount(kind, 1); ++i)
            if (IsLiveElm(kind, i, 0)) list.push_back(i);
        return static_cast<int32_t>(list.size());
    }
    // Just logs the call in `stamps`, without checking that the element exists. GetElmTimeOf does
    // not see these times; it reads `tm`.
    int SetElmTimeOf(int32_t kind, int32_t index, int64_t time) override
    {
        stamps.push_back({kind, index, time});
        return 1;
    }
    // Returns 0 for no union, so unions in a test should be numbered from 1. An element in several
    // unions of its kind gets the lowest-numbered one, as the map is ordered by key.
    int32_t FindUnionOf(int32_t memberKind, int32_t element, int32_t* isPilot) const override
    {
        for (const auto& [key, members] : unions) {
            if (key.first != memberKind) continue;
            for (size_t k = 0; k < members.size(); ++k)
                if (members[k] == element) {
                    // The first member is the pilot. The flag is written only when the element is
                    // found.
                    if (isPilot) *isPilot = k == 0 ? 1 : 0;
                    return key.second;
                }
        }
        return 0;
    }
    // Appends to the list and returns its whole size: a list of 2 entries and a union of 3 members
    // give 5. A missing union gives 0 and leaves the list alone.
    int32_t GetUnionMembers(int32_t memberKind, int32_t unionIndex, std::vector<int32_t>& list) const override
    {
        auto it = unions.find({memberKind, unionIndex});
        if (it == unions.end()) return 0;
        list.insert(list.end(), it->second.begin(), it->second.end());
        return static_cast<int32_t>(list.size());
    }
    bool IsLinked() const override { return linked; }
    int32_t GetLinkRecordWord() const override { return linkWord; }

    CoordInfo* GetOwnerFrame() override { return &frame; }
    // A null `out` just asks whether the arc is live. The view borrows the arc's points, so it
    // ends when that vector is changed or the arc is erased.
    bool GetArcOf(int32_t arc, QemDbArcView* out) const override
    {
        const Arc* a = Live(arcs, arc);
        if (!a) return false;
        if (out)
            *out = {a->n1,           a->n2, a->ra, a->la, a->tm, static_cast<int32_t>(a->points.size()),
                    a->points.data()};
        return true;
    }
    // Both the position and the arc list in the view point into the stored node.
    bool GetNodeOf(int32_t node, QemDbNodeView* out) const override
    {
        const Node* n = Live(nodes, node);
        if (!n) return false;
        if (out) *out = {&n->p, static_cast<int32_t>(n->arcs.size()), n->arcs.data()};
        return true;
    }
    // The boundary and the centre point are borrowed from the stored pol in the same way.
    bool GetPolOf(int32_t pol, QemDbPolView* out) const override
    {
        const Pol* p = Live(pols, pol);
        if (!p) return false;
        if (out)
            *out = {p->par, p->children, static_cast<int32_t>(p->boundary.size()), p->boundary.data(),
                    &p->cp};
        return true;
    }
    // `position` may be null to ask only for existence.
    bool GetPntOf(int32_t pnt, _FPOINT* position) const override
    {
        const Pnt* p = Live(pnts, pnt);
        if (p && position) *position = p->p;
        return p != nullptr;
    }
    // A stored `cp` counts only with z above 0; otherwise the vertex at size / 2 is taken, such as
    // the third of five or the second of two. An arc without points has none.
    bool GetArcCPOf(int32_t arc, _FPOINT* point) override
    {
        const Arc* a = Live(arcs, arc);
        if (!a || a->points.empty()) return false;
        *point = a->cp.z > 0 ? a->cp : a->points[a->points.size() / 2];
        return true;
    }
    // At the label position the angle is the middle segment's; the
    // factors of the frame are left out.
    bool GetArcAngleOf(int32_t arc, int32_t segment, int range, double* radians) override
    {
        const Arc* a = Live(arcs, arc);
        const auto n = a ? static_cast<int32_t>(a->points.size()) : 0;
        // A missing arc counts as 0 points, so one test covers it, arcs too short for a segment,
        // and segments past the last one, n - 2.
        if (n < 2 || segment > n - 2) return false;
        // A negative segment asks for the middle one: four points have segments 0 to 2 and give 1,
        // two points give 0.
        const int32_t s = segment < 0 ? (n - 1) / 2 : segment;
        const double dx = a->points[size_t(s + 1)].x - a->points[size_t(s)].x;
        const double dy = a->points[size_t(s + 1)].y - a->points[size_t(s)].y;
        *radians = range == 1   ? ZuGeom::AnglePositive(dx, dy)
                   : range == 2 ? ZuGeom::LineAnglePi(dx, dy)
                                : ZuGeom::LineAngleHalfPi(dx, dy);
        return true;
    }
    // Sums the segments in x and y, leaving z out. An arc with fewer than two points has length 0
    // and still succeeds.
    bool GetArcLengthOf(int32_t arc, double* length) override
    {
        const Arc* a = Live(arcs, arc);
        if (!a) return false;
        *length = 0;
        for (size_t i = 1; i < a->points.size(); ++i)
            *length += std::hypot(a->points[i].x - a->points[i - 1].x, a->points[i].y - a->points[i - 1].y);
        return true;
    }
    // Gives the number set by the test; it is not computed from the boundary.
    bool GetPolPerimeterOf(int32_t pol, double* length) override
    {
        const Pol* p = Live(pols, pol);
        if (p) *length = p->perimeter;
        return p != nullptr;
    }
    // Likewise a preset number, independent of the boundary.
    bool GetPolAreaOf(int32_t pol, double* area) override
    {
        const Pol* p = Live(pols, pol);
        if (p) *area = p->area;
        return p != nullptr;
    }
    // Also answers for an element whose `live` is false; 0 stands for an unknown kind or index.
    int32_t GetElmTimeOf(int32_t kind, int32_t index) const override
    {
        const Head* h = HeadOf(kind, index);
        return h ? h->tm : 0;
    }
    // Needs a live element, unlike GetElmTimeOf. One common bit is enough, and a mask of 0 gives
    // false.
    bool HasFlagOf(int32_t kind, int32_t index, uint32_t mask) const override
    {
        const Head* h = HeadOf(kind, index);
        return h && h->live && (h->flag & mask) != 0;
    }
    // Depends on the `spline` switch and does not look at `live`. On false neither output is
    // written.
    bool GetArcSplineOf(int32_t arc, uint32_t* type, int32_t* time) override
    {
        auto it = arcs.find(arc);
        if (it == arcs.end() || !it->second.spline) return false;
        *type = it->second.splineType;
        *time = it->second.splineTime;
        return true;
    }
    // A kind without an entry has no database.
    QemDb* GetElmDbOf(int32_t kind) const override
    {
        auto it = dbs.find(kind);
        return it != dbs.end() ? it->second : nullptr;
    }
    QString GetRenderTitleOf(int32_t kind) const override
    {
        auto it = renderTitles.find(kind);
        return it != renderTitles.end() ? it->second : QString();
    }

    // Common part of the geometry tables, which lets HeadOf treat them alike. An entry is live
    // unless the test says otherwise.
    struct Head {
        bool live = true;
        uint32_t flag = 0;
        int32_t tm = 0;
    };
    struct Arc : Head {
        int32_t n1 = 0, n2 = 0, ra = 0, la = 0;
        std::vector<_FPOINT> points;
        _FPOINT cp;
        bool spline = false;
        uint32_t splineType = 0;
        int32_t splineTime = 0;
    };
    struct Node : Head {
        _FPOINT p;
        std::vector<int32_t> arcs;
    };
    // Perimeter and area are set by hand, so they need not fit the boundary.
    struct Pol : Head {
        int32_t par = 0, children = 0;
        std::vector<int32_t> boundary;
        _FPOINT cp;
        double perimeter = 0, area = 0;
    };
    struct Pnt : Head {
        _FPOINT p;
    };
    // Keyed by element index, so a test may leave gaps, while `elements` needs a flag for each
    // index up to the last.
    std::map<int32_t, Arc> arcs;
    std::map<int32_t, Node> nodes;
    std::map<int32_t, Pol> pols;
    std::map<int32_t, Pnt> pnts;
    std::map<int32_t, QemDb*> dbs;  // kind -> database
    std::map<int32_t, QString> renderTitles;
    CoordInfo frame;

    // One logged SetElmTimeOf call, kept in call order.
    struct Stamp {
        int32_t kind, index;
        int64_t time;
    };
    std::map<int32_t, std::vector<bool>> elements;                       // kind -> live flags of 1..n
    std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> unions;  // (kind, union) -> pilot first
    std::vector<Stamp> stamps;
    bool linked = false;
    int32_t linkWord = 0;

private:
    // Null for a missing or a deleted entry. The pointer stays valid while other entries are
    // added, since a std::map does not move its nodes.
    template <class R>
    static const R* Live(const std::map<int32_t, R>& table, int32_t index)
    {
        auto it = table.find(index);
        return it != table.end() && it->second.live ? &it->second : nullptr;
    }
    // Finds the common part by kind, whether the entry is live or not; callers that care must test
    // `live` themselves.
    const Head* HeadOf(int32_t kind, int32_t index) const
    {
        // The stated return type turns the four entry types into one base pointer, so each case
        // can return the result directly.
        const auto find = [index](const auto& table) -> const Head* {
            auto it = table.find(index);
            return it != table.end() ? &it->second : nullptr;
        };
        switch (kind) {
            case 1:
                return find(arcs);
            case 2:
                return find(nodes);
            case 3:
                return find(pols);
            case 4:
                return find(pnts);
            default:
                return nullptr;
        }
    }
};

// Project side of the doubles: lookups by path, title, tree and id, with fixed values for the
// display state.
class FakeDbProject : public QemBase, public QemDbProject {
public:
    // An exact path wins; the title is tried when no path matches.
    QemDb* FindDb(const QString& pathOrTitle) override
    {
        auto it = byPath.find(pathOrTitle);
        return it != byPath.end() ? it->second : FindDbByTitle(pathOrTitle);
    }
    QemDb* FindDbByTitle(const QString& title) override
    {
        // With equal titles the first in `databases` is found.
        for (QemDb* db : databases)
            if (db->GetTitle() == title) return db;
        return nullptr;
    }
    QemBase* GetProjectBase() override { return this; }
    QemDbOwnerLayer* FindOwnerLayer(const QString& pathOrTitle) override
    {
        auto it = layers.find(pathOrTitle);
        return it != layers.end() ? it->second : nullptr;
    }
    bool IsCurLayerId(int32_t layerId) override { return layerId == currentLayer; }
    double GetDispScaleDenomi() const override { return scale; }
    double GetViewRot() const override { return rotation; }
    // Replaces `out`. Once `open` is filled, this project is listed only if the test put it in
    // there too.
    int ListProjects(std::vector<QemDbProject*>& out) override
    {
        out = open.empty() ? std::vector<QemDbProject*>{this} : open;
        return static_cast<int>(out.size());
    }
    QemDbProject* GetSystemDbProject() override { return system; }
    bool GetRenderCaption(const QString& name, bool byTitle, int32_t kind, int32_t id,
                          QString* caption) override
    {
        // The first fitting caption wins, so the order in `captions` matters where id ranges
        // overlap. Both ends of a range belong to it, and a lookup by title passes over entries
        // marked `pathOnly`. Without a match `caption` is not written.
        for (const Caption& c : captions) {
            if (c.name == name && c.kind == kind && c.first <= id && id <= c.last &&
                (!byTitle || !c.pathOnly)) {
                *caption = c.text;
                return true;
            }
        }
        return false;
    }
    // Path and title are joined without a separator, so the stored path must end in a backslash:
    // "A\B\" and "T" give "A\B\T".
    QString GetObjectFullTitle(int tree, int32_t id) override
    {
        auto it = folders.find({tree, id});
        return it != folders.end() ? it->second.first + it->second.second : QString();
    }
    QString GetObjectFolderName(int tree, int32_t id) override
    {
        auto it = folders.find({tree, id});
        // The second last section is the innermost folder because of the closing backslash: "A\B\"
        // splits into "A", "B" and an empty part, which gives "B".
        return it != folders.end() ? it->second.first.section(u'\\', -2, -2) : QString();
    }

    struct Caption {
        QString name;
        int32_t kind, first, last;
        QString text;
        bool pathOnly = false;  // found by folder path, not by title
    };
    std::map<QString, QemDb*> byPath;
    std::vector<QemDb*> databases;
    std::map<QString, QemDbOwnerLayer*> layers;
    int32_t currentLayer = 0;
    double scale = 0, rotation = 0;
    std::vector<QemDbProject*> open;  // empty: this project alone
    QemDbProject* system = nullptr;
    std::vector<Caption> captions;
    std::map<std::pair<int, int32_t>, std::pair<QString, QString>>
        folders;  // (tree, id) -> folder path, title
};
