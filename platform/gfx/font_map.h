#pragma once
// LOGFONTW to QFont. Heights follow the Windows sign rule (negative: the
// character height, i.e. the em; positive: the cell height, ascent plus
// descent; 0: a default cell of 16 pixels); a non-zero width is the average
// character width, reached by stretching; the Windows face names the data
// uses are resolved through a substitution table to the fonts a Debian
// system carries (IPA for the Japanese faces, Liberation for the metric
// twins of Arial, Times New Roman and Courier New).

#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtGui/QPainterPath>

#include "platform/core/value_types.h"

struct MappedFont {
    QFont font;
    bool vertical = false;  // face named with a leading '@'
};

// The families tried for a Windows face, best first (the face itself first,
// then its stand-ins, then a Japanese fallback for missing glyphs).
QStringList SubstituteFace(const QString& face, BYTE pitchAndFamily);
QString LogFontFaceName(const LOGFONTW& lf);
void SetLogFontFaceName(LOGFONTW& lf, const QString& face);
MappedFont MapLogFont(const LOGFONTW& lf);

// Characters that take a full cell: CJK ideographs and kana, full-width
// forms, Hangul. Half-width katakana (U+FF61-U+FF9F) are not.
bool IsFullWidthChar(char32_t c);
// The outline of a line of text in a vertical ('@') face, baseline origin
// at `origin`: full-width glyphs are turned a quarter to the left, so that
// the line, turned to run downwards, shows them upright.
QPainterPath VerticalFaceTextPath(const QFont& font, const QString& text, const QPointF& origin);
