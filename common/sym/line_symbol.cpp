/*
 * Turns a symbol reference from a style code into shapes and draws them for the bound painter.
 * AttachPaint takes a snapshot of the painter's layer, frame and clip, and each draw or extent
 * call copies that state into a runner before using it. A draw call then runs the definition,
 * which leaves its shapes in the one shape list the runners share, and DrawShapes puts them on the
 * device. Definitions come from the loaded lists, searched from the newest back. A draw call
 * answers 0 when no definition ran.
 */
#include "common/sym/line_symbol.h"
#include "common/sym/line_symbol_engine.h"

#include <cmath>

#include "common/sym/symbol_painter.h"
#include "common/sym/symbol_runner.h"
#include "common/sym/symbol_shapes.h"
#include "engine/base/qem_class_registry.h"
#include "util/core/zu_profile.h"

namespace {

// Not owned: whoever created the instance deletes it, and the destructor clears this pointer.
CLineSymbol* g_global = nullptr;

// Registered during static initialisation, under the same name that GetRuntimeClass returns.
const QemClassRegistration kRegistration(QStringLiteral("CLineSymbol"), 1,
                                         [] { return CLineSymbol::CreateObject(); });

// The working copy of an arc that a run reads; its heap points go with it.
struct WorkingLine {
    ShapeLine line;
    // Frees the points on every way out of DrawArc, the early returns included.
    ~WorkingLine() { ShapeLineFree(line); }
};

}  // namespace

uint32_t MakeArgb(COLORREF colour, BYTE alpha)
{
    // COLORREF keeps red in the low byte, so the channels change places: RGB(255, 0, 0), which is
    // 0x000000FF, with alpha 255 gives 0xFFFF0000. Alpha is widened before the shift because 255
    // << 24 does not fit a signed int.
    return uint32_t(alpha) << 24 | uint32_t(GetRValue(colour)) << 16 | uint32_t(GetGValue(colour)) << 8 |
           uint32_t(GetBValue(colour));
}

CLineSymbol::CLineSymbol()
    : shapes_(std::make_unique<SymbolShapeList>(this)),
      lineRunner_(std::make_unique<LineSymbolEngine>()),
      pointRunner_(std::make_unique<LineSymbolEngine>(SymbolRunner::Kind::Point)),
      areaRunner_(std::make_unique<LineSymbolEngine>(SymbolRunner::Kind::Area))
{
    lists_.reserve(kMaxLists);
    sinDev_ = ZuProfile::GetInt(QStringLiteral("LineSymbol"), QStringLiteral("SinDev"), -1);
    degMode_ = ZuProfile::GetInt(QStringLiteral("LineSymbol"), QStringLiteral("DegMode"), 0);
}

CLineSymbol::~CLineSymbol()
{
    // Only the instance that is the global one clears it; deleting another leaves the painters'
    // instance in place.
    if (g_global == this) g_global = nullptr;
}

std::unique_ptr<QemBase> CLineSymbol::CreateObject() { return std::make_unique<CLineSymbol>(); }

CLineSymbol* CLineSymbol::Global() { return g_global; }
void CLineSymbol::SetGlobal(CLineSymbol* symbol) { g_global = symbol; }

// ---------------------------------------------------------------- binding

void CLineSymbol::AttachPaint(SymbolPainter* painter)
{
    mode_ = kModePaint;
    painter_ = painter;
    layer_ = painter ? painter->GetSymbolLayer() : nullptr;
    frame_ = painter ? painter->GetSymbolFrame() : nullptr;
    clip_ = painter ? painter->GetSymbolClipRect() : FRect();
    // Only the built-in engine is told that a pass begins; a runner of another class put in
    // through SetRunner gets no such call.
    if (auto* engine = dynamic_cast<LineSymbolEngine*>(areaRunner_.get())) engine->BeginPaint();
}

bool CLineSymbol::UseSymbol(int32_t styleCode) const
{
    if (!IsSymbolRef(styleCode)) return false;
    // Outside a paint pass, or with no painter bound, there is no scale to test, so a valid
    // reference is enough.
    if (mode_ != kModePaint || !painter_) return true;
    if (painter_->IsPrinting()) return true;
    // Symbols show while the view is at most twice as small-scaled as the
    // layer's own scale (a 1:25,000 layer down to 1:50,000).
    const double view = painter_->GetViewScaleDenominator();
    const double layer = painter_->GetLayerScaleDenominator();
    // Written as a negation so that a NaN view scale is refused along with zero and negative ones.
    if (!(view > 0) || !std::isfinite(layer)) return false;
    // With a layer at 25,000, a view at 50,000 gives 0.5 and shows symbols; one at 60,000 gives
    // about 0.42 and does not.
    return layer / view >= 0.5;
}

// Called again at every entry point, because the runner gets copies: a new painter, clip or scale
// reaches it only through the next bind.
void CLineSymbol::BindRunner(SymbolRunner& runner)
{
    SymbolBinding b;
    b.Layer = layer_;
    b.Frame = frame_;
    b.PixelsPerMmX = pixelsPerMmX_;
    b.PixelsPerMmY = pixelsPerMmY_;
    b.Shapes = shapes_.get();
    b.Clip = clip_;
    b.DegMode = degMode_;
    runner.Bind(b);
}

void CLineSymbol::BindEngine(SymbolRunner& engine) { BindRunner(engine); }

int CLineSymbol::DrawPointSymbol(int32_t ref, const _FPOINT& point, double directionDeg,
                                 const SymbolDrawOptions* options, int32_t colour)
{
    return DrawPoint(ref, point, directionDeg, options, colour);
}

int CLineSymbol::PointSymbolExtent(int32_t ref, const _FPOINT& point, FRect& out)
{
    return GetPointSymbolRect(ref, point, out);
}

int CLineSymbol::DrawPolygonPattern(int32_t ref, int32_t polygon, double directionDeg,
                                    const SymbolDrawOptions* options, int32_t colour)
{
    return DrawArea(ref, polygon, directionDeg, options, colour);
}

int CLineSymbol::DrawElements(int kind, int32_t colour, const _FPOINT* offset)
{
    return DrawShapes(kind, colour, offset);
}

// ---------------------------------------------------------------- entry points

int CLineSymbol::DrawArc(int32_t ref, const _FPOINT* points, int32_t count, int32_t colour)
{
    BindRunner(*lineRunner_);
    if (!points || count < 2) return 0;
    WorkingLine work;
    _FPOINT* out = ShapeLinePoints(work.line, count);
    if (!out) return 0;
    // Repeated vertices are dropped; z marks the ends of the input line.
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const _FPOINT& p = points[i];
        // Compares with the last point kept, so only neighbours merge: A, A, B, A becomes A, B, A
        // and a closed line keeps its closing point.
        if (n > 0 && p.x == out[n - 1].x && p.y == out[n - 1].y) continue;
        out[n++] = _FPOINT(p.x, p.y, 0);
    }
    // All points coincided, so there is no line to follow; 0 lets the painter draw the arc as
    // usual.
    if (n < 2) return 0;
    // The buffer was sized for count points; the real number must be set before the bounds are
    // computed and the runner reads the line.
    work.line.PointCount = n;
    out[0].z = 1;
    out[n - 1].z = 2;
    ShapeLineBounds(work.line, 1.0);
    const SYMDEF* def = lineRunner_->RunAlongLine(*this, work.line, ref);
    if (!def) return 0;
    // Colour 0 is black and a valid choice, so only negative values fall back to the definition's
    // colour.
    return DrawShapes(1, colour >= 0 ? colour : def->DRAWCOLOR, nullptr);
}

int CLineSymbol::DrawPoint(int32_t ref, const _FPOINT& point, double directionDeg,
                           const SymbolDrawOptions* options, int32_t colour)
{
    BindRunner(*pointRunner_);
    std::vector<_FPOINT> frame;
    // The engine frames the symbol by its shapes; another runner by the
    // definition's RECT.
    auto* engine = dynamic_cast<LineSymbolEngine*>(pointRunner_.get());
    const SYMDEF* def = engine ? engine->DrawAtPoint(*this, ref, point, directionDeg, &frame, nullptr)
                               : pointRunner_->RunAtPoint(*this, ref, point, directionDeg, &frame, nullptr);
    if (!def) return 0;
    // Masks go down first so that the symbol lies on top, but after the run, since some are made
    // from the symbol's own shapes.
    DrawMasks(options, *def, frame, nullptr);
    // The argument wins, then the options' DrawColor, then the definition's DRAWCOLOR.
    if (colour < 0) colour = options && options->DrawColor >= 0 ? options->DrawColor : def->DRAWCOLOR;
    return DrawShapes(1, colour, nullptr);
}

int CLineSymbol::GetPointSymbolRect(int32_t ref, const _FPOINT& point, FRect& out)
{
    BindRunner(*pointRunner_);
    if (auto* engine = dynamic_cast<LineSymbolEngine*>(pointRunner_.get()))
        return engine->PointExtent(*this, ref, point, out);
    return pointRunner_->GetFrameAtPoint(*this, ref, point, out);
}

int CLineSymbol::DrawArea(int32_t ref, int32_t polygon, double directionDeg, const SymbolDrawOptions* options,
                          int32_t colour)
{
    BindRunner(*areaRunner_);
    std::vector<_FPOINT> placements;
    std::vector<_FPOINT> frame;
    // The engine frames the pattern's symbol by its shapes; another runner
    // by the definition's RECT.
    auto* engine = dynamic_cast<LineSymbolEngine*>(areaRunner_.get());
    const SYMDEF* def =
        engine ? engine->PolygonPattern(*this, ref, polygon, directionDeg, placements, &frame)
               : areaRunner_->RunOverPolygon(*this, ref, polygon, directionDeg, placements, frame);
    if (!def) return 0;
    if (colour < 0) colour = options && options->DrawColor >= 0 ? options->DrawColor : def->DRAWCOLOR;
    int result = 1;
    // The pattern was run once; its pending shapes are drawn again at each placement, with the
    // placement as offset. A failure makes the result 0 but does not stop the rest, and no
    // placements at all still gives 1.
    for (const _FPOINT& at : placements) {
        if (!frame.empty() && !DrawMasks(options, *def, frame, &at)) result = 0;
        if (!DrawShapes(1, colour, &at)) result = 0;
    }
    return result;
}

// ---------------------------------------------------------------- drawing

void CLineSymbol::SetRunner(std::unique_ptr<SymbolRunner> runner)
{
    // The runner replaced is destroyed here, so references obtained earlier from GetLineRunner and
    // its siblings no longer hold.
    if (!runner) return;
    switch (runner->GetKind()) {
        case SymbolRunner::Kind::Line:
            lineRunner_ = std::move(runner);
            break;
        case SymbolRunner::Kind::Point:
            pointRunner_ = std::move(runner);
            break;
        case SymbolRunner::Kind::Area:
            areaRunner_ = std::move(runner);
            break;
    }
}

// ---------------------------------------------------------------- lists

bool CLineSymbol::AddList(std::unique_ptr<SYMLIST> list)
{
    // A refused list is destroyed on return, because the parameter owns it.
    if (!list || int(lists_.size()) >= kMaxLists) return false;
    lists_.push_back(std::move(list));
    return true;
}

const SYMLIST* CLineSymbol::GetList(int i) const
{
    return i >= 0 && i < int(lists_.size()) ? lists_[size_t(i)].get() : nullptr;
}

std::vector<int> CLineSymbol::FindLists(int32_t typeBits, int32_t key, bool withIdOnly) const
{
    std::vector<int> found;
    for (int i = 0; i < int(lists_.size()); ++i) {
        const SYMLIST& l = *lists_[size_t(i)];
        // The type must be equal as a whole; sharing some bits is not enough.
        if (l.TYPE != typeBits || l.KEY != key) continue;
        if (withIdOnly && l.ID == 0) continue;
        found.push_back(i);
    }
    return found;
}

int CLineSymbol::FindSymdef(int32_t ref, const SYMLIST** list, const SYMDEF** def, bool acceptAll) const
{
    int32_t type = 0, key = 0, number = 0;
    if (!DecodeSymbolRef(ref, &type, &key, &number)) return 0;
    // The acceptAll flag also serves as withIdOnly, so when it is set, lists whose ID is 0 are
    // passed over.
    const std::vector<int> candidates = FindLists(type, key, acceptAll);
    // A list loaded later overrides an earlier one of the same type and key.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        const SYMLIST& l = *lists_[size_t(*it)];
        for (const SYMDEF& d : l.Symdefs) {
            if (!IsSymdefUsable(&d, acceptAll) || d.ATTR != number) continue;
            // The pointers lead into the stored list and are not owned by the caller.
            if (list) *list = &l;
            if (def) *def = &d;
            return 1;
        }
    }
    return 0;
}

int CLineSymbol::FindDefinition(int32_t ref, const SYMLIST** list, const SYMDEF** def) const
{
    return FindSymdef(ref, list, def, false);
}
