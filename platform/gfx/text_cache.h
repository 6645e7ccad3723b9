#pragma once
// Mapped fonts and text advances kept from one paint to the next. Mapping a
// LOGFONT (the face table, the size probes) and shaping a text to measure
// it cost more than drawing it, and a chart's labels come back in every
// frame in the same few fonts. Both answers depend on the installed faces:
// the cache empties itself when the font database changes. Safe from any
// thread.

#include <cstdint>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QGlyphRun>

#include "platform/core/value_types.h"
#include "platform/gfx/font_map.h"

struct CachedFont {
    MappedFont mapped;
    // Names this mapping in the advance cache; never reused, so a font
    // made before the cache was emptied only misses.
    uint64_t id = 0;
    double ascent = 0, descent = 0, leading = 0;  // QFontMetricsF's
};

namespace TextCache {

// MapLogFont(lf) and the face's vertical metrics. Copies of one mapping
// share their font's resolved engine, which a fresh QFont looks up again.
CachedFont Font(const LOGFONTW& lf);
// QFontMetricsF(font).horizontalAdvance(text), where `font` is the font of
// the cached mapping `fontId`.
double Advance(uint64_t fontId, const QFont& font, const QString& text);
// The glyphs of `text` laid out as one left-to-right line in that font,
// positions relative to the start of its baseline. Kept for the
// application's thread only: the font engines that glyph runs hold belong
// to the thread that made them.
QList<QGlyphRun> GlyphRuns(uint64_t fontId, const QFont& font, const QString& text);
void Clear();
// Entries held now (the cache is bounded: full, it starts again).
int FontCount();
int AdvanceCount();
int GlyphRunCount();

}  // namespace TextCache
