#pragma once
// The process-wide manager of anti-aliased drawing: its switches and tuning
// parameters (section "ZuGdi" of the settings), the library-wide drawing
// modes, and the factories of drawing objects over device contexts, images
// and DIBs. User-interface thread only.

#include <cstdint>
#include <functional>
#include <map>

#include <QtCore/QString>

#include "platform/core/value_types.h"
#include "platform/gfx/smooth_graphics.h"

class CDC;
class ZuGdi;

class ZuGdiManager {
public:
    // The switches, read and written directly by the painters.
    int Enabled = 1;        // "ZuGdi": may anything use anti-aliased drawing
    int LineDraw = 1;       // "LineDraw": lines and polylines
    int PolFill = 1;        // "PolFill": polygon and area fills
    int ImageDraw = 1;      // "ImageDraw": images
    int AntiAliasFont = 1;  // "AntiAliasFont": text
    int NoPrint = 0;        // "NoPrint": printing draws without it

    static ZuGdiManager* GetInstance();
    static void Create();
    static void Destroy();

    int Start();
    void Stop();
    bool IsEnabled() const { return Enabled != 0; }
    int GetStartCount() const { return startCount_; }
    int GetLastStatus() const { return lastStatus_; }

    // Parameter n, 0 when absent.
    int GetParam(int n) const;
    bool HasParam(int n) const { return params_.count(n) != 0; }
    void SetParam(int n, int value) { params_[n] = value; }

    static int GetDefaultSmoothingMode();
    static int GetDefaultInterpolationMode();
    static void SetDefaultInterpolationMode(int mode);
    static int GetDefaultTextRenderingHint();
    static int GetDefaultCompositingQuality();
    static bool CropBeforeDraw();

    void Load();
    void Save();
    int StartGdiplus();
    void StopGdiplus();
    bool IsRunning() const { return running_; }

    void ApplyDefaultModes(Gdiplus::Graphics* g) const;
    void ApplyParamModes(Gdiplus::Graphics* g) const;

    // New drawing objects, or null (trace "CreateGdiplus failed.").
    ZuGdi* CreateGraphics(CDC* dc);
    // Takes the image over on success; on failure it stays the caller's.
    ZuGdi* CreateGraphicsForImage(Gdiplus::Image* image);
    // The DIB stays the caller's and must outlive the drawing object;
    // drawing lands in its pixels (16, 24 and 32 bits).
    ZuGdi* CreateGraphicsForDib(BITMAPINFOHEADER* dib);

    // A bitmap image of the file with its size and pixel format, or null.
    Gdiplus::Image* LoadImageFile(const QString& path, int* width, int* height, Gdiplus::PixelFormat* format);
    // The bit-depth class (1, 4, 8, 24 or 32) and a new packed DIB (24 bits
    // for classes below 24; C heap, the caller frees it), or 0 and null.
    int LoadImage(const QString& path, BITMAPINFOHEADER** dib);

    // Where the diagnostic texts go (none by default).
    static void SetTraceSink(std::function<void(const QString&)> sink);
    static void Trace(const QString& text);

    ~ZuGdiManager();

private:
    ZuGdiManager();
    ZuGdi* Wrap(Gdiplus::Graphics* g);

    std::map<int, int> params_;
    int startCount_ = 0;
    int lastStatus_ = 0;
    bool running_ = false;
};
