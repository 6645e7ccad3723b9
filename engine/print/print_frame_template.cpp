/*
 * Measures how far a template's content reaches on paper and turns that into margins beyond the
 * current layer's sheet. GetMargins first calls GetContentExtent, which merges the paper
 * rectangles of layers with those of displayed pictures, then raises or fixes each side from the
 * template's key pairs. The pictures come through one process-wide callback, set with SetPictures
 * and shared by every template, so it must be installed before measuring if pictures are to count.
 */
#include "engine/print/print_frame_template.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"

namespace {

PrintFrameTemplate::Pictures& PictureSource()
{
    // Built on first use, so SetPictures works even from another file's static initialiser. It
    // starts as an empty function, which callers test before calling.
    static PrintFrameTemplate::Pictures pictures;
    return pictures;
}

// The first rectangle replaces `into` outright; merging it with the initial zero rectangle would
// pull the origin into every extent.
void Merge(FRect& into, bool& any, const FRect& r)
{
    if (!any) {
        into = r;
        any = true;
        return;
    }
    into.x0 = std::min(into.x0, r.x0);
    into.y0 = std::min(into.y0, r.y0);
    into.x1 = std::max(into.x1, r.x1);
    into.y1 = std::max(into.y1, r.y1);
}

}  // namespace

void PrintFrameTemplate::SetPictures(Pictures pictures) { PictureSource() = std::move(pictures); }
const PrintFrameTemplate::Pictures& PrintFrameTemplate::GetPictures() { return PictureSource(); }

int PrintFrameTemplate::GetContentExtent(QemMgr& templ, FRect& out)
{
    out = FRect();
    bool any = false;
    const int32_t currentId = templ.GetCurLayerIdValue();
    QemLayer* current = templ.GetCurLayer();
    const int count = templ.GetLayerCount();
    // Elements first; a template whose layers hold none measures their frames.
    for (int pass = 0; pass < 2 && !any; ++pass) {
        for (int i = 0; i < count; ++i) {
            QemLayer* layer = templ.GetLayerAt(i);
            if (!layer || !layer->IsPaper()) continue;
            // A hidden layer is left out unless it is the current one, matched by id or by
            // pointer.
            if (!layer->IsVisible() && layer->GetId() != currentId && layer != current) continue;
            FRect data;
            if (pass == 0) {
                int32_t c = layer->GetExtent(kElmArc, 0, 0, data);
                c = layer->GetExtent(kElmPnt, 0, c, data);
                if (c <= 0) continue;
            } else if (!layer->CoordInfo::GetExtent(data)) {
                continue;
            }
            FRect paper;
            if (!layer->DataRectToPaper(data, paper)) continue;
            // The corners are put in order again because the conversion to paper may swap the ends
            // of an axis, and Merge relies on x0 <= x1 and y0 <= y1.
            Merge(out, any,
                  FRect(std::min(paper.x0, paper.x1), std::min(paper.y0, paper.y1),
                        std::max(paper.x0, paper.x1), std::max(paper.y0, paper.y1)));
        }
    }
    if (PictureSource() && current) {
        const double paperScale = current->GetScaleDenomi();
        for (PrintTemplatePicture* picture : PictureSource()(templ)) {
            if (!picture || picture->GetStatus() == 0) continue;
            CoordInfo frame = picture->GetFrame();
            frame.ConvertToRect(0);
            frame.SetScaleDenomi(paperScale);
            frame.ConvertToPaper();
            if (!frame.IsPaper()) continue;
            // Each picture counts with its paper size from the sheet's origin.
            const CoordSize size = frame.Rec().PaperSize;
            Merge(out, any, FRect(0, 0, std::trunc(size.width), std::trunc(size.height)));
        }
    }
    if (!any) out = FRect();
    return any ? 1 : 0;
}

int PrintFrameTemplate::GetMargins(QemMgr& templ, FRect& out)
{
    out = FRect();
    FRect content;
    if (!GetContentExtent(templ, content)) return 0;
    QemLayer* current = templ.GetCurLayer();
    const CoordSize paper = current ? current->Rec().PaperSize : CoordSize();
    // Reach beyond the sheet is positive: content from x0 = -5 gives 5, and content up to y1 = 312
    // on a sheet 300 high gives 12. Content inside gives a negative number, which the zero
    // defaults below lift to 0.
    double x0 = 0 - content.x0, y0 = 0 - content.y0;
    double x1 = content.x1 - paper.width, y1 = content.y1 - paper.height;
    const auto key = [&templ](const char* name, double def) {
        return templ.GetKeyPairDouble(QString::fromLatin1(name), def);
    };
    x0 = std::max(x0, key("LeftMargin", 0));
    x1 = std::max(x1, key("RightMargin", 0));
    y0 = std::max(y0, key("TopMargin", 0));
    y1 = std::max(y1, key("BottomMargin", 0));
    // The side's current value is its own default here, so an absent key changes nothing and a
    // present one can only raise the margin.
    x0 = std::max(x0, key("MarginX0", x0));
    x1 = std::max(x1, key("MarginX1", x1));
    y0 = std::max(y0, key("MarginY1", y0));
    y1 = std::max(y1, key("MarginY0", y1));
    const int fixedMode = templ.GetKeyPairInt(QStringLiteral("MarginFIX"), 0);
    // A fixed key, when present, sets its side either way.
    const double absent = std::numeric_limits<double>::quiet_NaN();
    const auto fixed = [&](const char* name, double& side) {
        const double v = key(name, absent);
        if (!std::isnan(v)) side = v;
    };
    fixed("LeftMarginFIX", x0);
    fixed("RightMarginFIX", x1);
    fixed("TopMarginFIX", y0);
    fixed("BottomMarginFIX", y1);
    out = FRect(x0, y0, x1, y1);
    return fixedMode ? 2 : 1;
}
