#pragma once
// What one call of the node or point painter keeps, shared by its symbol,
// mark, attribute and label steps.

#include <cstdint>
#include <memory>

#include "common/sym/line_symbol.h"
#include "engine/base/qem_xml_records.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/point_symbols.h"
#include "engine/paint/qem_paint.h"

// What one call of the node or point painter keeps.
struct QemPaint::ElementPass {
    QemLayer* layer = nullptr;
    int node = 0;  // 0 points, 1 nodes
    int other = 0;
    int code = 0;
    LayerDispFields disp;
    RenderParams* params = nullptr;
    QemDb* db = nullptr;
    SymbolAttrFields fields;
    int32_t count = 0;
    int suppressed = 0;  // selection markers suppressed on this layer
    int reverse = 0;
    int paintFlag = 0;
    int sizeFactor = 0;
    int symbols[2] = {};  // points: [0]; nodes: terminal, junction
    int marks[2] = {};
    int deferMarks = 0;
    int r = 0, c = 0;
    SymbolLimits limits;
    SymbolDrawOptions selectedLook, plainLook;
    int tracking = 0;
    std::unique_ptr<DupCheckGrid> dup;
    CLineSymbol* lineSymbols = nullptr;
    // The last turned copy of a vector symbol's bytes, shared by the next
    // points of the same pattern and angle.
    const PntPat* turnedFrom = nullptr;
    float turnedAngle = 0;
    StyleBlob turned;

    // The element's kind for the painter's look-ups: 2 nodes, 4 points.
    int Kind() const { return node ? 2 : 4; }
    // A live element's flag and position (nodeKind: 0 terminal, 1
    // junction); false for an element that is not live.
    bool Fetch(int32_t i, uint32_t& flag, _FPOINT& p, int& nodeKind) const
    {
        if (node) {
            const LayerNode* e = layer->GetNode(i);
            if (!e || e->Status != 1) return false;
            flag = e->Flag, p = e->P, nodeKind = e->Count == 1 ? 0 : 1;
            return true;
        }
        const LayerPnt* e = layer->GetPnt(i);
        if (!e || e->Status != 1) return false;
        flag = e->Flag, p = e->P, nodeKind = 0;
        return true;
    }
    // (markers not suppressed, NoMark off, selected or always marked), or
    // always marked.
    bool MarkerFirst(uint32_t flag) const { return !suppressed && !disp.NoMark && (flag & 0x20001u); }
    bool Marker(uint32_t flag) const { return MarkerFirst(flag) || (flag & 0x20000u); }
};
