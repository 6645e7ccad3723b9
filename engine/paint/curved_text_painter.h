#pragma once
// Writes a label character by character along a device polyline, each
// character turned to the direction of the segment it sits on. On the
// anti-aliased route a character is drawn four times as large into a cell
// and scaled down; on the plain route it gets the shadow and the halo of
// its colour word.

#include <cstdint>
#include <memory>

#include <QtCore/QString>

#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/gdi_types.h"

class CDC;
class ZuGdi;

class CurvedTextPainter {
public:
    CurvedTextPainter();
    ~CurvedTextPainter();
    CurvedTextPainter(const CurvedTextPainter&) = delete;
    CurvedTextPainter& operator=(const CurvedTextPainter&) = delete;

    // Alignment 1 bottom-centre (any other value), 2 top-centre, 3
    // top-left; colourSpec: bit 31 halo, bits 24-26 shadow depth, bit 28
    // the halo in the contrast of the text colour, else the low 24 bits.
    // The alignment stays set on the target.
    void Begin(CDC* dc, ZuGdi* gdi, const LOGFONTW* font, uint32_t colourSpec, double rotation,
               int alignType);
    void SetText(const QString& text) { text_ = text; }
    const QString& GetText() const { return text_; }
    void DrawAlong(const POINT* points, int count);
    void DrawChar(int x, int y, char16_t ch);

    int GetAlignType() const { return alignType_; }
    int GetHaloWidth() const { return haloWidth_; }
    int GetShadowWidth() const { return shadowWidth_; }
    int GetShadowDepth() const { return shadowDepth_; }
    bool IsHaloOn() const { return haloOn_; }
    COLORREF GetHaloColor() const { return haloColor_; }
    COLORREF GetCellBackground() const { return cellBackground_; }
    const SIZE& GetCellSize() const { return cellSize_; }
    // The working font of the character drawn last.
    const LOGFONTW& GetWorkingFont() const { return working_; }

private:
    void Release();
    // The cell of the anti-aliased route, made on first use; false when
    // it cannot be made.
    bool MakeCell();

    QString text_;
    CDC* dc_ = nullptr;
    ZuGdi* gdi_ = nullptr;
    LOGFONTW base_{};
    LOGFONTW working_{};
    double rotation_ = 0;
    bool haloOn_ = false;
    bool shadowOn_ = false;
    int shadowDepth_ = 0;
    int haloWidth_ = 0;
    int shadowWidth_ = 0;
    COLORREF haloColor_ = 0;
    int alignType_ = 1;
    HFONT bigFont_ = nullptr;
    HBITMAP cellBitmap_ = nullptr;
    std::unique_ptr<CDC> cellDc_;
    HBRUSH cellBrush_ = nullptr;
    SIZE cellSize_{};
    COLORREF cellBackground_ = 0xFEFEFE;
    COLORREF textColour_ = 0;  // the target's, when Begin ran
    bool cellTried_ = false;
};
