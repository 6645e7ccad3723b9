// The wide-area vector slots: the slot walks. Until they join, the
// wide-area codes draw nothing.
#include "engine/paint/qem_paint.h"

void QemPaint::DrawWvecSlots(int, bool, std::vector<PaintLayerState>&) {}
