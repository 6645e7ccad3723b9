// Brushes of the anti-aliased surface: solid colours, the 53 hatch tiles,
// textures, linear gradients and the software path-gradient shader.

#include <algorithm>
#include <cmath>

#include <QtGui/QLinearGradient>

#include "platform/gfx/smooth_graphics.h"

namespace Gdiplus {

namespace {

// fromRgba keeps the alpha; the QColor constructor that takes a QRgb would make the colour opaque.
QColor ToQColor(ARGB c) { return QColor::fromRgba(static_cast<QRgb>(c)); }

// Gamma-corrected blends mix light, not stored values (gamma 2.2).
double ToLinear(int v) { return std::pow(v / 255.0, 2.2); }
// The inverse of ToLinear. Negative light is raised to 0 first, since a fractional power of a
// negative number is NaN. Half the light, 0.5, comes back as 186.
int FromLinear(double v)
{
    return std::clamp(int(std::lround(std::pow(std::max(v, 0.0), 1 / 2.2) * 255.0)), 0, 255);
}

// Blends from a at t = 0 to b at t = 1, with t held to that range. Alpha is a coverage and not
// light, so it is mixed linearly even when gamma is set. Halfway from black to white gives 128
// without gamma and 186 with it.
ARGB Mix(ARGB a, ARGB b, double t, bool gamma)
{
    t = std::clamp(t, 0.0, 1.0);
    auto lin = [&](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    auto gam = [&](int x, int y) { return FromLinear(ToLinear(x) + (ToLinear(y) - ToLinear(x)) * t); };
    const int al = lin(AlphaOf(a), AlphaOf(b));
    if (!gamma)
        return MakeARGB(al, lin(RedOf(a), RedOf(b)), lin(GreenOf(a), GreenOf(b)), lin(BlueOf(a), BlueOf(b)));
    return MakeARGB(al, gam(RedOf(a), RedOf(b)), gam(GreenOf(a), GreenOf(b)), gam(BlueOf(a), BlueOf(b)));
}

// Rows top first, bit 7 the left pixel; set bits take the foreground.
constexpr uint8_t kHatch[53][8] = {
    {0xFF, 0, 0, 0, 0, 0, 0, 0},                       // Horizontal
    {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // Vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // ForwardDiagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // BackwardDiagonal
    {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // Cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // DiagonalCross
    {0x80, 0, 0, 0, 0x08, 0, 0, 0},                    // 05Percent
    {0x80, 0, 0x08, 0, 0x80, 0, 0x08, 0},              // 10Percent
    {0x88, 0, 0x22, 0, 0x88, 0, 0x22, 0},              // 20Percent
    {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22},  // 25Percent
    {0xAA, 0x44, 0xAA, 0x11, 0xAA, 0x44, 0xAA, 0x11},  // 30Percent
    {0xAA, 0x54, 0xAA, 0x45, 0xAA, 0x54, 0xAA, 0x45},  // 40Percent
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},  // 50Percent
    {0xEE, 0x55, 0xBB, 0x55, 0xEE, 0x55, 0xBB, 0x55},  // 60Percent
    {0xEE, 0x77, 0xBB, 0x55, 0xEE, 0x77, 0xBB, 0x55},  // 70Percent
    {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD},  // 75Percent
    {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF},  // 80Percent
    {0x7F, 0xFF, 0xF7, 0xFF, 0x7F, 0xFF, 0xF7, 0xFF},  // 90Percent
    {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11},  // LightDownwardDiagonal
    {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88},  // LightUpwardDiagonal
    {0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99},  // DarkDownwardDiagonal
    {0x33, 0x66, 0xCC, 0x99, 0x33, 0x66, 0xCC, 0x99},  // DarkUpwardDiagonal
    {0xE0, 0x70, 0x38, 0x1C, 0x0E, 0x07, 0x83, 0xC1},  // WideDownwardDiagonal
    {0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC1, 0x83},  // WideUpwardDiagonal
    {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88},  // LightVertical
    {0xFF, 0, 0, 0, 0xFF, 0, 0, 0},                    // LightHorizontal
    {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA},  // NarrowVertical
    {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0},              // NarrowHorizontal
    {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC},  // DarkVertical
    {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0},              // DarkHorizontal
    {0, 0, 0x88, 0x44, 0x22, 0x11, 0, 0},              // DashedDownwardDiagonal
    {0, 0, 0x11, 0x22, 0x44, 0x88, 0, 0},              // DashedUpwardDiagonal
    {0xF0, 0, 0, 0, 0x0F, 0, 0, 0},                    // DashedHorizontal
    {0x80, 0x80, 0x80, 0x80, 0x08, 0x08, 0x08, 0x08},  // DashedVertical
    {0x80, 0x08, 0x40, 0x02, 0x10, 0x01, 0x20, 0x04},  // SmallConfetti
    {0xB1, 0x30, 0x03, 0x1B, 0xD8, 0xC0, 0x0C, 0x8D},  // LargeConfetti
    {0x81, 0x42, 0x24, 0x18, 0x81, 0x42, 0x24, 0x18},  // ZigZag
    {0, 0x18, 0xA4, 0x03, 0, 0x18, 0xA4, 0x03},        // Wave
    {0x01, 0x02, 0x04, 0x08, 0x18, 0x24, 0x42, 0x81},  // DiagonalBrick
    {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08},  // HorizontalBrick
    {0x88, 0x54, 0x22, 0x45, 0x88, 0x14, 0x22, 0x51},  // Weave
    {0xAA, 0x55, 0xAA, 0x55, 0xF0, 0xF0, 0xF0, 0xF0},  // Plaid
    {0, 0x10, 0x08, 0x10, 0, 0x01, 0x80, 0x01},        // Divot
    {0xAA, 0, 0x80, 0, 0x80, 0, 0x80, 0},              // DottedGrid
    {0x80, 0, 0x22, 0, 0x08, 0, 0x22, 0},              // DottedDiamond
    {0x03, 0x84, 0x48, 0x30, 0x0C, 0x02, 0x01, 0x01},  // Shingle
    {0xFF, 0x66, 0xFF, 0x99, 0xFF, 0x66, 0xFF, 0x99},  // Trellis
    {0x77, 0x89, 0x8F, 0x8F, 0x77, 0x98, 0xF8, 0xF8},  // Sphere
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // SmallGrid
    {0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33},  // SmallCheckerBoard
    {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F},  // LargeCheckerBoard
    {0x41, 0x22, 0x14, 0x08, 0x14, 0x22, 0x41, 0x80},  // OutlinedDiamond
    {0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x38, 0x10, 0},     // SolidDiamond
};

}  // namespace

Brush::~Brush() = default;

// A single colour looks the same under any transform, so the world is not needed.
QBrush SolidBrush::ToQBrush(const QTransform&) const { return QBrush(ToQColor(color_)); }

// ---------------------------------------------------------------- hatches

HatchBrush::HatchBrush(HatchStyle style, ARGB fore, ARGB back)
    : Brush(BrushTypeHatchFill), style_(style), fore_(fore), back_(back)
{
    // The fallback keeps style_ a valid row of kHatch, which Tile indexes without a check. The
    // status still tells the caller that the style was refused.
    if (style < HatchStyleMin || style > HatchStyleMax) {
        style_ = HatchStyleHorizontal;
        status_ = InvalidParameter;
    }
}

// The eight row bytes of a style, or null outside 0 to 52; the pointer is into the static table
// and is not to be freed.
const uint8_t* HatchBrush::Bits(int style) { return style >= 0 && style <= 52 ? kHatch[style] : nullptr; }

QImage HatchBrush::Tile() const
{
    // Plain ARGB32, because fore_ and back_ are not premultiplied; ToQBrush converts the finished
    // tile.
    QImage tile(8, 8, QImage::Format_ARGB32);
    const uint8_t* bits = kHatch[style_];
    for (int y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<QRgb*>(tile.scanLine(y));
        // The mask moves from bit 7 at x = 0 to bit 0 at x = 7, so a row byte of 0x88 puts the
        // foreground at x = 0 and x = 4.
        for (int x = 0; x < 8; ++x) row[x] = (bits[y] & (0x80 >> x)) ? fore_ : back_;
    }
    return tile;
}

// A painter applies its own transform on top of the brush's. With the inverse of the world here
// the two cancel, and the tile is neither scaled nor turned and starts at the device origin. For a
// world that cannot be inverted, Qt's inverted() returns the identity.
QBrush HatchBrush::ToQBrush(const QTransform& world) const
{
    QBrush b(Tile().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // Hatches keep to device pixels whatever the world transform.
    b.setTransform(world.inverted());
    return b;
}

// ---------------------------------------------------------------- textures

TextureBrush::TextureBrush(const Image* image, WrapMode wrap) : Brush(BrushTypeTextureFill), wrap_(wrap)
{
    // Refused before the image is read; texture_ stays null, which ToQBrush checks for.
    if (!image || image->GetWidth() == 0 || image->GetHeight() == 0) {
        status_ = InvalidParameter;
        return;
    }
    // The texture is taken and converted once, here, so that making a brush later needs no access
    // to the image.
    texture_ = image->Source(QRect(0, 0, int(image->GetWidth()), int(image->GetHeight())))
                   .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (texture_.isNull()) status_ = OutOfMemory;
}

QBrush TextureBrush::ToQBrush(const QTransform&) const
{
    // A default QBrush has no style and paints nothing, so a failed texture leaves the target as
    // it was.
    if (texture_.isNull()) return QBrush();
    return QBrush(texture_);
}

// ---------------------------------------------------------------- linear gradients

LinearGradientBrush::LinearGradientBrush(const Rect& rect, ARGB color1, ARGB color2, float angle,
                                         bool isAngleScalable)
    : Brush(BrushTypeLinearGradient),
      rect_(rect),
      c1_(color1),
      c2_(color2),
      angle_(angle),
      scalable_(isAngleScalable)
{
    if (rect.Width <= 0 || rect.Height <= 0) status_ = InvalidParameter;
}

Status LinearGradientBrush::SetGammaCorrection(bool on)
{
    gamma_ = on;
    return status_ = Ok;
}

Status LinearGradientBrush::SetWrapMode(WrapMode mode)
{
    // Clamp is refused and the earlier mode kept: ToQBrush turns wrap_ into a repeating or a
    // reflecting spread only.
    if (mode == WrapModeClamp) return status_ = InvalidParameter;
    wrap_ = mode;
    return status_ = Ok;
}

Status LinearGradientBrush::SetInterpolationColors(const ARGB* colors, const float* positions, int count)
{
    // The ends must be exactly 0 and 1, so that the segments ColorAt searches cover the whole
    // gradient. On refusal the earlier colours stay. Once accepted, the list takes the place of
    // c1_ and c2_.
    if (!colors || !positions || count < 2 || positions[0] != 0.0f || positions[count - 1] != 1.0f)
        return status_ = InvalidParameter;
    presetColors_.assign(colors, colors + count);
    presetPositions_.assign(positions, positions + count);
    return status_ = Ok;
}

// Picks the first segment whose end is not before t; the last segment also takes whatever lies
// beyond. With positions 0, 0.25 and 1, t = 0.4 falls in the second at (0.4 - 0.25) / 0.75 = 0.2.
// A segment of no width gives its right-hand colour, which avoids a division by zero.
ARGB LinearGradientBrush::ColorAt(double t) const
{
    if (presetColors_.empty()) return Mix(c1_, c2_, t, gamma_);
    for (size_t i = 1; i < presetPositions_.size(); ++i) {
        if (t <= presetPositions_[i] || i + 1 == presetPositions_.size()) {
            const double a = presetPositions_[i - 1], b = presetPositions_[i];
            return Mix(presetColors_[i - 1], presetColors_[i], b > a ? (t - a) / (b - a) : 1.0, gamma_);
        }
    }
    return presetColors_.back();
}

QBrush LinearGradientBrush::ToQBrush(const QTransform&) const
{
    // The gradient line runs at the angle (clockwise, y down) across the
    // rectangle so that its ends touch the farthest corners. A scalable
    // angle is taken in the unit square that is then stretched over the
    // rectangle, so 45 degrees always runs corner to corner.
    const double a = angle_ * M_PI / 180.0;
    // The line is worked out in a space whose origin is the rectangle's corner; the brush
    // transform at the end moves it, and for a scalable angle stretches it, into place.
    const double w = scalable_ ? 1.0 : rect_.Width;
    const double h = scalable_ ? 1.0 : rect_.Height;
    const double ux = std::cos(a), uy = std::sin(a);
    double lo = 0, hi = 0;
    const double cx[4] = {0, w, 0, w}, cy[4] = {0, 0, h, h};
    for (int i = 0; i < 4; ++i) {
        // The corner's distance from the centre along the gradient direction; the extremes become
        // the ends of the line. For 100 x 50 at 45 degrees, unscaled, they are about -53 and 53,
        // so the line runs from (12.5, -12.5) to (87.5, 62.5), with ends outside the rectangle.
        const double p = (cx[i] - w / 2) * ux + (cy[i] - h / 2) * uy;
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    QLinearGradient g(QPointF(w / 2 + lo * ux, h / 2 + lo * uy), QPointF(w / 2 + hi * ux, h / 2 + hi * uy));
    // Qt blends stored values linearly between stops, so two stops are exact for a plain blend.
    // Gamma or preset colours are sampled through ColorAt instead, at 33 evenly spaced stops.
    if (!gamma_ && presetColors_.empty()) {
        g.setColorAt(0, ToQColor(c1_));
        g.setColorAt(1, ToQColor(c2_));
    } else {
        constexpr int kStops = 32;  // a curve of light as straight pieces
        for (int i = 0; i <= kStops; ++i)
            g.setColorAt(double(i) / kStops, ToQColor(ColorAt(double(i) / kStops)));
    }
    // The flipping modes all become one reflection along the gradient line.
    g.setSpread(wrap_ == WrapModeTile ? QGradient::RepeatSpread : QGradient::ReflectSpread);
    QBrush b(g);
    // QTransform applies the call made last to the points first: they are scaled, then moved. For
    // a rectangle at (10, 20) of 100 x 50, the unit corner (1, 1) lands on (110, 70). The other
    // order would scale the offset too.
    QTransform t;
    t.translate(rect_.X, rect_.Y);
    if (scalable_) t.scale(rect_.Width, rect_.Height);
    b.setTransform(t);
    return b;
}

// ---------------------------------------------------------------- path gradients

PathGradientBrush::PathGradientBrush(const Point* pts, int count, WrapMode wrap)
    : Brush(BrushTypePathGradient), wrap_(wrap)
{
    if (!pts || count < 2) {
        status_ = InvalidParameter;
        return;
    }
    for (int i = 0; i < count; ++i) ring_.push_back({float(pts[i].X), float(pts[i].Y)});
    InitRing();
}

PathGradientBrush::PathGradientBrush(const GraphicsPath* path)
    : Brush(BrushTypePathGradient), wrap_(WrapModeClamp)
{
    if (!path || path->Path().isEmpty()) {
        status_ = InvalidParameter;
        return;
    }
    for (const QPolygonF& poly : path->Path().toSubpathPolygons()) {
        for (const QPointF& p : poly) ring_.push_back({float(p.x()), float(p.y())});
        break;  // the first figure bounds the gradient
    }
    // A closed figure repeats its first point at the end. The ring closes itself by index modulo
    // n, so the copy would add an edge of no length and a boundary point that needs a colour of
    // its own.
    if (ring_.size() > 1 && ring_.front().X == ring_.back().X && ring_.front().Y == ring_.back().Y)
        ring_.pop_back();
    InitRing();
}

// Both constructors end here once the ring is filled. It sets the defaults that SetCenterPoint and
// SetSurroundColors may replace later.
void PathGradientBrush::InitRing()
{
    if (ring_.size() < 2) {
        status_ = InvalidParameter;
        return;
    }
    // The centre point starts at the centroid of the boundary.
    double a2 = 0, cx = 0, cy = 0;
    const size_t n = ring_.size();
    for (size_t i = 0; i < n; ++i) {
        const PointF& p = ring_[i];
        const PointF& q = ring_[(i + 1) % n];
        // Twice the signed area of the triangle formed with the origin. The weighted sums divided
        // by three times the total give the centroid: for the square from (0, 0) to (4, 4) a2 is
        // 32 and cx is 192, so x is 192 / 96 = 2. Winding the other way flips both signs and
        // changes nothing.
        const double c = double(p.X) * q.Y - double(q.X) * p.Y;
        a2 += c;
        cx += (p.X + q.X) * c;
        cy += (p.Y + q.Y) * c;
    }
    // Points on one line enclose no area, and the division would fail; the mean of the points
    // serves instead, (2, 0) for (0, 0) and (4, 0).
    if (std::fabs(a2) > 1e-9) {
        centrePoint_ = {float(cx / (3 * a2)), float(cy / (3 * a2))};
    } else {
        double sx = 0, sy = 0;
        for (const PointF& p : ring_) sx += p.X, sy += p.Y;
        centrePoint_ = {float(sx / n), float(sy / n)};
    }
    // One entry stands for the whole boundary, opaque white until SetSurroundColors is called.
    surround_.assign(1, 0xFFFFFFFF);
}

Status PathGradientBrush::SetCenterColor(ARGB c)
{
    centre_ = c;
    return status_ = Ok;
}

Status PathGradientBrush::SetSurroundColors(const ARGB* colors, int* count)
{
    if (!colors || !count || *count <= 0 || size_t(*count) > ring_.size()) return status_ = InvalidParameter;
    surround_.assign(colors, colors + *count);
    // After this, surround_ holds either one colour or one for each ring point, which ColorAt
    // relies on when it indexes by edge. Three colours for five points give the last two points
    // the third colour.
    if (surround_.size() > 1) surround_.resize(ring_.size(), surround_.back());
    return status_ = Ok;
}

Status PathGradientBrush::SetCenterPoint(const Point& p)
{
    return SetCenterPoint(PointF{float(p.X), float(p.Y)});
}

Status PathGradientBrush::SetCenterPoint(const PointF& p)
{
    centrePoint_ = p;
    return status_ = Ok;
}

Status PathGradientBrush::SetGammaCorrection(bool on)
{
    gamma_ = on;
    return status_ = Ok;
}

Status PathGradientBrush::SetWrapMode(WrapMode mode)
{
    wrap_ = mode;
    return status_ = Ok;
}

// The bounds of the boundary points alone; a centre point set outside them does not widen the
// rectangle.
Status PathGradientBrush::GetRectangle(RectF* out) const
{
    if (!out || ring_.empty()) return status_ = InvalidParameter;
    float x0 = ring_[0].X, x1 = x0, y0 = ring_[0].Y, y1 = y0;
    for (const PointF& p : ring_) {
        x0 = std::min(x0, p.X), x1 = std::max(x1, p.X);
        y0 = std::min(y0, p.Y), y1 = std::max(y1, p.Y);
    }
    *out = {x0, y0, x1 - x0, y1 - y0};
    return status_ = Ok;
}

// Qt has no brush of this kind, so filling with the result paints nothing; the colours have to be
// asked for point by point through ColorAt.
QBrush PathGradientBrush::ToQBrush(const QTransform&) const { return QBrush(Qt::NoBrush); }

ARGB PathGradientBrush::ColorAt(double x, double y) const
{
    // Each edge and the centre span a triangle; along the ray from the
    // centre through the point the colour runs from the centre colour to
    // the boundary colour (interpolated along the edge when every boundary
    // point has its own).
    const double cx = centrePoint_.X, cy = centrePoint_.Y;
    const double dx = x - cx, dy = y - cy;
    // At the centre itself there is no direction to send a ray in.
    if (std::fabs(dx) < 1e-12 && std::fabs(dy) < 1e-12) return centre_;
    const size_t n = ring_.size();
    double bestS = -1;  // ray parameter of the boundary hit: P = C + d, B = C + s d
    size_t bestEdge = 0;
    double bestU = 0;
    for (size_t i = 0; i < n; ++i) {
        const PointF& a = ring_[i];
        const PointF& b = ring_[(i + 1) % n];
        const double ex = b.X - a.X, ey = b.Y - a.Y;
        const double den = dx * ey - dy * ex;
        // The ray runs parallel to this edge, or the edge has no length, so there is no single
        // crossing to solve for.
        if (std::fabs(den) < 1e-12) continue;
        const double ax = a.X - cx, ay = a.Y - cy;
        // Solves C + s d = A + u e for the crossing. With the centre at (0, 0), the point (2, 0)
        // and an edge from (4, -4) to (4, 4), den is 16, s is 2 and u is 0.5: the boundary is
        // twice as far as the point, and is met at the middle of the edge.
        const double s = (ax * ey - ay * ex) / den;
        const double u = (ax * dy - ay * dx) / den;
        // A crossing with s <= 0 lies behind the centre. The small slack on u keeps a ray through
        // a corner from slipping between its two edges by rounding; bestU is clamped afterwards.
        if (s <= 0 || u < -1e-9 || u > 1 + 1e-9) continue;
        // A ring that is not convex can be crossed several times; the crossing nearest the centre
        // counts.
        if (bestS < 0 || s < bestS) {
            bestS = s;
            bestEdge = i;
            bestU = std::clamp(u, 0.0, 1.0);
        }
    }
    // The ray meets no edge, which can happen when the centre lies outside the ring. Clamp leaves
    // such a point transparent, the other modes give it the first boundary colour.
    if (bestS < 0) return wrap_ == WrapModeClamp ? 0 : surround_.front();
    const double t = 1.0 / bestS;  // 0 at the centre, 1 on the boundary
    // Beyond the boundary, clamp mode paints nothing. In the other modes t is cut to 1 below, so
    // the boundary colour carries on outwards.
    if (t > 1.0 + 1e-9 && wrap_ == WrapModeClamp) return 0;
    ARGB edge = surround_.front();
    if (surround_.size() > 1) edge = Mix(surround_[bestEdge], surround_[(bestEdge + 1) % n], bestU, gamma_);
    return Mix(centre_, edge, std::min(t, 1.0), gamma_);
}

}  // namespace Gdiplus
