#pragma once
// A print frame template: a project laid out round a map area (its current
// layer's paper frame is the sheet area the map fills), with frame lines,
// title blocks, texts and pictures that may reach beyond it. Here: how far
// the content reaches beyond each side, and the margins the page leaves
// for it.

#include <functional>
#include <vector>

#include "engine/base/coord_info.h"
#include "util/gfx/zu_types.h"

class QemMgr;

class PrintFrameTemplate {
public:
    // The frames of a template's displayed pictures. The picture class
    // joins the project later; until its library installs this, pictures
    // add nothing.
    using PictureFrames = std::function<std::vector<CoordInfo>(QemMgr& templ)>;
    static void SetPictureFrames(PictureFrames frames);

    // The content in paper millimetres: 1, or 0 with a zero rectangle when
    // the template has none.
    static int GetContentExtent(QemMgr& templ, FRect& out);
    // The margins beyond the map area's x0, y0, x1 and y1 sides (as an
    // FRect's four members), bounded by the template's margin key pairs:
    // 0 (all 0) without content, 2 when "MarginFIX" is set, else 1.
    static int GetMargins(QemMgr& templ, FRect& out);
};
