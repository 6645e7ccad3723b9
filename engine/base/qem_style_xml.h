#pragma once
// XML form of the style records: pens (`ArcPen`), polygon brushes
// (`PolBrush`), point patterns (`PntPat`) and the vector symbols they may
// carry as their pattern. Bitmap patterns go to side files beside the XML
// file and the element names the file (`BitmapFile`). The readers are
// members of QemBaseParser, which resolves those names.
//
// `level` says how deeply a record is nested: at 0 or below a record also
// writes its scale range; a symbol inside a pen or brush is one level
// deeper, one inside a point pattern is at level 1; a brush above level 3
// writes nothing. A writer holding the option "NoData" leaves bitmaps (and
// the patterns of brushes and point patterns) out.

#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "util/gfx/style_records.h"

class ZuXmlWriter;

// The attribute texts of the pen words (Style, Geometric, EndCap, Join,
// Pattern) and of the brush words (Pattern or ExHatch, Mode), each
// attribute preceded by a blank.
QString FormatPenStyleXml(int32_t style, int32_t pattern);
QString FormatBrushPatternXml(int pattern, int mode);

void WriteArcPenXml(ZuXmlWriter* writer, int indent, const ArcPen& pen, int level);
void WritePolBrushXml(ZuXmlWriter* writer, int indent, const PolBrush& brush, int level);
void WritePntPatXml(ZuXmlWriter* writer, int indent, const PntPat& pattern, int level = 0);
// A vector-symbol block (head 56 bytes, then the segments).
void WriteVSymbolXml(ZuXmlWriter* writer, int indent, const QByteArray& block, int level);

// Kind tests of the records' pattern data.
bool ArcPenHasSymbolPat(const ArcPen& pen);
// 1 DIB, 2 vector symbol, 0 none; + 0x20 for an extended brush.
int PolBrushGetKind(const PolBrush& brush);
// 1 DIB, 2 vector symbol, 0 none; + 0x20 for an extended pattern.
int PntPatGetKind(const PntPat& pattern);
