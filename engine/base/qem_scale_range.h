#pragma once
// Three small pieces shared by several engine classes: whether a style or
// layer is shown at a map scale, the settings block that shows images by
// bit mask, and a similarity fit over a table of control points.

#include <array>
#include <cstdint>

#include "engine/base/qem_record.h"
#include "platform/core/value_types.h"
#include "util/gfx/style_records.h"
#include "util/core/zu_array.h"
#include "util/gfx/zu_fit.h"

class CFile;
class ZuXmlElement;
class ZuXmlWriter;
struct _BPOS;

// Whether something with this scale range is shown at the scale 1:d. The
// denominator is rounded first (to an integer from 10 on, to one decimal
// from 1) so that a view computed as 1:49999.96 counts as 1:50000.
bool ScaleDispIsVisibleAt(const ScaleDispControl& record, double denominator);

// The 12-byte stored form, also the names of the XML attributes.
extern const QemLayout<ScaleDispControl> kScaleDispControlFile;
// The XML form: one empty element with Ctrl, MinDenomi and MaxDenomi.
void WriteScaleDispControlXml(ZuXmlWriter* writer, int indent, const ScaleDispControl& record);
// Zeroes the record and reads the attributes present; 1 only when all three were.
int ReadScaleDispControlXml(const ZuXmlElement* element, ScaleDispControl* record);

// Showing an image by bit mask: 180 bytes on file.
class BitMaskInfo {
public:
    static constexpr int kBlockSize = 180;

    BitMaskInfo() = default;
    BitMaskInfo(const BitMaskInfo&) = default;
    BitMaskInfo& operator=(const BitMaskInfo&) = default;
    // BitMask := mask; BitMaskC and the colours 0.
    void Init(uint8_t mask);
    // The block at the file's position; raises the file's exceptions.
    int WriteBlock(CFile* file) const;
    // 1 read; 0 (record unchanged) for a size other than 180, a short read
    // or a block that does not begin with 180.
    int ReadBlock(CFile* file, int64_t size);

    uint8_t BitMask = 0;
    uint8_t BitMaskC = 0;
    std::array<COLORREF, 8> Colors{};
};

// Similarity fit from the first positions (weighted by W when flags bit 0
// is set) to the second positions; residuals, when given, get the x and y
// residual of each pair. 1 fitted; 0 with fewer than 2 points or a
// singular system.
int FitHelmertFromControlPoints(const _BPOS* points, int count, ZuFitResult* result, FPointArray* residuals,
                                int flags);
