/*
 * Draws combo box items as previews of point patterns or arc pens, looked up by the ID in each
 * item's data. DrawItem does the drawing into an image of its own; the list reaches it through the
 * delegate, and the closed box through paintEvent. The helpers above it work out the scale that
 * fits a symbol into its box. The parameter set is borrowed, so it must outlive its use here or be
 * replaced with null.
 */
#include "app/nav/render_pat_combo.h"

#include <QtGui/QPainter>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QStylePainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/base/qem_style_xml.h"
#include "engine/paint/point_symbols.h"
#include "engine/style/point_symbol.h"
#include "engine/style/render_params.h"
#include "engine/style/symbol_pen.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

// A 10 x 5 mm symbol at 96 dpi is about 37.8 x 18.9 pixels. In a 60 x 22 box the height decides:
// 22 / 18.9 = 1.164, and 0.9 of it gives 1.048.
double PreviewFitFactor(double widthMm, double heightMm, double boxWidth, double boxHeight, int dpi)
{
    const double w = widthMm * dpi / 25.4, h = heightMm * dpi / 25.4;
    // Written as a negated test so that NaN is refused along with zero and negative sizes.
    if (!(w > 0) || !(h > 0)) return 0;
    return 0.9 * std::min(boxHeight / h, boxWidth / w);
}

double PatternOwnScale(const PntPat& pattern) { return pattern.Factor > 0 ? pattern.Factor : 1.0; }

bool PatternExtentMm(const PntPat& pattern, double& width, double& height)
{
    double frame[4] = {};
    if (!PntPatSymbolRect(pattern, frame)) return false;
    // The differences are taken absolute, so the order of the frame's corners does not matter.
    width = std::fabs(frame[2] - frame[0]);
    height = std::fabs(frame[3] - frame[1]);
    return true;
}

bool PatternImageSize(const PntPat& pattern, int& width, int& height)
{
    // The size test comes before the copy, which reads a whole header from the data.
    if (!pattern.PatternData.IsDib() || pattern.PatternData.Size() < int64_t(sizeof(BITMAPINFOHEADER)))
        return false;
    BITMAPINFOHEADER head;
    std::memcpy(&head, pattern.PatternData.Data(), sizeof head);
    width = head.biWidth;
    // A DIB stored top-down has a negative height.
    height = std::abs(head.biHeight);
    return width > 0 && height > 0;
}

ZuGdi* PreviewGraphics(CDC* dc, const PntPat& pattern)
{
    ZuGdiManager* manager = ZuGdiManager::GetInstance();
    if (!manager || !manager->IsEnabled() || (pattern.GdiplusFlag & 1)) return nullptr;
    return manager->CreateGraphics(dc);
}

CRenderPatComboBox::CRenderPatComboBox(QWidget* parent) : QComboBox(parent)
{
    // The delegate makes the box its parent and is deleted with it; setItemDelegate itself takes
    // no ownership.
    setItemDelegate(new RenderPatItemDelegate(this));
}

QSize CRenderPatComboBox::MeasureItem()
{
    itemHeight_ = 2 * fontMetrics().height();
    return QSize(kItemWidth, itemHeight_);
}

void CRenderPatComboBox::SetSelectionFieldHeight(int pixels)
{
    fieldHeight_ = pixels;
    setMinimumHeight(pixels + 6);
}

QImage CRenderPatComboBox::DrawItem(int index, QSize size, bool selected)
{
    // At least 1 x 1, since an image of size zero would be null and could not be drawn on.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    std::unique_ptr<CDC> dc = CDC::FromImage(&image, dpi);
    const RECT all{0, 0, image.width(), image.height()};
    dc->FillSolidRect(all, selected ? kSelectedColour : 0xFFFFFF);
    // The index is -1 when nothing is selected; such an item shows just its background.
    if (!renderParams_ || index < 0 || index >= count()) {
        dc.reset();
        return image;
    }
    const int h = image.height();
    if (patKind_ == kArcPens) {
        if (const ArcPen* pen = renderParams_->GetArcPen(itemData(index).toInt(), true)) {
            // Checked here and not through PreviewGraphics, which needs a pattern for its flag.
            ZuGdiManager* manager = ZuGdiManager::GetInstance();
            std::unique_ptr<ZuGdi> gdi(manager && manager->IsEnabled() ? manager->CreateGraphics(dc.get())
                                                                       : nullptr);
            DrawArcPenSample(gdi.get(), dc.get(), *pen, RECT{5, 5, image.width() - 5, h - 5});
        }
        dc.reset();
        return image;
    }
    const PntPat* found =
        patKind_ == kPointPatterns ? renderParams_->GetPntPat(itemData(index).toInt(), true) : nullptr;
    if (!found) {
        dc.reset();
        return image;
    }
    // A white field from x 5 to 65, so the symbol stands on white even in a selected row; its
    // middle is the x 35 used below.
    dc->FillSolidRect(RECT{5, 5, 65, h - 5}, 0xFFFFFF);
    const int cx = 35, cy = h / 2;
    // A copy, because Spot and Factor are changed below and the shared set must keep its values.
    PntPat pattern = *found;
    std::unique_ptr<ZuGdi> gdi(PreviewGraphics(dc.get(), pattern));
    const int kind = PntPatGetKind(pattern) & 3;
    if (kind == 1) {
        int iw = 0, ih = 0;
        if (PatternImageSize(pattern, iw, ih)) {
            // Puts the reference point in the middle of the image, which centres it on cx, cy.
            pattern.Spot.x = iw / 2.0;
            pattern.Spot.y = ih / 2.0;
            // Images lower than 0.9 of the item keep their scale. A 64-row image with factor 1 in
            // an item 32 high gets 32 / 64 * 0.9 = 0.45.
            if (ih >= 0.9 * h) pattern.Factor = float(PatternOwnScale(pattern) * h / ih * 0.9);
            PointSymbolRenderer(gdi.get(), dc.get(), &pattern, cx, cy, 1.0, dpi, 0, 1.0, -1, 0);
        }
    } else if (kind == 2) {
        double w = 0, hm = 0;
        if (PatternExtentMm(pattern, w, hm)) {
            // Divided by the pattern's own scale, which would otherwise count twice: a factor of 2
            // halves k. An empty extent gives 0 and draws nothing.
            const double k = PreviewFitFactor(w, hm, 60, h - 10, dpi) / PatternOwnScale(pattern);
            if (k > 0) PointSymbolRenderer(gdi.get(), dc.get(), &pattern, cx, cy, k, dpi, 0, 1.0, -1, 0);
        }
    }
    // Released from the inside out, the surface before its context and both before the image is
    // returned.
    gdi.reset();
    dc.reset();
    return image;
}

void CRenderPatComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are emptied because the preview takes their place in the edit field.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (field.isEmpty()) return;
    // The edit part never shows the selected look.
    painter.drawImage(field.topLeft(), DrawItem(currentIndex(), field.size(), false));
}

void RenderPatItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    painter->drawImage(option.rect.topLeft(), box_->DrawItem(index.row(), option.rect.size(), selected));
}

QSize RenderPatItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Also refreshes the height the box keeps, so it follows a change of font.
    return box_->MeasureItem();
}
