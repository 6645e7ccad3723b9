// Plays the GDI+ records that an "EMF+" metafile carries in its comment
// records. Coordinates run world -> page (unit and scale, units through
// the EMF+ header's logical resolution) -> reference-device pixels; the
// metafile's frame in those pixels is then mapped onto the destination in
// the painter's own coordinates. The clip is kept in reference-device
// pixels and laid over whatever clip the caller's painter already had.

#include "platform/gfx/emf_plus_player.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QtGui/QFontMetricsF>
#include <QtGui/QGlyphRun>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPathStroker>
#include <QtGui/QRawFont>

#include "platform/gfx/device_context.h"
#include "platform/gfx/emf_plus_internal.h"
#include "platform/gfx/smooth_graphics.h"

using namespace emfplus;

namespace {

// PlayComment acts on kEndOfFile, kGetDC and kHeader itself and hands all other types to Record,
// where a type without a case of its own falls to the default and is skipped.
enum RecordType : uint16_t {
    kHeader = 0x4001,
    kEndOfFile = 0x4002,
    kGetDC = 0x4004,
    kObject = 0x4008,
    kClear = 0x4009,
    kFillRects = 0x400A,
    kDrawRects = 0x400B,
    kFillPolygon = 0x400C,
    kDrawLines = 0x400D,
    kFillEllipse = 0x400E,
    kDrawEllipse = 0x400F,
    kFillPie = 0x4010,
    kDrawPie = 0x4011,
    kDrawArc = 0x4012,
    kFillRegion = 0x4013,
    kFillPath = 0x4014,
    kDrawPath = 0x4015,
    kFillClosedCurve = 0x4016,
    kDrawClosedCurve = 0x4017,
    kDrawCurve = 0x4018,
    kDrawBeziers = 0x4019,
    kDrawImage = 0x401A,
    kDrawImagePoints = 0x401B,
    kDrawString = 0x401C,
    kSetRenderingOrigin = 0x401D,
    kSetAntiAliasMode = 0x401E,
    kSetTextRenderingHint = 0x401F,
    kSetTextContrast = 0x4020,
    kSetInterpolationMode = 0x4021,
    kSetPixelOffsetMode = 0x4022,
    kSetCompositingMode = 0x4023,
    kSetCompositingQuality = 0x4024,
    kSave = 0x4025,
    kRestore = 0x4026,
    kBeginContainer = 0x4027,
    kBeginContainerNoParams = 0x4028,
    kEndContainer = 0x4029,
    kSetWorldTransform = 0x402A,
    kResetWorldTransform = 0x402B,
    kMultiplyWorldTransform = 0x402C,
    kTranslateWorldTransform = 0x402D,
    kScaleWorldTransform = 0x402E,
    kRotateWorldTransform = 0x402F,
    kSetPageTransform = 0x4030,
    kResetClip = 0x4031,
    kSetClipRect = 0x4032,
    kSetClipPath = 0x4033,
    kSetClipRegion = 0x4034,
    kOffsetClip = 0x4035,
    kDrawDriverString = 0x4036,
    kStrokeFillPath = 0x4037,
};

// Record flags.
constexpr uint16_t kFlagS = 0x8000;  // brush given as an ARGB colour
constexpr uint16_t kFlagC = 0x4000;  // 16-bit integer coordinates
// The next three names share one bit; its meaning depends on the record type. It closes a
// DrawLines figure, selects winding fill for a closed curve, and makes a world-transform record
// append instead of prepend.
constexpr uint16_t kFlagClosed = 0x2000;
constexpr uint16_t kFlagWinding = 0x2000;
constexpr uint16_t kFlagAppend = 0x2000;
constexpr uint16_t kFlagP = 0x0800;  // relative coordinates
constexpr uint16_t kFlagDual = 0x0001;
// Same bit as kFlagS, but read this way for object records alone: more pieces of the object
// follow.
constexpr uint16_t kObjectContinued = 0x8000;

// The outermost player has depth 0, so nested metafiles play at depths 1 to 4 and one met at depth
// 4 is not opened.
constexpr int kMaxDepth = 4;  // metafile images inside metafile images
// Ids come from a byte of the flags (0 to 255) or from a 32-bit field, so they can exceed this;
// Get and ObjectRecord check the range before indexing.
constexpr size_t kObjectSlots = 64;
// Saves beyond this depth are ignored, which bounds the memory that copied States can take in a
// damaged file.
constexpr size_t kMaxStack = 1024;
constexpr int kFontPixels = 64;  // size fonts are made at, then scaled

// Combine modes of clip records.
enum Combine { kReplace = 0, kIntersect = 1, kUnion = 2, kXor = 3, kExclude = 4, kComplement = 5 };

QPainterPath Everything()
{
    QPainterPath p;
    p.addRect(QRectF(-4.0e6, -4.0e6, 8.0e6, 8.0e6));
    return p;
}

// Angles of GDI+ arcs are true angles on the ellipse, Qt's are its
// parameter; the two agree on circles only.
double ParamAngle(const QRectF& r, double deg)
{
    // For a box 200 wide and 100 high, 45 degrees gives atan2(200, 100) = 63.4 degrees, the
    // parameter of the point seen at 45 degrees. The result lies in -180 to 180, so ArcPath has to
    // unwrap differences.
    const double a = qDegreesToRadians(deg);
    return qRadiansToDegrees(std::atan2(std::sin(a) * r.width(), std::cos(a) * r.height()));
}

// Start and sweep are in degrees, positive running clockwise on screen. A pie starts at the centre
// and is closed; an arc is left open.
QPainterPath ArcPath(const QRectF& r, float start, float sweep, bool pie)
{
    QPainterPath path;
    const QRectF rc = r.normalized();
    sweep = std::clamp(sweep, -360.0f, 360.0f);
    const double t0 = ParamAngle(rc, start);
    double dt;
    // A full turn must bypass the angle conversion: start and start + 360 convert to the same
    // parameter, and the difference would be 0, an empty arc.
    if (std::fabs(sweep) >= 360) {
        dt = sweep;
    } else {
        // The converted ends can lie on either side of the 180-degree seam, so the difference is
        // brought back to the sign of the sweep. On a circle, start 170 and sweep 20 give -170 -
        // 170 = -340, and adding 360 yields 20.
        dt = ParamAngle(rc, start + sweep) - t0;
        while (sweep > 0 && dt < 0) dt += 360;
        while (sweep < 0 && dt > 0) dt -= 360;
    }
    // Screen y runs down: GDI+'s clockwise degrees are Qt's negative ones.
    if (pie) {
        path.moveTo(rc.center());
        // With the current point at the centre, arcTo first draws the line to the arc's start;
        // closing the figure adds the second radius.
        path.arcTo(rc, -t0, -dt);
        path.closeSubpath();
    } else {
        // Moves to the arc's start without drawing, so no line leads into the arc.
        path.arcMoveTo(rc, -t0);
        path.arcTo(rc, -t0, -dt);
    }
    return path;
}

// A cardinal spline through the points as Bezier segments; the tangent at
// a point is the chord of its neighbours times tension / 3 (0.5 gives a
// Catmull-Rom curve).
QPainterPath Cardinal(const std::vector<QPointF>& p, float tension, bool closed, size_t offset,
                      size_t segments)
{
    QPainterPath path;
    const size_t n = p.size();
    // Too few points or an offset past the end gives an empty path. This also keeps n - 1 - offset
    // below from wrapping, as both are unsigned.
    if (n < 2 || offset >= n) return path;
    const double t = tension / 3.0;
    // A closed curve takes its neighbours around the ends; adding n before subtracting 1 keeps the
    // unsigned index from going below zero. The end points of an open curve have one neighbour, so
    // their tangent is the single chord to it.
    auto tangent = [&](size_t i) {
        if (closed) return p[(i + 1) % n] - p[(i + n - 1) % n];
        if (i == 0) return p[1] - p[0];
        if (i == n - 1) return p[n - 1] - p[n - 2];
        return p[i + 1] - p[i - 1];
    };
    // Limits a segment count read from the file. An open curve of 5 points entered at offset 1 has
    // at most 5 - 1 - 1 = 3 segments.
    const size_t maxSegments = closed ? n : n - 1 - offset;
    segments = std::min(segments, maxSegments);
    path.moveTo(p[offset]);
    for (size_t s = 0; s < segments; ++s) {
        // Worked example: open points at x = 0, 10, 20 with tension 0.5 give t = 1/6. The tangents
        // at the first two are 10 and 20, so the first segment's control points sit at 0 + 1.67
        // and 10 - 3.33 = 6.67.
        const size_t i = (offset + s) % n, j = (i + 1) % n;
        path.cubicTo(p[i] + t * tangent(i), p[j] - t * tangent(j), p[j]);
    }
    if (closed) path.closeSubpath();
    return path;
}

// What Save and BeginContainer push and Restore and EndContainer bring back, copied as a whole.
// The painter does not follow by itself: Prepare carries these settings over before drawing, and
// ApplyClip must be called whenever clip changes.
struct State {
    QTransform world;
    uint32_t pageUnit = kUnitDisplay;
    float pageScale = 1;
    QTransform base;                   // containers: what encloses this level, before the page transform
    std::optional<QPainterPath> clip;  // reference-device pixels; none: everything
    bool antialias = true;
    // 0 leaves the choice to the caller's options; values above 2 turn text smoothing on, 1 and 2
    // turn it off.
    uint32_t textHint = 0;
    bool smoothImages = true;
    bool sourceCopy = false;
};

// An object that arrives in several object records. Its bytes are gathered here and parsed once
// the stated total is there or the closing piece has come.
struct Pending {
    uint32_t id = 0;
    uint32_t type = 0;
    uint32_t total = 0;
    QByteArray data;
};

// Made for a single Run: state_, objects_ and eof_ are not reset, so a second call would carry on
// from where the first stopped. Drawing methods call Prepare and may leave the painter's
// transform, pen and modes changed, so none may rely on what an earlier record set.
class Player {
public:
    Player(QPainter& p, HENHMETAFILE mf, const EmfPlusPlayOptions& o, int depth)
        : p_(p), mf_(mf), options_(o), depth_(depth)
    {
    }
    // Returns true if at least one EMF+ record was found, whether or not it drew anything.
    bool Run(const QRectF& dest);

private:
    // Sets getDC when the comment holds a GetDC record and never clears it, so the caller must
    // pass it in as false.
    bool PlayComment(const EmfRecord& rec, bool& getDC);
    void Record(uint16_t type, uint16_t flags, Reader r);
    void ObjectRecord(uint16_t flags, Reader r);
    bool Append(Reader& r);

    // coordinates
    double Dpi(bool y) const { return y ? dpiY_ : dpiX_; }
    QTransform Page() const;
    // Qt multiplies row vectors, so the leftmost matrix applies first: world, then page, then what
    // encloses a container.
    QTransform ToRef() const { return state_.world * Page() * state_.base; }
    // World units for a length in `unit` (pens and fonts).
    double WorldLength(double v, uint32_t unit) const;
    // `extra` maps the caller's drawing coordinates to world units and is applied before
    // everything else.
    void Prepare(const QTransform& extra = {});
    void ApplyClip();
    void Combine(const QPainterPath* ref, int mode);

    // drawing
    bool BrushFor(uint16_t flags, uint32_t id, Brush& out) const;
    void Fill(const QPainterPath& path, const Brush& b);
    void Stroke(const QPainterPath& path, uint32_t penId);
    void DrawString(uint16_t flags, Reader& r);
    void DrawDriverString(uint16_t flags, Reader& r);
    void DrawImage(const Image& img, const QRectF& src, const QTransform& srcToWorld);
    QFont MakeFont(const Font& f, double& scale) const;
    // Whether glyphs of a font made at `fontScale` can be drawn under `glyphs`
    // (the font's scale and any matrix of the record) and the current mapping.
    bool Drawable(double fontScale, const QTransform& glyphs) const;
    // Gives null for an id out of range and for a slot that holds another kind of object, so a
    // record that names the wrong kind is skipped. The pointer refers into objects_ and must not
    // be kept beyond an object record that refills the slot.
    template <class T>
    const T* Get(uint32_t id) const
    {
        return id < kObjectSlots ? std::get_if<T>(&objects_[id]) : nullptr;
    }

    QPainter& p_;
    // Not owned: whoever opened the metafile deletes it.
    HENHMETAFILE mf_;
    // Held by reference, so the options must outlive the player.
    const EmfPlusPlayOptions& options_;
    int depth_;
    QTransform frame_;  // reference-device pixels -> caller's coordinates
    // The painter's transform when Run began. setTransform replaces the whole matrix, so each
    // transform set here has to end with this one.
    QTransform orig_;
    QRectF frameRect_;
    // Used until a header record brings a plausible resolution.
    double dpiX_ = 96, dpiY_ = 96;
    State state_;
    // Saved states with the index their record gave them. Restores look for that index and do not
    // simply pop the top.
    std::vector<std::pair<uint32_t, State>> stack_;
    std::array<Object, kObjectSlots> objects_;
    std::optional<Pending> pending_;
    bool seen_ = false;
    bool eof_ = false;
};

QTransform Player::Page() const
{
    // Each axis has its own resolution in the header, hence two scales. A scale that is not
    // positive becomes 1, which keeps the matrix invertible for BeginContainer.
    const double sx = PixelsPerUnit(state_.pageUnit, dpiX_) * state_.pageScale;
    const double sy = PixelsPerUnit(state_.pageUnit, dpiY_) * state_.pageScale;
    return QTransform::fromScale(sx > 0 ? sx : 1, sy > 0 ? sy : 1);
}

double Player::WorldLength(double v, uint32_t unit) const
{
    // A length already in world units needs no conversion. Otherwise it goes to pixels and back
    // through the page scale: a length of 3 in a unit of 4 pixels, on a page of 2 pixels per unit,
    // is 3 * 4 / 2 = 6 world units.
    if (unit == kUnitWorld) return v;
    const double page = PixelsPerUnit(state_.pageUnit, dpiY_) * state_.pageScale;
    const double px = PixelsPerUnit(unit, dpiY_);
    // Written as negated comparisons so that NaN is caught along with zero and negative values;
    // the length is then used unchanged.
    if (!(page > 0) || !(px > 0)) return v;
    return v * px / page;
}

void Player::Prepare(const QTransform& extra)
{
    // Called before each drawing operation rather than when a state record arrives, so state
    // records need only change state_. The clip is not touched here.
    p_.setTransform(extra * ToRef() * frame_ * orig_);
    p_.setRenderHint(QPainter::Antialiasing, state_.antialias);
    const bool textAa = state_.textHint == 0 ? options_.textAntialias : state_.textHint > 2;
    p_.setRenderHint(QPainter::TextAntialiasing, textAa);
    p_.setRenderHint(QPainter::SmoothPixmapTransform, state_.smoothImages);
    p_.setCompositionMode(state_.sourceCopy ? QPainter::CompositionMode_Source
                                            : QPainter::CompositionMode_SourceOver);
    // Fills and strokes are passed their brush or pen directly. Text is drawn with the painter's
    // pen, so text code has to set one after calling Prepare.
    p_.setPen(Qt::NoPen);
    p_.setBrush(Qt::NoBrush);
}

void Player::ApplyClip()
{
    // Back to the caller's clip, then ours inside it.
    p_.restore();
    // Reopens at once the level just popped, so that the next call finds it again. The restore
    // also undoes transform, pen, font and modes, so call Prepare again before drawing. It must
    // run only when Run's inner save is the painter's top level.
    p_.save();
    if (state_.clip) {
        // The clip path is in reference-device pixels, so world and page must stay out of the
        // transform used to set it.
        p_.setTransform(frame_ * orig_);
        p_.setClipPath(*state_.clip, Qt::IntersectClip);
    }
}

void Player::Combine(const QPainterPath* ref, int mode)
{
    // `ref` null: the infinite area.
    std::optional<QPainterPath>& clip = state_.clip;
    // Xor, exclude and complement need two real outlines, so an unset clip or a null `ref` is
    // replaced by the big square.
    const QPainterPath cur = clip ? *clip : Everything();
    const QPainterPath add = ref ? *ref : Everything();
    switch (mode) {
        case kReplace:
            clip = ref ? std::optional(*ref) : std::nullopt;
            break;
        case kIntersect:
            // Intersecting with the infinite area changes nothing, and with no clip set yet the
            // new area becomes the clip as it is.
            if (ref) clip = clip ? clip->intersected(*ref) : *ref;
            break;
        case kUnion:
            // If either side is infinite the union is too, and that is expressed by having no
            // clip, not by the big square.
            if (!ref || !clip)
                clip.reset();
            else
                clip = clip->united(*ref);
            break;
        case kXor:
            // Everything in either area less what is in both: 0 to 10 combined with 5 to 15 leaves
            // 0 to 5 and 10 to 15.
            clip = cur.united(add).subtracted(cur.intersected(add));
            break;
        case kExclude:
            clip = cur.subtracted(add);
            break;
        case kComplement:
            // The reverse of exclude: what lies in the new area but not in the current one. An
            // area emptied this way stays a set but empty path; nullopt would mean no limit.
            clip = add.subtracted(cur);
            break;
        // The mode comes from four bits of the flags, so 6 to 15 can occur; they leave the clip as
        // it was.
        default:
            return;
    }
    ApplyClip();
}

bool Player::BrushFor(uint16_t flags, uint32_t id, Brush& out) const
{
    // With the flag set, the id field is itself the colour as 0xAARRGGBB: 0x80FF0000 is red at
    // about half opacity. Otherwise it names an object slot.
    if (flags & kFlagS) {
        out = Brush{};
        out.color = QColor::fromRgba(id);
        return true;
    }
    const Brush* b = Get<Brush>(id);
    if (!b) return false;
    // Copied out, so callers handle a colour given in the record and a stored brush alike.
    out = *b;
    return true;
}

void Player::Fill(const QPainterPath& path, const Brush& b)
{
    // Must come first: the hatch and path-gradient cases read the painter's transform below, and
    // it has to be the one this fill uses.
    Prepare();
    switch (b.kind) {
        case Brush::kSolid:
            p_.fillPath(path, b.color);
            return;
        case Brush::kHatch: {
            const Gdiplus::HatchBrush h(Gdiplus::HatchStyle(b.hatchStyle), b.fore.rgba(), b.back.rgba());
            p_.fillPath(path, h.ToQBrush(p_.transform()));
            return;
        }
        case Brush::kTexture: {
            QBrush qb(b.texture);
            qb.setTransform(b.transform);
            p_.fillPath(path, qb);
            return;
        }
        case Brush::kLinearGradient: {
            // The gradient runs along x from the left to the right edge of the brush's rectangle;
            // any slant comes from the brush transform set below.
            QLinearGradient g(QPointF(b.rect.left(), b.rect.top()), QPointF(b.rect.right(), b.rect.top()));
            g.setStops(b.stops);
            // Flipping tiles in y does not alter a gradient that varies along x alone, so
            // TileFlipY repeats just as Tile does. Modes that flip in x become a reflection.
            g.setSpread(b.wrap == Gdiplus::WrapModeClamp ? QGradient::PadSpread
                        : b.wrap == Gdiplus::WrapModeTile || b.wrap == Gdiplus::WrapModeTileFlipY
                            ? QGradient::RepeatSpread
                            : QGradient::ReflectSpread);
            QBrush qb(g);
            qb.setTransform(b.transform);
            p_.fillPath(path, qb);
            return;
        }
        case Brush::kPathGradient: {
            if (!b.pathGradient) return;
            // Shaded per device pixel the shape may touch, then painted through
            // the shape so its edges keep their smoothing.
            const QTransform dev = p_.transform();
            const QSize target = p_.device() ? QSize(p_.device()->width(), p_.device()->height()) : QSize();
            // The shaded area is the shape's device bounds, widened by a pixel for smoothed edges
            // and cut to the device, so a huge shape costs no more than the device's own pixels.
            const QRectF area = dev.map(path)
                                    .boundingRect()
                                    .adjusted(-1, -1, 1, 1)
                                    .intersected(QRectF(QPointF(0, 0), QSizeF(target)));
            // A broken transform can give infinite or NaN bounds, which must not reach the
            // conversion to integers.
            if (!std::isfinite(area.width()) || !std::isfinite(area.height()) || area.isEmpty()) return;
            const QRect box = area.toAlignedRect().intersected(QRect(QPoint(0, 0), target));
            // The product is taken in 64 bits because a box of 50000 by 50000 already exceeds a
            // 32-bit int.
            if (box.isEmpty() || int64_t(box.width()) * box.height() > kMaxImagePixels) return;
            bool invertible = false;
            // b.transform * dev leads from brush coordinates to device pixels; its inverse lets
            // each pixel ask the gradient for its colour.
            const QTransform inv = (b.transform * dev).inverted(&invertible);
            if (!invertible) return;
            QImage shade(box.size(), QImage::Format_ARGB32_Premultiplied);
            if (shade.isNull()) return;
            for (int y = 0; y < box.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(shade.scanLine(y));
                for (int x = 0; x < box.width(); ++x) {
                    // Samples at the pixel's centre, hence the added 0.5.
                    const QPointF w = inv.map(QPointF(box.x() + x + 0.5, box.y() + y + 0.5));
                    // The image format holds premultiplied colours, so the gradient's colour has
                    // to be converted before it is stored.
                    row[x] = qPremultiply(b.pathGradient->ColorAt(w.x(), w.y()));
                }
            }
            QBrush qb(shade);
            // The painter applies dev to the brush as well, so its inverse is built in to cancel
            // it and image pixels land one to one on device pixels. With the box at (40, 30),
            // image pixel (0, 0) covers device pixel (40, 30). dev can be inverted here because
            // its product with the brush transform could.
            qb.setTransform(QTransform::fromTranslate(box.x(), box.y()) * dev.inverted());
            p_.fillPath(path, qb);
            return;
        }
    }
}

void Player::Stroke(const QPainterPath& path, uint32_t penId)
{
    const Pen* pen = Get<Pen>(penId);
    if (!pen) return;
    // The width is in world units because the painter's transform scales the stroke along with the
    // path.
    const double width = WorldLength(pen->width, pen->unit) * pen->transformScale;
    // A width of 0 gives Qt's cosmetic pen, a line one pixel wide under any scale.
    QPen qp(Qt::black, width > 0 ? width : 0);
    if (pen->brush.kind == Brush::kSolid) qp.setColor(pen->brush.color);
    static constexpr Qt::PenCapStyle kCaps[] = {Qt::FlatCap, Qt::SquareCap, Qt::RoundCap, Qt::FlatCap};
    // Qt has one cap for line ends and dashes alike: a dashed line takes its
    // dash cap, which most of its ends have.
    const int cap = pen->lineStyle != 0 ? pen->dashCap : pen->startCap;
    // The cap number comes from the file, so it is checked before it indexes the table.
    qp.setCapStyle(cap >= 0 && cap < 4 ? kCaps[cap] : Qt::FlatCap);
    static constexpr Qt::PenJoinStyle kJoins[] = {Qt::MiterJoin, Qt::BevelJoin, Qt::RoundJoin,
                                                  Qt::SvgMiterJoin};
    qp.setJoinStyle(pen->join < 4 ? kJoins[pen->join] : Qt::MiterJoin);
    // Must follow setJoinStyle, as the conversion depends on the join the pen now has.
    qp.setMiterLimit(Gdiplus::QtMiterLimit(qp.joinStyle(), std::clamp(pen->miterLimit, 1.0f, 100.0f)));
    std::vector<qreal> dashes;
    // Dash and gap lengths alternate and count in pen widths, as Qt takes them: {3, 1} on a pen 2
    // wide draws 6 and skips 2. Style 5 takes the lengths stored with the pen; a style not listed
    // draws a solid line.
    switch (pen->lineStyle) {
        case 1:
            dashes = {3, 1};
            break;
        case 2:
            dashes = {1, 1};
            break;
        case 3:
            dashes = {3, 1, 1, 1};
            break;
        case 4:
            dashes = {3, 1, 1, 1, 1, 1};
            break;
        case 5:
            dashes = pen->dashes;
            break;
        default:
            break;
    }
    if (!dashes.empty()) {
        // Lengths from the file may be zero, negative or huge; the lower bound keeps the pattern
        // advancing along the line.
        for (qreal& d : dashes) d = std::clamp<qreal>(d, 0.01, 1.0e4);
        // Qt wants pairs of dash and gap, so an odd list repeats its last entry: {2, 1, 4} becomes
        // {2, 1, 4, 4}.
        if (dashes.size() % 2) dashes.push_back(dashes.back());
        qp.setDashPattern(QList<qreal>(dashes.begin(), dashes.end()));
        qp.setDashOffset(pen->dashOffset);
    }
    if (pen->brush.kind == Brush::kSolid) {
        Prepare();
        p_.strokePath(path, qp);
        return;
    }
    // Other brushes paint the outline of the stroke.
    if (!(width > 0)) qp.setWidthF(1 / std::max(1e-6, std::sqrt(std::fabs(p_.transform().determinant()))));
    // The stroker works in the path's own coordinates, so the outline comes out in world units and
    // Fill can map it like any other path.
    QPainterPathStroker stroker(qp);
    Fill(stroker.createStroke(path), pen->brush);
}

bool Player::Drawable(double fontScale, const QTransform& glyphs) const
{
    // Glyphs larger than any picture would hold (a damaged size) are not
    // drawn. Measured by the mapping's largest stretch (its larger singular
    // value), so a squeezed or sheared mapping cannot hide a glyph stretched
    // another way; one that squeezes a thousandfold more one way than the
    // other leaves glyphs no rasteriser draws (Qt would ask FreeType for a
    // bitmap of the stretched glyph and fail on it).
    if (!(fontScale > 0)) return false;
    // Has to be the same product that Prepare will set for these glyphs, or the check would
    // measure another mapping.
    const QTransform t = glyphs * ToRef() * frame_ * orig_;
    // sum is the total of the squared singular values and det their product, which is enough to
    // solve for the larger one. A scale of 3 by 4 gives sum 25 and det 12; sqrt(625 - 576) = 7,
    // (25 + 7) / 2 = 16, and its root is 4.
    const double sum = t.m11() * t.m11() + t.m12() * t.m12() + t.m21() * t.m21() + t.m22() * t.m22();
    const double det = std::fabs(t.determinant());
    // Rounding can push the difference slightly below zero when both stretches are equal; the max
    // keeps the square root from giving NaN.
    const double big = std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2);
    // det / big is the smaller stretch. The negated comparisons also turn away NaN.
    if (!std::isfinite(big) || !(big > 0) || !(det / big * 1000 >= big)) return false;
    // Glyphs are made at 64 pixels, so the mapping may enlarge them by less than 1562.5 times.
    return big * kFontPixels < 1.0e5;
}

QFont Player::MakeFont(const Font& f, double& scale) const
{
    // Qt sizes fonts in whole pixels: draw at a fixed size and scale.
    QFont font(f.family);
    font.setPixelSize(kFontPixels);
    font.setBold(f.style & 1);
    font.setItalic(f.style & 2);
    font.setUnderline(f.style & 4);
    font.setStrikeOut(f.style & 8);
    // Hinting would fit the glyphs to the pixel grid of the fixed size, which is not the size they
    // are shown at.
    font.setHintingPreference(QFont::PreferNoHinting);
    // World units per font pixel: an em of 16 world units gives 16 / 64 = 0.25. A zero or negative
    // em size ends up in this factor, so callers must pass it through Drawable before dividing by
    // it.
    scale = WorldLength(f.emSize, f.unit) / kFontPixels;
    return font;
}

void Player::DrawString(uint16_t flags, Reader& r)
{
    const uint32_t brushId = r.U32();
    const uint32_t formatId = r.U32();
    const uint32_t length = r.U32();
    const QRectF layout = r.RectF();
    // Checks that the record really holds this many 2-byte units, so a damaged length cannot make
    // the loop read past the data.
    if (!r.Has(length, 2)) return;
    const uint8_t* s = r.Take(size_t(length) * 2);
    QString text;
    // Builds each UTF-16 unit from two little-endian bytes, independent of the data's alignment.
    for (uint32_t i = 0; i < length; ++i) text += QChar(char16_t(s[2 * i] | s[2 * i + 1] << 8));
    const Font* font = Get<Font>(flags & 0xFF);
    Brush brush;
    if (!font || !BrushFor(flags, brushId, brush)) return;
    double scale = 0;
    const QFont qf = MakeFont(*font, scale);
    // Must stay ahead of the divisions by scale below, since it rejects zero, negative and NaN
    // scales.
    if (!Drawable(scale, QTransform::fromScale(scale, scale))) return;
    // Keeps its defaults when the id names no string format.
    StringFormat fmt;
    if (const StringFormat* f = Get<StringFormat>(formatId)) fmt = *f;
    constexpr uint32_t kVertical = 0x2, kNoWrap = 0x1000, kNoClip = 0x4000;
    int align = fmt.align == 1 ? Qt::AlignHCenter : fmt.align == 2 ? Qt::AlignRight : Qt::AlignLeft;
    align |= fmt.lineAlign == 1 ? Qt::AlignVCenter : fmt.lineAlign == 2 ? Qt::AlignBottom : Qt::AlignTop;
    // Scaled layout box; an empty side has no limit and lines up on its edge.
    QRectF box(layout.x() / scale, layout.y() / scale, layout.width() / scale, layout.height() / scale);
    const bool vertical = fmt.flags & kVertical;
    // Vertical text is laid out in a box turned on its side, with width and height swapped. It
    // starts at the origin because the transform built further down places it.
    if (vertical) box = QRectF(0, 0, box.height(), box.width());
    // Margins in ems; the font is made kFontPixels to the em.
    const double margins = (fmt.leadingMargin + fmt.trailingMargin) * kFontPixels;
    // Margins narrow the box only where it has room for them. A box that is narrower but not empty
    // keeps its full width, and one without width just starts after the leading margin.
    if (box.width() > margins)
        box.adjust(fmt.leadingMargin * kFontPixels, 0, -fmt.trailingMargin * kFontPixels, 0);
    else if (box.width() <= 0)
        box.translate(fmt.leadingMargin * kFontPixels, 0);
    constexpr double kFar = 1.0e5;
    bool unbounded = false;
    if (box.width() <= 0) {
        // Places a very wide box so that the alignment edge falls on the layout's x: left-aligned
        // text has the box begin there, centred text has it reach 50000 to each side,
        // right-aligned text has it end there. setWidth then keeps the new left edge.
        box.setLeft(box.left() - (fmt.align == 1 ? kFar / 2 : fmt.align == 2 ? kFar : 0));
        box.setWidth(kFar);
        unbounded = true;
    }
    if (box.height() <= 0) {
        // The same for height: the box begins at, surrounds or ends at the layout's y, depending
        // on the line alignment.
        box.setTop(box.top() - (fmt.lineAlign == 1 ? kFar / 2 : fmt.lineAlign == 2 ? kFar : 0));
        box.setHeight(kFar);
        unbounded = true;
    }
    // Wrapping needs a real width and clipping a real box, so a layout with either side empty gets
    // neither.
    if (!(fmt.flags & kNoWrap) && !unbounded) align |= Qt::TextWordWrap;
    QTransform extra = QTransform::fromScale(scale, scale);
    // The turn by 90 degrees sends the text's x down the page and its y to the left, so the box's
    // origin lands on the layout's top-right corner and further lines follow leftwards.
    if (vertical)  // lines run down the page from the box's right edge
        extra = QTransform::fromScale(scale, scale) * QTransform().rotate(90) *
                QTransform::fromTranslate(layout.right(), layout.top());
    Prepare(extra);
    // Set after Prepare because the box is in font pixels, the coordinates that `extra` maps.
    if (!(fmt.flags & kNoClip) && !unbounded) p_.setClipRect(box, Qt::IntersectClip);
    p_.setFont(qf);
    if (brush.kind == Brush::kSolid) {
        p_.setPen(brush.color);
        p_.drawText(box, align, text);
    } else {
        QPainterPath path;
        const QFontMetricsF fm(qf);
        const QRectF ink = fm.boundingRect(box, align, text);
        path.addText(ink.left(), ink.top() + fm.ascent(), qf, text);
        // Fill calls Prepare without `extra`, so the outline is first mapped to world units. The
        // clip to the box stays in force, since Prepare leaves the clip alone.
        Fill(extra.map(path), brush);
    }
    // Takes the clip to the layout box off again; without this it would also cut the records that
    // follow.
    if (!(fmt.flags & kNoClip) && !unbounded) ApplyClip();
}

void Player::DrawDriverString(uint16_t flags, Reader& r)
{
    constexpr uint32_t kCmapLookup = 0x1, kRealizedAdvance = 0x4;
    const uint32_t brushId = r.U32();
    const uint32_t options = r.U32();
    const uint32_t hasMatrix = r.U32();
    const uint32_t count = r.U32();
    // Each glyph takes 10 bytes: a 2-byte code and a position of two 4-byte floats. The check
    // comes before the vector is sized, so a damaged count cannot cause a huge allocation.
    if (!r.Has(count, 10)) return;
    std::vector<quint32> glyphs(count);
    for (auto& g : glyphs) g = r.U16();
    std::vector<QPointF> pos = ReadPoints(r, count, false, false);
    // Stays the identity when the record carries no matrix.
    QTransform m;
    if (hasMatrix) m = r.Matrix();
    const Font* font = Get<Font>(flags & 0xFF);
    Brush brush;
    // One test for the whole record, after all fields have been read. The count must not be 0
    // because pos[0] is used below.
    if (!r.ok() || !font || !BrushFor(flags, brushId, brush) || count == 0) return;
    double scale = 0;
    const QFont qf = MakeFont(*font, scale);
    if (!Drawable(scale, QTransform::fromScale(scale, scale) * m)) return;
    Prepare(QTransform::fromScale(scale, scale) * m);
    p_.setFont(qf);
    p_.setPen(brush.kind == Brush::kSolid ? brush.color : QColor(Qt::black));
    // With this option the codes are UTF-16 units to be looked up in the font; without it they are
    // glyph indexes, drawn as a glyph run.
    if (options & kCmapLookup) {
        QString text;
        for (quint32 g : glyphs) text += QChar(char16_t(g));
        // Only the first position is given to the painter here and the font's own advances place
        // the rest; otherwise each character goes to its own position.
        if (options & kRealizedAdvance) {
            // Positions are in world units but the painter now works in font pixels. With a scale
            // of 0.25, x = 10 is passed as 40 and lands on 10 again.
            p_.drawText(pos[0] / scale, text);
        } else {
            for (uint32_t i = 0; i < count; ++i) p_.drawText(pos[i] / scale, text.mid(i, 1));
        }
        return;
    }
    QGlyphRun run;
    run.setRawFont(QRawFont::fromFont(qf));
    run.setGlyphIndexes(QList<quint32>(glyphs.begin(), glyphs.end()));
    QList<QPointF> at;
    for (const QPointF& q : pos) at.push_back(q / scale);
    run.setPositions(at);
    p_.drawGlyphRun(QPointF(0, 0), run);
}

void Player::DrawImage(const Image& img, const QRectF& src, const QTransform& srcToWorld)
{
    Prepare(srcToWorld);
    if (!img.bitmap.isNull()) {
        // The painter works in source coordinates after Prepare(srcToWorld), so the same rectangle
        // serves as target and source and the transform does the stretching.
        p_.drawImage(src, img.bitmap, src);
        return;
    }
    if (img.metafile.isEmpty() || depth_ >= kMaxDepth) return;
    // This handle is owned here, so every path after the null check has to reach DeleteEnhMetaFile
    // below.
    HENHMETAFILE inner = SetEnhMetaFileBits(img.metafile);
    if (!inner) return;
    // The nested playback takes the painter as it stands now, transform and clip included, as its
    // caller's state; the matching restore undoes the clip to the source rectangle.
    p_.save();
    p_.setClipRect(src, Qt::IntersectClip);
    if (ReadEmfPlusInfo(inner).present) {
        // playGdi is not handed on: it is called with record indexes of the outer metafile, which
        // mean nothing in the inner one.
        EmfPlusPlayOptions o;
        o.antialias = options_.antialias;
        o.textAntialias = options_.textAntialias;
        o.smoothImages = options_.smoothImages;
        Player(p_, inner, o, depth_ + 1).Run(img.bounds);
    } else {
        PlayEnhMetaFileWithPainter(p_, inner, img.bounds, 0, inner->records.size());
    }
    p_.restore();
    DeleteEnhMetaFile(inner);
}

bool Player::Append(Reader& r)
{
    // A chunk may end in up to 3 bytes of padding past the stated total;
    // more than that is damage, and the object is dropped.
    const size_t n = r.left();
    const uint64_t have = uint64_t(pending_->data.size());
    // Example with a total of 10 and 8 bytes held: a chunk of 4 makes 12, within 10 + 3, so it is
    // accepted and 2 of its bytes are kept. A chunk of 6 makes 14 and drops the object. After
    // false, pending_ is empty and must not be used.
    if (have + n > uint64_t(pending_->total) + 3) {
        pending_.reset();
        return false;
    }
    const size_t keep =
        size_t(std::min<uint64_t>(n, pending_->total - std::min<uint64_t>(have, pending_->total)));
    pending_->data.append(reinterpret_cast<const char*>(r.Take(n)), qsizetype(keep));
    return true;
}

void Player::ObjectRecord(uint16_t flags, Reader r)
{
    // The low byte is the slot and the next seven bits are the object type: flags 0x0305 mean type
    // 3 in slot 5.
    const uint32_t id = flags & 0xFF;
    const uint32_t type = (flags >> 8) & 0x7F;
    if (flags & kObjectContinued) {
        // Continued pieces carry the object's full size before their data. A piece that differs
        // from the pending object in slot, type or size starts a new one, and the old one is lost.
        const uint32_t total = r.U32();
        if (!r.ok()) return;
        if (!pending_ || pending_->id != id || pending_->type != type || pending_->total != total)
            pending_ = Pending{id, type, total, {}};
        if (!Append(r)) return;
        // Parsing starts as soon as all bytes are there, even if this piece still has the
        // continued flag.
        if (uint64_t(pending_->data.size()) < total) return;
    } else if (pending_ && pending_->id == id && pending_->type == type) {
        // A piece without the flag but for the same slot and type is the last one. It has no size
        // in front, and the object is parsed with whatever has arrived.
        if (!Append(r)) return;
    } else {
        // Any other complete object ends the gathering of the pending one.
        pending_.reset();
        if (id >= kObjectSlots) return;
        // If parsing fails, the slot keeps the object it had.
        if (std::optional<Object> obj = ParseObject(type, r)) objects_[id] = std::move(*obj);
        return;
    }
    // Moved to a local before the reset, as the reader below points into these bytes.
    const Pending whole = std::move(*pending_);
    pending_.reset();
    if (id >= kObjectSlots) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(whole.data.constData());
    if (std::optional<Object> obj = ParseObject(type, Reader(bytes, size_t(whole.data.size()))))
        objects_[id] = std::move(*obj);
}

// The reader is a copy, so reading here never moves the caller's place in the comment. Most cases
// read all their fields first and test r.ok() once, so a truncated record is dropped rather than
// drawn in part.
void Player::Record(uint16_t type, uint16_t flags, Reader r)
{
    const bool compressed = flags & kFlagC;
    const bool relative = flags & kFlagP;
    auto fillWith = [&](uint32_t brushId, const QPainterPath& path) {
        Brush b;
        if (BrushFor(flags, brushId, b)) Fill(path, b);
    };
    auto rectAt = [&]() {
        const std::vector<QRectF> rc = ReadRects(r, 1, compressed);
        return rc.empty() ? QRectF() : rc[0];
    };
    switch (type) {
        case kObject:
            ObjectRecord(flags, r);
            return;
        case kClear: {
            const QColor c = r.Argb();
            if (!r.ok()) return;
            // The frame rectangle is in reference-device pixels, so world and page are left out.
            // The clip stays in force.
            p_.setTransform(frame_ * orig_);
            // Replaces what is there, alpha included, so clearing to a transparent colour really
            // empties the area. The next Prepare sets the mode back.
            p_.setCompositionMode(QPainter::CompositionMode_Source);
            p_.fillRect(frameRect_, c);
            return;
        }
        case kFillRects: {
            const uint32_t brushId = r.U32();
            const uint32_t count = r.U32();
            QPainterPath path;
            for (const QRectF& rc : ReadRects(r, count, compressed)) path.addRect(rc);
            if (r.ok()) fillWith(brushId, path);
            return;
        }
        case kDrawRects: {
            const uint32_t count = r.U32();
            QPainterPath path;
            for (const QRectF& rc : ReadRects(r, count, compressed)) path.addRect(rc);
            if (r.ok()) Stroke(path, flags & 0xFF);
            return;
        }
        case kFillPolygon: {
            const uint32_t brushId = r.U32();
            const uint32_t count = r.U32();
            const std::vector<QPointF> pts = ReadPoints(r, count, compressed, relative);
            QPainterPath path;
            path.addPolygon(QPolygonF(QList<QPointF>(pts.begin(), pts.end())));
            path.closeSubpath();
            if (r.ok() && pts.size() >= 3) fillWith(brushId, path);
            return;
        }
        case kDrawLines: {
            const uint32_t count = r.U32();
            const std::vector<QPointF> pts = ReadPoints(r, count, compressed, relative);
            if (!r.ok() || pts.size() < 2) return;
            QPainterPath path;
            path.addPolygon(QPolygonF(QList<QPointF>(pts.begin(), pts.end())));
            if (flags & kFlagClosed) path.closeSubpath();
            Stroke(path, flags & 0xFF);
            return;
        }
        case kFillEllipse: {
            const uint32_t brushId = r.U32();
            const QRectF rc = rectAt();
            QPainterPath path;
            path.addEllipse(rc);
            if (r.ok()) fillWith(brushId, path);
            return;
        }
        case kDrawEllipse: {
            const QRectF rc = rectAt();
            QPainterPath path;
            path.addEllipse(rc);
            if (r.ok()) Stroke(path, flags & 0xFF);
            return;
        }
        case kFillPie: {
            const uint32_t brushId = r.U32();
            // Declarators of one declaration are evaluated from left to right, so start is read
            // before sweep, as stored.
            const float start = r.Real(), sweep = r.Real();
            const QRectF rc = rectAt();
            if (r.ok()) fillWith(brushId, ArcPath(rc, start, sweep, true));
            return;
        }
        case kDrawPie:
        case kDrawArc: {
            const float start = r.Real(), sweep = r.Real();
            const QRectF rc = rectAt();
            if (r.ok()) Stroke(ArcPath(rc, start, sweep, type == kDrawPie), flags & 0xFF);
            return;
        }
        case kFillRegion: {
            const uint32_t brushId = r.U32();
            const Region* rg = Get<Region>(flags & 0xFF);
            if (r.ok() && rg) fillWith(brushId, rg->infinite ? Everything() : rg->path);
            return;
        }
        case kFillPath: {
            const uint32_t brushId = r.U32();
            const QPainterPath* path = Get<QPainterPath>(flags & 0xFF);
            if (r.ok() && path) fillWith(brushId, *path);
            return;
        }
        case kDrawPath: {
            // Here the flags name the path and the data names the pen; the other outline records
            // carry their pen in the flags.
            const uint32_t penId = r.U32();
            const QPainterPath* path = Get<QPainterPath>(flags & 0xFF);
            if (r.ok() && path) Stroke(*path, penId);
            return;
        }
        case kFillClosedCurve: {
            const uint32_t brushId = r.U32();
            const float tension = r.Real();
            const uint32_t count = r.U32();
            const std::vector<QPointF> pts = ReadPoints(r, count, compressed, relative);
            if (!r.ok() || pts.size() < 3) return;
            QPainterPath path = Cardinal(pts, tension, true, 0, pts.size());
            path.setFillRule((flags & kFlagWinding) ? Qt::WindingFill : Qt::OddEvenFill);
            fillWith(brushId, path);
            return;
        }
        case kDrawClosedCurve: {
            const float tension = r.Real();
            const uint32_t count = r.U32();
            const std::vector<QPointF> pts = ReadPoints(r, count, compressed, relative);
            if (r.ok() && pts.size() >= 3) Stroke(Cardinal(pts, tension, true, 0, pts.size()), flags & 0xFF);
            return;
        }
        case kDrawCurve: {
            const float tension = r.Real();
            const uint32_t offset = r.U32();
            const uint32_t segments = r.U32();
            const uint32_t count = r.U32();
            const std::vector<QPointF> pts = ReadPoints(r, count, compressed, false);
            // Offset and segment count go in unchecked because Cardinal limits both.
            if (r.ok() && pts.size() >= 2)
                Stroke(Cardinal(pts, tension, false, offset, segments), flags & 0xFF);
            return;
        }
        case kDrawBeziers: {
            const uint32_t count = r.U32();
            const std::vector<QPointF> pts = ReadPoints(r, count, compressed, relative);
            if (!r.ok() || pts.size() < 4) return;
            QPainterPath path(pts[0]);
            // After the first point, each segment takes three more; leftovers that do not make a
            // full segment are dropped. Of 8 points, 7 are used, in two segments.
            for (size_t i = 1; i + 2 < pts.size(); i += 3) path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
            Stroke(path, flags & 0xFF);
            return;
        }
        case kDrawImage:
        case kDrawImagePoints: {
            r.U32();  // image attributes: not applied
            const int32_t unit = r.I32();
            QRectF src = r.RectF();
            QTransform toWorld;
            if (type == kDrawImage) {
                const QRectF dst = rectAt();
                if (!r.ok() || src.width() == 0 || src.height() == 0) return;
                // Moves the source corner to the origin, scales, then moves to the destination. A
                // source from x = 10 to 30 shown on 100 to 140 sends 30 to 20, then 40, then 140.
                toWorld = QTransform::fromTranslate(-src.x(), -src.y()) *
                          QTransform::fromScale(dst.width() / src.width(), dst.height() / src.height()) *
                          QTransform::fromTranslate(dst.x(), dst.y());
            } else {
                const uint32_t count = r.U32();
                const std::vector<QPointF> p = ReadPoints(r, count, compressed, relative);
                // The three points are the image of the source's corners, so any other count
                // cannot define the mapping; an empty source would divide by zero.
                if (!r.ok() || p.size() != 3 || src.width() == 0 || src.height() == 0) return;
                // The source's top-left, top-right and bottom-left corners land on the three points.
                const double m11 = (p[1].x() - p[0].x()) / src.width(),
                             m12 = (p[1].y() - p[0].y()) / src.width();
                const double m21 = (p[2].x() - p[0].x()) / src.height(),
                             m22 = (p[2].y() - p[0].y()) / src.height();
                // The offsets are solved so that the source's top-left corner, not the origin,
                // falls on the first point.
                toWorld = QTransform(m11, m12, m21, m22, p[0].x() - src.x() * m11 - src.y() * m21,
                                     p[0].y() - src.x() * m12 - src.y() * m22);
            }
            const Image* img = Get<Image>(flags & 0xFF);
            if (!img) return;
            // Source rectangles in other units than pixels are taken at 96 dpi.
            const double k = unit == kUnitPixel || unit == kUnitWorld ? 1 : PixelsPerUnit(uint32_t(unit), 96);
            // Turns the source rectangle into pixels and has the transform undo that first, so the
            // place in the world stays the same. With k = 2, a source of 10 to 20 becomes 20 to 40
            // and the transform halves it again.
            if (k > 0 && k != 1) {
                src = QRectF(src.x() * k, src.y() * k, src.width() * k, src.height() * k);
                toWorld = QTransform::fromScale(1 / k, 1 / k) * toWorld;
            }
            DrawImage(*img, src, toWorld);
            return;
        }
        case kDrawString:
            DrawString(flags, r);
            return;
        case kDrawDriverString:
            DrawDriverString(flags, r);
            return;
        case kSetAntiAliasMode:
            state_.antialias = flags & 1;
            return;
        case kSetTextRenderingHint:
            state_.textHint = flags & 0xFF;
            return;
        case kSetInterpolationMode:
            state_.smoothImages = (flags & 0xFF) != 5;
            return;
        case kSetCompositingMode:
            state_.sourceCopy = (flags & 0xFF) == 1;
            return;
        // These settings are recognised but have no effect on how anything is drawn here.
        case kSetRenderingOrigin:
        case kSetTextContrast:
        case kSetPixelOffsetMode:
        case kSetCompositingQuality:
            return;
        case kSave:
        case kBeginContainer:
        case kBeginContainerNoParams: {
            QRectF dst, src;
            if (type == kBeginContainer) {
                dst = r.RectF();
                src = r.RectF();
            }
            const uint32_t index = r.U32();
            // Save and container records share one stack. When it is full the record is ignored,
            // and for a container its transform is skipped too.
            if (!r.ok() || stack_.size() >= kMaxStack) return;
            // Pushed before the container changes anything, so EndContainer brings back the state
            // outside it.
            stack_.emplace_back(index, state_);
            if (type == kSave) return;
            // A container starts with its own identity world transform inside
            // what encloses it: its source rectangle shown on its destination.
            QTransform inner;
            if (type == kBeginContainer && src.width() != 0 && src.height() != 0) {
                const double k = PixelsPerUnit((flags >> 8) & 0xFF, dpiX_);
                // Converts lengths in the container's unit to the enclosing world units: a unit of
                // 4 pixels inside a page of 2 pixels per unit gives a factor of 2.
                const double ku = k > 0 ? k / (PixelsPerUnit(state_.pageUnit, dpiX_) * state_.pageScale) : 1;
                inner = QTransform::fromTranslate(-src.x(), -src.y()) *
                        QTransform::fromScale(dst.width() / src.width(), dst.height() / src.height()) *
                        QTransform::fromTranslate(dst.x(), dst.y()) * QTransform::fromScale(ku, ku);
            }
            const QTransform page = Page();
            // Later ToRef computes world * page * base. The inverted page at the front cancels
            // that page, so right after this step container coordinates go through inner and then
            // the whole mapping that held outside. A page transform set later inside the container
            // acts before all of this.
            state_.base = page.inverted() * inner * state_.world * page * state_.base;
            state_.world = QTransform();
            return;
        }
        case kRestore:
        case kEndContainer: {
            const uint32_t index = r.U32();
            if (!r.ok()) return;
            // Searches from the newest entry and drops it with everything saved after it, so saves
            // left open inside a container end with it. An unknown index changes nothing.
            for (size_t i = stack_.size(); i-- > 0;)
                if (stack_[i].first == index) {
                    // Must be copied before the resize destroys the entry.
                    state_ = stack_[i].second;
                    stack_.resize(i);
                    ApplyClip();
                    return;
                }
            return;
        }
        case kSetWorldTransform: {
            const QTransform m = r.Matrix();
            if (r.ok()) state_.world = m;
            return;
        }
        case kResetWorldTransform:
            state_.world = QTransform();
            return;
        case kMultiplyWorldTransform:
        case kTranslateWorldTransform:
        case kScaleWorldTransform:
        case kRotateWorldTransform: {
            QTransform m;
            if (type == kMultiplyWorldTransform) {
                m = r.Matrix();
            } else if (type == kTranslateWorldTransform) {
                const float dx = r.Real(), dy = r.Real();
                m = QTransform::fromTranslate(dx, dy);
            } else if (type == kScaleWorldTransform) {
                const float sx = r.Real(), sy = r.Real();
                m = QTransform::fromScale(sx, sy);
            } else {
                m.rotate(r.Real());
            }
            if (!r.ok()) return;
            // Row vectors: prepending applies the new matrix first.
            state_.world = (flags & kFlagAppend) ? state_.world * m : m * state_.world;
            return;
        }
        case kSetPageTransform: {
            const float scale = r.Real();
            const uint32_t unit = flags & 0xFF;
            // Refusing bad scales and units here keeps the current page transform in force; the
            // negated comparison also refuses NaN.
            if (!r.ok() || !(scale > 0) || unit == kUnitWorld || PixelsPerUnit(unit, 96) == 0) return;
            state_.pageUnit = unit;
            state_.pageScale = scale;
            return;
        }
        case kResetClip:
            state_.clip.reset();
            ApplyClip();
            return;
        case kSetClipRect: {
            const QRectF rc = r.RectF();
            if (!r.ok()) return;
            QPainterPath path;
            path.addRect(rc.normalized());
            // Mapped to reference-device pixels at once, so later changes to the world or page
            // transform do not move the clip.
            const QPainterPath ref = ToRef().map(path);
            // The combine mode sits in bits 8 to 11: flags 0x0100 give 1, an intersection.
            Combine(&ref, (flags >> 8) & 0xF);
            return;
        }
        case kSetClipPath: {
            const QPainterPath* path = Get<QPainterPath>(flags & 0xFF);
            if (!path) return;
            const QPainterPath ref = ToRef().map(*path);
            Combine(&ref, (flags >> 8) & 0xF);
            return;
        }
        case kSetClipRegion: {
            const Region* rg = Get<Region>(flags & 0xFF);
            if (!rg) return;
            if (rg->infinite) {
                Combine(nullptr, (flags >> 8) & 0xF);
                return;
            }
            const QPainterPath ref = ToRef().map(rg->path);
            Combine(&ref, (flags >> 8) & 0xF);
            return;
        }
        case kOffsetClip: {
            const float dx = r.Real(), dy = r.Real();
            // Without a clip the area is infinite, and moving it changes nothing.
            if (!r.ok() || !state_.clip) return;
            bool invertible = false;
            const QTransform inv = ToRef().inverted(&invertible);
            if (!invertible) return;
            // The offset is in world units, so the clip is taken back to world, moved and mapped
            // out again. Under a plain scale of 2, an offset of 5 moves it by 10 pixels.
            state_.clip = (inv * QTransform::fromTranslate(dx, dy) * ToRef()).map(*state_.clip);
            ApplyClip();
            return;
        }
        // The stroke-and-fill record names no path, pen or brush of EMF+'s own:
        // it works on a GDI path, which plays with the GDI records.
        case kStrokeFillPath:
        default:
            return;
    }
}

// Walks the EMF+ records packed into one comment. Expects a record that IsEmfPlusComment has
// accepted: its size is then at least 16, so size - 12 cannot wrap.
bool Player::PlayComment(const EmfRecord& rec, bool& getDC)
{
    const size_t cb = std::min<size_t>(EmfU32(rec.data + 8), rec.size - 12);
    // The stated length includes the 4-byte identifier, which is taken off to get the length of
    // the records.
    if (cb < 4) return false;
    const uint8_t* p = rec.data + 16;
    const size_t n = cb - 4;
    size_t off = 0;
    while (off + 12 <= n && !eof_) {
        const uint16_t type = EmfU16(p + off);
        const uint16_t flags = EmfU16(p + off + 2);
        const uint32_t size = EmfU32(p + off + 4);
        const uint32_t dataSize = EmfU32(p + off + 8);
        // A size below the 12-byte header would misplace the next record, and 0 would repeat this
        // one forever.
        if (size < 12 || size > n - off) break;  // the rest of this comment is damaged
        const Reader r(p + off + 12, std::min<size_t>(dataSize, size - 12));
        seen_ = true;
        if (type == kEndOfFile) {
            eof_ = true;
        } else if (type == kGetDC) {
            // Records after GetDC in the same comment are still played; Run starts the GDI range
            // at the record following the comment.
            getDC = true;
        } else if (type == kHeader) {
            // r is const, so the header is read through a copy. Its first two fields are skipped
            // to reach the resolutions.
            Reader h = r;
            h.U32();
            h.U32();
            const uint32_t dx = h.U32(), dy = h.U32();
            // Taken only if both values are plausible, as page scales and font sizes are derived
            // from them.
            if (h.ok() && dx > 0 && dy > 0 && dx < 100000 && dy < 100000) dpiX_ = dx, dpiY_ = dy;
        } else {
            Record(type, flags, r);
        }
        // Advances by the full size, which may include padding beyond the record's data.
        off += size;
    }
    return true;
}

bool IsEmfPlusComment(const EmfRecord& rec)
{
    // The size test has to come before the read of the identifier, which ends at byte 16.
    return rec.type == EMR_GDICOMMENT && rec.size >= 16 && EmfU32(rec.data + 12) == EMR_COMMENT_EMFPLUS;
}

bool Player::Run(const QRectF& dest)
{
    if (!mf_ || !p_.isActive()) return false;
    frameRect_ = EnhMetaFileFramePixels(mf_->header);
    // Guards the divisions below; the negated form also turns away NaN.
    if (!(frameRect_.width() > 0) || !(frameRect_.height() > 0) || !dest.isValid()) return false;
    // A frame of 200 by 100 at the origin shown on a 100 by 50 rectangle at (10, 10) sends pixel
    // (200, 100) to (110, 60).
    frame_ = QTransform::fromTranslate(-frameRect_.x(), -frameRect_.y()) *
             QTransform::fromScale(dest.width() / frameRect_.width(), dest.height() / frameRect_.height()) *
             QTransform::fromTranslate(dest.x(), dest.y());
    state_.antialias = options_.antialias;
    state_.smoothImages = options_.smoothImages;
    // This outer level gives the caller its painter back unchanged at the end.
    p_.save();
    p_.save();  // the level ApplyClip goes back to
    orig_ = p_.transform();
    // Where the GDI records after a GetDC begin; none when kNone (a plain
    // index: GCC's optimiser warns falsely about an optional here).
    constexpr size_t kNone = SIZE_MAX;
    size_t gdiFrom = kNone;
    size_t end = mf_->records.size();
    for (size_t i = 0; i < mf_->records.size() && !eof_; ++i) {
        const EmfRecord& rec = mf_->records[i];
        if (rec.type == EMR_EOF) {
            end = i;
            break;
        }
        // GDI records met here are passed over; they are played solely as a range after a GetDC,
        // through the caller's playGdi.
        if (!IsEmfPlusComment(rec)) continue;
        if (gdiFrom != kNone) {
            if (gdiFrom < i && options_.playGdi) {
                // Removes our clip, transform and modes first, so the GDI records play on the
                // painter as the caller set it up. The range runs from gdiFrom up to but not
                // including i.
                p_.restore();
                options_.playGdi(gdiFrom, i);
                p_.save();
                // The GDI records ended at this comment, so the EMF+ clip has to be put back
                // before its records draw.
                ApplyClip();
            }
            gdiFrom = kNone;
        }
        bool getDC = false;
        PlayComment(rec, getDC);
        if (getDC) gdiFrom = i + 1;
    }
    // A GetDC with no EMF+ comment after it: the remaining records up to EMR_EOF, or to the end of
    // the list, are GDI ones.
    if (gdiFrom != kNone && gdiFrom < end && options_.playGdi) {
        p_.restore();
        options_.playGdi(gdiFrom, end);
        // Keeps the levels balanced for the two restores that follow.
        p_.save();
    }
    p_.restore();
    p_.restore();
    return seen_;
}

}  // namespace

// Reads the EMF+ header without playing anything. It looks at the second record alone, the one
// right after the metafile's own header; `present` stays unset if anything there does not fit.
EmfPlusInfo ReadEmfPlusInfo(HENHMETAFILE mf)
{
    EmfPlusInfo info;
    if (!mf || mf->records.size() < 2) return info;
    const EmfRecord& rec = mf->records[1];
    if (!IsEmfPlusComment(rec)) return info;
    const size_t cb = std::min<size_t>(EmfU32(rec.data + 8), rec.size - 12);
    // 4 bytes of identifier, 12 of record header and 16 of header data must be there before the
    // fields below are read.
    if (cb < 4 + 12 + 16) return info;
    const uint8_t* p = rec.data + 16;
    const uint32_t size = EmfU32(p + 4);
    // 28 is the record header plus those 16 bytes. The record must also fit into the comment after
    // its identifier.
    if (EmfU16(p) != kHeader || size < 28 || size > cb - 4 || EmfU32(p + 8) < 16) return info;
    info.present = true;
    info.dual = EmfU16(p + 2) & kFlagDual;
    info.version = EmfU32(p + 12);
    info.video = EmfU32(p + 16) & 1;
    info.logicalDpiX = EmfU32(p + 20);
    info.logicalDpiY = EmfU32(p + 24);
    info.headerSize = size;
    return info;
}

bool PlayEmfPlusRecords(QPainter& painter, HENHMETAFILE mf, const QRectF& dest,
                        const EmfPlusPlayOptions& options)
{
    // The player lives for this one statement, so the references it holds to painter and options
    // stay valid throughout.
    return Player(painter, mf, options, 0).Run(dest);
}
