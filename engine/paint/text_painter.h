#pragma once
// The text painter of a paint: draws label texts at once or defers them
// (while the label alignment flag is on) until the flush moves them apart.
// It measures and draws plain texts line by line (rotated, spaced or in
// fixed pitch, with halo and shadow), and draws a label's leader line and
// box decoration.
//
// Alignment flags: the low two bits give the horizontal anchor (0 left,
// 1 centre, 2 right), the next two the vertical anchor (0 top, 4 middle,
// 8 bottom). Effects word: bit 31 halo; bits 24-26 shadow depth; bit 28 the
// halo in the contrast colour of the text colour, else bits 0-23 (RGB).
// Corners of a measured text: bottom-left, top-left, top-right,
// bottom-right, device pixels.

#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QString>

#include "engine/paint/box_decoration_painter.h"
#include "engine/paint/label_space.h"
#include "engine/paint/text_box_value.h"
#include "platform/core/value_types.h"

class CDC;
struct FontObj;
class QemStringPool;
class RenderParams;
class ZuGdi;
struct PntPat;

// One deferred call of TextPainter::DrawText.
struct TextItem {
    int32_t index = 0;
    int32_t bkMode = 0;
    int32_t alignment = 0;
    int32_t spaced = 0;
    int32_t fixedPitch = 0;
    COLORREF textColor = 0;
    int32_t effects = 0;
    int32_t alpha = 0;
    LOGFONTW font{};
    double angle = 0;
    double decorationAngle = 0;
    double spacing = 0;
    double endCorrection = 0;
    double scale = 1;
    double decorationScale = 1;
    POINT anchor{};
    RECT box{};
    uint32_t text = 0;  // key in the painter's string pool
    // The item keeps its own copy: the caller's record is gone by the flush.
    bool hasDecoration = false;
    TextBoxValue decoration;
    RenderParams* params = nullptr;
    uint8_t pinned = 0;
    uint8_t clipped = 0;
    uint8_t noSmoothing = 0;
    uint8_t htmlMode = 0;
    double lineSpacing = 0;
    int32_t displacement[2] = {};
    double fontHeight = 0;
    int32_t tableAnchor[3] = {};
    // Set by the flush: no free place inside the clip was found near the
    // anchor (not drawn); or it stands away from its anchor and a leader
    // line ties it there, stopping `leaderGap` pixels short of it.
    uint8_t dropped = 0;
    uint8_t tied = 0;
    int32_t leaderGap = 0;
};

// The arguments of one text, in the order of TextPainter::DrawText.
struct TextRun {
    POINT anchor{};
    QString text;
    LOGFONTW font{};
    double spacing = 0;        // spaced: extra space; fixed pitch: the pitch
    double endCorrection = 0;  // fixed pitch: taken off the last character
    int spaced = 0;
    int fixedPitch = 0;
    double angle = 0;  // degrees, counter-clockwise on screen
    int alignment = 0;
    const TextBoxValue* decoration = nullptr;
    RenderParams* params = nullptr;
    double scale = 1;
    double decorationAngle = 0;
    int effects = 0;
    int noSmoothing = 0;
    int htmlMode = 0;
    double lineSpacing = 0;  // 0 means 1.1
    int alpha = 0;
    const double* fontHeight = nullptr;
};

class TextPainter {
public:
    // The longest text drawn, and the most lines of one text.
    static constexpr int kMaxTextUnits = 4095;
    static constexpr int kMaxLines = 3056;

    TextPainter();
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    // 0 normal drawing; 1 the leader pass of a flush; 2 its text pass.
    int GetPassState() const { return passState_; }
    void SetPassState(int state) { passState_ = state; }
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

    // Draws (drawNow 1) or defers one text. The text colour, background
    // mode and font are those selected in dc; `font` describes the selected
    // font. A text whose box leaves the clip rectangle is dropped, unless it
    // is deferred with its anchor inside. A drawn text's box goes into the
    // space.
    void DrawText(CDC* dc, const POINT& anchor, const QString& text, const LOGFONTW& font, double spacing,
                  double endCorrection, int spaced, int fixedPitch, double angle, int alignment,
                  const TextBoxValue* decoration, RenderParams* params, double scale, int drawNow,
                  double decorationAngle, int effects, int pinned, double decorationScale, int noSmoothing,
                  int htmlMode, double lineSpacing, int alpha, const double* fontHeight);
    // Measures (mode 0: corners filled, nothing drawn) or draws (mode 1)
    // one text.
    void RenderText(CDC* dc, const TextRun& run, int mode, POINT corners[4]);

    // The leader line of a decorated text (corners as measured at the
    // offset position, already enlarged; grown here by the box margin).
    void DrawLeader(CDC* dc, POINT corners[4], const TextBoxValue& record, RenderParams* params,
                    const POINT& anchor, int alignment, double scale, double decorationAngle,
                    double decorationScale);

    // Moves the deferred texts apart and draws them; the number drawn.
    // Setting AlignMode 1 pushes boxes apart in x and y; other values sweep
    // them in y (AlignLevel rounds, below 0 automatic) and draw leaders
    // before texts. With pollEscape the cancel test stops the drawing
    // every 32 items. The items stay, displaced, until Clear.
    int Flush(CDC* dc, int pollEscape);
    void Clear();
    // The paint's cancel test (null: never cancelled).
    using CancelTest = int (*)(void*);
    void SetCancelTest(CancelTest test, void* context)
    {
        cancelTest_ = test;
        cancelContext_ = context;
    }
    // One step of the sweep: the item at `position` moved clear of the
    // earlier items it overlaps (1 when it moved).
    int ShiftItem(int position);
    // After either method, in collection order: an item keeps its place
    // when that lies inside the clip and clear of the items settled before
    // it and of what the space holds (the symbols drawn, the texts of an
    // earlier flush), else takes the free place near its anchor that moves
    // it least,
    // else makes room by moving one settled item near it elsewhere, else is
    // dropped; one left standing away from its anchor is tied.
    void SettleItems();
    void SortByTop();
    void SortByIndex();
    int GetDeferredCount() const { return int(items_.size()); }
    const std::vector<TextItem>& GetItems() const { return items_; }
    std::vector<TextItem>& GetItems() { return items_; }

    uint32_t StoreText(const QString& text);
    // The stored text; empty for a key past the end.
    QString GetText(uint32_t key) const;

    BoxDecorationPainter& GetBoxPainter() { return box_; }
    // The boxes of the texts drawn (and the symbols the paint drew) since
    // the space was last cleared; deferred texts settle clear of them.
    // Clear leaves it: a paint that flushes per layer keeps it throughout.
    LabelSpace& GetSpace() { return space_; }
    const LabelSpace& GetSpace() const { return space_; }
    const POINT* GetLeaderPoints() const { return leader_; }
    int GetLeaderPointCount() const { return leaderCount_; }

    // The settings as read at construction (tests and the flush).
    double GetShadowFactor() const { return shadowFactor_; }
    double GetEdgeFactor() const { return edgeFactor_; }
    int GetClipLeaders() const { return clipLeaders_; }
    void SetClipLeaders(int on) { clipLeaders_ = on; }
    int GetHeightFromDevice() const { return heightFromDevice_; }
    void SetHeightFromDevice(int on) { heightFromDevice_ = on; }
    int GetTateHan() const { return tateHan_; }
    void SetTateHan(int on) { tateHan_ = on; }
    int GetArrowOwnColour() const { return arrowOwnColour_; }

    // The halo radius and shadow layer count of a line height J.
    int HaloRadius(double lineHeight) const;
    int ShadowLayers(double lineHeight, int depth) const;

    int GetTateItalic() const { return tateItalic_; }
    void SetTateItalic(int on) { tateItalic_ = on; }
    const QString& GetExtraCss() const { return extraCss_; }
    void SetExtraCss(const QString& css) { extraCss_ = css; }

    // Plain output of the selected font: shadow layers from dark to light,
    // then the halo, then the text in `colour` at (x, y).
    void DrawGdiText(CDC* dc, const QString& text, COLORREF colour, int x, int y, int haloRadius,
                     int shadowLayers, COLORREF haloColour);
    // Smoothed output: small text drawn enlarged into a bitmap and scaled
    // back through the drawing object, rotated by the font's orientation;
    // vertical faces with their glyph rules. Dash-like characters of
    // `text` may be replaced.
    void DrawSmoothText(ZuGdi* gdi, CDC* dc, int x, int y, QString& text, const LOGFONTW& font,
                        COLORREF colour, int haloRadius, int shadowLayers, COLORREF haloColour, int alpha);
    // The HTML route of RenderText (measure mode 0 fills corners).
    void RenderHtmlText(CDC* dc, const TextRun& run, int mode, POINT corners[4]);

private:
    struct Effects;
    // The font the flush selected, the one selected before it, and the
    // description it was made from.
    struct FlushFont {
        FontObj* handle = nullptr;
        FontObj* before = nullptr;
        LOGFONTW made{};
    };
    bool EscapePressed() const;
    // -1 when the cancel test stopped the drawing.
    int DrawItem(CDC* dc, int position, int pollEscape, FlushFont& font);
    int DrawItems(CDC* dc, int pollEscape, FlushFont& font, bool& stopped);
    // The item put at `place` (device box), tied when that stands away from
    // its anchor.
    void PutItem(TextItem& item, const RECT& place);
    // The line from a tied item's box to its anchor.
    void DrawTie(CDC* dc, const TextItem& item);
    void OutputText(CDC* dc, int x, int y, const QString& text, const TextRun& run, double lineHeight,
                    double sinA, double cosA, bool character, const Effects& fx);
    void OffsetByDecoration(const TextBoxValue& record, double scale, double decorationAngle, int& dx,
                            int& dy) const;
    // Measured corners moved by a decorated text's first offset point.
    void DecorateCorners(const TextRun& run, POINT corners[4]);
    bool CornersInsideClip(const POINT corners[4]) const;
    // A deferred text whose anchor lies inside the clip is kept though it
    // runs past it: the flush finds it a place inside.
    bool SettledLater(int drawNow, const POINT& anchor) const;
    static bool MapIsVertical(const LOGFONTW& font);

    int passState_ = 0;
    double shadowFactor_ = 0.02;
    double edgeFactor_ = 1;
    uint8_t shadowAlpha_ = 60;
    uint8_t shadowDark_[3] = {64, 64, 64};
    uint8_t shadowLight_[3] = {192, 192, 192};
    int heightFromDevice_ = 1;
    int clipLeaders_ = 1;
    QString extraCss_;
    int tableAnchorMode_ = 0;
    int tableAnchor_[2] = {};
    std::vector<TextItem> items_;
    LabelSpace space_;
    double dpi_ = 96;
    BoxDecorationPainter box_;
    RECT clipRect_{};
    int clipOn_ = 0;
    POINT leader_[10] = {};
    int leaderCount_ = 0;
    std::unique_ptr<QemStringPool> strings_;
    ZuGdi* gdi_ = nullptr;
    int tateHan_ = 0;
    int tateItalic_ = 0;
    int arrowOwnColour_ = 0;
    CancelTest cancelTest_ = nullptr;
    void* cancelContext_ = nullptr;
};

// Appends the style sheet of an HTML label: body, paragraph and heading
// sizes from point size p, the face in every family, the colour's RGB.
void BuildHtmlStyleSheet(QString& out, double p, const QString& face, COLORREF colour);

// The dash-like characters that vertical writing replaces by U+FF4C.
bool IsLongDash(char16_t c);

// The device box of measured corners.
RECT CornerBounds(const POINT corners[4]);
// Corners about their mean: out = round((p - mean) x factor + mean).
void ScaleCorners(const POINT in[4], double factor, POINT out[4]);
// Every corner of a (possibly rotated) box moved outwards by distance.
void GrowCorners(const POINT c[4], double distance, POINT out[4]);
// p moves towards (x, y) by distance when it is more than 1 pixel away.
void MovePointToward(double x, double y, POINT& p, double distance);
// A vector point symbol as an arrow head at the tip, pointing away from
// (fromX, fromY); in the leader's colour and width unless ownColour.
void DrawSymbolArrow(CDC* dc, ZuGdi* gdi, int dpi, const PntPat* symbol, double size, double back, int tipX,
                     int tipY, int fromX, int fromY, COLORREF colour, double width, int flag, int ownColour);

// Widths of a line in spaced and fixed-pitch output.
double SpacingWidth(const QString& line, double x);
double FixedPitchWidth(const QString& line, double a, double b);
