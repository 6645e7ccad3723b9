// Selection marks: the element painters collect the device points of
// selected elements; the mark passes draw the selection symbol there on
// top of everything, or paint it over during a partial redraw.
#include "engine/paint/qem_paint.h"
#include "engine/style/point_symbol.h"
#include "engine/style/render_params.h"
#include "engine/base/qem_style_xml.h"

void QemPaint::DrawSelectionMarks(int pair)
{
    DrawSelectionMarkList(SelMarkList(pair, 0), 0, 0);
    DrawSelectionMarkList(SelMarkList(pair, 1), 1, 0);
}

void QemPaint::DrawSelectionMarkList(const std::vector<POINT>& list, int erase, int pattern2)
{
    if (list.empty() || IsCancelled() || !sysPalette_) return;
    const PntPat* found = sysPalette_->GetPntPat(pattern2 ? 302 : 301, true);
    if (!found) return;
    const PntPat pattern = *found;
    const int kind = PntPatGetKind(pattern);
    if (kind != 1 && kind != 2) return;
    const double scale = kind == 1 ? logPixels_ / 96.0 : 1.0;
    for (const POINT& p : list)
        PointSymbolRenderer(gdi_, dc_, &pattern, p.x, p.y, scale, logPixels_, erase, 1.0, -1, 0);
}

void QemPaint::EraseSelectionMark(int x, int y, int erase)
{
    DrawSelectionMarkList(std::vector<POINT>{POINT{x, y}}, erase, 0);
}
