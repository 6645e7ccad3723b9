#pragma once
// A label resolved from an element's fields with the values its request
// points at, and the pixel sizes of a label font.

#include "engine/db/qem_db_text_forms.h"
#include "engine/paint/label_request.h"
#include "engine/paint/text_box_value.h"

struct ResolvedLabel {
    LabelRequest request;
    DbTextSizeRecord size;  // request.textSize points here when set
    TextBoxValue box;       // request.textBox points here when set
    ResolvedLabel() = default;
    ResolvedLabel(const ResolvedLabel&) = delete;
    ResolvedLabel& operator=(const ResolvedLabel&) = delete;
};

// Device pixels of a label font after the scale ratio and the size limits.
struct LabelPixelSize {
    double height = 0;  // negative: the character height
    double width = 0;
    double charSpacing = 0;
    double pitch = 0;
    bool fixedPitch = false;
};
