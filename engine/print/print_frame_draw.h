#pragma once
// Drawing a frame layout on a page: the inner and outer frame lines, the
// twelve texts round the outer frame and the map corners' coordinates; the
// text primitive it draws with, and the small keyword set of frame texts.
// Positions are device units of the output; layout lengths millimetres.

#include <QtCore/QString>

#include "engine/print/print_frame.h"
#include "util/core/zu_types.h"

class CDC;
class CoordInfo;
class QemMgr;

// Alignment bits of DrawFrameTextAt: horizontally centred or right-aligned
// on the point, vertically centred or standing on it (none: the text's
// top-left corner on the point).
namespace FrameAlign {
constexpr int kCentre = 0x1;
constexpr int kRight = 0x2;
constexpr int kMiddle = 0x4;
constexpr int kBottom = 0x8;
}  // namespace FrameAlign

// The text with its keywords between percent signs replaced (TITLE,
// PRINTINFOTITLE, SCALE, CURRENT_SCALE, SCALEDENOMI, CURRENT_SCALEDENOMI,
// DATE, TIME, DATETIME; any other name stands for itself); at most 19,999
// characters.
QString ExpandFrameKeywords(const QString& text, QemMgr* project, double scale, const QString& layoutTitle);
// The value of one keyword into `out`; 1.
int EvalFrameKeyword(const QString& keyword, QString& out, QemMgr* project, double scale,
                     const QString& layoutTitle);

// The run of a text set in cells: a cell a full-width character, half of
// one a half-width one, less the spacing (half of it after a half-width
// last character). 0 for an empty text.
double MeasureCellRun(const QString& text, double cell, double spacing);

// Draws one text at (x, y): the font's face and weight with the size of the
// size record, turned by `angle` degrees counter-clockwise, placed by the
// alignment bits; vertical writing with the "@" face when `vertical`. A
// text holding backslash-n is drawn as lines. The caller sets the colour.
void DrawFrameTextAt(CDC* dc, int dpi, const QString& text, int x, int y, const LOGFONTW& font,
                     const FontSizeEx& size, double angle, int alignment, int vertical);

// The two labels of a map corner in the frame's text: x (or the longitude)
// first; false when the frame formats no such point.
bool FrameCornerTexts(const CoordInfo& frame, const _FPOINT& corner, const PrintFrameInfo& layout,
                      QString& first, QString& second);

// The frame of a layout round the map rectangle (device units): corners
// are the map's corners in the project's data coordinates, bottom-left,
// top-left, top-right, bottom-right; scale the print's denominator. A face
// beginning with "@" is taken out of the layout's copy for the drawing.
int DrawPrintFrame(CDC* dc, const PrintFrameInfo& layout, const FRect& map, int dpi, QemMgr* project,
                   const _FPOINT corners[4], double scale, const QString* layoutTitle);
