// The attribute tip over the chart. Which element kinds are looked for,
// whether the other layers count and whether tips are on at all are the
// project's system settings; the tip's look, scale range and switch are key
// pairs of the hit element's attribute database (else of the project).

#include "app/shell/kiv2_view_attr_tip.h"

#include <QtWidgets/QApplication>
#include <algorithm>
#include <vector>

#include "app/shell/kiv2_view.h"
#include "engine/base/qem_base.h"
#include "engine/db/qem_db.h"
#include "engine/layer/elm_hit_list.h"
#include "engine/layer/layer_attr_text.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "util/core/zu_item_id.h"
#include "util/ui/zu_tool_tip.h"

namespace {

// Turns a resting pointer position into a tool tip with the attributes of a nearby element. The
// installed callback enters OnHoverAttrTip, which checks whether tips may appear now, and
// ShowAttrTipAt then gathers hits kind by kind and builds their text. PopupAttrTip has the last
// word: it reads scale range, switch and look from the hit's database and answers 1 only when the
// tip was opened. Other answers send the search on to the next hit, so a refused element does not
// block its neighbours.
constexpr int kArc = 1;
// Picks of the tip (flags 18: the pens' and symbols' scale ranges, hidden
// elements left out) keep every element within reach, not only the
// nearest: the nearest may belong to a database without tips, and the
// next one is then shown.
constexpr int kHitFlags = 18 | 0x10000000;
// The pick's reach: 1.5 mm of screen.
constexpr double kReachMm = 1.5;
constexpr int kMaxFields = 100;

// COLORREF holds red in the low byte, so red 0x20, green 0x40, blue 0x60 becomes 0x604020. Alpha
// is dropped.
COLORREF ToColorRef(const QColor& c) { return COLORREF(c.red() | (c.green() << 8) | (c.blue() << 16)); }
QColor FromColorRef(COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// A contour line's own text instead of its table, for the contour codes.
bool ContourText(QemLayer& layer, int32_t arc, QString& text)
{
    QemDb* db = layer.GetElmDb(kArc);
    const LayerArc* record = layer.GetArc(arc);
    // The code is read from field 1 by position, hence at least two fields, and the height from
    // the first vertex. On false the text is untouched, so the caller's table stays.
    if (!db || db->GetFieldCount() < 2 || !record || record->Count < 1 || !record->AP) return false;
    const int code = db->GetValueInt(1, arc);
    if (code <= 19999 || code >= 30000) return false;
    const double z = record->AP[0].z;
    // Whole metres here, one decimal for the auxiliary lines below: z 120 gives 120, z 12.3 gives
    // 12.3.
    if (code == 20000 || code == 20001) {
        text = QString::asprintf("%.0f", z);
        text = QStringLiteral("等地盤高線%1ｍ").arg(text);
        return true;
    }
    if (code == 20002 || code == 20003) {
        text = QStringLiteral("等地盤高補助曲線%1ｍ").arg(QString::asprintf("%.1f", z));
        return true;
    }
    return false;
}

// The element's attribute table: the fields marked for quick display, or
// every value field when the database marks none.
bool AttrTable(QemLayer& layer, int kind, int32_t index, const _FPOINT& point, QString& text)
{
    QemDb* db = layer.GetElmDb(kind);
    if (!db) return false;
    ElmStyleCache roles;
    int32_t fields[kMaxFields + 1];
    int32_t n = layer.ClassifyDbFields(kind, roles, fields, kMaxFields + 1, 2, nullptr, 0, -1);
    if (n == 0) {
        // The mask marks every field. It has at least one entry because an empty vector's data()
        // may be null, which is what the first call passes for no mask.
        std::vector<uint8_t> all(size_t(std::max(1, db->GetFieldCount())), 1);
        n = layer.ClassifyDbFields(kind, roles, fields, kMaxFields + 1, 2, all.data(), 0, -1);
    }
    // The list is handed on without a count; -1 ends it.
    fields[n] = -1;
    const QString table = QStringLiteral("@HtmlTable0");
    int flags = 0;
    return layer.BuildAttrHtml(index, point, 0, 0, 0, nullptr, nullptr, db, fields, &flags, &table, 0,
                               text) != 0;
}

// The current layer is taken even when not visible and follows the foreground settings; others
// must be visible and follow the background ones. Without a display mode the scale does not
// restrict the layer.
bool LayerTakesPart(QemLayer* layer, bool current, QemMgr& project, double scale)
{
    if (!layer) return false;
    if (!current && !layer->IsVisible()) return false;
    if (layer->GetNoQDisp(current ? 0 : 1)) return false;
    const QemDispMode* mode = project.GetDispMode();
    const DispModeParams* params = mode ? mode->GetParams() : nullptr;
    const bool scaleCtrl = params && (current ? params->Foreground.ScaleCtrl : params->Background.ScaleCtrl);
    return !scaleCtrl || layer->IsInScaleRange(scale);
}

}  // namespace

int CKiv2View::OnHoverAttrTip(unsigned flags, const QPoint& point)
{
    QemMgr* project = GetQemMgr();
    if (!project || !isVisible() || !project->GetSysEnv()) return 0;
    // No tip over an open menu or while a modal dialog runs.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return 0;
    if (!project->GetSysEnv()->AttrTip) return 0;
    return ShowAttrTipAt(flags, point);
}

// Does not look at the AttrTip switch or at open menus and dialogs; a direct caller gets the
// search regardless.
BOOL CKiv2View::ShowAttrTipAt(unsigned /*flags*/, const QPoint& point)
{
    QemMgr* project = GetQemMgr();
    QemLayer* current = GetCurLayer();
    if (!project || !project->GetSysEnv() || !current) return FALSE;
    const QemSysEnv& env = *project->GetSysEnv();
    _FPOINT world;
    if (!ClientToWorld(POINT{point.x(), point.y()}, world)) return FALSE;
    // Millimetres become pixels at 25.4 mm an inch: at 96 dpi the reach is about 5.7 pixels.
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    _FPOINT reach;
    if (!PixelSizeInWorld(dpi * kReachMm / 25.4, reach)) return FALSE;
    double scale = 0;
    QueryScale(scale);

    // With AttrTipBk off the list stays empty and only the current layer is searched.
    std::vector<int32_t> ids;
    if (env.AttrTipBk) project->GetLayerIdList(ids);
    // The order of the four settings is the priority: a showable hit of an earlier kind wins over
    // a nearer element of a later one.
    for (int kind : {env.Tip1, env.Tip2, env.Tip3, env.Tip4}) {
        // A setting of 5 is searched as kind 3; a value such as 0 leaves its slot unused.
        if (kind == 5) kind = 3;
        if (kind < 1 || kind > 4) continue;
        ElmHitList hits;
        hits.SetTolerance(std::fabs(reach.x), std::fabs(reach.y));
        if (LayerTakesPart(current, true, *project, scale))
            current->HitTest(world, kind, &hits, kHitFlags, scale, nullptr);
        for (int32_t id : ids) {
            QemLayer* layer = project->GetLayerById(id);
            // The current layer was already searched above; skipping it avoids duplicate hits. An
            // id without a layer is turned away by LayerTakesPart.
            if (layer == current || !LayerTakesPart(layer, false, *project, scale)) continue;
            layer->HitTest(world, kind, &hits, kHitFlags, scale, nullptr);
        }
        // Sorted only after all layers have added their hits, so nearness counts across layers.
        hits.SortByDistance();
        for (const ElmHitRecord& hit : hits.Hits()) {
            QemLayer* layer = project->GetLayerById(hit.layer);
            if (!layer) continue;
            QString text;
            if (!AttrTable(*layer, hit.type, hit.element, hit.point, text)) continue;
            // Runs after the table so that it can replace it; an arc whose table could not be
            // built gets no contour text either.
            if (hit.type == kArc) ContourText(*layer, hit.element, text);
            POINT client;
            if (!WorldToClient(hit.point, client)) continue;
            // The tip is anchored at the hit point on the element, not at the pointer.
            const QPoint screen = mapToGlobal(QPoint(client.x, client.y));
            _ITEMID id;
            id.Init(hit.layer, hit.type, hit.element);
            // Compare with 1, not for non-zero: -1 means out of the scale range and must let the
            // search continue.
            if (ShowAttrTipText(screen.x(), screen.y(), text, id) == 1) return TRUE;
        }
    }
    return FALSE;
}

int CKiv2View::ShowAttrTipText(int x, int y, const QString& text, const _ITEMID& hit)
{
    if (text.isEmpty()) return 0;
    return PopupAttrTip(x, y, text, hit);
}

// Returns 1 when shown, -1 outside the scale range, and 0 without text, tip window or project or
// with the switch off. The range is tested first, so -1 can also come from a database whose tips
// are off.
int CKiv2View::PopupAttrTip(int x, int y, const QString& text, const _ITEMID& hit)
{
    if (text.isEmpty() || !tooltip_) return 0;
    QemMgr* project = GetQemMgr();
    if (!project) return 0;
    // One owner answers all the keys below: the element's database if there is one, otherwise the
    // project.
    const QemBase* owner = project;
    if (QemLayer* layer = project->GetLayerById(hit.layer))
        if (QemDb* db = layer->GetElmDb(hit.type)) owner = db;
    double scale = 0;
    QueryScale(scale);
    const double least = owner->GetKeyPairDouble(QStringLiteral("AttrTipMinScaleDenomi"), 0);
    const double most = owner->GetKeyPairDouble(QStringLiteral("AttrTipMaxScaleDenomi"), 0);
    // The bounds are scale denominators, and the "Min" key is the upper one: with 50000 set, 60000
    // is refused and 40000 passes. Zero or less means no bound.
    if ((least > 0 && scale > least) || (most > 0 && scale < most)) return -1;
    // The default is 0, so an owner without this key shows no tips.
    if (owner->GetKeyPairInt(QStringLiteral("AttrTipEx"), 0) == 0) return 0;

    auto key = [owner](const char* name, int value) {
        return owner->GetKeyPairInt(QString::fromLatin1(name), value);
    };
    HtmlTipStyle style;
    style.roundedX = key("AttrTipRoundedX", 16);
    style.roundedY = key("AttrTipRoundedY", 16);
    style.marginX = key("AttrTipMarginX", 12);
    style.marginY = key("AttrTipMarginY", 12);
    style.anchorW = key("AttrTipAnchorW", 12);
    style.anchorH = key("AttrTipAnchorH", 16);
    style.anchorM = key("AttrTipAnchorM", 16);
    style.anchorX = key("AttrTipAnchorX", 0);
    style.anchorY = key("AttrTipAnchorY", 0);
    const QPalette& palette = tooltip_->palette();
    // Without colour keys the tip keeps the tool tip colours of its palette.
    style.background = FromColorRef(owner->GetKeyPairColor(QStringLiteral("AttrTipColorBk"),
                                                           ToColorRef(palette.color(QPalette::ToolTipBase))));
    style.border = FromColorRef(owner->GetKeyPairColor(QStringLiteral("AttrTipColorBorder"),
                                                       ToColorRef(palette.color(QPalette::ToolTipText))));
    style.effect = key("AttrTipEffectBk", 0);
    style.fadeInMs = key("AttrTipFadeIn", 0);
    style.fadeOutMs = key("AttrTipFadeOut", 0);
    style.transparency = key("AttrTipTransparency", 1);
    // Style and autoHide are set before the tip opens, since the widget is reused and would
    // otherwise open with the previous element's settings.
    tooltip_->SetStyle(style);
    tooltip_->autoHide = key("AttrTipAutoHide", 1) != 0;
    tooltip_->ShowAt(x, y, text, 0);
    tooltip_->itemId = hit;
    return 1;
}

// The source is one static hook shared by the views. The callback ignores the result, so a hover
// that finds nothing simply opens no tip.
void InstallAttrTipSource()
{
    CKiv2View::SetAttrTipSource([](CKiv2View& view, const QPoint& point) { view.OnHoverAttrTip(0, point); });
}

void RemoveAttrTipSource() { CKiv2View::SetAttrTipSource(nullptr); }
