#pragma once
// Style records built in code: the data sets and palettes the program
// ships are made through these, so that their pens, brushes and vector
// symbols come out the way the drawing-parameter editor would store them.

#include <utility>
#include <vector>

#include <QtCore/QString>

#include "engine/style/render_params.h"
#include "engine/style/vector_symbol.h"

ArcPen MakeArcPen(int id, const QString& caption, COLORREF colour, float width, int style = 0);
PolBrush MakePolBrush(int id, const QString& caption, COLORREF colour, uint8_t pattern = 0);

using SymbolShape = VSymbolShape;

// A vector point pattern of the shapes, framed on their extent (or on
// `frame`, x0 y0 x1 y1, when given); lines are `lineWidth` millimetres wide.
PntPat MakeSymbolPattern(int id, const QString& caption, const std::vector<SymbolShape>& shapes,
                         float lineWidth = 0.2f, const double* frame = nullptr);
