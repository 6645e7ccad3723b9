#pragma once
// The notes of an element: one label per TextAttrib-B field whose note
// definition is in use, its text and look taken from the record's fields,
// from the definition's own values or from the painter's defaults.

#include <cstdint>

#include "engine/paint/label_request.h"

class QemDb;
class QemPaint;
struct ElmStyleCache;

// `base` gives what every note shares with the element's main label (font
// as the default, drawing parameters, position, size-fixed, view-rotation,
// device-position, pinned, no-smoothing and offset); savedBkMode is the
// device context's background mode before the element's labels, the
// default of a note without a background switch. The background mode is
// left as the last note set it. 1 or more when something was drawn, 0 when
// nothing, -1 when the paint was cancelled.
int DrawElementNotes(QemPaint& paint, QemDb* db, int32_t record, const ElmStyleCache& roles,
                     const LabelRequest& base, int highlight, int savedBkMode);
