/*
 * Answers repeated questions about fonts and texts from three bounded maps behind one mutex: a
 * LOGFONT's mapping and metrics, a text's width and its glyph runs. Control starts at Font(),
 * whose returned id is part of the key in the other two maps, so callers need it before Advance()
 * or GlyphRuns(). A lookup holds the lock, a miss is computed without it, and the result is stored
 * under a second lock. A full map is emptied whole before the next entry goes in, and the other
 * two are left alone.
 */
#include "platform/gfx/text_cache.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include <QtCore/QHashFunctions>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextLayout>

namespace {

// Enough for the fonts of many zoom levels and the labels of a large view.
constexpr size_t kMaxFonts = 512;
constexpr size_t kMaxAdvances = 32768;
constexpr size_t kMaxGlyphRuns = 16384;

// What MapLogFont reads of a LOGFONT; the face ends at its first null.
struct FontKey {
    int32_t height = 0, width = 0, weight = 0;
    uint8_t italic = 0, underline = 0, strikeOut = 0, quality = 0, pitchAndFamily = 0;
    char16_t face[LF_FACESIZE] = {};

    explicit FontKey(const LOGFONTW& lf)
        : height(lf.lfHeight),
          width(lf.lfWidth),
          weight(lf.lfWeight),
          italic(lf.lfItalic),
          underline(lf.lfUnderline),
          strikeOut(lf.lfStrikeOut),
          quality(lf.lfQuality),
          pitchAndFamily(lf.lfPitchAndFamily)
    {
        // Characters after the null are not copied, so the tail stays zero and both operator== and
        // FontKeyHash can take the whole array. A 32-character face without a null stops at the
        // array's end.
        for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) face[i] = lf.lfFaceName[i];
    }
    bool operator==(const FontKey& o) const
    {
        return height == o.height && width == o.width && weight == o.weight && italic == o.italic &&
               underline == o.underline && strikeOut == o.strikeOut && quality == o.quality &&
               pitchAndFamily == o.pitchAndFamily && std::memcmp(face, o.face, sizeof face) == 0;
    }
};

// Takes the same fields as operator==; a field hashed but not compared would let equal keys have
// different hashes.
struct FontKeyHash {
    size_t operator()(const FontKey& k) const
    {
        size_t h = qHashMulti(0, k.height, k.width, k.weight, k.italic, k.underline, k.strikeOut, k.quality,
                              k.pitchAndFamily);
        return qHashBits(k.face, sizeof k.face, h);
    }
};

// Keys both advances and glyph runs. The font is known by its id alone, so a mismatched pair would
// store a wrong answer for later callers.
struct AdvanceKey {
    uint64_t font = 0;
    QString text;
    bool operator==(const AdvanceKey& o) const { return font == o.font && text == o.text; }
};

struct AdvanceKeyHash {
    size_t operator()(const AdvanceKey& k) const { return qHash(k.text, size_t(k.font)); }
};

// The mutex guards all the other members and is not recursive: code that holds it must not call
// Clear() or anything else that locks it.
struct Cache {
    std::mutex mutex;
    std::unordered_map<FontKey, CachedFont, FontKeyHash> fonts;
    std::unordered_map<AdvanceKey, double, AdvanceKeyHash> advances;
    std::unordered_map<AdvanceKey, QList<QGlyphRun>, AdvanceKeyHash> runs;
    uint64_t lastId = 0;
    // Becomes null when the application object dies, so a new one at the same address still counts
    // as new.
    QPointer<QGuiApplication> watched;
};

Cache& TheCache()
{
    // Never destroyed: fonts may still be made while statics go away.
    static Cache* const cache = new Cache;
    return *cache;
}

// Held lock: starts watching the font database of the running application.
void WatchFontDatabase(Cache& c)
{
    QGuiApplication* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || c.watched == app) return;
    // What another application instance resolved means nothing to this one.
    c.fonts.clear();
    c.advances.clear();
    c.runs.clear();
    c.watched = app;
    // With the application as context object, the connection ends when it does, and the slot runs
    // in its thread.
    QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] { TextCache::Clear(); });
}

}  // namespace

namespace TextCache {

CachedFont Font(const LOGFONTW& lf)
{
    Cache& c = TheCache();
    const FontKey key(lf);
    {
        const std::lock_guard lock(c.mutex);
        WatchFontDatabase(c);
        const auto it = c.fonts.find(key);
        if (it != c.fonts.end()) return it->second;
    }
    // Mapped and measured without the lock: Qt's font database takes its own.
    CachedFont made;
    made.mapped = MapLogFont(lf);
    const QFontMetricsF fm(made.mapped.font);
    made.ascent = fm.ascent();
    made.descent = fm.descent();
    made.leading = fm.leading();
    const std::lock_guard lock(c.mutex);
    if (c.fonts.size() >= kMaxFonts) c.fonts.clear();
    made.id = ++c.lastId;
    // If another thread stored the same key meanwhile, its entry wins and is returned: both
    // callers share one id, and the one drawn here goes unused.
    return c.fonts.try_emplace(key, made).first->second;
}

double Advance(uint64_t fontId, const QFont& font, const QString& text)
{
    Cache& c = TheCache();
    AdvanceKey key{fontId, text};
    {
        const std::lock_guard lock(c.mutex);
        const auto it = c.advances.find(key);
        if (it != c.advances.end()) return it->second;
    }
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    const std::lock_guard lock(c.mutex);
    if (c.advances.size() >= kMaxAdvances) c.advances.clear();
    c.advances.try_emplace(std::move(key), advance);
    return advance;
}

QList<QGlyphRun> GlyphRuns(uint64_t fontId, const QFont& font, const QString& text)
{
    Cache& c = TheCache();
    const QCoreApplication* app = QCoreApplication::instance();
    // Off the application's thread, or without an application, the cache is neither read nor
    // written and the text is laid out on each call.
    const bool kept = app && app->thread() == QThread::currentThread();
    AdvanceKey key{fontId, text};
    if (kept) {
        const std::lock_guard lock(c.mutex);
        const auto it = c.runs.find(key);
        if (it != c.runs.end()) return it->second;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    QList<QGlyphRun> runs;
    if (line.isValid()) {
        runs = line.glyphRuns();
        // From the layout's top to the baseline: exact, both are in 1/64 pixels.
        const QPointF baseline(0, line.y() + line.ascent());
        for (QGlyphRun& run : runs) {
            // positions() returns a copy, hence setPositions() below. With the line at y 0 and an
            // ascent of 12, a glyph at (5, 12) moves to (5, 0).
            QList<QPointF> positions = run.positions();
            for (QPointF& p : positions) p -= baseline;
            run.setPositions(positions);
        }
    }
    if (!kept) return runs;
    const std::lock_guard lock(c.mutex);
    if (c.runs.size() >= kMaxGlyphRuns) c.runs.clear();
    c.runs.try_emplace(std::move(key), runs);
    return runs;
}

void Clear()
{
    // lastId and watched stay as they are: ids go on counting, and the signal needs no second
    // connection.
    Cache& c = TheCache();
    const std::lock_guard lock(c.mutex);
    c.fonts.clear();
    c.advances.clear();
    c.runs.clear();
}

int FontCount()
{
    Cache& c = TheCache();
    const std::lock_guard lock(c.mutex);
    return int(c.fonts.size());
}

int AdvanceCount()
{
    Cache& c = TheCache();
    const std::lock_guard lock(c.mutex);
    return int(c.advances.size());
}

int GlyphRunCount()
{
    Cache& c = TheCache();
    const std::lock_guard lock(c.mutex);
    return int(c.runs.size());
}

}  // namespace TextCache
