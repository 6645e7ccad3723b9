#pragma once
// The process-wide table of system facilities that the program used to look
// up at run time. On Linux the OLE DECIMAL functions are our own code
// (always present), the screen DPI comes from Qt, and the Windows-only calls
// (gestures, input-method status, file security, layered windows, system
// times) answer the fallback the interface defines: 0, nothing done. The
// screen and its font come from the installed ZuDesktop (zu_desktop.h).

#include <QtCore/QString>

#include "platform/core/value_types.h"
#include "util/core/zu_decimal.h"

class ZuSysApi {
public:
    static ZuSysApi& Instance();

    ZuSysApi() = default;
    ~ZuSysApi() { Unload(); }
    ZuSysApi(const ZuSysApi&) = delete;
    ZuSysApi& operator=(const ZuSysApi&) = delete;

    void Load();
    void Unload();
    bool IsLoaded() const { return loaded_; }
    void ResolveDecimalFunctions() {}
    void ResetDecimalFunctions() {}

    void SampleSystemTimes();
    int SetProcessDpiAware();
    HRESULT SetProcessDpiAwareness(int level);
    void MeasureScreenDpi();
    int GetScreenDpi() const { return screenDpi_; }
    int GetProcessDpi() const { return processDpi_; }
    int GetDpiAwareness() const { return awareness_; }

    // Guarded calls without a Linux counterpart: fallback 0.
    BOOL GetSystemTimes(FILETIME* idle, FILETIME* kernel, FILETIME* user);
    BOOL SetLayeredWindowAttributes(void* window, COLORREF key, int alpha, DWORD flags);
    BOOL GetGestureInfo(void* gesture, void* info);
    BOOL CloseGestureInfoHandle(void* gesture);
    BOOL SetFileSecurity(const QString& path, DWORD information, const void* descriptor);
    BOOL GetFileSecurity(const QString& path, DWORD information, void* buffer, DWORD size, DWORD* needed);
    void* ImmGetContext(void* window);
    BOOL ImmReleaseContext(void* window, void* context);
    BOOL ImmGetOpenStatus(void* context);
    BOOL ImmSetOpenStatus(void* context, BOOL open);

    // DECIMAL wrappers: 0 on success, an HRESULT error otherwise.
    static HRESULT VarDecFromI4(int32_t v, DECIMAL* out) { return ZuDecimal::FromI4(v, out); }
    static HRESULT VarDecFromR8(double v, DECIMAL* out) { return ZuDecimal::FromR8(v, out); }
    static HRESULT VarDecFromStr(const QString& text, uint32_t /*lcid*/, uint32_t /*flags*/, DECIMAL* out)
    {
        return ZuDecimal::FromStr(text, out);
    }
    static HRESULT VarI4FromDec(const DECIMAL& d, int32_t* out) { return ZuDecimal::ToI4(d, out); }
    static HRESULT VarR8FromDec(const DECIMAL& d, double* out) { return ZuDecimal::ToR8(d, out); }
    static HRESULT VarBstrFromDec(const DECIMAL& d, uint32_t /*lcid*/, uint32_t /*flags*/, QString* out)
    {
        return ZuDecimal::ToStr(d, out);
    }
    static HRESULT VarDecAdd(const DECIMAL& a, const DECIMAL& b, DECIMAL* out)
    {
        return ZuDecimal::Add(a, b, out);
    }
    static HRESULT VarDecDiv(const DECIMAL& a, const DECIMAL& b, DECIMAL* out)
    {
        return ZuDecimal::Div(a, b, out);
    }
    static int VarDecCmp(const DECIMAL& a, const DECIMAL& b) { return ZuDecimal::Cmp(a, b); }

private:
    bool loaded_ = false;
    int screenDpi_ = 96;
    int processDpi_ = 96;
    int awareness_ = 0;
    FILETIME idle_;
    FILETIME kernel_;
    FILETIME user_;
};

namespace ZuSys {
// The default GUI font, its height rescaled to 96 DPI. False without an
// installed desktop that knows one (the output is then untouched).
bool GetDefaultGuiFont(LOGFONTW& out);
}  // namespace ZuSys
