/*
 * Measures one label text at a time, tests it against the clip rectangle, then either draws it
 * with its leader and box or stores it for a later flush. DrawText is the way in: it packs its
 * arguments into a TextRun, has RenderText fill the corners, and lets the pass state decide which
 * parts are drawn. Stored items name their text by a key into the string pool, so items and pool
 * are emptied together. Settings are read once, in the constructor.
 */
#include "engine/paint/text_painter.h"

#include <algorithm>
#include <cmath>

#include "engine/base/qem_string_pool.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_gdi.h"
#include "util/core/zu_types.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Keeps the low eight bits, so an out-of-range setting wraps instead of being limited: 300 becomes
// 44 and -1 becomes 255.
uint8_t Byte(int v) { return uint8_t(v & 0xFF); }

}  // namespace

TextPainter::TextPainter() : strings_(std::make_unique<QemStringPool>())
{
    const QString tp = QStringLiteral("TextPaint");
    const QString env = QStringLiteral("SystemEnvMgr");
    shadowFactor_ = ZuProfile::GetDouble(tp, QStringLiteral("ShadowFactor"), 1) * 0.02;
    edgeFactor_ = ZuProfile::GetDouble(tp, QStringLiteral("EdgeFactor"), 1);
    shadowAlpha_ = Byte(ZuProfile::GetInt(tp, QStringLiteral("ShadowAlpha"), 60));
    static const char* const kDark[3] = {"ShadowColorDarkR", "ShadowColorDarkG", "ShadowColorDarkB"};
    static const char* const kLight[3] = {"ShadowColorLightR", "ShadowColorLightG", "ShadowColorLightB"};
    for (int i = 0; i < 3; ++i) {
        shadowDark_[i] = Byte(ZuProfile::GetInt(tp, QString::fromLatin1(kDark[i]), 64));
        shadowLight_[i] = Byte(ZuProfile::GetInt(tp, QString::fromLatin1(kLight[i]), 192));
    }
    extraCss_ = ZuProfile::GetString(tp, QStringLiteral("HtmlCss"), QString());
    clipLeaders_ = ZuProfile::GetInt(tp, QStringLiteral("ClipLine"), 1);
    heightFromDevice_ = ZuProfile::GetInt(tp, QStringLiteral("HeightCalc"), 1);
    tateHan_ = ZuProfile::GetInt(env, QStringLiteral("TateHan"), 0);
    tateItalic_ = ZuProfile::GetInt(env, QStringLiteral("TateItalic"), 0);
    arrowOwnColour_ = ZuProfile::GetInt(env, QStringLiteral("ArcArrowOrgColor"), 0);
}

TextPainter::~TextPainter() { box_.ReleaseGdiObject(); }

uint32_t TextPainter::StoreText(const QString& text) { return strings_->Add(text); }

QString TextPainter::GetText(uint32_t key) const
{
    if (key >= strings_->GetLength()) return QString();
    return strings_->GetText(key);
}

void TextPainter::Clear()
{
    items_.clear();
    strings_->Reset();
}

// For heights of 0 or more the added 1 keeps the radius at 1 or above, and the cast truncates:
// with a factor of 1, height 40 gives 1.8 and so 1, height 50 gives 2. The sign of the factor has
// no effect.
int TextPainter::HaloRadius(double lineHeight) const
{
    return int(lineHeight * std::abs(edgeFactor_) / 50 + 1);
}

// Adding 1.5 before truncation rounds to the nearest count and adds one layer: height 40 at depth
// 2 with factor 0.02 gives 3.1, so 3 layers. Depth 0 still gives 1, so the caller has to decide
// whether there is a shadow at all.
int TextPainter::ShadowLayers(double lineHeight, int depth) const
{
    return int(lineHeight * depth * shadowFactor_ + 1.5);
}

// Testing the corners is enough for a rotated box too, since a rectangle that holds all four
// corners holds everything between them. Points on the right and bottom edges count as inside.
bool TextPainter::CornersInsideClip(const POINT corners[4]) const
{
    for (int i = 0; i < 4; ++i) {
        const POINT& p = corners[i];
        if (p.x < clipRect_.left || p.x > clipRect_.right || p.y < clipRect_.top || p.y > clipRect_.bottom)
            return false;
    }
    return true;
}

bool TextPainter::SettledLater(int drawNow, const POINT& anchor) const
{
    return !drawNow && anchor.x >= clipRect_.left && anchor.x <= clipRect_.right &&
           anchor.y >= clipRect_.top && anchor.y <= clipRect_.bottom;
}

// Turns the first offset point from millimetres with y upwards into device pixels with y
// downwards, rotated by the decoration angle. An offset of (25.4, 0) at 90 degrees, 96 dpi and
// scale 1 becomes dx 0, dy -96. Without an offset point both results are 0.
void TextPainter::OffsetByDecoration(const TextBoxValue& record, double scale, double decorationAngle,
                                     int& dx, int& dy) const
{
    dx = dy = 0;
    if (record.LeaderCount() < 1) return;
    const double x = record.OffsetX(0), y = record.OffsetY(0);
    if (x == 0 && y == 0) return;
    const double t = decorationAngle * kPi / 180;
    const double s = std::sin(t), c = std::cos(t);
    const double k = record.FixedSize() ? 1 : scale;
    const double rx = x * c - y * s, ry = x * s + y * c;
    // A damaged record's offset stays within a range whose sums with device
    // points cannot overflow.
    const auto device = [](double v) {
        constexpr double kFar = 1 << 24;
        return std::isfinite(v) ? int(std::lround(std::clamp(v, -kFar, kFar))) : 0;
    };
    dx = device(rx / 25.4 * dpi_ * k);
    dy = device(-ry / 25.4 * dpi_ * k);
}

void TextPainter::DecorateCorners(const TextRun& run, POINT corners[4])
{
    if (!run.decoration || !run.decoration->IsValid()) return;
    box_.SetParams(run.decoration, run.params);
    box_.SetDrawingObject(gdi_ && ZuGdi::UseForFills() ? gdi_ : nullptr);
    int dx = 0, dy = 0;
    OffsetByDecoration(*run.decoration, run.scale, run.decorationAngle, dx, dy);
    for (int i = 0; i < 4; ++i) corners[i] = POINT{corners[i].x + dx, corners[i].y + dy};
}

void TextPainter::DrawText(CDC* dc, const POINT& anchor, const QString& text, const LOGFONTW& font,
                           double spacing, double endCorrection, int spaced, int fixedPitch, double angle,
                           int alignment, const TextBoxValue* decoration, RenderParams* params, double scale,
                           int drawNow, double decorationAngle, int effects, int pinned,
                           double decorationScale, int noSmoothing, int htmlMode, double lineSpacing,
                           int alpha, const double* fontHeight)
{
    if (!dc) return;
    if (decoration && !decoration->IsValid()) decoration = nullptr;
    TextRun run;
    run.anchor = anchor;
    run.text = text;
    run.font = font;
    run.spacing = spacing;
    run.endCorrection = endCorrection;
    run.spaced = spaced;
    run.fixedPitch = fixedPitch;
    run.angle = angle;
    run.alignment = alignment;
    run.params = params;
    run.scale = scale;
    run.effects = effects;
    run.noSmoothing = noSmoothing;
    run.htmlMode = htmlMode;
    run.lineSpacing = lineSpacing;
    run.alpha = alpha;
    run.fontHeight = fontHeight;

    POINT corners[4] = {};
    if (decoration) {
        box_.SetParams(decoration, params);
        box_.SetDrawingObject(gdi_ && ZuGdi::UseForFills() ? gdi_ : nullptr);
        box_.SetScale(decorationScale);
        int dx = 0, dy = 0;
        OffsetByDecoration(*decoration, scale, decorationAngle, dx, dy);
        run.anchor = POINT{anchor.x + dx, anchor.y + dy};
        // The offset already carries the rotation, and run.decoration is still null, so this
        // measures the bare text at its moved place.
        run.decorationAngle = 0;
        RenderText(dc, run, 0, corners);
        if (clipOn_ && !CornersInsideClip(corners) && !SettledLater(drawNow, anchor)) return;
        pinned = pinned || decoration->Pinned();
        if (drawNow) {
            POINT grown[4];
            ScaleCorners(corners, 1.05, grown);
            const bool leader = decoration->LeaderCount() > 0 &&
                                (decoration->OffsetX(0) != 0 || decoration->OffsetY(0) != 0) &&
                                (decoration->LeaderPenStyle() & 0xF) != PS_NULL;
            // DrawLeader grows the corners by the margin itself, hence the else: growing them here
            // as well would count the margin twice. In pass 2 no leader is drawn, so only the
            // growth is left to do.
            if ((passState_ == 0 || passState_ == 1) && leader) {
                DrawLeader(dc, grown, *decoration, params, anchor, alignment, scale, decorationAngle,
                           decorationScale);
            } else if (decoration->Margin() > 0) {
                POINT g[4];
                GrowCorners(grown, decoration->Margin() / 25.4 * dpi_ * scale, g);
                for (int i = 0; i < 4; ++i) grown[i] = g[i];
            }
            // The leader pass ends before the box and text, which also keeps the label from
            // entering the space twice in one flush.
            if (passState_ == 1) return;
            // Top-left clockwise.
            const POINT box[4] = {grown[1], grown[2], grown[3], grown[0]};
            box_.SetParams(decoration, params);
            box_.SetDrawingObject(gdi_ && ZuGdi::UseForFills() ? gdi_ : nullptr);
            box_.SetScale(decorationScale);
            box_.Draw(dc, box, int(std::lround(dpi_)));
            run.decoration = decoration;
            run.decorationAngle = decorationAngle;
            RenderText(dc, run, 1, corners);
            space_.AddLabel(CornerBounds(box), text);
            return;
        }
    } else {
        if (passState_ != 0 && passState_ != 2) return;
        if (clipOn_ || drawNow) {
            RenderText(dc, run, 0, corners);
            if (clipOn_ && !CornersInsideClip(corners) && !SettledLater(drawNow, anchor)) return;
        }
        if (drawNow) {
            RenderText(dc, run, 1, nullptr);
            // Mode 1 gets no corners to fill, so the box recorded here comes from the measurement
            // above.
            space_.AddLabel(CornerBounds(corners), text);
        } else {
            RenderText(dc, run, 0, corners);
        }
    }
    if (drawNow) return;

    TextItem item;
    // Background mode and text colour belong to the device context and may have changed by the
    // flush, so their present values are kept.
    item.bkMode = dc->GetBkMode();
    item.alignment = alignment;
    item.spaced = spaced;
    item.fixedPitch = fixedPitch;
    item.textColor = dc->GetTextColor();
    item.effects = effects;
    item.alpha = alpha;
    item.font = font;
    item.angle = angle;
    item.decorationAngle = decorationAngle;
    item.spacing = spacing;
    item.endCorrection = endCorrection;
    item.scale = scale;
    item.decorationScale = decorationScale;
    // The caller's anchor is stored without the decoration offset, though the box beside it
    // includes that offset. Drawing the item through DrawText adds the offset again from the
    // copied decoration.
    item.anchor = anchor;
    item.box = CornerBounds(corners);
    item.text = StoreText(text);
    if (decoration) {
        item.hasDecoration = true;
        item.decoration = *decoration;
    }
    // Only the pointer is kept, so the parameters have to live until the item has been drawn or
    // cleared. The font height is copied by value instead.
    item.params = params;
    item.pinned = uint8_t(pinned ? 1 : 0);
    item.clipped = uint8_t(clipOn_ ? 1 : 0);
    item.noSmoothing = uint8_t(noSmoothing ? 1 : 0);
    item.htmlMode = uint8_t(htmlMode);
    item.lineSpacing = lineSpacing;
    item.fontHeight = fontHeight && *fontHeight > 0 ? *fontHeight : 0;
    item.tableAnchor[0] = tableAnchorMode_;
    item.tableAnchor[1] = tableAnchor_[0];
    item.tableAnchor[2] = tableAnchor_[1];
    if (!item.pinned && text.contains(QStringLiteral("<table"))) item.pinned = 1;
    items_.push_back(item);
}
