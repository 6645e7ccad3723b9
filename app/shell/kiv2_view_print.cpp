// The view's printed page and its outputs: the page drawing shared by
// direct and banded printing, the page image and the quick print's preview;
// the one-page print job; the band loop that keeps only one band of a large
// page in memory.

#include <QtCore/QDateTime>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <cmath>

#include "app/shell/print_quick_dlg.h"
#include "app/shell/kiv2_qem_paint.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/main_progress.h"
#include "app/shell/system_env_mgr.h"
#include "engine/base/qem_style_xml.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/print/print_frame.h"
#include "engine/print/print_frame_template.h"
#include "engine/print/qem_print_info.h"
#include "engine/print/win_print_info.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/qem_image.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "platform/core/host_facts.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_long_work.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_sys.h"
#include "util/gfx/dib_section.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
const QString kEnvSection = QStringLiteral("SystemEnvMgr");

// The stock GUI font with a character height of `height` pixels (at least 3).
HFONT GuiFont(int height, int weight)
{
    LOGFONTW lf{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    lf.lfHeight = std::min(height, -3);
    lf.lfWidth = 0;
    if (weight) lf.lfWeight = weight;
    return CreateFontIndirectW(lf);
}

// The product name above the map area and the publisher's credit below it.
// `bottom` is the paper's last row in the band's rows: the publisher line
// keeps its empty line below the map area where the paper has room, and
// otherwise ends at the paper's edge rather than be cut by it (a map area
// down to the footer's place leaves three lines of 10 points no room).
void DrawPrintCredit(CDC* dc, const FRect& /*world*/, const RECT& g, int bandTop, int dpi, int bottom)
{
    const COLORREF oldColour = dc->SetTextColor(0);
    const int oldMode = dc->SetBkMode(OPAQUE);
    const COLORREF oldBk = dc->SetBkColor(0xFFFFFF);
    const UINT oldAlign = dc->SetTextAlign(TA_BOTTOM | TA_CENTER);
    HFONT title = GuiFont(dpi * -16 / 72, 600);
    HFONT old = dc->SelectObject(title);
    dc->TextOut((g.left + g.right) / 2, g.top - 2 - bandTop, GetProductName());
    HFONT small = GuiFont(dpi * -10 / 72, 0);
    dc->SelectObject(small);
    const int cy = dc->GetTextExtent(QString()).cy;
    const int y = cy + g.bottom + 8 - bandTop;
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->TextOut((2 * g.right + g.left) / 3, std::min(y + cy + 4, bottom - cy),
                QStringLiteral("一般財団法人　碧洋図誌会　発行"));
    dc->SelectObject(old);
    DeleteObject(title);
    DeleteObject(small);
    dc->SetTextAlign(oldAlign);
    dc->SetBkColor(oldBk);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldColour);
}

// The frame spaces round the map area of a frame layout.
void AddFrameSpace(const FRect& space, double k, double& l, double& t, double& r, double& b)
{
    l += space.x0 * k;
    t += space.y0 * k;
    r -= space.x1 * k;
    b -= space.y1 * k;
}

// The template's size on paper in pixels (width and height of its extent).
bool TemplatePixels(QemMgr* templ, double k, double ext[5], double& tw, double& th)
{
    if (!QemMgr::GetFullExtent(templ, ext)) return false;
    QemLayer* layer = templ->GetCurLayer();
    if (!layer) return false;
    double mmX = 0, mmY = 0, dummy = 0;
    layer->DataLengthToPaper(ext[2], &mmX, &dummy);
    layer->DataLengthToPaper(ext[3], &dummy, &mmY);
    tw = mmX * k;
    th = mmY * k;
    return tw > 0 && th > 0;
}

ZuRotRect RotRect(const double ext[5])
{
    ZuRotRect r;
    r.Set(ext[0], ext[1], ext[2], ext[3]);
    r.angle = ext[4];
    return r;
}

// The resolution of the coarse copy of a printed chart in which a legend's
// place is judged: a pixel of a third of a millimetre still sees a label's
// strokes and a light's symbol.
constexpr double kLegendCoverDpi = 75;
// What a legend on a notice counts as hiding: more than any chart can.
constexpr double kLegendOnNotice = 1e15;

// The summed-area table (one row and column of zeros first) of the pixels
// of `image` that differ from their right or lower neighbour by more than a
// shade: where something is drawn.
std::vector<int64_t> EdgeSums(const QImage& image)
{
    const int w = image.width(), h = image.height();
    std::vector<int64_t> sums(size_t(w + 1) * size_t(h + 1), 0);
    const auto differs = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) >
               48;
    };
    for (int y = 0; y < h; ++y) {
        int64_t row = 0;
        for (int x = 0; x < w; ++x) {
            const QRgb p = image.pixel(x, y);
            const bool edge = (x + 1 < w && differs(p, image.pixel(x + 1, y))) ||
                              (y + 1 < h && differs(p, image.pixel(x, y + 1)));
            row += edge ? 1 : 0;
            sums[size_t(y + 1) * size_t(w + 1) + size_t(x + 1)] =
                sums[size_t(y) * size_t(w + 1) + size_t(x + 1)] + row;
        }
    }
    return sums;
}

// The page drawing of one band of the band loop into the band's bitmap,
// and the band's rows handed on; false when it fails or is cancelled.
using BandSink = std::function<bool(int y, int rows, const BITMAPINFO& info, const uint8_t* bits, int lines)>;

}  // namespace

// ---- page geometry and drawing ----

BOOL CKiv2View::GetPrintScale(const ZuRotRect& area, const FRect& device, double& out, int dpi) const
{
    QemMgr* project = GetQemMgr();
    QemLayer* layer = project ? project->GetCurLayer() : nullptr;
    if (!layer) return FALSE;
    ViewPos pos;
    static_cast<ZuRotRect&>(pos) = area;
    return CalcScaleDenomi(layer, pos, device, out, dpi) ? TRUE : FALSE;
}

QString QuickPrint::FooterLine(const WinPrintInfo& settings, const QDateTime& when, const QString& title)
{
    QStringList items;
    if (settings.FooterTitle && !title.isEmpty()) items << title;
    if (settings.FooterDate) items << ZuSys::FormatLongDate(when);
    if (settings.FooterTime) items << ZuSys::FormatTime(when);
    if (settings.FooterScale)
        items << QStringLiteral("SCALE: 1/") + QString::number(settings.ScaleDenomi, 'f', 0);
    if (settings.FooterComment && !settings.sz.isEmpty()) items << settings.sz;
    return items.join(QStringLiteral("  "));
}

BOOL CKiv2View::DrawPrintFooter(CDC* dc, const WinPrintInfo& settings, int x, int y, int dpi, int bottom)
{
    // The title of the print layout being printed, else the chart's own.
    const QemPrintInfo* owner = QemPrintInfo::FindOwner(&settings);
    QString title = owner ? owner->GetTitle() : QString();
    if (title.isEmpty() && GetQemMgr()) title = GetQemMgr()->GetTitle();
    const QString line = QuickPrint::FooterLine(settings, QDateTime::currentDateTime(), title);
    if (line.isEmpty()) return FALSE;
    HFONT font = GuiFont(int(-settings.pt / 72 * dpi), 0);
    HFONT old = dc->SelectObject(font);
    const COLORREF oldColour = dc->SetTextColor(0);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const UINT oldAlign = dc->SetTextAlign(TA_CENTER | TA_TOP);
    dc->TextOut(x, std::min(y + 2, bottom - int(dc->GetTextExtent(line).cy)), line);
    dc->SetTextAlign(oldAlign);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldColour);
    dc->SelectObject(old);
    DeleteObject(font);
    return TRUE;
}

BOOL CKiv2View::DrawPrintPage(CDC* dc, int yOff, int w, int h, int dpi, const WinPrintInfo& settings)
{
    if (!dc || !transformValid_ || !IsReady() || dpi <= 0) return FALSE;
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    // Anti-aliased drawing for every painter of the page, unless printing
    // is to do without it.
    ZuGdiManager* manager = ZuGdiManager::GetInstance();
    const std::unique_ptr<ZuGdi> gdi(
        manager && manager->IsEnabled() && manager->NoPrint == 0 ? manager->CreateGraphics(dc) : nullptr);
    QemMgr* project = GetQemMgr();
    const double k = dpi / 25.4;
    const double mapW = settings.SizeX * k;
    const double mapH = settings.SizeY * k;
    const ZuRotRect& area = settings.PrintViewRect;
    // The area's angle already holds the view's own turn (the defaults put
    // it there with the course-up turn): adding the view's again printed a
    // turned area turned twice.
    const double effAngle = area.angle - rotation_ / 180 * kPi;
    const double courseUp = rotation_ / 180 * kPi;

    // A frame template and its record database.
    std::unique_ptr<QemMgr> templ;
    std::unique_ptr<QemDb> recordDb;
    if (settings.FrameMode == WinPrintInfo::kFrameTemplate) {
        templ = PrintFrameTemplate::LoadProject(settings.TempMgrFileName, project->GetPathName());
        if (templ) {
            templ->RefreshLinks(0);
            recordDb = PrintFrameTemplate::LoadRecordDb(settings.TempDbFileName, settings.TempDbRec,
                                                        templ->GetPathName(), project->GetPathName());
        }
    }

    // Bounds of the map area's top-left corner.
    double L = 0, T = 0, R = w - mapW, B = h - mapH;
    double cx = R / 2, cy = B / 2;
    double ext[5] = {};
    double tw = 0, th = 0;
    if (templ) {
        FRect m;
        PrintFrameTemplate::GetMargins(*templ, m);
        if (TemplatePixels(templ.get(), k, ext, tw, th)) {
            const double rx = mapW / tw, ry = mapH / th;
            cx = (w - mapW + (m.x0 - m.x1) * rx * k) / 2;
            cy = (h - mapH - (m.y0 - m.y1) * ry * k) / 2;
            L = m.x0 * k;
            T = m.y1 * k;
            R = w - (rx * m.x1 * k + mapW);
            B = h - (ry * m.y0 * k + mapH);
        }
    } else if (settings.FrameMode != WinPrintInfo::kNoFrame) {
        const PrintFrameInfo& frame = settings.Frame;
        if (frame.InFlag) {
            const bool old = ZuProfile::GetInt(kEnvSection, QStringLiteral("FrameSpaceOld"), 0) != 0;
            AddFrameSpace(frame.OutFlag || old ? frame.InSpace : frame.OutSpace, k, L, T, R, B);
        }
        if (frame.OutFlag) AddFrameSpace(frame.OutSpace, k, L, T, R, B);
        cx = (L + R) / 2;
        cy = (T + B) / 2;
    }

    // Placement.
    const double xs[3] = {std::ceil(L) + 1, std::floor(cx), std::floor(R) - 1};
    const double ys[3] = {std::ceil(T) + 1, std::floor(cy), std::floor(B) - 1};
    double x0 = 0, y0 = 0;
    const int mode = settings.CenterMode;
    if (mode == 0) {
        x0 = xs[0], y0 = ys[0];
    } else if (mode == 1) {
        x0 = xs[1], y0 = ys[1];
    } else if (mode >= 2 && mode <= 10) {
        x0 = xs[(mode - 2) % 3];
        y0 = ys[(mode - 2) / 3];
    }
    FRect map(x0, y0 + yOff, x0 + mapW, y0 + mapH + yOff);

    double scale = 0;
    GetPrintScale(area, map, scale, dpi);

    // The chart into the map area.
    const auto paintMap = [&](Kiv2QemPaint& painter, ZuGdi* drawing, CDC* into, const FRect& device,
                              int resolution) {
        doc_->SetupPainter(painter);
        painter.SetDrawOption(0);
        ViewPos world;
        static_cast<ZuRotRect&>(world) = area;
        world.angle = effAngle;
        world = RendererView(project, world);
        painter.BeginPaint(drawing, into, project, &world, &device, &device, courseUp, resolution, scale);
        painter.AdjustAngleDegrees(-effAngle);
        doc_->DrawFlagMarks(painter);
        painter.SetPrintMode(1);
        // The page's own pass below draws the top level's pictures.
        painter.LeavePictureLevels(1u << 3);
        QemDispMode* dispMode = project->GetDispMode();
        // Labels kept in the printed chart: the map area, or the chart
        // where it is smaller.
        if (dispMode && dispMode->GetParams()->InScreenText) painter.KeepTextsInChart(device);
        painter.SetCreditsOff(1);
        return painter.Draw();
    };
    int result = 0;
    FRect chartFrame = map, scaleBar;
    {
        auto painter = std::make_unique<Kiv2QemPaint>();
        const int saved = dc->SaveDC();
        // Only an Escape typed while the page is drawn stops it, not one
        // that closed a box before.
        if (CMainFrame* frame = GetMainFrame()) frame->ForgetStopKey();
        result = paintMap(*painter, gdi.get(), dc, map, dpi);
        chartFrame = painter->ChartFrame(map);
        scaleBar = painter->GetScaleBarBox();
        if (const LabelSpace* drawn = painter->GetLabelSpace()) printedSpace_ = *drawn;
        painter.reset();
        dc->RestoreDC(saved);
    }
    if (!result) return FALSE;

    // What a legend would hide: the chart drawn again coarsely (the page's
    // own device may be paper, which cannot be read back), and in it the
    // pixels that differ from their neighbours (coasts, symbols, labels;
    // open water and the inside of land hide nothing), summed over a box.
    // Made only when a legend asks, once for all bands of the page.
    std::vector<int64_t> detail;
    int detailW = 0, detailH = 0;
    const double detailFactor = std::min(1.0, kLegendCoverDpi / dpi);
    const auto cover = [&](const FRect& box) -> double {
        if (detail.empty()) {
            detailW = std::max(1, int(std::ceil(mapW * detailFactor)));
            detailH = std::max(1, int(std::ceil(mapH * detailFactor)));
            QImage image(detailW, detailH, QImage::Format_RGB32);
            image.fill(Qt::white);
            {
                const int lowDpi = std::max(1, int(std::lround(dpi * detailFactor)));
                std::unique_ptr<CDC> low = CDC::FromImage(&image, lowDpi);
                Kiv2QemPaint painter;
                paintMap(painter, nullptr, low.get(), FRect(0, 0, detailW, detailH), lowDpi);
            }
            detail = EdgeSums(image);
        }
        // The box in the coarse picture's pixels, less a millimetre round
        // it: a legend set against the chart's edge does not hide its
        // frame line.
        const int m = int(std::lround(dpi * detailFactor / 25.4));
        const int l = std::clamp(int(std::floor((box.x0 - map.x0) * detailFactor)) + m, 0, detailW);
        const int t = std::clamp(int(std::floor((box.y0 - map.y0) * detailFactor)) + m, 0, detailH);
        const int r = std::clamp(int(std::ceil((box.x1 - map.x0) * detailFactor)) - m, l, detailW);
        const int b = std::clamp(int(std::ceil((box.y1 - map.y0) * detailFactor)) - m, t, detailH);
        const auto at = [&](int x, int y) { return detail[size_t(y) * size_t(detailW + 1) + size_t(x)]; };
        return double(at(r, b) - at(l, b) - at(r, t) + at(l, t));
    };

    // White outside the map area, whatever the painter left there.
    {
        const int xa = int(std::floor(map.x0)), ya = int(std::floor(map.y0));
        const int xb = int(std::ceil(map.x1)), yb = int(std::ceil(map.y1));
        constexpr int m = 1024;
        if (xa > 0) dc->FillSolidRect(RECT{-m, -m, xa, h + m}, 0xFFFFFF);
        if (ya > 0) dc->FillSolidRect(RECT{-m, -m, w + m, ya}, 0xFFFFFF);
        if (xb < w) dc->FillSolidRect(RECT{xb, -m, w + m, h + m}, 0xFFFFFF);
        if (yb < h) dc->FillSolidRect(RECT{-m, yb, w + m, h + m}, 0xFFFFFF);
    }

    QemPrintInfo* owner = QemPrintInfo::FindOwner(&settings);
    const QString title = owner ? owner->GetTitle() : QString();
    if (settings.FrameMode != WinPrintInfo::kNoFrame && !templ) {
        PrintFrame frame;
        frame.CopyFrom(settings.Frame);
        _FPOINT corners[4];
        area.GetCorners(corners);
        frame.Draw(dc, map, dpi, project, corners, scale, &title);
    }

    // Pictures and the screen overlays over the whole page.
    {
        auto painter = std::make_unique<Kiv2QemPaint>();
        doc_->SetupPainter(*painter);
        painter->SetDrawOption(0);
        ViewPos world;
        static_cast<ZuRotRect&>(world) = area;
        world.width *= w / mapW;
        world.height *= h / mapH;
        world.angle = effAngle;
        world = RendererView(project, world);
        const double mx = (map.x0 + map.x1) / 2, my = (map.y0 + map.y1) / 2;
        const FRect page(mx - w / 2.0, my - h / 2.0, mx + w / 2.0, my + h / 2.0);
        painter->BeginPaint(gdi.get(), dc, project, &world, &page, &page, courseUp, dpi, scale);
        painter->AdjustAngleDegrees(-effAngle);
        painter->SetPrintMode(1);
        painter->SetExactOutput(1);
        painter->SetupCurLayerTransform();
        // The legends stand whole inside the printed chart, beside its
        // scale bar: drawn where their frame puts them on the wider page
        // they fell over the footer and off the paper.
        // Nor on the notices laid over the chart (a legend set against one
        // read as part of it): any place clear of them by a millimetre wins.
        const std::vector<FRect> notices = painter->ScreenOverlayBoxes(map);
        painter->SetLegendBounds(chartFrame, scaleBar, [&](const FRect& box) {
            const double gap = k;
            for (const FRect& n : notices)
                if (box.x0 < n.x1 + gap && box.x1 > n.x0 - gap && box.y0 < n.y1 + gap && box.y1 > n.y0 - gap)
                    return kLegendOnNotice + cover(box);
            return cover(box);
        });
        painter->FillLayerPolygonsForPrint(3);
        painter->DrawPicturePass(3);
        painter->DrawCredits(&map);
    }

    // The compass at the map area's top-right corner.
    if (compassShown_ && compass_) {
        RenderParams* palette = project->GetSystemPalette();
        PntPat* pattern = palette ? palette->GetPntPat(321, true) : nullptr;
        if (pattern && PntPatGetKind(*pattern) == 2) {
            const double side = 39.6875 * k;
            compass_->Draw(
                dc, RECT{int(int(map.x1) - side), int(map.y0), int(map.x1), int(int(map.y0) + side)}, dpi);
        }
    }

    // The frame template round the map area.
    if (templ && tw > 0) {
        const double rx = w / mapW, ry = h / mapH;
        const double fx = std::max(1.0, 2 * (rx - 1) + 1), fy = std::max(1.0, 2 * (ry - 1) + 1);
        ZuRotRect world = RotRect(ext);
        world.width *= fx;
        world.height *= fy;
        FRect device = map;
        const double mx = (map.x0 + map.x1) / 2, my = (map.y0 + map.y1) / 2;
        device = FRect(mx - (mx - map.x0) * fx, my - (my - map.y0) * fy, mx + (map.x1 - mx) * fx,
                       my + (map.y1 - my) * fy);
        FRect clip = map;
        clip.ScaleAboutCenter(3);
        clip.x0 = std::min(clip.x0, 0.0);
        clip.y0 = std::min(clip.y0, 0.0);
        clip.x1 = std::max(clip.x1, double(w));
        clip.y1 = std::max(clip.y1, double(h));
        PrintFrameTemplate::Prepare(templ.get(), project, scale, area, recordDb.get(), owner);
        // The sheet's own scale: its widened extent over the device rectangle.
        double sheetScale = scale;
        if (QemLayer* sheet = templ->GetCurLayer()) {
            ViewPos sheetPos;
            static_cast<ZuRotRect&>(sheetPos) = world;
            CalcScaleDenomi(sheet, sheetPos, device, sheetScale, dpi);
        }
        auto painter = std::make_unique<Kiv2QemPaint>();
        painter->SetDrawOption(0);
        painter->BeginPaint(gdi.get(), dc, templ.get(), &world, &device, &clip, 0, dpi, scale);
        painter->SetScale(sheetScale);
        painter->SetPrintMode(1);
        painter->SetExactOutput(1);
        painter->SetBackgroundDrawn(1);
        painter->SetCreditsOff(1);
        // The sheet is drawn upright: its pictures that follow the map turn
        // as the chart does in the map area, by the area's own turn and the
        // course-up turn together.
        painter->SetPictureAngle((effAngle + courseUp) * 180 / kPi);
        result = painter->Draw();
        painter->FillLayerPolygonsForPrint(3);
        painter->DrawPicturePass(3);
        painter->DrawCredits(nullptr);
    }
    recordDb.reset();
    templ.reset();

    // Footer and credit of a page without frame.
    if (result && settings.FrameMode == WinPrintInfo::kNoFrame) {
        auto p = [dpi](int n) { return n * dpi / 72; };
        DrawPrintFooter(dc, settings, int((map.x0 + map.x1) / 2),
                        yOff + int(std::min(map.y1 - yOff, double(h - p(35)))), dpi, h + yOff);
        const RECT g{int(std::max(double(p(5)), map.x0)), int(std::max(double(p(17)), map.y0 - yOff)),
                     int(std::min(double(w - p(5)), map.x1)),
                     int(std::min(double(h - p(35)), map.y1 - yOff))};
        const double gw = (g.right - g.left) / mapW * area.width,
                     gh = (g.bottom - g.top) / mapH * area.height;
        const double gx = ((g.left + g.right) / 2.0 - (map.x0 + map.x1) / 2) / mapW * area.width + area.cx;
        const double gy =
            ((map.y0 + map.y1) / 2 - yOff - (g.top + g.bottom) / 2.0) / mapH * area.height + area.cy;
        DrawPrintCredit(dc, FRect(gx - gw / 2, gy - gh / 2, gx + gw / 2, gy + gh / 2), g, -yOff, dpi,
                        h + yOff);
    }
    return result ? TRUE : FALSE;
}

// ---- defaults of a quick print ----

BOOL CKiv2View::GetQuickPrintDefaults(WinPrintInfo& out)
{
    QString name;
    int r = 0, width = 0, height = 0;
    if (!QuickPrint::PrinterFacts(name, r, width, height)) return FALSE;
    if (!transformValid_) return FALSE;
    WinPrintInfo block;
    block.PrinterSizeX = width;
    block.PrinterSizeY = height;
    block.PrinterReso = r;
    block.SizeX = width * 0.95 / r * 25.4;
    block.SizeY = height * 0.9 / r * 25.4;
    block.CenterMode = 1;
    ZuRotRect& area = block.PrintViewRect;
    area.Set(pos_.cx, pos_.cy, pos_.width, pos_.height);
    area.angle = pos_.angle + rotation_ / 180 * kPi;
    FRect extent;
    if (GetViewBounds(extent) && extent.Width() > 0 && extent.Height() > 0) {
        const double q = (block.SizeX / extent.Width()) / (block.SizeY / extent.Height());
        if (q >= 1)
            block.SizeX /= q;
        else
            block.SizeY *= q;
    }
    out.CopyFrom(block);
    return TRUE;
}

// ---- the print job ----

BOOL CKiv2View::PrintView(CDC* printer, const WinPrintInfo& settings)
{
    if (!transformValid_ || !IsReady()) return FALSE;
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    if (settings.BitmapPrinter) {
        WinPrintInfo copy;
        copy.CopyFrom(settings);
        copy.ImageOut = 0;
        copy.ImageMode = 0;
        return OutputImage(copy);
    }
    if (!printer) return FALSE;
    const QString docName = GetProductName().left(31);
    if (printer->StartDoc(docName) <= 0) {
        KivMessageBox(ZuSys::FormatSystemError(0), MB_OK);
        return FALSE;
    }
    if (!PrintPage(printer, settings)) return FALSE;
    if (printer->EndDoc() < 0) {
        KivMessageBox(QStringLiteral("一般的な印刷エラーです"), MB_OK);
        return FALSE;
    }
    return TRUE;
}

BOOL CKiv2View::PrintPage(CDC* dc, const WinPrintInfo& settings)
{
    if (settings.BitmapPrinter || !dc) return FALSE;
    dc->SetStretchBltMode(COLORONCOLOR);
    dc->SetBrushOrg(0, 0);
    if (settings.ImageOut ? PrintPageBanded(dc, settings) : PrintPageDirect(dc, settings)) return TRUE;
    if (dc->HasTarget()) dc->AbortDoc();
    return FALSE;
}

BOOL CKiv2View::PrintPageDirect(CDC* dc, const WinPrintInfo& settings)
{
    if (!transformValid_ || !IsReady()) return FALSE;
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    const int w = dc->GetDeviceCaps(HORZRES), h = dc->GetDeviceCaps(VERTRES),
              dpi = dc->GetDeviceCaps(LOGPIXELSX);
    if (!dc->StartPage()) return FALSE;
    if (!DrawPrintPage(dc, 0, w, h, dpi, settings)) return FALSE;
    dc->EndPage();
    return TRUE;
}

// ---- bands ----

int CKiv2View::ProbeBandLines(CDC* /*dc*/, int width, int bits, int limitMb)
{
    HostFacts::MemoryStatus memory;
    HostFacts::QueryMemoryStatus(memory);
    uint64_t budget = std::min<uint64_t>(memory.totalPhys / 2, 256ull << 20);
    budget = std::min<uint64_t>(budget, uint64_t(std::max(limitMb, 0)) << 20);
    const uint64_t stride = ((uint64_t(width) * uint64_t(bits > 8 ? 24 : bits) + 31) / 32) * 4;
    // Only whether the section can be made counts: it is not whitened as
    // the band's is, which cost more than the page drawing on a large page.
    // Room for the colour table of a palette depth.
    struct {
        BITMAPINFO info;
        RGBQUAD colours[255];
    } table{};
    BITMAPINFO& info = table.info;
    BITMAPINFOHEADER& header = info.bmiHeader;
    header.biSize = 40;
    header.biWidth = width;
    header.biPlanes = 1;
    header.biBitCount = WORD(bits > 8 ? 24 : bits);
    header.biCompression = BI_RGB;
    int lines = 128;
    for (;; lines *= 2) {
        if (stride * uint64_t(lines) > budget || lines > (1 << 24) || width <= 0) break;
        header.biHeight = lines;
        header.biSizeImage = DWORD(stride * uint64_t(lines));
        void* pixels = nullptr;
        HBITMAP section = CreateDIBSection(&info, DIB_RGB_COLORS, &pixels);
        if (!section) break;
        DeleteObject(section);
    }
    return lines / 2;
}

int CKiv2View::BandLines(int w, int h, int bits, int divisor, int64_t budget)
{
    // 64-bit: an A0 page at 1200 dpi has more pixels than an int holds.
    const double bytes = double(int64_t(w) * int64_t(h)) * bits / 8 / std::max(divisor, 1);
    const int64_t n = int64_t(bytes / double(budget) + 1);
    if (n <= 1) return h;
    return int(((h / n) + 31) / 32 * 32);
}

namespace {

// The band loop of both outputs: the page drawn band by band into a DIB
// section and each band's rows handed to `sink`.
bool RunBands(CKiv2View& view, int w, int h, int dpi, const WinPrintInfo& settings, int64_t budget,
              const QString& message, const BandSink& sink, int* bandLines)
{
    const int bits = 24;
    int lines = CKiv2View::BandLines(w, h, bits, 1, budget);
    int maxMb = SystemEnvMgr::GetMaxBandMB();
    if (maxMb > 0 && (view.GetRotation() != 0 || settings.PrintViewRect.angle != 0))
        maxMb = std::max(8, maxMb / 2);
    CDC screen;
    if (maxMb >= 8) {
        const int probed = std::min(CKiv2View::ProbeBandLines(&screen, w, bits, maxMb), h);
        if (probed > 0) lines = probed;
    }
    if (bandLines) *bandLines = lines;
    BITMAPINFO info{};
    void* pixels = nullptr;
    HBITMAP band = MakeDibSection(&screen, w, lines, bits, &info, &pixels);
    if (!band) return false;
    CDC memory;
    memory.CreateCompatibleDC(&screen);
    memory.SetDeviceResolution(dpi, dpi);
    memory.SetPrinting(true);
    HBITMAP old = memory.SelectObject(band);
    // Begun before the message is shown, so that its end puts back the
    // status text the print found.
    CMainProgress progress;
    progress.Begin(17, 0, 0, 0, 0);
    progress.SetMessage(message);
    bool ok = true;
    for (int y = 0; y < h; y += lines) {
        if (progress.SetPos(y, h)) {
            ok = false;
            break;
        }
        const int rows = std::min(lines, h - y);
        memory.SetViewportOrg(0, 0);
        memory.FillSolidRect(RECT{0, 0, w, lines}, 0xFFFFFF);
        memory.SetBrushOrg(0, (8 - y % 8) % 8);
        if (!view.DrawPrintPage(&memory, -y, w, h, dpi, settings)) {
            ok = false;
            break;
        }
        if (!sink(y, rows, info, static_cast<const uint8_t*>(pixels), lines)) {
            ok = false;
            break;
        }
    }
    progress.End();
    memory.SelectObject(old);
    DeleteObject(band);
    return ok;
}

int64_t PageBudget(bool image) { return image ? (24ll << 20) : (16ll << 20); }

}  // namespace

BOOL CKiv2View::PrintPageBanded(CDC* dc, const WinPrintInfo& settings)
{
    if (!transformValid_ || !IsReady()) return FALSE;
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    const int d = settings.ImageMode == 0 ? 1 : settings.ImageMode == 1 ? 2 : 4;
    const int w = dc->GetDeviceCaps(HORZRES) / d, h = dc->GetDeviceCaps(VERTRES) / d;
    const int dpi = dc->GetDeviceCaps(LOGPIXELSX);
    if (!dc->StartPage()) return FALSE;
    const bool ok = RunBands(
        *this, w, h, dpi / d, settings, PageBudget(false) * d, QStringLiteral("印刷処理中．．．"),
        [&](int y, int rows, const BITMAPINFO& info, const uint8_t* bits, int lines) {
            dc->StretchDIBits(0, y * d, w * d, rows * d, 0, lines - rows, w, rows, bits, &info,
                              DIB_RGB_COLORS, SRCCOPY);
            return true;
        },
        nullptr);
    if (!ok) return FALSE;
    dc->EndPage();
    return TRUE;
}

std::unique_ptr<QemImage> CKiv2View::RenderPageImage(const WinPrintInfo& settings)
{
    if (!transformValid_ || !IsReady()) return nullptr;
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    const int w = settings.PrinterSizeX, h = settings.PrinterSizeY, dpi = settings.PrinterReso;
    auto image = std::make_unique<QemImage>();
    if (w <= 0 || h <= 0 || dpi <= 0 || !image->Create(w, h, 24, 0, nullptr, -1)) {
        KivMessageBox(QStringLiteral("ビットマップ %1 X %2 ：作成できません").arg(w).arg(h), MB_OK);
        return nullptr;
    }
    image->SetDpi(dpi);
    image->SetScaleDenomi(settings.ScaleDenomi);
    // The page image may always draw anti-aliased; the setting comes back.
    ZuGdiManager* manager = ZuGdiManager::GetInstance();
    const int noPrint = manager ? manager->NoPrint : 0;
    if (manager) manager->NoPrint = 0;
    int lines = 0;
    const bool ok = RunBands(
        *this, w, h, dpi, settings, PageBudget(true), QStringLiteral("印刷処理中です．．．"),
        [&](int y, int rows, const BITMAPINFO& info, const uint8_t* bits, int /*bandLines*/) {
            return image->CopyBlock(0, y, w, rows, &info.bmiHeader, bits, 0, 0, 0, 0) != 0;
        },
        &lines);
    if (manager) manager->NoPrint = noPrint;
    if (!ok) {
        if (lines <= 0)
            KivMessageBox(QStringLiteral("PrintSizeX: %1    LinePerBand : %2 ").arg(w).arg(lines), MB_OK);
        return nullptr;
    }
    return image;
}

BOOL CKiv2View::OutputImage(const WinPrintInfo& settings)
{
    std::unique_ptr<QemImage> image = RenderPageImage(settings);
    if (!image) return FALSE;
    if (settings.PathName == QStringLiteral("@Clipboard@")) {
        // A clipboard that refuses the image is a failure, not a success.
        return image->CopyToClipboard(1 | 2, nullptr) ? TRUE : FALSE;
    }
    if (!settings.FileOut || settings.PathName.isEmpty()) return FALSE;
    CMainProgress progress;
    progress.Begin(17, 0, 0, 0, 0);
    progress.SetMessage(settings.PathName);
    int code = 0;
    const int saved = image->Save(settings.PathName, &code, &progress);
    progress.End();
    return saved ? TRUE : FALSE;
}
