#pragma once
// The value of an arc-arrow attribute field (140 bytes): arrows at the
// start, the middle and the end of the arc.

#include <cstddef>
#include <cstdint>

struct ArcArrowEntry {
    int32_t kind = 0;     // an ArcArrow glyph kind, or an arc-arrow pattern ID
    uint32_t colour = 0;  // COLORREF; a set top byte keeps a pattern's own colours
    float size = 0;       // millimetres; 0 or less: no arrow here
    float offset = 0;     // millimetres
    uint8_t sizeFixed = 0;
    uint8_t lineColour = 0;  // the colour of the arc's first pen
    uint8_t spare0[2] = {};
    float lineWidth = 0;  // millimetres
    uint8_t spare1[16] = {};
};
static_assert(sizeof(ArcArrowEntry) == 40 && offsetof(ArcArrowEntry, lineWidth) == 20);

struct ArcArrowRecord {
    int32_t size = 0;          // 140
    ArcArrowEntry entries[3];  // start, middle, end
    uint8_t spare[16] = {};
};
static_assert(sizeof(ArcArrowRecord) == 140 && offsetof(ArcArrowRecord, entries) == 4);
