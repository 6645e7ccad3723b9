#pragma once
// The stored records of a display mode that callers read and write field by
// field: the 520-byte parameter record (`DispModeParams`) with its two
// element display tables and the second grid, the 64-byte grid record
// (`GridParams`) and one draw-order entry (`_QemPaintDrawOrder`). Every
// byte of these records is a file layout: the structures mirror it exactly
// (checked below) and their descriptions in disp_mode_params.cpp cover
// every byte, reserved ones included, so a record read and written again
// is the same bytes.

#include <cstddef>
#include <cstdint>

#include "engine/base/qem_record.h"
#include "util/core/zu_types.h"

// One draw-order entry (4 bytes): the renderer passes over a code whose
// Skip byte is set.
struct _QemPaintDrawOrder {
    uint8_t Skip = 0;
    uint8_t Reserved = 0;
    uint16_t ID = 0;  // draw code
};
static_assert(sizeof(_QemPaintDrawOrder) == 4);

// Which element parts the painters draw: one table for the current layer,
// one for all others (84 bytes). Unnamed bytes are reserved.
struct DispModeElmFlags {
    uint8_t ArcLine = 0;
    uint8_t ArcVertex = 0;
    uint8_t ArcArrow = 0;
    uint8_t ArcAttrib = 0;
    uint8_t TNode = 0;  // nodes with one arc
    uint8_t JNode = 0;  // junctions
    uint8_t Reserved6 = 0;
    uint8_t NodeAttrib = 0;
    uint8_t Pnt = 0;
    uint8_t Reserved9[2] = {};
    uint8_t PntAttrib = 0;
    uint8_t PolFill = 0;
    uint8_t Reserved13[2] = {};
    uint8_t PolAttrib = 0;
    uint8_t Frame = 0;
    uint8_t Image = 0;
    uint8_t ScaleCtrl = 0;  // honour the layers' scale ranges
    uint8_t Reserved19[65] = {};
};
static_assert(sizeof(DispModeElmFlags) == 84);

// A grid's settings (64 bytes). The second grid is stored whole in the
// parameter record; the first grid's is gathered from scattered fields.
struct GridParams {
    uint8_t On = 0;
    uint8_t Cross = 0;  // drawn with the cross pen
    uint8_t Coord = 0;  // coordinate labels
    uint8_t Auto = 0;   // automatic spacing
    uint8_t Type = 0;
    uint8_t DrawnType = 0;  // the type actually drawn
    uint8_t Reserved6[2] = {};
    uint8_t Options[4] = {};  // byte 2: labels at three quarters of the font size
    uint8_t Reserved12[4] = {};
    _FPOINT Space;
    _FPOINT DrawnSpace;  // the spacing the painter last drew
};
static_assert(sizeof(GridParams) == 64);
static_assert(offsetof(GridParams, Options) == 8 && offsetof(GridParams, Space) == 16 &&
              offsetof(GridParams, DrawnSpace) == 40);

// A display mode's parameter record (520 bytes); the defaults are those of
// a new display mode. Field names are the XML attribute names.
struct DispModeParams {
    static constexpr int32_t kSize = 520;

    int32_t Size = kSize;
    int32_t Version = 5;  // 6 in records converted from older files; nothing reads it
    uint8_t Reserved8[8] = {};
    uint8_t Grid = 0;          // first grid on
    uint8_t GridCross = 0;     // first grid with the cross pen
    uint8_t BkColor = 0;       // background-colour switch of the arc painter
    uint8_t IndirectDraw = 0;  // the view paints through an off-screen bitmap
    uint8_t Wai = 1;           // georeferenced background images
    uint8_t WaLine = 1;        // wide-area vector slots
    uint8_t BkPicture = 1;     // the project's pictures
    uint8_t ChukiAlign = 0;    // each pass re-syncs the device context
    uint8_t GridCoord = 1;
    uint8_t GridAuto = 1;
    uint8_t BkMapType = 0;      // background map of the project's set (0 none)
    uint8_t SemiCoordConv = 1;  // convert view corners between frames
    uint8_t Reserved28 = 0;
    uint8_t HideBpos = 0;  // no control-point markers on the current layer
    uint8_t Union = 1;     // draw unions
    uint8_t SelectionMark = 0;
    uint8_t InScreenText = 0;  // labels kept inside the output area
    uint8_t QuickShape = 1;    // quick shapes and KML layers, with this mode
    uint8_t BackProject = 0;   // background-project flags
    uint8_t ScaleBar2 = 0;     // scale-bar style, 0 none
    uint8_t GridType = 0;
    uint8_t GridDrawnType = 0;
    uint8_t MeshLabel = 0;
    uint8_t EShapeDisp = 1;  // the drawing overlay
    uint8_t Reserved40[8] = {};
    _FPOINT GridSpace;            // first grid spacing
    _FPOINT GridDrawnSpace;       // the spacing the grid painter last drew
    DispModeElmFlags Foreground;  // the current layer
    DispModeElmFlags Background;  // all other layers
    uint8_t DrawLayerMode = 0;    // at code 9001 draw layer by layer
    uint8_t CornerOverlay = 0;    // bit 4 on; bits 0-3 the view position
    uint8_t GridOptions[4] = {};  // first grid: bytes 8-11 of its GridParams
    uint8_t DKShapeDisp = 1;      // GeoJSON drawing layers, with this mode
    uint8_t Reserved271 = 0;
    GridParams Grid2;  // the second grid
    uint8_t Reserved336[184] = {};

    DispModeParams();
};
static_assert(sizeof(DispModeParams) == DispModeParams::kSize);
static_assert(offsetof(DispModeParams, Grid) == 16 && offsetof(DispModeParams, EShapeDisp) == 39 &&
              offsetof(DispModeParams, GridSpace) == 48 && offsetof(DispModeParams, GridDrawnSpace) == 72 &&
              offsetof(DispModeParams, Foreground) == 96 && offsetof(DispModeParams, Background) == 180 &&
              offsetof(DispModeParams, DrawLayerMode) == 264 &&
              offsetof(DispModeParams, GridOptions) == 266 && offsetof(DispModeParams, DKShapeDisp) == 270 &&
              offsetof(DispModeParams, Grid2) == 272 && offsetof(DispModeParams, Reserved336) == 336);

extern const QemLayout<_QemPaintDrawOrder> kDrawOrderLayout;
extern const QemLayout<DispModeElmFlags> kDispModeElmFlagsLayout;
extern const QemLayout<GridParams> kGridParamsLayout;
extern const QemLayout<DispModeParams> kDispModeParamsLayout;

// The XML attribute names of the element display tables, line by line as
// the XML form writes them.
namespace DispModeXmlNames {
constexpr const char* kFlagsArc = "ArcLine ArcVertex ArcArrow ArcAttrib";
constexpr const char* kFlagsNode = "TNode JNode";
constexpr const char* kFlagsNodeAttrib = "NodeAttrib";
constexpr const char* kFlagsPol = "PolFill PolAttrib";
constexpr const char* kFlagsPnt = "Pnt PntAttrib";
constexpr const char* kFlagsFrame = "Frame Image";
constexpr const char* kFlagsScale = "ScaleCtrl";
// The attributes of <Mode>, GridSpace apart.
constexpr const char* kMode1 = "Grid GridCross GridCoord WaLine Wai BkPicture ChukiAlign";
constexpr const char* kMode2 =
    "BkColor IndirectDraw Union SemiCoordConv HideBpos InScreenText QuickShape "
    "BackProject ScaleBar2";
constexpr const char* kMode3 = "GridAuto GridType";
constexpr const char* kMode4 = "DrawLayerMode";
}  // namespace DispModeXmlNames
