#pragma once
// The application's environment settings: section "SystemEnvMgr" of the
// settings store. One table (system_env_keys.h) names every key with its
// type and default; each key has a read accessor Get<Key> and, where the
// settings pages change it, a write accessor Set<Key>. Nothing is cached:
// a value written is seen by the next read.

#include <QtCore/QString>
#include <array>

#include "app/shell/system_env_keys.h"
#include "platform/core/value_types.h"

// What the chart project offers the information levels: layers found by
// title, element databases by kind, fields by name, the current display
// mode and the project's key pairs. A missing layer, database or field is
// skipped by the implementation.
class InfoLevelProject {
public:
    // Element kinds of a layer's databases.
    static constexpr int kArcs = 1;
    static constexpr int kPoints = 4;

    virtual ~InfoLevelProject() = default;
    virtual void SetLayerVisible(const QString& layerTitle, bool visible) = 0;
    // The per-field label switch (DispKeyB) of the layer's database of
    // that element kind.
    virtual void SetFieldLabel(const QString& layerTitle, int elementKind, const QString& field, int on) = 0;
    // The current display mode's graticule switch and graticule type.
    virtual void SetGrid(int on) = 0;
    virtual void SetGridType(int type) = 0;
    virtual void SetKeyPairInt(const QString& key, int value) = 0;
};

// What the frame set-up hands to the docking panes and dialogs. The menu
// animation, shadow, alpha and smart-docking values are kept for the
// settings pages but change nothing on this desktop; the hover time is the
// program's own (the desktop's is never changed).
struct FrameSettings {
    int menuAnimation = 0;      // 0 none, 1-3
    int menuAnimationStep = 5;  // 1-199
    int menuShadow = 0;
    int menuAlpha = 0;
    int autoHideDelay = 0;  // ms; 0 when auto-hide is off
    int dlgButtonStyle = 6;
    int floatMask = 0;  // which docking bars may float
    COLORREF smartDockingColor = 0xFF0000;
    int dockBarMinWidth = 128;
    int dockBarMinHeight = 16;
    int hoverTime = 0;        // ms; 0 the desktop's
    int compressionCode = 6;  // of images read from compressed raster data
};

class SystemEnvMgr {
public:
    static constexpr int kSlotItems = 16;
    static constexpr int kSlotLevels = 3;
    static constexpr int kSenseWarnObjects = 7;

    static QString Section();

    // Get<Key>() and Set<Key>(value) for every key of the table.
#define KIV_ENV_GET(key, type, def, access) static KIV_ENV_TYPE_##type Get##key();
#define KIV_ENV_SET(key, type, def, access) KIV_ENV_SET_##access(key, type)
#define KIV_ENV_SET_R(key, type)
#define KIV_ENV_SET_RW(key, type) static void Set##key(KIV_ENV_TYPE_##type value);
    KIV_SYSTEM_ENV_KEYS(KIV_ENV_GET)
    KIV_SYSTEM_ENV_KEYS(KIV_ENV_SET)
#undef KIV_ENV_GET
#undef KIV_ENV_SET
#undef KIV_ENV_SET_R
#undef KIV_ENV_SET_RW

    // Also hands the new mask to the docking bars at once.
    static void SetBCGCanFloatMask(int value);

    // Alarm switches "SenseWarnObject1" .. "SenseWarnObject7" (default 1 for
    // the six that something raises, 0 for the seventh).
    static int GetSenseWarnObject(int number);
    static void SetSenseWarnObject(int number, int value);

    // Information levels: "Slot<level>-<item>", level index 0-2.
    static int GetSlot(int level, int item, int defaultValue);
    static void SetSlot(int level, int item, int value);
    // The 16 items of a level, each with default 1 (the settings sheet).
    static void GetSlotFlags(int level, std::array<int, kSlotItems>& values);
    static void SetSlotFlags(int level, const std::array<int, kSlotItems>& values);
    // The default of an item where the level is applied to the chart.
    static int SlotApplyDefault(int item);
    // Applies the level's items to the chart project; nothing is redrawn.
    static void ApplySlot(InfoLevelProject& project, int level);
    // Names some callers use.
    static void ApplySlots(InfoLevelProject& project, int level) { ApplySlot(project, level); }
    static void GetSlots(int level, std::array<int, kSlotItems>& values) { GetSlotFlags(level, values); }
    static void SetSlots(int level, const std::array<int, kSlotItems>& values)
    {
        SetSlotFlags(level, values);
    }

    // Pixels per inch for scale on the screen: the primary screen's logical
    // dpi with FixLogPixels set, else estimated from DisplaySize.
    static int GetLogPixels();
    // From the screen diagonal in inches and the primary screen's width in
    // pixels: 96 unless the estimate differs from it by more than 2. A
    // diagonal that is not positive gives 96.
    static int EstimateLogPixels(double diagonalInches);
    static int EstimateLogPixels(double diagonalInches, int screenWidth);

    // Reads the menu and docking keys into the frame settings, writes the
    // dialog button ids and position mode, MenuShadow 0 under MenuAlpha.
    static void ApplyFrameSettings();
    static FrameSettings GetFrameSettings();
};

// The program file's full path, read once.
QString GetProgramPath();
// The caption of every message box and the about box.
QString GetProductName();
