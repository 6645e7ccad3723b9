/*
 * Turns parsed JSON arrays into points for GeoJSON and TopoJSON. A topology's transform is read
 * from the root first and then handed to the position readers or the arc decoder, which apply it
 * to x and y and leave z alone. The position readers pass over bad items, while the arc decoder
 * fails on a non-number.
 */
#include "engine/overlay/topo_arcs.h"

#include <algorithm>

namespace {

// Elements 0, 1 and 2 of an array into x, y and z, numbers only.
void ReadTriple(const OrderedJson& a, _FPOINT& p)
{
    // Whatever is missing or not a number keeps the value the caller put in p.
    if (!a.is_array()) return;
    if (a.size() > 0 && a[0].is_number()) p.x = a[0].get<double>();
    if (a.size() > 1 && a[1].is_number()) p.y = a[1].get<double>();
    if (a.size() > 2 && a[2].is_number()) p.z = a[2].get<double>();
}

}  // namespace

TopoTransform TopoTransform::FromRoot(const OrderedJson& root)
{
    TopoTransform t;
    if (!root.is_object()) return t;
    const auto it = root.find("transform");
    if (it == root.end() || !it->is_object()) return t;
    t.quantised = true;
    // With a transform present, an absent scale factor counts as 0, not 1.
    t.scale = _FPOINT(0, 0, 0);
    if (const auto s = it->find("scale"); s != it->end()) ReadTriple(*s, t.scale);
    if (const auto d = it->find("translate"); d != it->end()) ReadTriple(*d, t.translate);
    return t;
}

bool ReadJsonPosition(const OrderedJson& v, _FPOINT& out, const TopoTransform* transform)
{
    if (!v.is_array() || v.size() < 2 || !v[1].is_number()) return false;
    _FPOINT p;
    ReadTriple(v, p);
    out = transform ? transform->Apply(p.x, p.y, p.z) : p;
    return true;
}

std::vector<_FPOINT> ReadJsonPositions(const OrderedJson& v, const TopoTransform* transform)
{
    std::vector<_FPOINT> out;
    if (!v.is_array()) return out;
    for (const OrderedJson& item : v) {
        _FPOINT p;
        if (ReadJsonPosition(item, p, transform)) out.push_back(p);
    }
    return out;
}

bool DecodeTopoArcs(const OrderedJson& arcs, const TopoTransform& transform,
                    std::map<int, std::vector<_FPOINT>>& out)
{
    if (!arcs.is_array()) return true;
    for (size_t i = 0; i < arcs.size(); ++i) {
        const OrderedJson& arc = arcs[i];
        if (!arc.is_array()) continue;
        std::vector<_FPOINT>& points = out[int(i)];
        double px = 0, py = 0;
        for (size_t j = 0; j < arc.size(); ++j) {
            const OrderedJson& pos = arc[j];
            if (!pos.is_array() || pos.size() < 2) continue;
            for (size_t k = 0; k < std::min<size_t>(pos.size(), 3); ++k)
                if (!pos[k].is_number()) return false;
            double qx = pos[0].get<double>(), qy = pos[1].get<double>();
            const double z = pos.size() > 2 ? pos[2].get<double>() : 0;
            // Sums run in quantised units, before the transform: 1000 then 10 gives 1010, which a
            // scale of 0.001 and a translate of 139 turn into 140.01.
            if (transform.quantised && j > 0) {
                qx += px;
                qy += py;
            }
            points.push_back(transform.Apply(qx, qy, z));
            px = qx;
            py = qy;
        }
    }
    return true;
}
