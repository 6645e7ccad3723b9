#pragma once
// The text painter of a paint: draws label texts at once or defers them
// (while the label alignment flag is on) until the flush moves them apart.
// Its settings and items are completed by the label output; the paint
// hands it the anti-aliased drawing object and the resolution.

#include <cstdint>
#include <vector>

#include <QtCore/QString>

#include "platform/core/value_types.h"

class CDC;
class ZuGdi;

class TextPainter {
public:
    // 0 normal drawing; 1 the leader pass of a flush; 2 its text pass.
    int GetPassState() const { return passState_; }
    void SetGraphics(ZuGdi* gdi) { gdi_ = gdi; }
    ZuGdi* GetGraphics() const { return gdi_; }
    void SetDpi(double dpi) { dpi_ = dpi; }
    double GetDpi() const { return dpi_; }
    void SetClipRect(const RECT& rect)
    {
        clipRect_ = rect;
        clipOn_ = 1;
    }
    void ResetClip() { clipOn_ = 0; }
    int IsClipOn() const { return clipOn_; }
    const RECT& GetClipRect() const { return clipRect_; }
    void SetTableAnchor(int mode, int x, int y)
    {
        tableAnchorMode_ = mode;
        tableAnchor_[0] = x;
        tableAnchor_[1] = y;
    }
    int GetDeferredCount() const { return deferredCount_; }
    // Draws the deferred texts moved apart (mode 1: leaders, then texts);
    // the number drawn. The list is kept until Clear.
    int Flush(CDC* dc, int mode);
    void Clear() { deferredCount_ = 0; }

private:
    int passState_ = 0;
    double shadowFactor_ = 0;
    double edgeFactor_ = 0;
    uint8_t shadowAlpha_ = 0;
    uint8_t shadowDark_[3] = {};
    uint8_t shadowLight_[3] = {};
    int heightFromDevice_ = 0;
    int clipLeaders_ = 0;
    QString extraCss_;
    int tableAnchorMode_ = 0;
    int tableAnchor_[2] = {};
    int deferredCount_ = 0;
    double dpi_ = 96;
    RECT clipRect_{};
    int clipOn_ = 0;
    POINT leader_[10] = {};
    ZuGdi* gdi_ = nullptr;
    int tateHan_ = 0;
    int tateItalic_ = 0;
};
