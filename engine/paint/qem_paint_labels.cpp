// Label output: an element's label resolved from its attribute fields and
// the layer keys, turned into a device font and handed to the text painter;
// symbol texts draw a point pattern instead.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/base/qem_style_xml.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/label_font_cache.h"
#include "engine/paint/label_notes.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/resolved_label.h"
#include "engine/paint/value_record.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/point_symbol.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "engine/style/vector_symbol.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_str_number.h"
#include "util/gfx/zu_geom.h"
#include "util/core/zu_types.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Texts of attribute fields are built in buffers of this many characters.
constexpr int kLabelTextUnits = 3968;

// The value is read into a raw record first and converted only on success, so a failed read leaves
// out as the caller had it.
bool ReadTextBox(QemDb* db, int32_t field, int32_t record, TextBoxValue& out)
{
    DbTextBoxRecord r;
    if (!ReadValueRecord(db, field, record, r)) return false;
    out = TextBoxValue(r);
    return true;
}

// The opacity byte of a FontFace value: the first byte after its hidden byte.
uint8_t FontOpacity(const DbFontFaceRecord& f) { return f.spare[0]; }

// The line spacing of a text attribute: a float after its background byte.
double TextAttribLineSpacing(const DbTextAttribRecord& a)
{
    float v;
    // Copied bytewise because the float is reached through a byte offset into the record, not
    // through a member of its own.
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&a) + 300, sizeof v);
    return std::isfinite(v) ? double(v) : 0;
}

// Shifts by whole turns into the range from low up to, but not including, low + 360. With low 0,
// -90 becomes 270; with low -180, 225 becomes -135. It steps one turn at a time, so it suits
// angles within a few turns of the range.
double FoldDegrees(double degrees, double low)
{
    while (degrees < low) degrees += 360;
    while (degrees >= low + 360) degrees -= 360;
    return degrees;
}

// The offset applied along one axis by its two anchor bits: the "far" bit
// subtracts, the "middle" bit alone skips, neither adds.
int OffsetSign(int alignment, int far, int middle)
{
    if (alignment & far) return -1;
    if (alignment & middle) return 0;
    return 1;
}

// "@@title@@id@M": the drawing parameters' title, the point-pattern ID and
// the rotation mode letter (0 when none).
bool ParseSymbolText(const QString& text, QString& title, int& id, char16_t& mode)
{
    if (!text.startsWith(QStringLiteral("@@"))) return false;
    // The search starts behind the opening marker, which would otherwise be found as its own end.
    const int end = int(text.indexOf(QStringLiteral("@@"), 2));
    if (end < 0) return false;
    title = text.mid(2, end - 2);
    const QString rest = text.mid(end + 2);
    const int at = int(rest.indexOf(u'@'));
    bool ok = false;
    // Without a further '@' the whole rest has to be a number. "@@System@@twelve" fails here and
    // is then drawn as an ordinary text.
    id = (at < 0 ? rest : rest.left(at)).toInt(&ok);
    if (!ok) return false;
    mode = at >= 0 && at + 1 < rest.size() ? rest[at + 1].unicode() : 0;
    return true;
}

// Width in pixels of a packed DIB's header, 0 when unreadable.
int PatternBitmapWidth(const PntPat& p)
{
    if (p.PatternData.Size() < 8) return 0;
    int32_t w;
    std::memcpy(&w, p.PatternData.Data() + 4, sizeof w);
    return std::abs(w);
}

// The paint's cancel test, as the text painter's flush polls it.
int PaintCancelled(void* paint) { return static_cast<QemPaint*>(paint)->IsCancelled(); }

}  // namespace

// Returns the index of the candidate to label, or -1 for none. A chosen candidate comes first,
// then a positive pilot value rules out a guess, and only then is the candidate nearest the mean
// taken.
int QemPaint::ChooseLabelPoint(const LabelPointCandidate* candidates, int count, int pilot)
{
    if (!candidates || count <= 0) return -1;
    for (int i = 0; i < count; ++i)
        if (candidates[i].chosen) return i;
    if (pilot > 0) return -1;
    // For points at x = 0, 1 and 2 on one line the mean is 1, the distances are 1, 0 and 1, and
    // index 1 is returned. Distance is the sum of the x and y differences, which needs no square
    // root.
    double mx = 0, my = 0;
    for (int i = 0; i < count; ++i) mx += candidates[i].x, my += candidates[i].y;
    mx /= count;
    my /= count;
    int best = 0;
    double bestDistance = 0;
    for (int i = 0; i < count; ++i) {
        const double d = std::abs(candidates[i].x - mx) + std::abs(candidates[i].y - my);
        // The strict comparison keeps the earlier candidate on a tie.
        if (i == 0 || d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

// An early test on the default font alone, made without reading a record. It answers 1 whenever
// fields may give an element its own font, size or further texts, since the size is then known
// only per record.
int QemPaint::IsLabelSizeVisible(const ElmStyleCache& roles, int sizeFixed, const LOGFONTW& font) const
{
    if (roles.font >= 0 || roles.textSize >= 0 || roles.textAttribCount > 0 || roles.noteCount > 0) return 1;
    double height = double(font.lfHeight * logPixels_ / 96);
    // Texts that are not of fixed size grow with the layer: a layer scale of 50000 drawn at 25000
    // doubles the height.
    if (!sizeFixed && scale_ > 0 && layerScale_ > 0) height = RoundToInt(height * layerScale_ / scale_);
    const double h = std::abs(height);
    const int minFix = sysEnv_ ? sysEnv_->MinTextFix : 0;
    const int maxFix = sysEnv_ ? sysEnv_->MaxTextFix : 0;
    // With MinTextFix or MaxTextFix set, the matching limit does not hide a label here, because
    // LabelSize brings such a text to the limit instead.
    if (!minFix && (h < minTextPixels_ || h < 3)) return 0;
    if (!maxFix && maxTextPixels_ > 0 && h > maxTextPixels_) return 0;
    return 1;
}

// Works out the size in three steps whose order matters: device pixels, then the layer's scale,
// then the limits, which therefore apply to the size as drawn. A result of 0 means the label is
// not drawn, and out is filled only on success.
int QemPaint::LabelSize(const LabelRequest& request, LabelPixelSize& out) const
{
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;
    const int logPointAdj = settings_.LogPointAdj;
    const LOGFONTW& lf = request.font;
    // LogPointAdj 1 reads the LOGFONT height as points, so -16 at 96 dpi becomes -21.3 pixels.
    // Otherwise it counts 96ths of an inch, and -16 becomes -32 at 192 dpi.
    double height = lf.lfHeight * dpi / (logPointAdj == 1 ? 72 : 96);
    double width = lf.lfWidth * dpi / (logPointAdj == 1 ? 72 : 96);
    double charSpacing = 0, pitch = 0;
    bool fixedPitch = false;
    if (request.textSize) {
        // The filter's output starts as a copy of the stored value, so that it holds usable
        // numbers before FilterTextSize is called.
        DbTextSizeRecord size = *request.textSize;
        FilterTextSize(request.textSize, size);
        const double adj = logPointAdj == 1 ? 4.0 / 3 : 1;
        // Millimetres to pixels: 2.54 mm at 96 dpi is 9.6, or 12.8 with the 4/3 factor. The minus
        // sign asks GDI for a character height rather than a cell height.
        height = -size.H / 25.4 * dpi * adj;
        width = std::abs(size.W) / 2 / 25.4 * dpi * adj;
        charSpacing = size.P / 25.4 * dpi;
        fixedPitch = (size.F & 1) != 0;
        // For fixed pitch the pitch is the advance from one character to the next, width plus gap:
        // 2 mm and 1 mm at 254 dpi give 30 pixels. Otherwise it is just the gap.
        pitch = fixedPitch ? (size.P + size.W) / 25.4 * dpi : charSpacing;
    }
    // A size value whose numbers are not numbers is unreadable.
    if (height == 0 || !std::isfinite(height) || !std::isfinite(width) || !std::isfinite(charSpacing) ||
        !std::isfinite(pitch))
        return 0;
    if (!request.sizeFixed && textScale_ > 0 && layerScale_ > 0) {
        const double k = layerScale_ / textScale_;
        height *= k, width *= k, charSpacing *= k, pitch *= k;
    }

    // Size limits.
    const int minFix = sysEnv_ ? sysEnv_->MinTextFix : 0;
    const int maxFix = sysEnv_ ? sysEnv_->MaxTextFix : 0;
    // A height of 0 has been turned away above, so the divisions by h below have a divisor.
    const double h = std::abs(height);
    double k = 0;
    // A text under the minimum is enlarged if MinTextFix is set, one over the maximum is reduced
    // if MaxTextFix is set, and otherwise both are hidden. With a minimum of 8 and a height of 5,
    // k is 1.6 and applies to width and spacings too, which keeps the proportions.
    if (minFix && h < minTextPixels_)
        k = minTextPixels_ / h;
    else if (maxFix && maxTextPixels_ > 0 && h > maxTextPixels_)
        k = maxTextPixels_ / h;
    else if (h <= 2 || h < minTextPixels_ || (maxTextPixels_ > 0 && h > maxTextPixels_))
        return 0;
    if (k > 0) height *= k, width *= k, charSpacing *= k, pitch *= k;
    // Tested again because a limit can itself be 2 pixels or less, and fitting to it would then
    // give an unreadable text.
    if (std::abs(height) <= 2) return 0;
    // Sizes from data beyond any device are not drawn: a font of ten
    // thousand pixels, spacings of a hundred thousand (the text's layout
    // would leave the int range).
    constexpr double kMaxFontPixels = 1e4, kMaxSpacingPixels = 1e5;
    if (std::abs(height) > kMaxFontPixels || std::abs(width) > kMaxFontPixels ||
        std::abs(charSpacing) > kMaxSpacingPixels || std::abs(pitch) > kMaxSpacingPixels)
        return 0;

    out.height = height;
    out.width = width;
    out.charSpacing = charSpacing;
    out.pitch = pitch;
    out.fixedPitch = fixedPitch;
    return 1;
}

// Returns 0 when the label is left out, -1 when the paint was cancelled, and 1 otherwise. The 1
// also covers a symbol text that finds no pattern to draw.
int QemPaint::DrawLabel(const LabelRequest& request)
{
    uint32_t colour = uint32_t(request.colour);
    if (FilterColor(colour)) return 0;
    // 15 has all four anchor bits set and stands for a hidden label.
    if (request.alignment == 15) return 0;
    RenderParams* params = request.params ? request.params : systemParams_;
    // An angle from data beyond a million degrees is taken modulo a turn:
    // in radians it would overflow and turn every sine into NaN.
    double labelAngle = request.angle;
    // The negated comparison is true for NaN as well, so NaN and infinity both end up as 0 while a
    // huge finite angle is reduced by whole turns.
    if (!(std::abs(labelAngle) <= 1e6))
        labelAngle = std::isfinite(labelAngle) ? std::fmod(labelAngle, 360) : 0;
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;

    LabelPixelSize size;
    if (!LabelSize(request, size)) return 0;
    double height = size.height, width = size.width;
    const double charSpacing = size.charSpacing, pitch = size.pitch;
    const bool fixedPitch = size.fixedPitch;
    LOGFONTW lf = request.font;

    // The LOGFONT.
    if (settings_.FixPitchAdj == 1 && fixedPitch) width *= 0.8;
    // Sizes from data are held to a million pixels, far beyond any device.
    const auto whole = [this](double v) {
        v = std::clamp(v, -1e6, 1e6);
        // The cast cuts towards zero, so -9.6 becomes -9, where rounding gives -10. The clamp
        // above keeps the value within the range an int can hold.
        return settings_.lfHeightFloor == 1 ? int32_t(v) : RoundToInt(v);
    };
    lf.lfHeight = whole(height);
    lf.lfWidth = whole(width);
    // Kept apart from the label's own angle because the text painter receives both the total and
    // the view's share.
    const double viewRotation = rotText_ && !request.noViewRotation ? angleDegrees_ : 0;
    const double angle = labelAngle + viewRotation;
    // GDI takes these angles in tenths of a degree: 90 degrees is 900.
    lf.lfEscapement = lf.lfOrientation = RoundToInt(angle * 10);
    // The label font, reused while the LOGFONT repeats.
    UseLabelFont(lf, textNonAntialiased_ != 0, labelFont_, labelLogFont_, labelFontCount_);
    if (!dc_) return 0;
    HFONT previousFont = dc_->SelectObject(labelFont_);
    const COLORREF previousColour = dc_->SetTextColor(colour & 0xFFFFFF);
    // Puts the previous font and text colour back on every return below, of which there are
    // several. It must stay behind the two calls that change them.
    struct Restore {
        CDC* dc;
        HFONT font;
        COLORREF colour;
        ~Restore()
        {
            dc->SelectObject(font);
            dc->SetTextColor(colour);
        }
    } restore{dc_, previousFont, previousColour};

    // An invalid box counts as none, so the label's offset still applies further down.
    const TextBoxValue* box = request.textBox && request.textBox->IsValid() ? request.textBox : nullptr;
    // A styled box that the current scale leaves out hides the whole label, not just the box.
    // ResolveLabel makes the same test, but attribute texts come straight here.
    if (box && params && !IsBoxShapeKind(box->Kind())) {
        if (PntPat* pattern = params->GetTextBox(box->Kind(), true))
            if (!IsStyleScaleVisible(pattern->ScaleDispControl)) return 0;
    }

    // Position.
    if (!request.position) return 0;
    POINT at{};
    if (request.devicePosition) {
        at = POINT{RoundToInt(request.position->x), RoundToInt(request.position->y)};
    } else if (!MapToDevice(*request.position, at)) {
        return 0;
    }
    // Offsets move only labels without a box.
    if (!box && request.offset) {
        const int dx = request.offset[0], dy = request.offset[1];
        const int a = request.alignment;
        const int sx = OffsetSign(a, 2, 1), sy = OffsetSign(a, 8, 4);
        if (angle == 0) {
            at.x += sx * dx;
            at.y += sy * dy;
        } else if (!((a & 1) && (a & 4))) {
            // The offset turns with the text, and the sine signs allow for y growing downwards. An
            // x offset of 10 at 90 degrees moves (200, 150) to (200, 140). Each leg is cut to
            // whole pixels before the next, so merging or reordering the steps can shift a label
            // by a pixel.
            const double t = angle * kPi / 180;
            double x = at.x, y = at.y;
            x = int(x + sx * dx * std::cos(t));
            y = int(y - sx * dx * std::sin(t));
            x = int(x + sy * dy * std::sin(t));
            y = int(y + sy * dy * std::cos(t));
            at = POINT{int(x), int(y)};
        }
    }

    // Scales of the box and its decoration.
    double scale = 1, decorationScale = 1;
    // The box frame follows the paint scale unless it is of fixed size, while its decoration
    // follows the text, hence two factors with separate conditions.
    if (box && !box->FixedSize() && scale_ > 0 && layerScale_ > 0) scale = layerScale_ / scale_;
    if (box && !request.sizeFixed && textScale_ > 0 && layerScale_ > 0)
        decorationScale = layerScale_ / textScale_;
    textPainter_->SetDpi(dpi);
    textPainter_->SetGraphics(gdi_);
    textPainter_->SetCancelTest(&PaintCancelled, this);

    QString title;
    int id = 0;
    char16_t mode = 0;
    // Once a text parses as a symbol, this branch returns in every case, so its raw "@@" form is
    // not printed even when no pattern is found.
    if (ParseSymbolText(request.text, title, id, mode)) {
        RenderParams* symbolParams = nullptr;
        // The open project's drawing parameters come first; the system project serves only titles
        // not found there.
        if (project_) symbolParams = project_->FindRenderParams(title);
        if (!symbolParams)
            if (QemMgr* system = QemMgr::GetSystemProject()) symbolParams = system->FindRenderParams(title);
        if (!symbolParams) return 1;
        PntPat* found[100];
        const int n = symbolParams->FindPntPats(id, found, 100);
        PntPat* pattern = nullptr;
        // Several patterns may hold the same ID for different scales. The first one visible at
        // this scale and of a non-zero kind is taken.
        for (int i = 0; i < n && !pattern; ++i)
            if (found[i] && IsStyleScaleVisible(found[i]->ScaleDispControl) && PntPatGetKind(*found[i]) != 0)
                pattern = found[i];
        if (!pattern) return 1;
        const int kind = PntPatGetKind(*pattern) & 3;
        ZuGdi* gdi = (pattern->GdiplusFlag & 1) ? nullptr : GetSymbolGdi();
        const double labelHeight = std::abs(double(lf.lfHeight));
        if (kind == 2) {
            // R adds the view's rotation whatever the settings say, T adds it as texts do, S as
            // symbols do, and N leaves it out. Without a known letter the symbol turns like a
            // text.
            double turn = angle;
            if (mode == u'R')
                turn = labelAngle + angleDegrees_;
            else if (mode == u'T')
                turn = labelAngle + (rotText_ && !request.noViewRotation ? angleDegrees_ : 0);
            else if (mode == u'S')
                turn = labelAngle + (rotSymbol_ && !request.noViewRotation ? angleDegrees_ : 0);
            else if (mode == u'N')
                turn = labelAngle;
            // The design box is as wide as the label is high.
            const double widthMm = labelHeight * 25.4 / dpi;
            // The test box reaches a full label height to each side, twice the symbol's width, so
            // that a turned symbol near the edge is not dropped too early.
            const double r = labelHeight;
            const FRect symbolBox(at.x - r, at.y - r, at.x + r, at.y + r);
            if (!ZuGeom::RectOutside(symbolBox, device_))
                DrawPntPatAt(gdi, dc_, pattern, at.x, at.y, widthMm, turn * kPi / 180, nullptr, nullptr,
                             int(dpi), 0, 0, 1);
        } else if (kind == 1) {
            // A bitmap as wide as the label is high, like a vector symbol.
            const int bw = PatternBitmapWidth(*pattern);
            if (bw > 0)
                PointSymbolRenderer(gdi, dc_, pattern, at.x, at.y, labelHeight / bw, int(dpi), 0, 1,
                                    int(colour & 0xFFFFFF), angle);
        }
        return 1;
    }

    // The unrounded height goes along with the LOGFONT, whose lfHeight is already whole: -9.6
    // beside -9.
    const double* fontHeight = &height;
    // A line spacing from data beyond a hundred lines counts as none (1.1).
    const double lineSpacing =
        std::isfinite(request.lineSpacing) && std::abs(request.lineSpacing) <= 100 ? request.lineSpacing : 0;
    textPainter_->DrawText(dc_, at, request.text, lf, pitch, charSpacing, request.textSize ? 1 : 0,
                           fixedPitch ? 1 : 0, angle, request.alignment & 15, box, params, scale,
                           alignFlag_ ? 0 : 1, viewRotation, request.effects, request.pinned, decorationScale,
                           request.noSmoothing, request.htmlMode, lineSpacing, request.opacity, fontHeight);
    // Cancelling is reported only for HTML modes above 1; other labels count as drawn.
    if (request.htmlMode > 1 && IsCancelled()) return -1;
    return 1;
}

int QemPaint::DrawTextHalo(QemDb* db, int32_t record, const _FPOINT* position, const ElmStyleCache& roles,
                           const QString* separator, const LOGFONTW& font, int sizeFixed, int noViewRotation,
                           int highlight, RenderParams* params, int devicePosition, int pinned,
                           int noSmoothing, const int* offset, const LabelTextSource& source)
{
    // Has to live until DrawLabel returns, because the request inside points at the size and box
    // stored beside it.
    ResolvedLabel label;
    if (!ResolveLabel(db, record, position, roles, separator, font, sizeFixed, noViewRotation, highlight,
                      params, devicePosition, pinned, noSmoothing, offset, source, label))
        return 0;
    return DrawLabel(label.request);
}

// Collects everything DrawLabel needs for an element's main label. Values come from the element's
// role fields first, then from the display filter's range, then from the layer or the caller. A
// result of 0 means there is no label. The request borrows position, offset and params from the
// caller, and textSize and textBox may point into label itself, so label must stay where it is
// until drawn.
int QemPaint::ResolveLabel(QemDb* db, int32_t record, const _FPOINT* position, const ElmStyleCache& roles,
                           const QString* separator, const LOGFONTW& font, int sizeFixed, int noViewRotation,
                           int highlight, RenderParams* params, int devicePosition, int pinned,
                           int noSmoothing, const int* offset, const LabelTextSource& source,
                           ResolvedLabel& label)
{
    QemLayer* layer = paintLayer_;
    if (!layer) return 0;
    LabelRequest& r = label.request;
    int flags = 0;
    if (!layer->BuildAttrHtml(record, source.point, source.showId, source.showXY, source.showZ, source.area,
                              source.length, db, source.fields, &flags, separator, source.mode, r.text) ||
        r.text.isEmpty())
        return 0;
    r.htmlMode = flags;

    r.font = font;
    r.effects = 0;
    // The layer's opacity is only the default; a font value with a non-zero opacity byte replaces
    // it.
    r.opacity = layer->GetKeyPairInt(QStringLiteral("@FontAlpha@"), 0);
    DbTextSizeRecord& size = label.size;
    _ELMFONT range;
    bool haveRange = false;
    if (roles.font >= 0) {
        DbFontFaceRecord f;
        if (ReadValueRecord(db, roles.font, record, f)) {
            DbFontFaceRecord filtered = f;
            FilterFont(&f, filtered);
            if (filtered.marker) return 0;
            r.font = filtered.font;
            r.effects = int(filtered.flags);
            if (FontOpacity(filtered)) r.opacity = FontOpacity(filtered);
        }
    } else if (displayFilter_ && displayFilter_->field >= 0 && db) {
        haveRange = FindElmFont(*displayFilter_, db->GetValueInt(displayFilter_->field, record), range) != 0;
        if (haveRange) {
            DbFontFaceRecord f;
            // In the range's bytes the font starts at 12, the text size at 120 and the colour at
            // 160. A font or size block is used only if its tag equals its record's size.
            std::memcpy(static_cast<void*>(&f), range.bytes + 12, sizeof f);
            if (f.tag == int32_t(sizeof f)) {
                DbFontFaceRecord filtered = f;
                FilterFont(&f, filtered);
                if (filtered.marker) return 0;
                r.font = filtered.font;
                r.effects = int(filtered.flags);
            }
        }
    }
    if (roles.textSize >= 0) {
        if (ReadValueRecord(db, roles.textSize, record, size)) r.textSize = &size;
    } else if (haveRange) {
        std::memcpy(static_cast<void*>(&size), range.bytes + 120, sizeof size);
        if (size.tag == int32_t(sizeof size)) r.textSize = &size;
    }
    r.angle = roles.rotation >= 0 && db ? db->GetValueDouble(roles.rotation, record) : 0;
    if (!std::isfinite(r.angle)) r.angle = 0;
    // This acts on the device context at once, not on the request; DrawText saves the mode
    // beforehand and restores it.
    if (roles.mask >= 0 && dc_)
        dc_->SetBkMode(db && db->GetValueInt(roles.mask, record) ? OPAQUE : TRANSPARENT);

    // 5 is the middle bit of both axes. An alignment field overrides even a centred source.
    r.alignment = source.centred ? 5 : settings_.DefautlTextAlign;
    if (roles.align >= 0) {
        r.alignment = db ? db->GetValueInt(roles.align, record) : 0;
        if (r.alignment == 15) return 0;
    } else if (r.htmlMode & 2) {
        return 0;
    }

    if (highlight) {
        r.colour = 0xFFFFFF;
    } else if (roles.color >= 0 && db) {
        const QemDbField* field = db->GetField(roles.color);
        const uint32_t v = db->GetValueColor(roles.color, record);
        // CMYK fields need converting, others just lose their top byte to fit a 24-bit COLORREF.
        r.colour = int(field && field->cmyk ? CmykToColorRef(v) : v & 0xFFFFFF);
    } else {
        // The start value is one above the largest 24-bit colour and so means "no colour". If it
        // is still there, or the range holds something as large, the device context's current text
        // colour is used.
        int32_t c = 0x1000000;
        if (haveRange) std::memcpy(&c, range.bytes + 160, sizeof c);
        r.colour = uint32_t(c) < 0x1000000 ? c : int(dc_ ? dc_->GetTextColor() : 0);
    }

    TextBoxValue& box = label.box;
    if (roles.textBox >= 0 && ReadTextBox(db, roles.textBox, record, box)) {
        if (params && !IsBoxShapeKind(box.Kind()))
            if (PntPat* pattern = params->GetTextBox(box.Kind(), true))
                if (!IsStyleScaleVisible(pattern->ScaleDispControl)) return 0;
        r.textBox = &box;
    }

    // A font with effects of its own keeps them. Otherwise the top bit switches the halo on and
    // the layer's hex colour fills the low bits: "00ff80" gives 0x8000FF80.
    if (r.effects == 0 && layer->GetKeyPairInt(QStringLiteral("@TextEdge"), 0) != 0) {
        r.effects = int(0x80000000u);
        r.effects |= ZuStr::ParseHex(layer->GetKeyPair(QStringLiteral("@TextEdgeColor")));
    }

    r.params = params;
    r.sizeFixed = sizeFixed;
    r.noViewRotation = noViewRotation;
    r.position = position;
    r.devicePosition = devicePosition;
    r.pinned = pinned;
    r.noSmoothing = noSmoothing;
    r.offset = offset;
    r.lineSpacing = 0;
    return 1;
}

// Draws the main label, then the attribute texts, then the notes, the last two only if
// withAttribTexts is set. The results are combined, so 1 means at least one part was drawn, and -1
// stops whatever would follow.
int QemPaint::DrawText(QemDb* db, int32_t record, const _FPOINT* position, const ElmStyleCache& roles,
                       const QString* separator, const LOGFONTW& font, int sizeFixed, int noViewRotation,
                       int highlight, RenderParams* params, int withAttribTexts, int devicePosition,
                       int pinned, int noSmoothing, const int* offset, const LabelTextSource& source)
{
    _ELMFONT range;
    // An element outside the display filter's ranges gets no text of any sort.
    if (!MatchElmDispRange(displayFilter_, db, record, range)) return 0;
    const int savedBk = dc_ ? dc_->GetBkMode() : TRANSPARENT;
    int result = DrawTextHalo(db, record, position, roles, separator, font, sizeFixed, noViewRotation,
                              highlight, params, devicePosition, pinned, noSmoothing, offset, source);
    if (withAttribTexts && result != -1) {
        const int more =
            DrawAttribTexts(db, record, position, roles, separator, sizeFixed, noViewRotation, highlight,
                            params, devicePosition, pinned, noSmoothing, offset, source);
        result = more == -1 ? -1 : result | more;
        // Attribute texts set the background mode one by one, so it is put back before the notes
        // start from it.
        if (dc_) dc_->SetBkMode(savedBk);
        if (result != -1 && roles.noteCount > 0) {
            LabelRequest base;
            base.params = params;
            base.font = font;
            base.sizeFixed = sizeFixed;
            base.noViewRotation = noViewRotation;
            base.position = position;
            base.devicePosition = devicePosition;
            base.pinned = pinned;
            base.noSmoothing = noSmoothing;
            base.offset = offset;
            const int notes = DrawElementNotes(*this, db, record, roles, base, highlight, savedBk);
            result = notes == -1 ? -1 : result | notes;
        }
    }
    if (dc_) dc_->SetBkMode(savedBk);
    return result;
}

// Each attribute record brings its own text field, font, size, colour, box and angle. A record
// that cannot be used is skipped without affecting the others.
int QemPaint::DrawAttribTexts(QemDb* db, int32_t record, const _FPOINT* position, const ElmStyleCache& roles,
                              const QString* separator, int sizeFixed, int noViewRotation, int highlight,
                              RenderParams* params, int devicePosition, int pinned, int noSmoothing,
                              const int* offset, const LabelTextSource& source)
{
    int result = 0;
    if (roles.textAttribCount <= 0) return 0;

    const bool printing = IsPrinting() && (QemLayer::GetHiddenFieldMask() & 1);
    const QString lineBreak = QStringLiteral("\n");
    std::vector<char16_t> buffer(kLabelTextUnits + 1);
    for (int i = 0; i < roles.textAttribCount && i < ElmStyleCache::kListSize; ++i) {
        DbTextAttribRecord a;
        if (!ReadValueRecord(db, roles.textAttribs[size_t(i)], record, a)) continue;
        if (!IsScaleVisible(ScaleControl{a.scale.ctrl, a.scale.minDenomi, a.scale.maxDenomi})) continue;
        const QemDbField* field = db->GetField(a.value8);
        if (!field) continue;
        if (printing && field->protectedValues) continue;
        const QString sep = separator && !separator->isEmpty() ? *separator : lineBreak;
        // Emptied on each round so that the text of the previous attribute cannot show up again.
        buffer[0] = 0;
        db->GetValueTextMulti(a.value8, record, buffer.data(), int(buffer.size()), 1,
                              reinterpret_cast<const char16_t*>(sep.utf16()));
        QString text = QString::fromUtf16(buffer.data());
        if (text.isEmpty()) continue;
        // Stored texts carry a line break as a backslash and an n.
        text.replace(QStringLiteral("\\n"), lineBreak);

        LabelRequest r;
        r.text = text;
        if (dc_) dc_->SetBkMode(a.value296 ? OPAQUE : TRANSPARENT);
        r.angle = a.value284;
        if (!std::isfinite(r.angle)) r.angle = 0;
        // Three whole numbers stand for "along the arc" instead of an angle. They are exact in a
        // double, so comparing with == is sound.
        const bool arcCode = r.angle == -9997 || r.angle == -9998 || r.angle == -9999;
        // The layer's direction kinds: half-pi folded, 0 to 2 pi, -pi to pi.
        const int arcKind = r.angle == -9997 ? 0 : r.angle == -9998 ? 1 : 2;
        double arcDirection = 0;
        // Element type 1 is an arc table; only there can the record number be looked up as an arc
        // of the layer.
        if (arcCode && db->GetElmType() == 1 && paintLayer_ &&
            paintLayer_->GetArcCPDirection(record, &arcDirection, arcKind)) {
            // The arc's direction at its label segment, in the code's range.
            r.angle = arcDirection * 180 / kPi;
        } else if (arcCode) {
            // Without the arc in the layer: the direction the painter found.
            const double code = r.angle;
            const double d = source.arcAngle ? *source.arcAngle * 180 / kPi : 0;
            // -9998 folds to 0 to 360, so a direction of -90 becomes 270. The others fold to -180
            // to 180, and -9997 then turns by half a turn whatever points left: 225 becomes -135,
            // then 45, which keeps the text upright.
            if (code == -9998) {
                r.angle = FoldDegrees(d, 0);
            } else {
                r.angle = FoldDegrees(d, -180);
                if (code == -9997 && r.angle > 90) r.angle -= 180;
                if (code == -9997 && r.angle < -90) r.angle += 180;
            }
        }
        DbFontFaceRecord f = a.font;
        FilterFont(&a.font, f);
        // A hidden font skips this text attribute only.
        if (f.tag != int32_t(sizeof f) || f.marker) continue;
        r.font = f.font;
        r.effects = int(f.flags);
        r.opacity = FontOpacity(f);
        // size here and box below are locals that the request points at, which holds because
        // DrawLabel runs within the same round.
        DbTextSizeRecord size = a.size;
        if (size.tag == int32_t(sizeof size)) r.textSize = &size;
        r.alignment = a.value292;
        r.colour = highlight ? 0xFFFFFF : int(a.value124);
        TextBoxValue box(a.box);
        if (box.IsValid()) r.textBox = &box;
        r.params = params;
        r.position = position;
        r.sizeFixed = sizeFixed;
        r.noViewRotation = noViewRotation;
        r.devicePosition = devicePosition;
        r.pinned = pinned;
        r.noSmoothing = noSmoothing;
        r.offset = offset;
        r.htmlMode = field->renderOption ? 1 : 0;
        r.lineSpacing = TextAttribLineSpacing(a);
        const int drawn = DrawLabel(r);
        if (drawn == -1) {
            result = -1;
            break;
        }
        result |= drawn;
    }
    return result;
}
