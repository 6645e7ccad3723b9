// Light sectors and all-round light rings under the light symbols, and the
// AIS targets drawn in place of the "AIS" layer's own points.

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/shell/kiv2_paint_support.h"
#include "app/shell/kiv2_qem_paint.h"
#include "common/sym/arc_arrow.h"
#include "engine/base/qem_style_xml.h"
#include "engine/db/qem_db.h"
#include "engine/layer/layer_disp.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/point_symbols.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/point_symbol.h"
#include "engine/style/render_params.h"
#include "engine/style/style_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Sector and ring pens: 2.5 px at 96 dpi.
constexpr double kLightPenMm = 0.6614583;
constexpr double kSectorRadiusMm = 20;
// The sector text is read into 128 characters: at most 15 whole entries.
constexpr int kSectorTextUnits = 127;

// The box of a target's label as the DC lays it out (word breaks within
// 1,000 pixels), kept per font, resolution and text: most labels read the
// same from one position update to the next, and the layout costs as much
// as the drawing. Kept for the application's thread only.
SIZE LabelExtent(CDC* dc, const LOGFONTW* font, const QString& text)
{
    auto measure = [&] {
        RECT box{0, 0, 1000, 200};
        dc->DrawText(text, &box, DT_LEFT | DT_WORDBREAK | DT_CALCRECT);
        return SIZE{box.right - box.left, box.bottom - box.top};
    };
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return measure();
    static QHash<QByteArray, SIZE> kept;
    QByteArray key =
        font ? QByteArray(reinterpret_cast<const char*>(font), sizeof(LOGFONTW)) : QByteArray("-");
    key += QByteArray::number(dc->GetDeviceCaps(LOGPIXELSY)) + ':' +
           QByteArray::number(dc->GetTextCharacterExtra()) + ':' + text.toUtf8();
    if (auto it = kept.constFind(key); it != kept.constEnd()) return *it;
    if (kept.size() > 8192) kept.clear();
    const SIZE size = measure();
    kept.insert(key, size);
    return size;
}

// Whether pictures kept between paints show on this context the pixels it
// would draw: not on a mapped or a printer's context, and only on the
// application's thread, which alone keeps them.
bool DrawsKeptPictures(CDC* dc)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return false;
    const POINT origin = dc->GetViewportOrg(), window = dc->GetWindowOrg();
    return dc->CanReadBack() && dc->GetMapMode() == MM_TEXT && dc->GetGraphicsMode() == GM_COMPATIBLE &&
           !origin.x && !origin.y && !window.x && !window.y;
}

// The box of a picture's pixels that are not clear; empty for none. Only
// those need laying down: a clear pixel leaves what lies under it.
QRect InkBox(const QImage& picture)
{
    int x0 = picture.width(), y0 = picture.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (!qAlpha(row[x])) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

// A target's label as a picture with its box, kept per font, resolution,
// spacing, colour and text: targets move on every position update while their
// labels mostly read the same, and laying a label out and drawing its glyphs
// cost more than the rest of the target. Drawn by a context of the same
// settings into a clear picture, it shows the pixels the context would draw
// (to a rounding step of the blend). None where the pixels would not be those
// (a mapped or a printer's context) and off the application's thread.
struct KeptLabel {
    SIZE extent{0, 0};  // the text's box as the context lays it out
    QImage picture;     // the glyphs' pixels of the box and its margin of 4 pixels
    QPoint offset;      // of the picture from the box's corner
};

KeptLabel LabelPicture(CDC* dc, const LOGFONTW& font, const QString& text)
{
    if (!DrawsKeptPictures(dc)) return {};
    const int32_t settings[] = {dc->GetDeviceCaps(LOGPIXELSY), dc->GetTextCharacterExtra(),
                                int32_t(dc->GetTextColor())};
    static QHash<QByteArray, KeptLabel> kept;
    static qsizetype keptBytes = 0;
    QByteArray key;
    key.reserve(qsizetype(sizeof(LOGFONTW) + sizeof settings) + text.size() * 2);
    key.append(reinterpret_cast<const char*>(&font), sizeof(LOGFONTW));
    key.append(reinterpret_cast<const char*>(settings), sizeof settings);
    key.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    if (auto it = kept.constFind(key); it != kept.constEnd()) return *it;
    KeptLabel made;
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass measures on a context of one pixel, the second draws.
        QImage target =
            pass ? QImage(made.extent.cx + 4, made.extent.cy + 4, QImage::Format_ARGB32_Premultiplied)
                 : QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        if (target.isNull()) return {};
        target.fill(Qt::transparent);
        std::unique_ptr<CDC> label = CDC::FromImage(&target, settings[0]);
        if (!label) return {};
        HFONT handle = CreateFontIndirectW(font);
        HFONT old = handle ? label->SelectObject(handle) : nullptr;
        label->SetTextColor(COLORREF(settings[2]));
        label->SetBkMode(TRANSPARENT);
        label->SetTextCharacterExtra(settings[1]);
        if (pass == 0) {
            RECT box{0, 0, 1000, 200};
            label->DrawText(text, &box, DT_LEFT | DT_WORDBREAK | DT_CALCRECT);
            made.extent = SIZE{box.right - box.left, box.bottom - box.top};
        } else {
            RECT box{0, 0, made.extent.cx + 4, made.extent.cy + 4};
            label->DrawText(text, &box, DT_LEFT | DT_WORDBREAK);
        }
        if (handle) {
            label->SelectObject(old);
            DeleteObject(handle);
        }
        label.reset();
        if (pass) {
            // A label without ink keeps a clear pixel: nothing to draw, and
            // nothing to lay out again.
            const QRect ink = InkBox(target);
            made.picture = ink.isEmpty() ? target.copy(0, 0, 1, 1) : target.copy(ink);
            made.offset = ink.isEmpty() ? QPoint() : ink.topLeft();
        }
        if (made.extent.cx < 0 || made.extent.cy < 0) return {};
    }
    // A few thousand labels at most: a busy harbour's targets over a day.
    if (keptBytes > (32 << 20)) {
        kept.clear();
        keptBytes = 0;
    }
    keptBytes += made.picture.sizeInBytes();
    kept.insert(key, made);
    return made;
}

bool InRect(const FRect& r, const _FPOINT& p)
{
    return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
}

double RingRadiusMm(int structureClass)
{
    switch (structureClass) {
        case 300:
            return 18;
        case 301:
            return 12;
        case 302:
            return 8;
        default:
            return 0;
    }
}

}  // namespace

COLORREF Kiv2QemPaint::LightColor(int code, int night)
{
    COLORREF c = code == 1 ? 0x00FF00 : code == 2 ? 0x0000FF : code == 3 ? 0x00FFFF : 0x80FFFF;
    if (night > 0) c = ((c & 0xFF) / 3) | ((((c >> 8) & 0xFF) / 3) << 8) | ((((c >> 16) & 0xFF) / 3) << 16);
    return c;
}

int Kiv2QemPaint::ParseLightSectors(const QString& text, std::vector<LightSector>& out)
{
    out.clear();
    const QString t = text.left(kSectorTextUnits);
    // Digits only: a sign or a blank would give bearings beyond a circle.
    auto number = [&t](int at, int digits, int& value) {
        value = 0;
        for (int i = 0; i < digits; ++i) {
            const char16_t c = t[at + i].unicode();
            if (c < u'0' || c > u'9') return false;
            value = value * 10 + (c - u'0');
        }
        return true;
    };
    for (int at = 0; at + 8 <= t.size(); at += 8) {
        LightSector s;
        int start = 0, end = 0;
        if (!number(at, 2, s.code)) s.code = 0;
        // An entry without two bearings of a circle is not drawn.
        if (!number(at + 2, 3, start) || !number(at + 5, 3, end) || start > 360 || end > 360) continue;
        // The bearings are from seaward towards the light: the lit
        // directions run counter-clockwise from v to u.
        s.u = 270.0 - start;
        s.v = 270.0 - end;
        s.sweep = s.u >= s.v ? s.u - s.v : s.u - s.v + 360;
        out.push_back(s);
    }
    return static_cast<int>(out.size());
}

void Kiv2QemPaint::DrawLightSectors(QemLayer* layer)
{
    if (!layer || !project_ || (!gdi_ && !dc_)) return;
    if (project_->GetKeyPairInt(QStringLiteral("灯台明弧"), 0) == 0) return;
    QemDb* db = layer->GetElmDb(4);
    if (!db) return;
    int32_t sectorField = db->FindField(QStringLiteral("明弧/分弧"));
    if (sectorField < 0) sectorField = db->FindField(QStringLiteral("明弧／分弧"));
    if (sectorField < 0) return;
    const int32_t colourField = db->FindField(QStringLiteral("灯色"));
    const int32_t classField = db->FindField(QStringLiteral("形状分類"));
    const int dpi = logPixels_;
    const int w = int(kLightPenMm / 25.4 * dpi + 0.5);
    const int outlineWidth = std::max(w + 2, int((kLightPenMm + 0.1) / 25.4 * dpi + 0.5));
    GdipPen outline(gdi_, 0xFF000000u, float(outlineWidth), kPenSolidFlat);
    const double rotation = angleDegrees_;

    // A light's pen of the colour: anti-aliased, else a GDI geometric pen.
    auto drawWith = [&](COLORREF colour, const auto& gdipDraw, const auto& gdiDraw) {
        if (gdi_) {
            GdipPen pen(gdi_, ColorRefToArgb(colour), float(w), kPenSolidFlat);
            gdipDraw(outline.get());
            gdipDraw(pen.get());
            return;
        }
        ArcPen style;
        style.Color = colour;
        style.Width = float(kLightPenMm);
        style.Style = 0x10200;  // geometric, flat caps
        HPEN pen = CreatePenFromArcPen(style, dpi);
        HPEN old = dc_->SelectObject(pen);
        gdiDraw();
        dc_->SelectStockObject(NULL_PEN);
        dc_->SelectObject(old);
        DeleteObject(pen);
    };

    const int32_t count = layer->GetPntCountEx();
    std::vector<LightSector> sectors;
    // Pass 1: sectors; pass 2: all-round rings of lights without sectors.
    for (int pass = 1; pass <= 2; ++pass) {
        for (int32_t i = 1; i <= count; ++i) {
            const LayerPnt* point = layer->GetPnt(i);
            if (!point || point->Status != 1 || !InRect(mapClipWide_, point->P)) continue;
            POINT s;
            if (!MapToDevice(point->P, s)) continue;
            const QString text = db->GetValueText(sectorField, i, 1);
            const int n = ParseLightSectors(text, sectors);
            if (pass == 1) {
                const int r = int(kSectorRadiusMm / 25.4 * dpi);
                for (int j = 0; j < n; ++j) {
                    const LightSector& sec = sectors[j];
                    // An all-round light given as 000-360 is its own ring:
                    // drawn as a whole circle rather than left out.
                    const bool full = sec.sweep > 359.9;
                    const COLORREF colour = LightColor(sec.code, NightMode);
                    const Gdiplus::Rect box = CircleRect(s.x, s.y, r);
                    drawWith(
                        colour,
                        [&](Gdiplus::Pen* pen) {
                            if (full)
                                gdi_->DrawEllipseWith(pen, box);
                            else
                                gdi_->DrawArcWith(pen, box, float(-sec.u - rotation), float(sec.sweep));
                        },
                        [&] {
                            if (full) {
                                dc_->SelectStockObject(NULL_BRUSH);
                                dc_->Ellipse(s.x - r, s.y - r, s.x + r, s.y + r);
                                return;
                            }
                            const double a = sec.v + rotation;
                            dc_->MoveTo(s.x + int(r * std::cos(a * kPi / 180)),
                                        s.y - int(r * std::sin(a * kPi / 180)));
                            dc_->AngleArc(s.x, s.y, DWORD(r), float(a), float(sec.sweep));
                        });
                }
            } else if (text.size() < 8 && classField >= 0) {
                const double ringMm = RingRadiusMm(db->GetValueInt(classField, i));
                if (ringMm <= 0) continue;
                const int r = int(ringMm / 25.4 * dpi);
                const int code = colourField >= 0 ? db->GetValueInt(colourField, i) : 0;
                const Gdiplus::Rect box = CircleRect(s.x, s.y, r);
                drawWith(
                    LightColor(code, NightMode), [&](Gdiplus::Pen* pen) { gdi_->DrawEllipseWith(pen, box); },
                    [&] {
                        dc_->SelectStockObject(NULL_BRUSH);
                        dc_->Ellipse(s.x - r, s.y - r, s.x + r, s.y + r);
                    });
            }
        }
    }
}

QString Kiv2QemPaint::AisLabel(const OverlayAisTarget& target)
{
    QStringList lines;
    if (!target.name.isEmpty()) lines << target.name;
    // 1023 is the message's "speed not available": no speed to show.
    if (target.sog >= 0 && target.sog != 1023)
        lines << QStringLiteral("%1.%2 kt").arg(target.sog / 10).arg(target.sog % 10);
    const char* status = nullptr;
    switch (target.navStatus) {
        case 1:
            status = "At anchor";
            break;
        case 5:
            status = "Moored";
            break;
        case 6:
            status = "Aground";
            break;
        case 7:
            status = "Fishing";
            break;
        default:
            break;
    }
    if (status) lines << QLatin1String(status);
    return lines.join(QStringLiteral("\r\n"));
}

namespace {

// What a target shows apart from its label, about its point: the speed
// line from the ring along the course with its arrow, and the hull symbol.
struct TargetShape {
    int dpi = 96;
    int r0 = 14;                   // the ring the speed line leaves
    int speedLength = 0;           // pixels; none below 2
    double course = 0;             // degrees on the screen
    const PntPat* hull = nullptr;  // turned to the heading; null: none
    int hullReach = 0;             // pixels from the point the hull may cover
};

// The speed line's pens on one context: GDI's, selected for the scope,
// the drawing object's and the arrow's.
struct TargetPens {
    static constexpr COLORREF kSpeedLine = 0x006000;
    CDC* dc;
    HPEN pen = CreatePen(PS_SOLID, 3, kSpeedLine);
    HPEN old;
    ArcArrow arrow{2, kSpeedLine, 3};
    GdipPen line;
    TargetPens(ZuGdi* gdi, CDC* context)
        : dc(context), old(dc->SelectObject(pen)), line(gdi, ArgbAt(kSpeedLine, 255), 3, kPenSolidRound)
    {
        arrow.SetGdi(gdi);
    }
    ~TargetPens()
    {
        dc->SelectObject(old);
        DeleteObject(pen);
    }
    TargetPens(const TargetPens&) = delete;
    TargetPens& operator=(const TargetPens&) = delete;
};

void DrawTargetShape(ZuGdi* gdi, CDC* dc, TargetPens& pens, const TargetShape& shape, int x, int y)
{
    const int a = shape.speedLength, r0 = shape.r0;
    if (a > 1) {
        const double theta = (90 + shape.course) * kPi / 180;
        const double c = std::cos(theta), sn = std::sin(theta);
        const int x1 = int(x + r0 * c), y1 = int(y - r0 * sn);
        const int x2 = int(x + (a + 1 + r0) * c), y2 = int(y - (a + 1 + r0) * sn);
        const int x3 = int(x + (a + 5 + r0) * c), y3 = int(y - (a + 5 + r0) * sn);
        if (gdi) {
            gdi->DrawLineWith(pens.line.get(), x1, y1, x2, y2);
        } else {
            dc->MoveTo(x1, y1);
            dc->LineTo(x2, y2);
        }
        pens.arrow.Draw(dc, 3 * shape.dpi / 25.4, x1, y1, x3, y3, 0, 0);
    }
    if (const PntPat* hull = shape.hull)
        PointSymbolRenderer((hull->GdiplusFlag & 1) ? nullptr : gdi, dc, hull, x, y, 1, shape.dpi, 0, 1.0, -1,
                            0);
}

// A target's shape as a picture, kept per look: most targets hold their
// course, speed and heading from one position update to the next, and
// drawing a hull and an arrow costs far more than laying a picture down.
// Drawn into a clear picture by a context like the paint's, it shows the
// pixels the paint would draw (to a rounding step of the blend).
struct KeptShape {
    QImage picture;       // the drawn pixels' box; null: nothing drawn
    QPoint offset;        // of the picture's corner from the target's point
    bool direct = false;  // drawn beyond its picture: drawn on the paint
};

KeptShape ShapePicture(ZuGdi* gdi, CDC* dc, const QByteArray& key, const TargetShape& shape, int reach)
{
    static QHash<QByteArray, KeptShape> kept;
    static qsizetype keptBytes = 0;
    if (auto it = kept.constFind(key); it != kept.constEnd()) return *it;
    const int side = 2 * reach + 1;
    QImage target(side, side, QImage::Format_ARGB32_Premultiplied);
    if (target.isNull()) return KeptShape{QImage(), QPoint(), true};
    target.fill(Qt::transparent);
    {
        std::unique_ptr<CDC> context = CDC::FromImage(&target, dc->GetDeviceCaps(LOGPIXELSY));
        if (!context) return KeptShape{QImage(), QPoint(), true};
        std::unique_ptr<ZuGdi> smooth;
        if (gdi) {
            smooth.reset(ZuGdiManager::GetInstance()->CreateGraphics(context.get()));
            if (!smooth) return KeptShape{QImage(), QPoint(), true};
            smooth->SetSmoothingMode(gdi->GetSmoothingMode());
        }
        {
            TargetPens pens(smooth.get(), context.get());
            DrawTargetShape(smooth.get(), context.get(), pens, shape, reach, reach);
        }
        if (smooth) smooth->Flush();
    }
    // A pixel on the picture's edge may have had neighbours beyond it.
    const QRect ink = InkBox(target);
    KeptShape made;
    if (!ink.isEmpty() &&
        (ink.left() == 0 || ink.top() == 0 || ink.right() == side - 1 || ink.bottom() == side - 1)) {
        made.direct = true;
    } else if (!ink.isEmpty()) {
        made.picture = target.copy(ink);
        made.offset = ink.topLeft() - QPoint(reach, reach);
    }
    // A few thousand looks at most: a busy harbour's targets over a day.
    if (keptBytes > (16 << 20)) {
        kept.clear();
        keptBytes = 0;
    }
    keptBytes += made.picture.sizeInBytes() + key.size();
    kept.insert(key, made);
    return made;
}

// The shape drawn from its kept picture; false when it must be drawn
// directly.
bool DrawKeptShape(ZuGdi* gdi, CDC* dc, const TargetShape& shape, POINT s)
{
    // Reach of the speed line and its arrow head from the point, and a
    // margin for pen widths and the blend's fringe.
    const int line =
        shape.speedLength > 1 ? shape.r0 + shape.speedLength + 5 + int(3 * shape.dpi / 25.4) + 2 : 0;
    const int reach = std::max(line, shape.hullReach) + 8;
    // The direct drawing truncates coordinates towards zero: only a point
    // whose picture lies at positive coordinates rounds as the picture did.
    if (s.x < reach || s.y < reach || reach > 512) return false;
    QByteArray key;
    const int32_t head[] = {shape.dpi, shape.r0, shape.speedLength, reach,
                            gdi ? 1 + gdi->GetSmoothingMode() : 0};
    key.append(reinterpret_cast<const char*>(head), sizeof head);
    key.append(reinterpret_cast<const char*>(&shape.course), sizeof shape.course);
    if (const PntPat* p = shape.hull) {
        if (p->PatternData.IsPending()) return false;
        // Every field the symbol's drawing may read, its data last.
        const int32_t fields[] = {p->tpMode, int32_t(p->ColorTP), p->PatternSize, p->ExPat,
                                  p->Alpha | p->GdiplusFlag << 8 | p->Options << 16 | p->RotationMode << 24};
        const float factors[] = {p->Factor, p->Factor2};
        key.append(reinterpret_cast<const char*>(fields), sizeof fields);
        key.append(reinterpret_cast<const char*>(factors), sizeof factors);
        key.append(reinterpret_cast<const char*>(&p->Spot), sizeof p->Spot);
        key.append(reinterpret_cast<const char*>(p->Extension), sizeof p->Extension);
        key.append(p->PatternData.Bytes());
    }
    const KeptShape kept = ShapePicture(gdi, dc, key, shape, reach);
    if (kept.direct) return false;
    if (kept.picture.isNull()) return true;  // nothing to draw
    QPainter* painter = dc->LockPainter();
    if (!painter) return false;
    painter->drawImage(s.x + kept.offset.x(), s.y + kept.offset.y(), kept.picture);
    dc->UnlockPainter();
    return true;
}

}  // namespace

void Kiv2QemPaint::DrawAisTargets(QemLayer* layer)
{
    if (!AisTargets || AisTargets->empty() || !layer || !dc_) return;
    const int dpi = logPixels_;
    const LayerDisp* disp = GetLayerDisp(layer, 4, 1);
    RenderParams* patterns = GetLayerRenderParams(layer, 4);
    HFONT font = disp ? CreateFontIndirectW(disp->Font) : nullptr;
    HFONT oldFont = font ? dc_->SelectObject(font) : nullptr;
    // The layer gives its labels no night colour: its black would vanish on
    // the night's navy sea.
    if (disp) dc_->SetTextColor(NightMode == 1 ? kNightPaletteText : disp->FontColor & 0xFFFFFF);
    dc_->SetBkMode(TRANSPARENT);
    TargetPens pens(gdi_, dc_);
    ZuGdiManager* manager = ZuGdiManager::GetInstance();
    const int savedLineDraw = manager ? manager->LineDraw : 0;
    if (manager) manager->LineDraw = 1;
    const int r0 = dpi * 14 / 96;
    const double rotation = angleDegrees_;
    const bool stamps = KeepTargetPictures && DrawsKeptPictures(dc_);

    for (auto it = AisTargets->rbegin(); it != AisTargets->rend(); ++it) {
        const OverlayAisTarget& t = *it;
        const _FPOINT at(t.lon, t.lat);
        POINT s;
        if (!InRect(mapClip_, at) || !MapToDevice(at, s)) continue;
        // 1023 and 3600 are the message's "not available": no speed line,
        // no speed in the label, no course to turn by.
        const bool hasSog = t.sog >= 0 && t.sog != 1023;
        const bool hasCog = t.cog >= 0 && t.cog < 3600;
        const int cogDeg = hasCog ? t.cog / 10 : 0;
        const int heading = t.heading >= 0 && t.heading <= 359 ? t.heading : cogDeg;
        TargetShape shape;
        shape.dpi = dpi;
        shape.r0 = r0;
        shape.course = rotation - (hasCog ? t.cog / 10.0 : 0.0);
        shape.speedLength = hasSog && hasCog ? int(t.sog * 0.02 * dpi / 25.4 + 0.5) : 0;

        // A symbol hidden at this scale, off the paint or too small to see
        // leaves the target without hull and label; its speed line stays.
        bool labelled = true;
        PntPat hull;
        const PntPat* found = patterns ? patterns->GetPntPat(t.shipType, true) : nullptr;
        if (found && PntPatGetKind(*found) != 0) {
            labelled = IsStyleScaleVisible(found->ScaleDispControl);
            double frame[4] = {};
            if (labelled && (PntPatGetKind(*found) & 3) == 2 &&
                (hull = *found, PntPatSymbolRect(hull, frame))) {
                const double k = dpi / 25.4 * (hull.Factor > 0 ? hull.Factor : 1);
                const double anchorX = hull.Spot.x, anchorY = hull.Spot.y;
                const double left = s.x - (anchorX - frame[0]) * k, right = s.x + (frame[2] - anchorX) * k;
                const double top = s.y - (frame[3] - anchorY) * k, bottom = s.y + (anchorY - frame[1]) * k;
                const bool outside =
                    right < clip_.x0 || left > clip_.x1 || bottom < clip_.y0 || top > clip_.y1;
                labelled = !outside && (right - left >= 2 || bottom - top >= 2);
                if (labelled) {
                    PntPatSetSymbolRotation(hull, float(rotation - heading));
                    shape.hull = &hull;
                    // Turned about the point, the box stays within its farthest corner.
                    shape.hullReach = int(std::ceil(
                        std::hypot(std::max(s.x - left, right - s.x), std::max(s.y - top, bottom - s.y))));
                }
            }
        }
        if (!stamps || !DrawKeptShape(gdi_, dc_, shape, s)) DrawTargetShape(gdi_, dc_, pens, shape, s.x, s.y);
        if (!labelled) continue;

        const QString text = AisLabel(t);
        const KeptLabel label = disp ? LabelPicture(dc_, disp->Font, text) : KeptLabel{};
        const SIZE extent =
            label.picture.isNull() ? LabelExtent(dc_, disp ? &disp->Font : nullptr, text) : label.extent;
        const int w = extent.cx, h = extent.cy;
        double bn = shape.course;
        while (bn < 0) bn += 360;
        while (bn >= 360) bn -= 360;
        int x = 0, y = 0;
        if (bn < 45 || bn > 315) {
            x = s.x - w / 2, y = s.y + r0 + 4;
        } else if (bn <= 135) {
            x = s.x + r0 + 4, y = s.y;
        } else if (bn <= 225) {
            x = s.x - w / 2, y = s.y - r0 - h - 4;
        } else {
            x = s.x - r0 - w - 4, y = s.y;
        }
        RECT box{x, y, x + w + 4, y + h + 4};
        QPainter* painter = label.picture.isNull() ? nullptr : dc_->LockPainter();
        if (painter) {
            painter->drawImage(x + label.offset.x(), y + label.offset.y(), label.picture);
            dc_->UnlockPainter();
        } else {
            dc_->DrawText(text, &box, DT_LEFT | DT_WORDBREAK);
        }
    }

    if (manager) manager->LineDraw = savedLineDraw;
    if (font) {
        dc_->SelectObject(oldFont);
        DeleteObject(font);
    }
}
