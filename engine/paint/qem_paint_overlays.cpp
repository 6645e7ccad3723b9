// The drawing overlay: until its painter joins, this pass step draws
// nothing.
#include "engine/paint/qem_paint.h"

void QemPaint::DrawEShape() {}
