#pragma once
// The argument records of the label output: one resolved label for
// QemPaint::DrawLabel, what the element painters hand to QemPaint::DrawText
// for the layer's text builder, and a label-point candidate.

#include <cstdint>

#include <QtCore/QString>

#include "engine/db/qem_db_text_forms.h"
#include "engine/paint/text_box_value.h"
#include "platform/core/value_types.h"
#include "util/core/zu_types.h"

class RenderParams;

struct LabelRequest {
    QString text;                    // "@@title@@id@R" draws a point pattern instead
    RenderParams* params = nullptr;  // null: the system project's "System"
    LOGFONTW font{};                 // pixels at 96 dpi, or points with LogPointAdj
    int effects = 0;                 // halo and shadow word of the text painter
    int opacity = 0;                 // 0 opaque
    const DbTextSizeRecord* textSize = nullptr;
    int sizeFixed = 0;
    int noViewRotation = 0;
    double angle = 0;   // degrees
    int alignment = 0;  // 15 hides the label
    int colour = 0;
    const TextBoxValue* textBox = nullptr;
    const _FPOINT* position = nullptr;
    int devicePosition = 0;
    int pinned = 0;
    int noSmoothing = 0;
    int htmlMode = 0;  // above 1: a cancelled paint answers -1
    double lineSpacing = 0;
    const int* offset = nullptr;  // dx, dy pixels, applied by the alignment
};

// Handed unchanged to QemLayer::BuildAttrHtml, plus what only the painter
// knows of the element.
struct LabelTextSource {
    int showId = 0;
    int showXY = 0;
    int showZ = 0;
    const double* area = nullptr;
    const double* length = nullptr;
    const int32_t* fields = nullptr;  // ended by a negative number
    uint32_t mode = 0;
    _FPOINT point;    // the element's position for the builder
    int centred = 0;  // the main label is centred (alignment 5)
    // An arc's direction at its label segment (radians, counter-clockwise
    // on screen), for text attributes that follow the arc; null elsewhere.
    const double* arcAngle = nullptr;
};

struct LabelPointCandidate {
    int32_t chosen = 0;
    double x = 0;
    double y = 0;
};
