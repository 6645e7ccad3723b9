#pragma once
// Small records the element painters share: the per-layer display filters
// with their value and font ranges. Which attribute fields carry a table's
// styling roles is the layer's ElmStyleCache (engine/layer).

#include <array>
#include <cstdint>
#include <vector>

#include <QtCore/QString>

// {low, high, value}: holds v when low <= v <= high.
struct _ELMDISPRANGE {
    int32_t low = 0;
    int32_t high = 0;
    int32_t value = 0;
};
static_assert(sizeof(_ELMDISPRANGE) == 12);

// A text style by value range (164 bytes): the font block (size word 108)
// at 12, with its colour at 16, the hide byte at 20 and a LOGFONT at 28;
// the box block (size word 40) at 120; a colour at 160 used when its top
// byte is 0.
struct _ELMFONT {
    static constexpr int kSize = 164;
    uint8_t bytes[kSize] = {};

    int32_t Low() const;
    int32_t High() const;
    void SetRange(int32_t low, int32_t high);
};

// The display filter of one element class of a layer.
struct ElmDispFlags {
    int32_t field = -1;   // -1: no filter, every record passes
    int32_t numeric = 1;  // 1 numeric ranges, 0 text comparison
    int32_t defaultValue = 0;
    char16_t text[16] = {};
    std::vector<_ELMDISPRANGE> ranges;
    int32_t reserved = -1;
    std::vector<_ELMFONT> fonts;

    // The first range holding v, else the default value.
    int32_t MapValue(int32_t v) const;
    QString FilterText() const;
};

// 1 and the first font range holding v copied out; 0 and out unchanged.
int FindElmFont(const ElmDispFlags& flags, int32_t v, _ELMFONT& out);

// A layer's filters by element class: arcs, nodes, polygons, points.
struct LayerElmDispFlags {
    QString title;
    std::array<ElmDispFlags, 4> classes;
};
