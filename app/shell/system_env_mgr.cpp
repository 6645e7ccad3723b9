/*
 * Reads and writes the environment keys straight through ZuProfile and derives from them what the
 * chart, the frame and the screen scaling need. The key table expands into getters and setters
 * that go through the typed helpers below. The information-level methods turn a level's stored
 * items into calls on an InfoLevelProject. The frame settings are kept in memory instead:
 * ApplyFrameSettings fills a mutex-guarded copy, and before it has run GetFrameSettings gives the
 * struct's own defaults, apart from a float mask set in the meantime.
 */
#include "app/shell/system_env_mgr.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMutex>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <algorithm>
#include <cmath>

#include "platform/core/crt_format.h"
#include "util/core/zu_profile.h"

namespace {

// Built on first use, so an accessor called during static initialization still finds it
// constructed.
const QString& kSection()
{
    static const QString section = QStringLiteral("SystemEnvMgr");
    return section;
}

int ReadInt(const char16_t* key, int def)
{
    return ZuProfile::GetInt(kSection(), QString::fromUtf16(key), def);
}
double ReadDouble(const char16_t* key, double def)
{
    return ZuProfile::GetDouble(kSection(), QString::fromUtf16(key), def);
}
QString ReadString(const char16_t* key, const QString& def)
{
    return ZuProfile::GetString(kSection(), QString::fromUtf16(key), def);
}
COLORREF ReadColor(const char16_t* key, COLORREF def)
{
    return ZuProfile::GetColor(kSection(), QString::fromUtf16(key), def);
}
int ReadIntDouble(const char16_t* key, int def)
{
    // The negated comparisons below also catch NaN, which fails every ordering test; v != v then
    // selects the default instead of INT32_MIN.
    const double v = ReadDouble(key, def);
    // Truncated; a value beyond the int range is clamped, not undefined.
    if (!(v > -2147483648.0)) return v != v ? def : INT32_MIN;
    // The bound is one above INT32_MAX and exact as a double, so 2147483647.9 still passes and
    // truncates to 2147483647.
    if (!(v < 2147483648.0)) return INT32_MAX;
    return int(v);
}

void WriteInt(const char16_t* key, int v) { ZuProfile::WriteInt(kSection(), QString::fromUtf16(key), v); }
void WriteDouble(const char16_t* key, double v)
{
    ZuProfile::WriteDouble(kSection(), QString::fromUtf16(key), v);
}
void WriteString(const char16_t* key, const QString& v)
{
    ZuProfile::WriteString(kSection(), QString::fromUtf16(key), v);
}

#define KIV_ENV_READ_Int ReadInt
#define KIV_ENV_READ_IntDouble ReadIntDouble
#define KIV_ENV_READ_Double ReadDouble
#define KIV_ENV_READ_String ReadString
#define KIV_ENV_READ_Color ReadColor
#define KIV_ENV_WRITE_Int WriteInt
// Written as a plain int: 4 is stored as an integer and read back as 4.0, then 4.
#define KIV_ENV_WRITE_IntDouble WriteInt
#define KIV_ENV_WRITE_Double WriteDouble
#define KIV_ENV_WRITE_String WriteString

// Copy and lock belong together; settings is touched only with mutex held.
struct FrameState {
    QMutex mutex;
    FrameSettings settings;
};

FrameState& Frame()
{
    static FrameState state;
    return state;
}

// Level 2, item 15 gives "Slot2-15". Both numbers count from 0, unlike those of SenseWarnObject,
// which start at 1.
QString SlotKey(int level, int item) { return TextFormat(u"%s%d-%d", u"Slot", level, item); }

// Defaults of the items when a level is applied to the chart (item 15 is
// the settings sheet's own).
constexpr int kApplyDefaults[SystemEnvMgr::kSlotItems] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0, 0, 1};

}  // namespace

QString SystemEnvMgr::Section() { return kSection(); }

// u## #key makes the row name a UTF-16 literal, so MenuAlpha yields GetMenuAlpha() reading
// u"MenuAlpha".
#define KIV_ENV_GET(key, type, def, access) \
    KIV_ENV_TYPE_##type SystemEnvMgr::Get##key() { return KIV_ENV_READ_##type(u## #key, def); }
// Pasting the access column selects one of the two macros below; R expands to nothing.
#define KIV_ENV_SET(key, type, def, access) KIV_ENV_SET_##access(key, type)
#define KIV_ENV_SET_R(key, type)
#define KIV_ENV_SET_RW(key, type) \
    void SystemEnvMgr::Set##key(KIV_ENV_TYPE_##type value) { KIV_ENV_WRITE_##type(u## #key, value); }
KIV_SYSTEM_ENV_KEYS(KIV_ENV_GET)
KIV_SYSTEM_ENV_KEYS(KIV_ENV_SET)
#undef KIV_ENV_GET
#undef KIV_ENV_SET
#undef KIV_ENV_SET_R
#undef KIV_ENV_SET_RW

void SystemEnvMgr::SetBCGCanFloatMask(int value)
{
    // The store is written before the lock is taken, so the mutex is not held during the write.
    // The table's setters leave the frame copy alone until ApplyFrameSettings runs again.
    WriteInt(u"BCGCanFloatMask", value);
    QMutexLocker lock(&Frame().mutex);
    Frame().settings.floatMask = value;
}

int SystemEnvMgr::GetSenseWarnObject(int number)
{
    // A fresh installation watches for every hazard and for a lost fix: an
    // alarm that is off until someone finds its switch warns no one. The
    // seventh has nothing that raises it.
    const int on = number >= 1 && number <= 6 ? 1 : 0;
    // The default counts only while the key is absent; a stored value wins for any number.
    return ZuProfile::GetInt(kSection(), TextFormat(u"%s%d", u"SenseWarnObject", number), on);
}

void SystemEnvMgr::SetSenseWarnObject(int number, int value)
{
    ZuProfile::WriteInt(kSection(), TextFormat(u"%s%d", u"SenseWarnObject", number), value);
}

// The caller supplies the default because the two uses differ: with item 8 absent, GetSlotFlags
// gives 1 but ApplySlot gets 0.
int SystemEnvMgr::GetSlot(int level, int item, int defaultValue)
{
    return ZuProfile::GetInt(kSection(), SlotKey(level, item), defaultValue);
}

void SystemEnvMgr::SetSlot(int level, int item, int value)
{
    ZuProfile::WriteInt(kSection(), SlotKey(level, item), value);
}

void SystemEnvMgr::GetSlotFlags(int level, std::array<int, kSlotItems>& values)
{
    for (int i = 0; i < kSlotItems; ++i) values[size_t(i)] = GetSlot(level, i, 1);
}

void SystemEnvMgr::SetSlotFlags(int level, const std::array<int, kSlotItems>& values)
{
    // Afterwards all items of the level are stored, so the apply defaults no longer matter for it.
    for (int i = 0; i < kSlotItems; ++i) SetSlot(level, i, values[size_t(i)]);
}

int SystemEnvMgr::SlotApplyDefault(int item)
{
    return item >= 0 && item < kSlotItems ? kApplyDefaults[item] : 0;
}

void SystemEnvMgr::ApplySlot(InfoLevelProject& project, int level)
{
    // Each call reads the store again, falling back to the apply default. Item 15 is not used
    // here.
    auto item = [level](int i) { return GetSlot(level, i, SlotApplyDefault(i)); };
    const int obstacles = item(0);
    for (const char16_t* title : {u"障害物", u"航行危険障害物", u"投錨注意障害物"})
        project.SetLayerVisible(QString::fromUtf16(title), obstacles != 0);
    const char16_t* const layers[] = {u"航路境界等", u"錨泊地等", u"施設・境界線等", u"漁具定置箇所",
                                      u"陸上構造物"};
    // Item 0 has served the three obstacle layers above, so items 1 to 5 map to array places 0 to
    // 4.
    for (int i = 1; i <= 5; ++i) project.SetLayerVisible(QString::fromUtf16(layers[i - 1]), item(i) != 0);
    const QString decoration = QStringLiteral("文字整飾");
    // Label values are passed on as stored, while visibility and grid are reduced to on or off.
    project.SetFieldLabel(QStringLiteral("海岸線等深線等"), InfoLevelProject::kArcs, decoration, item(6));
    project.SetFieldLabel(QStringLiteral("地名"), InfoLevelProject::kPoints, QStringLiteral("日本語地名"),
                          item(7));
    project.SetFieldLabel(QStringLiteral("地名"), InfoLevelProject::kPoints, QStringLiteral("英文字地名"),
                          item(8));
    // Names are labelled on the route-name layer only, light abbreviations
    // on the three light layers only.
    for (const char16_t* title : {u"沿岸灯台", u"港湾灯台", u"航路標識点", u"航路名称"}) {
        // Both fields are set on each layer, with 0 where they do not belong, so a label left on
        // earlier is switched off.
        const QString layer = QString::fromUtf16(title);
        const bool routeNames = layer == u"航路名称";
        project.SetFieldLabel(layer, InfoLevelProject::kPoints, QStringLiteral("名称"),
                              routeNames ? item(9) : 0);
        project.SetFieldLabel(layer, InfoLevelProject::kPoints, QStringLiteral("灯略記"),
                              routeNames ? 0 : item(10));
    }
    project.SetFieldLabel(QStringLiteral("海底地形"), InfoLevelProject::kArcs, decoration, item(11));
    project.SetGrid(item(12) != 0 ? 1 : 0);
    project.SetGridType(item(14) != 0 ? 21 : 2);
    project.SetKeyPairInt(QStringLiteral("灯台明弧"), item(13));
}

int SystemEnvMgr::EstimateLogPixels(double diagonalInches, int screenWidth)
{
    // Written as a negation so that NaN is rejected too.
    if (!(diagonalInches > 0) || !std::isfinite(diagonalInches) || screenWidth <= 0) return 96;
    // For 17 inches and 1366 pixels: 17 * 0.71 = 12.07, 1366 / 12.07 + 0.5 = 113.67, truncated to
    // 113.
    const double estimate = screenWidth / (diagonalInches * 0.71) + 0.5;
    // Keeps the conversion to int in range when a tiny diagonal gives a huge quotient.
    if (!(estimate < 1e6)) return 96;
    const int a = int(estimate);
    // 94 to 98 become 96; 99 stays 99.
    return std::abs(96 - a) > 2 ? a : 96;
}

int SystemEnvMgr::EstimateLogPixels(double diagonalInches)
{
    // Without a GUI application the cast gives null, the width becomes 0 and the result is 96.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    return EstimateLogPixels(diagonalInches, screen ? screen->geometry().width() : 0);
}

int SystemEnvMgr::GetLogPixels()
{
    // On by default, so DisplaySize has no effect until this key is set to 0.
    if (GetFixLogPixels()) {
        const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                    ? QGuiApplication::primaryScreen()
                                    : nullptr;
        return screen ? qRound(screen->logicalDotsPerInchX()) : 96;
    }
    return EstimateLogPixels(GetDisplaySize());
}

void SystemEnvMgr::ApplyFrameSettings()
{
    FrameSettings s;
    s.menuAlpha = GetMenuAlpha();
    // Must come before the shadow is read, so that the copy gets the 0 as well. The stored shadow
    // stays 0 even if MenuAlpha is cleared later.
    if (s.menuAlpha) SetMenuShadow(0);
    s.menuShadow = GetMenuShadow();
    s.menuAnimationStep = std::clamp(GetMenuAnimationStep(), 1, 199);
    const int animation = GetMenuAnimation();
    // Unlike the step, a value out of range is not moved to the nearest limit: 4 becomes 0.
    s.menuAnimation = animation >= 1 && animation <= 3 ? animation : 0;
    s.autoHideDelay = GetAutoHideMode() ? GetAutoHideDelay() : 0;
    s.dlgButtonStyle = GetDlgButtonStyle();
    s.floatMask = GetBCGCanFloatMask();
    s.smartDockingColor = GetSmartDockingColor();
    s.dockBarMinWidth = GetDockBarMinWidth();
    s.dockBarMinHeight = GetDockBarMinHeight();
    s.hoverTime = GetHoverTime();
    s.compressionCode = GetCompressZlib() ? 6 : 9;
    // These four keys are overwritten on every call, so hand-edited values do not last.
    ZuProfile::WriteInt(kSection(), QStringLiteral("IDBOK"), 3003);
    ZuProfile::WriteInt(kSection(), QStringLiteral("IDBCANCEL"), 3004);
    ZuProfile::WriteInt(kSection(), QStringLiteral("IDBHELP"), 3005);
    ZuProfile::WriteInt(kSection(), QStringLiteral("DlgPosMode"), 1);
    // Locked only for the assignment, so readers get either the old set or the complete new one.
    QMutexLocker lock(&Frame().mutex);
    Frame().settings = s;
}

FrameSettings SystemEnvMgr::GetFrameSettings()
{
    QMutexLocker lock(&Frame().mutex);
    return Frame().settings;
}

QString GetProgramPath()
{
    // Kept once known; asked again while no application object exists.
    static QString path;
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    if (path.isEmpty()) path = QCoreApplication::applicationFilePath();
    return path;
}

QString GetProductName()
{
    // The Windows build read it from the program's version block; that
    // block's own fallback is the name every box has carried.
    return QStringLiteral("new kiv2");
}
