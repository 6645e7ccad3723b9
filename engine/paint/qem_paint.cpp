/*
 * Sets up a painter from the current settings, answers whether the paint should stop, and holds
 * the rules of the colour filter. The Add functions fill one map per property, and the matching
 * Filter functions look a value up while drawing: they return 1 to hide the element, or 0 to keep
 * it with the value possibly replaced in place. A value without a rule is kept unchanged, except
 * for colours in filter mode 1.
 */
#include "engine/paint/qem_paint.h"

#include <cmath>

#include "common/sym/line_symbol.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/symbol_pen.h"
#include "platform/core/posted_messages.h"
#include "util/core/zu_long_work.h"

QemPaint::QemPaint()
    : settings_(PaintSettings::Current()),
      longWork_(std::make_unique<ZuLongWork>(nullptr, ZuLongWork::kStopKey)),
      textPainter_(std::make_unique<TextPainter>()),
      polygonFill_(std::make_unique<PolygonFillState>()),
      transform_(std::make_unique<ViewTransform>()),
      savedTransform_(std::make_unique<ViewTransform>())
{
    fastPaint_ = settings_.FastPaint;
    creditMargin_ = settings_.CreditMargin;
    arcPatternStroker_ = &StylePatternStroker();
    auroraPainter_ = &StyleAuroraPainter();
    // Symbol pens read this setting on every stroke; once per paint is enough.
    SetSymbolPenFitSegEx(settings_.FitSegEx);
    peekTimer_.start();
    if (QemMgr* system = QemMgr::GetSystemProject())
        systemParams_ = system->FindRenderParamsByTitle(QStringLiteral("System"));
    if (CLineSymbol* symbol = CLineSymbol::Global()) symbol->SetGdiPlus(settings_.LineSymbolGDIP);
}

QemPaint::~QemPaint()
{
    if (labelFont_) DeleteObject(labelFont_);
}

int QemPaint::IsCancelled()
{
    // Once cancelled_ is set, the stop request is not asked for again.
    if (!cancelled_ && settings_.CheckKill && longWork_ && longWork_->StopRequested()) cancelled_ = 1;
    if (peekTimer_.hasExpired(3000)) {
        if (settings_.CheckPeek && peekHook_) {
            // The hook lets events through; a paint it starts must not peek again.
            ReentryGuard guard(peeking_);
            if (guard.entered()) peekHook_(peekContext_);
        }
        // Restarted after the hook has run, so the hook's own time does not count towards the next
        // 3000 ms.
        peekTimer_.start();
    }
    return cancelled_;
}

void QemPaint::PumpMessages()
{
    if (!settings_.CheckKill || !peekHook_) return;
    // Shares its flag with IsCancelled, so neither can run the hook while it is already running.
    ReentryGuard guard(peeking_);
    if (guard.entered()) peekHook_(peekContext_);
}

void QemPaint::SetProgress(ZuProgress* progress)
{
    // Destroys the old object before the new one is made; assignment alone would let both exist
    // for a moment.
    longWork_.reset();
    longWork_ = std::make_unique<ZuLongWork>(progress, ZuLongWork::kStopKey);
}

void QemPaint::SetPrintMode(int mode)
{
    printMode_ = mode;
    // Exact output wins over print mode. SetExactOutput makes the same test, so the two may be
    // called in either order.
    if (exactOutput_)
        fastPaint_ = 0;
    else if (printMode_)
        fastPaint_ = settings_.FastPrint;
}

void QemPaint::SetExactOutput(int exact)
{
    exactOutput_ = exact;
    if (exactOutput_)
        fastPaint_ = 0;
    else if (printMode_)
        fastPaint_ = settings_.FastPrint;
}

// ---- colour filter ----

bool SameFilterColor(int32_t a, int32_t b)
{
    const uint32_t ua = uint32_t(a), ub = uint32_t(b);
    if (((ua >> 24) & 7) != ((ub >> 24) & 7)) return false;
    if ((a < 0) != (b < 0)) return false;
    // Codes that are not negative are not compared by colour: 0x01FF0000 and 0x010000FF count as
    // the same.
    if (a < 0) {
        if ((ua & 0x10000000) != (ub & 0x10000000)) return false;
        if (!(ua & 0x10000000) && (ua & 0xFFFFFF) != (ub & 0xFFFFFF)) return false;
    }
    return true;
}

void QemPaint::AddColorRule(uint32_t from, uint32_t to, int kind)
{
    if (kind < 1 || kind > 3) return;
    // The kind sits above the 24 colour bits: colour 0x0000FF with kind 2 is stored as 0x020000FF.
    // emplace keeps the first rule for a colour and ignores later ones.
    colorMap_.emplace(from, (to & 0xFFFFFF) | uint32_t(kind) << 24);
}

void QemPaint::AddPenStyleRule(int from, int to)
{
    // Only the key is masked; the target keeps its sign, because a negative one tells
    // FilterPenStyle to hide the line.
    if (from != to) penStyleMap_.emplace(from & 15, to);
}

void QemPaint::AddLineWidthRule(float from, float to)
{
    if (from != to) lineWidthMap_.emplace(from, to);
}

void QemPaint::AddBrushKindRule(int from, int to)
{
    if (from != to) brushKindMap_.emplace(from & 0xFF, to);
}

void QemPaint::ClearColorFilter()
{
    colorMap_.clear();
    penStyleMap_.clear();
    lineWidthMap_.clear();
    brushKindMap_.clear();
    textSizeFrom_.clear();
    textSizeTo_.clear();
    textSizeIndex_.clear();
    fontFrom_.clear();
    fontTo_.clear();
    fontIndex_.clear();
    colorFilterMode_ = 0;
}

int QemPaint::FilterColor(uint32_t& colour) const
{
    if (colorMap_.empty()) return 0;
    const auto it = colorMap_.find(colour);
    // Mode 1 hides colours that have no rule, but only when at least one colour rule exists.
    if (it == colorMap_.end()) return colorFilterMode_ == 1 ? 1 : 0;
    // Kind 2 hides the colour; kinds 1 and 3 replace it.
    if ((it->second >> 24) == 2) return 1;
    colour = it->second & 0xFFFFFF;
    return 0;
}

int QemPaint::FilterLineWidth(float& width) const
{
    // The width must equal the rule's float exactly; no tolerance is applied.
    const auto it = lineWidthMap_.find(width);
    if (it == lineWidthMap_.end()) return 0;
    if (it->second < 0) return 1;
    width = it->second;
    return 0;
}

int QemPaint::FilterPenStyle(int& style) const
{
    const auto it = penStyleMap_.find(style & 15);
    if (it == penStyleMap_.end()) return 0;
    if (it->second < 0) return 1;
    // Only the low four bits change: style 0x21 under a rule from 1 to 2 becomes 0x22.
    style = (style & ~15) | (it->second & 15);
    return 0;
}

int QemPaint::FilterBrushKind(uint8_t& kind) const
{
    const auto it = brushKindMap_.find(kind);
    if (it == brushKindMap_.end()) return 0;
    if (it->second < 0) return 1;
    kind = uint8_t(it->second);
    return 0;
}
