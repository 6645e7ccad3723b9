/*
 * Holds the installed desktop and derives the DPI figures and the default GUI font from it.
 * ZuSetDesktop must run before a DPI call can have an effect; without a desktop, or with one that
 * reports no screen, the figures stay as they were. GetDefaultGuiFont reads the DPI of the shared
 * instance, so what was set there decides the height it returns.
 */
#include "util/core/zu_sys_api.h"

#include "util/core/zu_desktop.h"

namespace {

// Borrowed, not owned: whoever installs a desktop has to set null before destroying it.
ZuDesktop* g_desktop = nullptr;

int DesktopDpi() { return g_desktop ? g_desktop->ScreenDpi() : 0; }

// The cast cuts toward zero, so negative heights need the half subtracted: -12.6 becomes -13.1 and
// then -13.
int RoundHalfAway(double v) { return int(v >= 0 ? v + 0.5 : v - 0.5); }

}  // namespace

ZuSysApi& ZuSysApi::Instance()
{
    static ZuSysApi api;
    return api;
}

void ZuSetDesktop(ZuDesktop* desktop) { g_desktop = desktop; }
ZuDesktop* ZuGetDesktop() { return g_desktop; }

void ZuSysApi::Load()
{
    loaded_ = true;
    ResetDecimalFunctions();
    ResolveDecimalFunctions();
}

void ZuSysApi::Unload()
{
    loaded_ = false;
    ResetDecimalFunctions();
}

void ZuSysApi::SampleSystemTimes() { GetSystemTimes(&idle_, &kernel_, &user_); }

void ZuSysApi::MeasureScreenDpi()
{
    const int dpi = DesktopDpi();
    // A lost screen keeps the last measured value, so the DPI never becomes 0.
    if (dpi > 0) screenDpi_ = dpi;
}

// Qt draws for the screen's DPI whenever a screen exists: awareness is
// available exactly when a screen can be measured.
int ZuSysApi::SetProcessDpiAware()
{
    if (DesktopDpi() <= 0) return 0;
    awareness_ = 1;
    MeasureScreenDpi();
    processDpi_ = screenDpi_;
    return 1;
}

HRESULT ZuSysApi::SetProcessDpiAwareness(int level)
{
    if (DesktopDpi() <= 0) return 0;  // the facility is missing: nothing done, DPI stays 96
    awareness_ = level;
    MeasureScreenDpi();
    processDpi_ = screenDpi_;
    return kS_OK;
}

BOOL ZuSysApi::GetSystemTimes(FILETIME*, FILETIME*, FILETIME*) { return 0; }
BOOL ZuSysApi::SetLayeredWindowAttributes(void*, COLORREF, int, DWORD) { return 0; }
BOOL ZuSysApi::GetGestureInfo(void*, void*) { return 0; }
BOOL ZuSysApi::CloseGestureInfoHandle(void*) { return 0; }
BOOL ZuSysApi::SetFileSecurity(const QString&, DWORD, const void*) { return 0; }
BOOL ZuSysApi::GetFileSecurity(const QString&, DWORD, void*, DWORD, DWORD*) { return 0; }
void* ZuSysApi::ImmGetContext(void*) { return nullptr; }
BOOL ZuSysApi::ImmReleaseContext(void*, void*) { return 0; }
BOOL ZuSysApi::ImmGetOpenStatus(void*) { return 0; }
BOOL ZuSysApi::ImmSetOpenStatus(void*, BOOL) { return 0; }

bool ZuSys::GetDefaultGuiFont(LOGFONTW& out)
{
    ZuGuiFontFacts font;
    if (!g_desktop || !g_desktop->GuiFont(font)) return false;
    const ZuSysApi& api = ZuSysApi::Instance();
    double points = font.points;
    if (points <= 0) points = 9;
    LOGFONTW lf;
    // The stock font's height is in pixels of the screen (negative: the
    // character height without internal leading).
    const int stockHeight = -RoundHalfAway(points * api.GetScreenDpi() / 72.0);
    // The divisor cannot be 0: the process DPI starts at 96 and is only ever copied from a
    // positive screen DPI.
    lf.lfHeight = RoundHalfAway(double(stockHeight) * 96.0 / api.GetProcessDpi());
    lf.lfWeight = font.bold ? 700 : 400;
    lf.lfItalic = font.italic ? 1 : 0;
    lf.lfCharSet = 1;  // DEFAULT_CHARSET
    // Leaves one place in the array for the terminating zero.
    const QString face = font.family.left(LF_FACESIZE - 1);
    for (int i = 0; i < face.size(); ++i) lf.lfFaceName[i] = face[i].unicode();
    out = lf;
    return true;
}
