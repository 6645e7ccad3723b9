// The chart's looks: information levels, the seabed relief, the night look
// and the label font size.

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <cstring>

#include "app/shell/info_level_project.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/main_progress.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/system_data.h"
#include "app/shell/system_env_mgr.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_text_forms.h"
#include "engine/layer/layer_disp.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "platform/gfx/gdi_color.h"
#include "util/core/zu_long_work.h"
#include "util/core/zu_profile.h"

namespace {

// Switches the chart between information levels, between day and night colours, and between plain
// and relief display, and sets label sizes. ApplyInfoLevel is the centre: it derives the
// drawing-parameter set from the safe depth, relief visibility and nightMode_, swaps it into the
// project, recolours labels and stores the level and night flag. OnSeabedRelief and OnNightMode
// first change their own state and then call it, so that state must be set before the call. The
// application palette follows through SetVisualManagerForNight. Label sizes are handled apart from
// this, in ApplyFontSize.
const QString kKivApp = QStringLiteral("KivApp");
const QString kRelief = QStringLiteral("海底地形");
const QString kReliefSmall = QStringLiteral("海底地形小縮尺版");

// A drawing-parameter file of the data folder; null when it does not load.
std::unique_ptr<RenderParams> LoadParams(const QString& name)
{
    auto params = std::make_unique<RenderParams>();
    int code = 0;
    if (!params->Load(GetDataFolder() + name + QStringLiteral(".kvd"), &code, nullptr)) return nullptr;
    return params;
}

// The project's set of the same title gives way to the loaded one.
void ReplaceParams(QemMgr& project, std::unique_ptr<RenderParams> params)
{
    // params must not be null, since its title is read here. The old set goes first, so the title
    // is not in the project twice.
    if (RenderParams* old = project.FindRenderParamsByTitle(params->GetTitle()))
        project.RemoveRenderParams(old->GetId(), 0, 1);
    RenderParams* added = params.release();
    // The project takes ownership only when the add succeeds; otherwise the set is deleted here.
    if (!project.AddRenderParams(added)) delete added;
}

void SetLabelColour(QemMgr& project, const QString& layerName, COLORREF colour)
{
    // A missing layer or display record is passed over, so projects without some of the named
    // layers still work.
    if (QemLayer* layer = project.FindLayer(layerName))
        if (LayerDisp* disp = layer->GetLayerDisp(4, 1)) disp->FontColor = colour;
}

}  // namespace

QString CKiv2Doc::DepthSetName(int safeDepthCode, bool reliefShown, bool night)
{
    // Relief overrides the safe depth: code 1 gives "Safe_5m", but "All" with relief shown, and
    // "All-nt" at night. Codes outside 0 to 2 also give "All".
    QString name = reliefShown          ? QStringLiteral("All")
                   : safeDepthCode == 0 ? QStringLiteral("Safe_2m")
                   : safeDepthCode == 1 ? QStringLiteral("Safe_5m")
                   : safeDepthCode == 2 ? QStringLiteral("Safe_10m")
                                        : QStringLiteral("All");
    if (night) name += QStringLiteral("-nt");
    return name;
}

int CKiv2Doc::NextInfoLevel(int current, int level)
{
    // -1 steps on and wraps, 1, 2, 3, 1; a level of 1 to 3 is taken directly, and any other value
    // keeps the current one. The result is at least 1, so a current level of 0 with a request of 0
    // becomes 1.
    int next = level == -1 ? (current >= 3 ? 1 : current + 1) : level >= 1 && level <= 3 ? level : current;
    return next < 1 ? 1 : next;
}

int CKiv2Doc::SetLayerGroupVisible(const QString& title, int mode)
{
    QemLayer* layer = project_ ? project_->FindLayerByTitle(title) : nullptr;
    if (!layer) return 0;
    // 0 hides, 1 shows and any other mode toggles. The state is read back from the layer, so
    // callers can store it; a missing layer also counts as 0.
    layer->SetVisible(mode == 0 || mode == 1 ? mode : (layer->IsVisible() ? 0 : 1));
    return layer->IsVisible() ? 1 : 0;
}

int CKiv2Doc::ApplyInfoLevel(int level, const QStringList& /*args*/)
{
    if (!project_) return 0;
    // Computed but not stored yet, because infoLevel_ must not change if the depth set fails to
    // load.
    const int next = NextInfoLevel(infoLevel_, level);
    // The wait cursor and a busy strip in pane 3 for the rest of the switch.
    const CWaitProgress wait(3);
    const bool night = nightMode_ == 1;
    QemLayer* relief = project_->FindLayerByTitle(kRelief);
    const QString depthName =
        DepthSetName(SystemEnvMgr::GetSafeDepthCode(), relief && relief->IsVisible(), nightMode_ != 0);
    // The depth set is loaded before anything changes, so that a missing
    // file leaves the chart as it was.
    std::unique_ptr<RenderParams> depth = LoadParams(depthName);
    if (!depth) return -3;

    infoLevel_ = next;
    QemInfoLevelProject levels(project_.get());
    // Slots count from 0 and levels from 1, so level 1 uses slot 0. NextInfoLevel's lower bound
    // keeps the slot from going negative.
    SystemEnvMgr::ApplySlot(levels, infoLevel_ - 1);
    project_->SetKeyPairInt(QStringLiteral("NightMode"), nightMode_);
    for (const char16_t* name : {u"沿岸灯台", u"港湾灯台", u"航路標識点", u"航路名称"})
        SetLabelColour(*project_, QString::fromUtf16(name), night ? kNightLightLabel : 0);
    SetLabelColour(*project_, QStringLiteral("地名"), night ? kNightPlaceLabel : 0);

    ReplaceParams(*project_, std::move(depth));
    // This set is optional, unlike the depth set: if its file does not load, the project keeps the
    // one it has.
    if (auto current = LoadParams(nightMode_ ? QStringLiteral("TCurrent-nt") : QStringLiteral("TCurrent")))
        ReplaceParams(*project_, std::move(current));

    // The base layer can go by either name; whichever is found gets the same render titles.
    QemLayer* base = project_->FindLayer(QStringLiteral("基本線"));
    if (!base) base = project_->FindLayer(QStringLiteral("海岸線等深線等"));
    if (base) {
        base->SetRenderTitle(1, QStringLiteral("基本線"));
        base->SetRenderTitle(3, QStringLiteral("基本線"));
    }

    if (QemSysEnv* env = project_->GetSysEnv()) {
        env->CreditText = LevelLabel(infoLevel_);
        env->CreditFlags |= 0x20;
        env->CreditColor = night ? kNightCredit : kDayCredit;
        env->CreditBkColor = night ? COLORREF(0xFFFFFFFF) : COLORREF(0xFFFFFF);
    }
    SetVisualManagerForNight(nightMode_);
    // The bars take the day or night colours with the chart.
    RefreshViewAndBars();
    // Stored last, so an early return with -3 leaves the previous choice in the profile.
    ZuProfile::WriteInt(kKivApp, QStringLiteral("Slot"), infoLevel_);
    ZuProfile::WriteInt(kKivApp, QStringLiteral("Night"), nightMode_);
    return 1;
}

int CKiv2Doc::OnSeabedRelief(const QStringList& /*args*/)
{
    QemLayer* relief = project_ ? project_->FindLayerByTitle(kRelief) : nullptr;
    // Refused at night before anything is toggled: the relief would stay
    // shown without its partner layer and depth set.
    if (nightMode_ && relief && !relief->IsVisible()) {
        if (message_) message_(QStringLiteral("夜間モードでは表示できません"), MB_ICONINFORMATION);
        return -3;
    }
    // A missing layer gives 0, and so does a missing project, so project_ can be used below
    // wherever shown is set.
    const int shown = SetLayerGroupVisible(kRelief, 2);
    if (shown && message_) {
        const QString fallback = QStringLiteral(
            "海底地形データは釣りなどの航海目的以外の用途のためオプションデータとして提供しています。\r\n"
            "海底地形データの等深線は、航海を目的とした海図の等深線とは異なりますので、\r\n"
            "航行中は安全を考慮し重畳表示しないようお願い致します。\r\n");
        // The project can bring its own caution text; the built-in one serves when it has none.
        // The line on copying is added to both.
        const QString caution = project_->GetKeyPair(QStringLiteral("海底地形表示時の注意"), &fallback);
        message_(caution + QStringLiteral("\r\n") + QStringLiteral("このデータの複製を禁止します\r\n"),
                 MB_ICONINFORMATION);
    }
    // The partner is set to the same state rather than toggled, so the two layers cannot drift
    // apart.
    SetLayerGroupVisible(kReliefSmall, shown);
    ZuProfile::WriteInt(kKivApp, QStringLiteral("STP"), shown);
    // Must follow the toggle, because the depth set depends on whether the relief is visible. Both
    // 0 and infoLevel_ keep the current level here.
    ApplyInfoLevel(shown ? 0 : infoLevel_, {});
    RefreshViewAndBars();
    return 1;
}

void CKiv2Doc::OnNightMode(const QStringList& /*args*/)
{
    nightMode_ = nightMode_ ? 0 : 1;
    if (nightMode_ && project_) {
        QemLayer* relief = project_->FindLayerByTitle(kRelief);
        if (relief && relief->IsVisible()) {
            // Hidden by day's rules: the toggle runs while the night is not yet set.
            nightMode_ = 0;
            // The relief is visible, so this call hides it together with its partner layer and
            // stores STP as 0.
            OnSeabedRelief({});
            nightMode_ = 1;
        }
    }
    SetVisualManagerForNight(nightMode_);
    // Only -3 undoes the switch. Without a project just the palette changes, and Night is not
    // written to the profile.
    if (project_ && ApplyInfoLevel(infoLevel_, {}) == -3) {
        // Without the depth set of the new look the chart keeps the old one.
        nightMode_ = nightMode_ ? 0 : 1;
        SetVisualManagerForNight(nightMode_);
    }
}

int CKiv2Doc::LabelPointSize(int sizeClass)
{
    // Class 0 and every value outside 1 to 4 share the smallest size, 8.
    switch (sizeClass) {
        case 1:
            return 11;
        case 2:
            return 14;
        case 3:
            return 18;
        case 4:
            return 21;
        default:
            return 8;
    }
}

double CKiv2Doc::FontSizeHeight(int sizeClass, int record)
{
    static const double rows[5][3] = {
        {2.5, 3.0, 3.5}, {3.5, 4.0, 4.5}, {4.5, 5.0, 5.5}, {5.5, 6.0, 6.5}, {6.0, 7.0, 7.5}};
    // Classes outside 0 to 3 use the last row. Records count from 1, so class 2 with record 3
    // gives 5.5; a record outside 1 to 3 gives 0.
    const int row = sizeClass >= 0 && sizeClass <= 3 ? sizeClass : 4;
    return record >= 1 && record <= 3 ? rows[row][record - 1] : 0;
}

void CKiv2Doc::ApplyFontSize(int sizeClass)
{
    if (!project_) return;
    const int dpi = SystemEnvMgr::GetLogPixels();
    // Multiplying before dividing keeps the precision: class 1 at 144 dpi is 11 * 144 / 96 = 16
    // after truncation, stored as -16. In a Windows font record a negative height means the
    // character height, not the cell height.
    const int height = -(LabelPointSize(sizeClass) * dpi / 96);
    for (int i = project_->GetLayerCount() - 1; i >= 0; --i) {
        if (QemLayer* layer = project_->GetLayer(i, 1))
            if (LayerDisp* disp = layer->GetLayerDisp(4, 1)) disp->Font.lfHeight = height;
    }
    QemDb* db = project_->FindDbByTitle(QStringLiteral("フォントサイズ"));
    if (!db) return;
    for (int record = 1; record <= 3; ++record) {
        const void* value = db->GetValuePtr(1, record);
        if (!value) continue;
        DbTextSizeRecord size;
        std::memcpy(&size, value, sizeof(size));
        // Only a record whose tag equals the structure's size is rewritten; others stay as they
        // are. The edit is made on a copy, which keeps the remaining fields for SetValue.
        if (size.tag != int32_t(sizeof(size))) continue;
        // Scaled like the label fonts but without truncation: class 1, record 2 at 144 dpi gives
        // 4.0 * 144 / 96 = 6.0.
        size.H = FontSizeHeight(sizeClass, record) * dpi / 96;
        db->SetValue(1, record, &size, 0, int32_t(sizeof(size)));
    }
}

QString CKiv2Doc::LevelLabel(int level) { return QStringLiteral("[情報%1]").arg(level); }

void SetVisualManagerForNight(int night)
{
    // The cast gives null when there is no widget application, and the call then does nothing.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    // Fusion is used by day as well, as it draws from the palette, which native styles may partly
    // ignore. It is set before the palette so that standardPalette below comes from it. The
    // application takes ownership of the style.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app->setStyle(fusion);
    if (!night) {
        app->setPalette(app->style()->standardPalette());
        return;
    }
    // A dark look that keeps the eyes adapted to the night.
    QPalette dark;
    const QColor window(45, 45, 48), base(30, 30, 30), text(ColorRefToQColor(kNightPaletteText));
    // Without a group argument setColor fills the active, inactive and disabled groups alike. The
    // disabled colours must therefore be set after these lines, or they would be overwritten.
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::ToolTipBase, window);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, QColor(140, 40, 40));
    dark.setColor(QPalette::Highlight, QColor(80, 60, 40));
    dark.setColor(QPalette::HighlightedText, text);
    // The bevels and the etched shadow of disabled texts: dark as well, or
    // a disabled item would shine brighter than an enabled one.
    dark.setColor(QPalette::Light, QColor(62, 62, 66));
    dark.setColor(QPalette::Midlight, QColor(54, 54, 57));
    dark.setColor(QPalette::Mid, QColor(38, 38, 40));
    dark.setColor(QPalette::Dark, QColor(28, 28, 30));
    dark.setColor(QPalette::Shadow, QColor(10, 10, 10));
    const QColor disabled(105, 105, 105);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                     QPalette::HighlightedText, QPalette::PlaceholderText})
        dark.setColor(QPalette::Disabled, role, disabled);
    // With Light equal to the window colour, the etched shadow of a disabled text merges into the
    // background.
    dark.setColor(QPalette::Disabled, QPalette::Light, window);
    app->setPalette(dark);
}
