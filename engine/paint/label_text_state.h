#pragma once
// The device state of a pass of cell labels: the font and text colour of a
// layer's display record, a transparent background, an alignment, a solid
// brush and the null pen, selected for the pass and given back (and the
// objects made for it deleted) when it ends.

#include "engine/layer/qem_layer.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"

class LabelTextState {
public:
    // disp may be null: the context's font and black text.
    LabelTextState(CDC* dc, const LayerDisp* disp, UINT align, COLORREF brush)
        : dc_(dc),
          font_(disp ? CreateFontIndirectW(disp->Font) : nullptr),
          oldFont_(font_ ? dc->SelectObject(font_) : nullptr),
          oldColour_(dc->SetTextColor(disp ? COLORREF(disp->FontColor) & 0xFFFFFF : 0)),
          oldMode_(dc->SetBkMode(TRANSPARENT)),
          oldAlign_(dc->SetTextAlign(align)),
          brush_(CreateSolidBrush(brush)),
          oldBrush_(dc->SelectObject(brush_)),
          oldPen_(dc->SelectStockObject(NULL_PEN))
    {
    }
    ~LabelTextState()
    {
        dc_->SelectObject(HGDIOBJ(oldPen_));
        dc_->SelectObject(oldBrush_);
        dc_->SetTextAlign(oldAlign_);
        dc_->SetBkMode(oldMode_);
        dc_->SetTextColor(oldColour_);
        if (font_) {
            dc_->SelectObject(oldFont_);
            DeleteObject(font_);
        }
        DeleteObject(brush_);
    }
    LabelTextState(const LabelTextState&) = delete;
    LabelTextState& operator=(const LabelTextState&) = delete;
    HBRUSH Brush() const { return brush_; }

private:
    CDC* dc_;
    HFONT font_;
    HFONT oldFont_;
    COLORREF oldColour_;
    int oldMode_;
    UINT oldAlign_;
    HBRUSH brush_;
    HBRUSH oldBrush_;
    HGDIOBJ oldPen_;
};
