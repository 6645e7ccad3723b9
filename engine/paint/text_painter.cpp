#include "engine/paint/text_painter.h"

// Nothing is deferred until the label output collects items: the flush has
// nothing to move apart.
int TextPainter::Flush(CDC*, int) { return 0; }
