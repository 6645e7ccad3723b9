/*
 * Describes the display-mode records byte by byte, pairing each listed member with a name and an
 * offset, and sets the defaults of a new parameter record. The field tables are private; the four
 * layouts after them join a table to a record name and a total size and are what the header offers
 * to other code. Layouts nest: the point layout serves the grid spacings, and the element-table
 * and grid layouts sit inside the parameter record. Offsets here have to agree with the structures
 * and with files already stored, so a member cannot be moved in one place alone.
 */
#include "engine/style/disp_mode_params.h"

namespace {

constexpr QemField kDrawOrderFields[] = {
    QemF<&_QemPaintDrawOrder::Skip>("Skip", 0),
    QemF<&_QemPaintDrawOrder::Reserved>("Reserved", 1),
    QemF<&_QemPaintDrawOrder::ID>("ID", 2),
};

// Offsets jump where a reserved member spans several bytes: Reserved9 fills 9 and 10, so PntAttrib
// is at 11, and Reserved19 fills 19 to 83, which ends the table at 84.
constexpr QemField kElmFlagsFields[] = {
    QemF<&DispModeElmFlags::ArcLine>("ArcLine", 0),
    QemF<&DispModeElmFlags::ArcVertex>("ArcVertex", 1),
    QemF<&DispModeElmFlags::ArcArrow>("ArcArrow", 2),
    QemF<&DispModeElmFlags::ArcAttrib>("ArcAttrib", 3),
    QemF<&DispModeElmFlags::TNode>("TNode", 4),
    QemF<&DispModeElmFlags::JNode>("JNode", 5),
    QemF<&DispModeElmFlags::Reserved6>("Reserved6", 6),
    QemF<&DispModeElmFlags::NodeAttrib>("NodeAttrib", 7),
    QemF<&DispModeElmFlags::Pnt>("Pnt", 8),
    QemF<&DispModeElmFlags::Reserved9>("Reserved9", 9),
    QemF<&DispModeElmFlags::PntAttrib>("PntAttrib", 11),
    QemF<&DispModeElmFlags::PolFill>("PolFill", 12),
    QemF<&DispModeElmFlags::Reserved13>("Reserved13", 13),
    QemF<&DispModeElmFlags::PolAttrib>("PolAttrib", 15),
    QemF<&DispModeElmFlags::Frame>("Frame", 16),
    QemF<&DispModeElmFlags::Image>("Image", 17),
    QemF<&DispModeElmFlags::ScaleCtrl>("ScaleCtrl", 18),
    QemF<&DispModeElmFlags::Reserved19>("Reserved19", 19),
};

constexpr QemField kPointFields[] = {
    QemF<&_FPOINT::x>("x", 0),
    QemF<&_FPOINT::y>("y", 8),
    QemF<&_FPOINT::z>("z", 16),
};
constexpr QemLayout<_FPOINT> kPointLayout{"FPoint", 24, kPointFields};

// Space starts at 16 and takes the 24 bytes of a point, so DrawnSpace starts at 40 and the record
// ends at 40 + 24 = 64.
constexpr QemField kGridFields[] = {
    QemF<&GridParams::On>("On", 0),
    QemF<&GridParams::Cross>("Cross", 1),
    QemF<&GridParams::Coord>("Coord", 2),
    QemF<&GridParams::Auto>("Auto", 3),
    QemF<&GridParams::Type>("Type", 4),
    QemF<&GridParams::DrawnType>("DrawnType", 5),
    QemF<&GridParams::Reserved6>("Reserved6", 6),
    QemF<&GridParams::Options>("Options", 8),
    QemF<&GridParams::Reserved12>("Reserved12", 12),
    QemF<&GridParams::Space>("Space", 16, kPointLayout),
    QemF<&GridParams::DrawnSpace>("DrawnSpace", 40, kPointLayout),
};

// The nested blocks fix what follows them: Foreground at 96 plus 84 gives Background at 180, and
// 84 more gives DrawLayerMode at 264. Grid2 at 272 plus 64 gives Reserved336, whose 184 bytes end
// the record at 520. The element-table and grid layouts are defined further down; the header's
// extern declarations let this table refer to them already.
constexpr QemField kParamsFields[] = {
    QemF<&DispModeParams::Size>("Size", 0),
    QemF<&DispModeParams::Version>("Version", 4),
    QemF<&DispModeParams::Reserved8>("Reserved8", 8),
    QemF<&DispModeParams::Grid>("Grid", 16),
    QemF<&DispModeParams::GridCross>("GridCross", 17),
    QemF<&DispModeParams::BkColor>("BkColor", 18),
    QemF<&DispModeParams::IndirectDraw>("IndirectDraw", 19),
    QemF<&DispModeParams::Wai>("Wai", 20),
    QemF<&DispModeParams::WaLine>("WaLine", 21),
    QemF<&DispModeParams::BkPicture>("BkPicture", 22),
    QemF<&DispModeParams::ChukiAlign>("ChukiAlign", 23),
    QemF<&DispModeParams::GridCoord>("GridCoord", 24),
    QemF<&DispModeParams::GridAuto>("GridAuto", 25),
    QemF<&DispModeParams::BkMapType>("BkMapType", 26),
    QemF<&DispModeParams::SemiCoordConv>("SemiCoordConv", 27),
    QemF<&DispModeParams::Reserved28>("Reserved28", 28),
    QemF<&DispModeParams::HideBpos>("HideBpos", 29),
    QemF<&DispModeParams::Union>("Union", 30),
    QemF<&DispModeParams::SelectionMark>("SelectionMark", 31),
    QemF<&DispModeParams::InScreenText>("InScreenText", 32),
    QemF<&DispModeParams::QuickShape>("QuickShape", 33),
    QemF<&DispModeParams::BackProject>("BackProject", 34),
    QemF<&DispModeParams::ScaleBar2>("ScaleBar2", 35),
    QemF<&DispModeParams::GridType>("GridType", 36),
    QemF<&DispModeParams::GridDrawnType>("GridDrawnType", 37),
    QemF<&DispModeParams::MeshLabel>("MeshLabel", 38),
    QemF<&DispModeParams::EShapeDisp>("EShapeDisp", 39),
    QemF<&DispModeParams::Reserved40>("Reserved40", 40),
    QemF<&DispModeParams::GridSpace>("GridSpace", 48, kPointLayout),
    QemF<&DispModeParams::GridDrawnSpace>("GridDrawnSpace", 72, kPointLayout),
    QemF<&DispModeParams::Foreground>("Foreground", 96, kDispModeElmFlagsLayout),
    QemF<&DispModeParams::Background>("Background", 180, kDispModeElmFlagsLayout),
    QemF<&DispModeParams::DrawLayerMode>("DrawLayerMode", 264),
    QemF<&DispModeParams::CornerOverlay>("CornerOverlay", 265),
    QemF<&DispModeParams::GridOptions>("GridOptions", 266),
    QemF<&DispModeParams::DKShapeDisp>("DKShapeDisp", 270),
    QemF<&DispModeParams::Reserved271>("Reserved271", 271),
    QemF<&DispModeParams::Grid2>("Grid2", 272, kGridParamsLayout),
    QemF<&DispModeParams::Reserved336>("Reserved336", 336),
};

}  // namespace

// A constexpr object at namespace scope has internal linkage by default. The extern declarations
// in the header give these four external linkage, so that include has to stay.
constexpr QemLayout<_QemPaintDrawOrder> kDrawOrderLayout{"DOE", 4, kDrawOrderFields};
constexpr QemLayout<DispModeElmFlags> kDispModeElmFlagsLayout{"ElmFlags", 84, kElmFlagsFields};
constexpr QemLayout<GridParams> kGridParamsLayout{"GridParams", 64, kGridFields};
constexpr QemLayout<DispModeParams> kDispModeParamsLayout{"DispModeParams", DispModeParams::kSize,
                                                          kParamsFields};

// The header's member initialisers run first, so the body only raises switches that start at 0.
// Vertices, arrows and attributes stay off in both tables.
DispModeParams::DispModeParams()
{
    // The current layer shows its nodes and fills; the others only lines,
    // points, frames and images.
    for (DispModeElmFlags* f : {&Foreground, &Background}) {
        f->ArcLine = 1;
        f->Pnt = 1;
        f->Frame = 1;
        f->Image = 1;
        f->ScaleCtrl = 1;
    }
    Foreground.TNode = 1;
    Foreground.JNode = 1;
    Foreground.PolFill = 1;
}
