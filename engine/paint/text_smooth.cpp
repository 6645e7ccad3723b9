// Smoothed text: a line or character drawn enlarged into an off-screen
// bitmap (small text is too coarse to smooth at its own size) and scaled
// back onto the surface, turned by the font's orientation, with its shadow
// and halo. Vertical faces are drawn into a keyed bitmap with their glyph
// rules: half-width characters turned upright, dash-like characters
// replaced, full-width parentheses slanted, italic through a turned font.

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/paint/text_painter.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/font_map.h"
#include "util/core/zu_str_width.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"
#include "util/core/zu_types.h"

namespace {

constexpr char16_t kDashStandIn = 0xFF4C;
constexpr COLORREF kWhite = 0xFFFFFF;

bool IsVerticalFace(const LOGFONTW& f) { return f.lfFaceName[0] == u'@'; }

// The face name without its leading at sign.
void DropAtSign(LOGFONTW& f)
{
    if (f.lfFaceName[0] != u'@') return;
    int i = 0;
    for (; i + 1 < LF_FACESIZE && f.lfFaceName[i + 1]; ++i) f.lfFaceName[i] = f.lfFaceName[i + 1];
    f.lfFaceName[i] = 0;
}

// COLORREF key of a keyed bitmap as the opaque ARGB a drawing object clears.
uint32_t OpaqueKey(COLORREF k) { return 0xFF000000u | (ColorRefToArgb(k & 0xFFFFFF) & 0xFFFFFF); }

// The selected font of a context, put back when the scope ends.
class SelectedFont {
public:
    SelectedFont(CDC* dc, const LOGFONTW& lf) : dc_(dc), font_(CreateFontIndirectW(lf))
    {
        previous_ = dc_->SelectObject(font_);
    }
    ~SelectedFont()
    {
        dc_->SelectObject(previous_);
        DeleteObject(font_);
    }
    SelectedFont(const SelectedFont&) = delete;
    SelectedFont& operator=(const SelectedFont&) = delete;

private:
    CDC* dc_;
    HFONT font_;
    HFONT previous_ = nullptr;
};

}  // namespace

void TextPainter::DrawSmoothText(ZuGdi* gdi, CDC* dc, int x, int y, QString& text, const LOGFONTW& font,
                                 COLORREF colour, int haloRadius, int shadowLayers, COLORREF haloColour,
                                 int alpha)
{
    if (!dc || text.isEmpty()) return;
    if (alpha == 0) alpha = 255;
    const int h = std::abs(int(font.lfHeight));
    const bool vertical = IsVerticalFace(font);
    const bool italic = font.lfItalic != 0;
    const bool firstHalf = ZuStr::IsHalfWidth(text[0].unicode());
    const int p41 = ZuGdi::GetParam(41), p42 = ZuGdi::GetParam(42), p43 = ZuGdi::GetParam(43),
              p44 = ZuGdi::GetParam(44);
    bool plain = (p41 && p42 < h && h < p43) || (vertical && !italic && p44 == 0);
    if (vertical && ((tateHan_ && firstHalf) || (tateItalic_ && italic && !firstHalf))) plain = false;
    if (plain || !gdi) {
        DrawGdiText(dc, text, colour, x, y, haloRadius, shadowLayers, haloColour);
        return;
    }

    // Enlargement.
    int m = p42 < 32 ? 32 : p42;
    if (dpi_ > 72) m = int(m * dpi_ / 72);
    const double s = h > 0 && h <= m ? double(m) / h : 1;
    const SIZE extent = dc->GetTextExtent(text);
    const int cx = extent.cx, cy = extent.cy;

    LOGFONTW work = font;
    work.lfHeight = int32_t(font.lfHeight * s);
    work.lfWidth = int32_t(std::abs(font.lfWidth) * s);
    work.lfCharSet = DEFAULT_CHARSET;

    int H = int((cy + shadowLayers + 4 + 2 * haloRadius) * s + 32);
    int B = int((cx / 4 + cx + shadowLayers + 2 * haloRadius) * s + 32);
    if (italic) B += B / 4;
    // The drawing object's fonts keep the LOGFONT width, so the bitmap is
    // drawn at its final proportions and needs no stretch afterwards.
    const double a = 1;
    int r = font.lfOrientation;
    COLORREF k = colour == kWhite ? 0xFDFEFE : kWhite;

    std::unique_ptr<Gdiplus::Bitmap> keyed;  // vertical faces
    ZuGdi* surface = nullptr;                // horizontal faces: owns its bitmap
    Gdiplus::Bitmap* bitmap = nullptr;
    if (vertical) {
        k = colour == 0xFEFEFE ? 0xFDFDFD : 0xFEFEFE;
        std::unique_ptr<CDC> mem = CDC::CompatibleWith(dc);
        HBITMAP pixels = CreateBitmap(B, H, 1, 32, nullptr);
        if (!mem || !pixels) {
            if (pixels) DeleteObject(pixels);
            DrawGdiText(dc, text, colour, x, y, haloRadius, shadowLayers, haloColour);
            return;
        }
        HBITMAP previousBitmap = mem->SelectObject(pixels);
        mem->FillSolidRect(RECT{0, 0, B, H}, k);
        mem->SetTextColor(colour);
        mem->SetBkMode(TRANSPARENT);
        mem->SetGraphicsMode(GM_ADVANCED);
        mem->SetTextAlign(TA_TOP | TA_LEFT);
        const int o = 2 * haloRadius;
        if (tateItalic_ && !firstHalf && italic) {
            LOGFONTW turned = work;
            if (!ZuGdi::UseAntiAliasFont()) turned.lfQuality = NONANTIALIASED_QUALITY;
            turned.lfEscapement = 0;
            turned.lfOrientation = 900;
            DropAtSign(turned);
            SelectedFont selected(mem.get(), turned);
            int x0 = 0, y0 = 0, xs = 0, ys = 0;
            const SIZE e2 = mem->GetTextExtent(text);
            x0 -= e2.cy * 3 / 4;
            y0 += e2.cy * 3 / 4;
            for (QChar& c : text)
                if (IsLongDash(c.unicode())) c = QChar(kDashStandIn);
            const bool parens = text.contains(QChar(0xFF08)) || text.contains(QChar(0xFF09));
            if (!parens) {
                DrawGdiText(mem.get(), text, colour, o + x0, o + y0, haloRadius, shadowLayers, haloColour);
            } else {
                LOGFONTW upright = turned;
                upright.lfItalic = 0;
                upright.lfOrientation = -50;
                for (const QChar c : text) {
                    const QString one(c);
                    const SIZE e = mem->GetTextExtent(one);
                    if (c.unicode() == 0xFF08 || c.unicode() == 0xFF09) {
                        SelectedFont slanted(mem.get(), upright);
                        DrawGdiText(mem.get(), one, colour, e.cx / 3 + xs + o, e.cy / 10 + ys + o, haloRadius,
                                    shadowLayers, haloColour);
                    } else {
                        DrawGdiText(mem.get(), one, colour, x0 + o, y0 + o, haloRadius, shadowLayers,
                                    haloColour);
                    }
                    x0 += e.cx + e.cx / 10;
                    xs += e.cx + e.cx / 10;
                }
            }
        } else {
            LOGFONTW f = work;
            f.lfEscapement = 0;
            if (tateHan_ && firstHalf) {
                DropAtSign(f);
                f.lfOrientation = (f.lfOrientation + 900) % 3600;
                r = (r + 900) % 3600;
            }
            SelectedFont selected(mem.get(), f);
            DrawGdiText(mem.get(), text, colour, o, o, haloRadius, shadowLayers, haloColour);
        }
        mem->SelectObject(previousBitmap);
        keyed.reset(gdi->CreateBitmap(pixels, nullptr));
        DeleteObject(pixels);
        bitmap = keyed.get();
    } else {
        Gdiplus::Bitmap* b = gdi->CreateBitmapSize(B, H, Gdiplus::PixelFormat32bppARGB);
        if (!b) return;
        surface =
            ZuGdiManager::GetInstance() ? ZuGdiManager::GetInstance()->CreateGraphicsForImage(b) : nullptr;
        if (!surface) {
            delete b;
            return;
        }
        bitmap = b;
        // The turn is the placement's; the font draws level.
        LOGFONTW level = work;
        level.lfEscapement = level.lfOrientation = 0;
        std::unique_ptr<Gdiplus::Font> gf(surface->CreateFont(dc, level));
        int o = 0;
        if (shadowLayers > 0) {
            const int w = int(shadowLayers * s + 0.5);
            for (int j = 1; j <= w; ++j) {
                int rgb[3];
                for (int c = 0; c < 3; ++c)
                    rgb[c] = shadowDark_[c] + (int(shadowLight_[c]) - int(shadowDark_[c])) * j / w;
                std::unique_ptr<Gdiplus::Brush> shade(
                    surface->CreateSolidBrush(ColorWithAlpha(RGB(rgb[0], rgb[1], rgb[2]), shadowAlpha_)));
                surface->DrawString(gf.get(), shade.get(), float(j), float(j), text);
            }
        }
        if (haloRadius > 0) {
            o = int(haloRadius * s + 0.5);
            std::unique_ptr<Gdiplus::Brush> halo(
                surface->CreateSolidBrush(ColorRefToArgb(haloColour & 0xFFFFFF)));
            for (int i = 0; i <= o; ++i)
                for (int j = 0; j <= o; ++j)
                    surface->DrawString(gf.get(), halo.get(), float(2 * i), float(2 * j), text);
        }
        std::unique_ptr<Gdiplus::Brush> ink(surface->CreateSolidBrush(ColorRefToArgb(colour & 0xFFFFFF)));
        surface->DrawString(gf.get(), ink.get(), float(o), float(o), text);
        surface->Flush();
    }

    if (bitmap) {
        Gdiplus::Graphics* g = gdi->GetGraphics();
        Gdiplus::Matrix saved;
        const bool turned = r != 0 && g && g->GetTransform(&saved) == Gdiplus::Ok;
        if (turned) gdi->RotateAt(float(-r / 10.0), float(x), float(y), 0);
        const int Bp = int(B * a);
        const int d = int((cy / 6) * a);
        const int savedInterpolation = gdi->GetInterpolationMode();
        if (vertical) gdi->SetInterpolationMode(ZuGdi::UseAntiAliasFont() ? 7 : 5);
        // The drawn bitmap has an alpha channel of its own: keying it would
        // also clear a halo in the key colour (a white halo round dark
        // text). Only the GDI bitmap of vertical faces is keyed.
        const Gdiplus::Rect dest{x - d, y, int(Bp / s), int(H / s)};
        if (!vertical && alpha == 255 && g)
            g->DrawImage(bitmap, dest, 0, 0, Bp, H, Gdiplus::UnitPixel);  // nothing to remap per pixel
        else
            gdi->DrawBitmap(bitmap, dest, 0, 0, Bp, H, alpha, vertical ? OpaqueKey(k) : 0);
        if (vertical) gdi->SetInterpolationMode(savedInterpolation);
        // The surface's own turn, if it had one, comes back.
        if (turned && g) g->SetTransform(&saved);
    }
    delete surface;
}
