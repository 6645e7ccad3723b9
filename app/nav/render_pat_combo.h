#pragma once
// A combo box whose items are point patterns or arc pens of a
// drawing-parameter set, each shown as a preview of its symbol or a sample
// of its line (the user-mark dialog's symbol list). The owner fills the
// items, each item's data the pattern's or pen's ID, and hands the box the
// set to draw from and the kind.

#include <QtWidgets/QComboBox>
#include <QtWidgets/QStyledItemDelegate>
#include <cstdint>

class CDC;
class RenderParams;
class ZuGdi;
struct PntPat;

// 0.9 x the smaller of boxWidth / w and boxHeight / h, where w and h are a
// vector symbol's extent in millimetres as pixels at dpi: the factor that
// fits the symbol into the box, before the pattern's own scale; 0 for an
// empty extent.
double PreviewFitFactor(double widthMm, double heightMm, double boxWidth, double boxHeight, int dpi);
// The pattern's own scale (its factor, 0 meaning 1).
double PatternOwnScale(const PntPat& pattern);
// A vector pattern's extent in millimetres; false without a vector symbol.
bool PatternExtentMm(const PntPat& pattern, double& width, double& height);
// A bitmap pattern's image size in pixels; false without a bitmap.
bool PatternImageSize(const PntPat& pattern, int& width, int& height);
// The anti-aliased surface for a pattern's preview over the context: null
// when it is switched off or the pattern asks for plain drawing (bit 0 of
// its drawing-flag byte). The caller deletes it.
ZuGdi* PreviewGraphics(CDC* dc, const PntPat& pattern);

class CRenderPatComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kFirstItemHeight = 32;
    static constexpr int kItemWidth = 200;
    // Background of a selected item of the list (0x00BBGGRR).
    static constexpr uint32_t kSelectedColour = 0x800000;

    explicit CRenderPatComboBox(QWidget* parent = nullptr);

    void SetRenderParams(RenderParams* params) { renderParams_ = params; }
    RenderParams* GetRenderParams() const { return renderParams_; }
    // The items' kind: kPointPatterns or kArcPens; any other shows only
    // the items' background.
    static constexpr int kPointPatterns = 0;
    static constexpr int kArcPens = 1;
    void SetPatKind(int kind) { patKind_ = kind; }
    int GetPatKind() const { return patKind_; }
    int GetItemHeight() const { return itemHeight_; }
    // Measure item: twice the text height of the box's font, 200 wide; the
    // height is kept.
    QSize MeasureItem();
    // One item (by index) into an image of the size: the selected look
    // only when `selected` (the list, never the edit part).
    QImage DrawItem(int index, QSize size, bool selected);
    // The height of the edit part (the selection field).
    void SetSelectionFieldHeight(int pixels);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RenderParams* renderParams_ = nullptr;
    int32_t patKind_ = 0;
    int32_t itemHeight_ = kFirstItemHeight;
    int fieldHeight_ = 0;
};

// Draws the combo box's list items through DrawItem.
class RenderPatItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RenderPatItemDelegate(CRenderPatComboBox* box) : QStyledItemDelegate(box), box_(box) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CRenderPatComboBox* box_;
};
