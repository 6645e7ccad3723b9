/*
 * Keeps the drawing settings, counts the users of the drawing layer and hands out drawing objects
 * and loaded pictures. The first Start reads switches and numbered parameters from the profile and
 * sets running_; the matching last Stop writes them back and clears it. While running_ is set, the
 * Create calls for a context, image or DIB obtain a Graphics and pass it to Wrap, which applies
 * the default modes, then the parameter overrides, and returns a new ZuGdi. The interpolation
 * default, the cropping flag and the trace sink are shared by the whole process. Loading picture
 * files does not depend on Start.
 */
#include "util/gfx/zu_gdi_manager.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_gdi.h"
#include "util/core/zu_types.h"

using namespace Gdiplus;

namespace {

const QString kSection = QStringLiteral("ZuGdi");
// Passed to the profile as the default, so that a missing entry can be told from a stored 0.
constexpr int kAbsent = -9999999;

ZuGdiManager* g_instance = nullptr;
int g_interpolation = InterpolationModeHighQualityBicubic;
bool g_cropBeforeDraw = true;
std::function<void(const QString&)> g_trace;

// Ties a profile key to a member, so Load and Save run over one table; a switch added there is
// both read and written.
struct Switch {
    const char16_t* key;
    int ZuGdiManager::*field;
    int readDefault;
};
const Switch kSwitches[] = {
    {u"ZuGdi", &ZuGdiManager::Enabled, 1},
    {u"LineDraw", &ZuGdiManager::LineDraw, 0},
    {u"PolFill", &ZuGdiManager::PolFill, 1},
    {u"ImageDraw", &ZuGdiManager::ImageDraw, 1},
    {u"AntiAliasFont", &ZuGdiManager::AntiAliasFont, 0},
    {u"NoPrint", &ZuGdiManager::NoPrint, 0},
};

QString ParamKey(int n) { return QStringLiteral("Param%1").arg(n); }

}  // namespace

ZuGdiManager::ZuGdiManager()
    : params_{{10, 0}, {30, 3}, {31, 1}, {32, 1}, {40, 1}, {41, 0}, {42, 24}, {43, 128}, {44, 1}}
{
}

ZuGdiManager::~ZuGdiManager()
{
    // Shuts down without writing the settings back.
    startCount_ = 0;
    // With the count at 0, Stop skips Save and just clears running_.
    Stop();
}

ZuGdiManager* ZuGdiManager::GetInstance()
{
    if (!g_instance) Create();
    return g_instance;
}

void ZuGdiManager::Create()
{
    if (!g_instance) g_instance = new ZuGdiManager();
}

// Frees the manager whatever its start count, without saving. Pointers from GetInstance die with
// it, and the next GetInstance makes a new manager with the constructor's parameters, which needs
// its own Start.
void ZuGdiManager::Destroy()
{
    delete g_instance;
    g_instance = nullptr;
}

// Calls nest: the first one loads and starts, later ones raise the count, and each needs its own
// Stop.
int ZuGdiManager::Start()
{
    if (startCount_ <= 0) {
        startCount_ = 1;
        Load();
        StartGdiplus();
    } else {
        ++startCount_;
    }
    return 1;
}

void ZuGdiManager::Stop()
{
    // The last Stop saves while the count is still 1; one Stop too many finds 0 and writes
    // nothing.
    if (startCount_ < 2) {
        if (startCount_ > 0) Save();
        startCount_ = 0;
        StopGdiplus();
    } else {
        --startCount_;
    }
}

// An unset parameter reads as 0, so callers for whom 0 is a choice of its own ask HasParam first.
int ZuGdiManager::GetParam(int n) const
{
    const auto it = params_.find(n);
    return it == params_.end() ? 0 : it->second;
}

int ZuGdiManager::GetDefaultSmoothingMode() { return SmoothingModeAntiAlias; }
int ZuGdiManager::GetDefaultInterpolationMode() { return g_interpolation; }
void ZuGdiManager::SetDefaultInterpolationMode(int mode) { g_interpolation = mode; }
int ZuGdiManager::GetDefaultTextRenderingHint() { return TextRenderingHintAntiAliasGridFit; }
int ZuGdiManager::GetDefaultCompositingQuality() { return CompositingQualityHighQuality; }
bool ZuGdiManager::CropBeforeDraw() { return g_cropBeforeDraw; }

void ZuGdiManager::Load()
{
    for (const Switch& s : kSwitches)
        this->*s.field = ZuProfile::GetInt(kSection, QString::fromUtf16(s.key), s.readDefault);
    for (int n = 0; n < 100; ++n) {
        const int v = ZuProfile::GetInt(kSection, ParamKey(n), kAbsent);
        // A missing entry leaves the constructor's value in place.
        if (v != kAbsent) params_[n] = v;
    }
}

void ZuGdiManager::Save()
{
    ZuProfile::WriteInt(kSection, QString(), 0);
    for (const Switch& s : kSwitches)
        ZuProfile::WriteInt(kSection, QString::fromUtf16(s.key), this->*s.field);
    for (const auto& [n, v] : params_) ZuProfile::WriteInt(kSection, ParamKey(n), v);
}

int ZuGdiManager::StartGdiplus()
{
    // The drawing layer needs no start-up of its own on this platform.
    running_ = true;
    lastStatus_ = Ok;
    return 1;
}

void ZuGdiManager::StopGdiplus() { running_ = false; }

// Must run before ApplyParamModes, which changes a mode only for a parameter value it knows; what
// is set here remains as the fallback.
void ZuGdiManager::ApplyDefaultModes(Graphics* g) const
{
    g->SetPageUnit(UnitPixel);
    g->SetSmoothingMode(SmoothingMode(GetDefaultSmoothingMode()));
    g->SetTextRenderingHint(TextRenderingHint(GetDefaultTextRenderingHint()));
    g->SetCompositingQuality(CompositingQuality(GetDefaultCompositingQuality()));
    g->SetInterpolationMode(InterpolationMode(g_interpolation));
}

void ZuGdiManager::ApplyParamModes(Graphics* g) const
{
    if (HasParam(30)) {
        // Sets the mode of this Graphics alone. g_interpolation stays as it is, and
        // DrawImageResampled reads that one to choose its pre-scaling factor.
        switch (GetParam(30)) {
            case 0:
                g->SetInterpolationMode(InterpolationModeBilinear);
                break;
            case 1:
                g->SetInterpolationMode(InterpolationModeHighQualityBilinear);
                break;
            case 2:
                g->SetInterpolationMode(InterpolationModeBicubic);
                break;
            case 3:
                g->SetInterpolationMode(InterpolationModeHighQualityBicubic);
                break;
            default:
                break;
        }
    }
    // Bit 0 of parameter 32 goes into a process-wide flag, so wrapping a new Graphics refreshes
    // the cropping rule for existing drawing objects too.
    if (HasParam(32)) g_cropBeforeDraw = (GetParam(32) & 1) != 0;
    if (HasParam(40)) {
        switch (GetParam(40)) {
            case 0:
                g->SetTextRenderingHint(TextRenderingHintAntiAlias);
                break;
            case 1:
                g->SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
                break;
            case 2:
                g->SetTextRenderingHint(TextRenderingHintClearTypeGridFit);
                break;
            case 8:
                g->SetTextRenderingHint(TextRenderingHintSingleBitPerPixelGridFit);
                break;
            case 9:
                g->SetTextRenderingHint(TextRenderingHintSingleBitPerPixel);
                break;
            default:
                break;
        }
    }
}

ZuGdi* ZuGdiManager::Wrap(Graphics* g)
{
    if (!g) {
        Trace(QStringLiteral("CreateGdiplus failed."));
        return nullptr;
    }
    ApplyDefaultModes(g);
    ApplyParamModes(g);
    return new ZuGdi(g);
}

ZuGdi* ZuGdiManager::CreateGraphics(CDC* dc) { return Wrap(running_ ? Graphics::FromHDC(dc) : nullptr); }

ZuGdi* ZuGdiManager::CreateGraphicsForImage(Image* image)
{
    ZuGdi* z = Wrap(running_ ? Graphics::FromImage(image) : nullptr);
    if (z) z->SetTargetImage(image);
    return z;
}

ZuGdi* ZuGdiManager::CreateGraphicsForDib(BITMAPINFOHEADER* dib)
{
    // Going through Wrap with null gives a bad header the same trace text and null result as other
    // failures.
    if (!ZuDib::IsValidHeader(dib)) return Wrap(nullptr);
    auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(dib) + 40);
    auto* bits = reinterpret_cast<uint8_t*>(table) + 4 * size_t(dib->biClrUsed);
    Bitmap* bmp = Bitmap::FromGdiDib(dib, table, bits);
    ZuGdi* z = CreateGraphicsForImage(bmp);
    // Without a drawing object nothing else holds bmp, so it is released here.
    if (!z) delete bmp;
    return z;
}

Image* ZuGdiManager::LoadImageFile(const QString& path, int* width, int* height, PixelFormat* format)
{
    Image* img = Image::FromFile(path, false);
    // Images that are not bitmaps, such as metafiles, are refused. The size and format outputs are
    // written only on success, and the caller owns the returned image.
    if (!img || img->GetLastStatus() != Ok || img->GetType() != ImageTypeBitmap) {
        delete img;
        return nullptr;
    }
    if (width) *width = int(img->GetWidth());
    if (height) *height = int(img->GetHeight());
    if (format) *format = img->GetPixelFormat();
    return img;
}

// Returns the depth class of the picture, 1, 4, 8, 24 or 32, or 0 on failure. The DIB itself has
// 24 or 32 bits: a 1-bit file returns 1 but yields 24-bit pixels. The memory in *out comes from
// calloc, so the caller releases it with free.
int ZuGdiManager::LoadImage(const QString& path, BITMAPINFOHEADER** out)
{
    if (out) *out = nullptr;
    int w = 0, h = 0;
    PixelFormat fmt = 0;
    std::unique_ptr<Image> img(LoadImageFile(path, &w, &h, &fmt));
    if (!img || !out) return 0;
    int cls = 24;
    switch (fmt) {
        case PixelFormat1bppIndexed:
            cls = 1;
            break;
        case PixelFormat4bppIndexed:
            cls = 4;
            break;
        case PixelFormat8bppIndexed:
            cls = 8;
            break;
        case PixelFormat32bppARGB:
            cls = 32;
            break;
        default:
            break;
    }
    const int depth = cls < 24 ? 24 : cls;
    const int64_t row = WidthBytes(w * depth);
    const int64_t total = 40 + row * h + 8;
    // Refuses empty pictures and pixel data above 2,147,483,647 bytes before memory is requested.
    if (w <= 0 || h <= 0 || row * h > 0x7FFFFFFF) return 0;
    // Cleared, so a picture that cannot be converted is never handed out
    // as uninitialised memory.
    auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, size_t(total)));
    if (!dib) return 0;
    dib->biSize = 40;
    dib->biWidth = w;
    dib->biHeight = h;
    dib->biPlanes = 1;
    dib->biBitCount = WORD(depth);
    dib->biSizeImage = DWORD(row * h);
    const QImage src = img->Source(QRect(0, 0, w, h));
    if (src.isNull()) {
        lastStatus_ = OutOfMemory;
        std::free(dib);
        return 0;
    }
    // 32-bit pictures keep their straight alpha; the others lie on black.
    uint8_t* bits = reinterpret_cast<uint8_t*>(dib) + 40;
    for (int y = 0; y < h; ++y) {
        // DIB rows run from the bottom up, so picture row 0 goes to the last row in memory.
        uint8_t* d = bits + row * (h - 1 - y);
        const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb c = s[x];
            if (depth == 32) {
                d[4 * x] = uint8_t(qBlue(c));
                d[4 * x + 1] = uint8_t(qGreen(c));
                d[4 * x + 2] = uint8_t(qRed(c));
                d[4 * x + 3] = uint8_t(qAlpha(c));
            } else {
                // Scaling by alpha equals laying the pixel on black: white at alpha 128 becomes
                // 128, 128, 128.
                const QRgb p = qPremultiply(c);
                d[3 * x] = uint8_t(qBlue(p));
                d[3 * x + 1] = uint8_t(qGreen(p));
                d[3 * x + 2] = uint8_t(qRed(p));
            }
        }
    }
    lastStatus_ = Ok;
    *out = dib;
    return cls;
}

// Replaces the previous sink; an empty function turns tracing off, because Trace drops its text
// when there is none.
void ZuGdiManager::SetTraceSink(std::function<void(const QString&)> sink) { g_trace = std::move(sink); }

void ZuGdiManager::Trace(const QString& text)
{
    if (g_trace) g_trace(text);
}
