#pragma once
// Reads a GeoJSON FeatureCollection or a TopoJSON Topology into one new
// topological vector layer: points become point elements, lines arcs,
// polygons polygons bounded by arcs (holes flagged), multi-part geometries
// also unions, and feature properties typed attribute fields. The vector
// tiles read ".geojson" and ".topojson" tiles through it.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/overlay/json_properties.h"
#include "engine/overlay/topo_arcs.h"
#include "util/core/zu_types.h"

class QemLayer;
class ZuProgress;

class GeoJsonReader {
public:
    GeoJsonReader();
    ~GeoJsonReader();
    GeoJsonReader(const GeoJsonReader&) = delete;
    GeoJsonReader& operator=(const GeoJsonReader&) = delete;

    // A file or an http/https address: 0 when it cannot be had, else
    // ReadStream's answer.
    int ReadFile(const QString& path, ZuProgress* progress);
    // 1 when a layer with at least one element was built, else 0. The name
    // gives the layer's title and its "@GEOJSON" key.
    int ReadStream(const QByteArray& text, const QString& fileName, ZuProgress* progress);
    // The layer, which the caller then owns; null when none was built.
    QemLayer* DetachLayer();
    // The parser's message after text that is not JSON.
    const QString& GetErrorText() const { return error_; }

    struct TopoLine {
        int group = 0;
        std::vector<JsonProperty> properties;
        std::vector<int> arcs;
    };
    struct TopoPolygon {
        int group = 0;
        std::vector<JsonProperty> properties;
        std::vector<std::vector<int>> rings;
    };

private:
    void ReadFeatures(const OrderedJson& features, ZuProgress* progress);
    void ReadGeometry(const OrderedJson& geometry, std::vector<JsonProperty> list);
    void ReadTopoObject(const OrderedJson& object);
    void QueueTopoArcs(const std::string& type, const OrderedJson& arcs,
                       const std::vector<JsonProperty>& list);
    bool ReadArcs(const OrderedJson& root);
    void BuildTopology();
    // Whether the arcs of a polygon's ring (indexes as written) hold three
    // distinct positions, so that the ring bounds an area.
    bool RingEncloses(const std::vector<int>& ring) const;
    void SetElmAttributes(int kind, int32_t record, const std::vector<JsonProperty>& list);
    int FieldFor(int kind, const JsonProperty& p);
    // Positions, through the transform in a topology.
    bool Position(const OrderedJson& v, _FPOINT& out) const;
    std::vector<_FPOINT> Positions(const OrderedJson& v) const;
    int32_t AddPolygonRings(const std::vector<std::vector<_FPOINT>>& rings,
                            const std::vector<JsonProperty>& list);

    int topology_ = 0;
    TopoTransform transform_;
    std::vector<TopoLine> lines_;
    std::vector<TopoPolygon> polygons_;
    int lineGroups_ = 0;
    int polygonGroups_ = 0;
    std::map<int, std::vector<_FPOINT>> arcs_;
    std::unique_ptr<QemLayer> layer_;
    QString crsName_;
    QString error_;
    // Names (lower case) that hold a real value somewhere in the document:
    // their fields are made Real, so that 5 then 5.5 keeps 5.5.
    std::set<QString> realNames_;
};
