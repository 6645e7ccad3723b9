#pragma once
// The HTML drawer of label texts and tips: a rich-text subset (headings,
// paragraphs, preformatted and code text, sub- and superscript, big and
// small, classes, tables with bgcolor) laid out with a style sheet, a
// default font, a resolution and a default background. Texts come from
// chart data, so nothing outside the text is ever fetched: images, linked
// style sheets and CSS url() resources all resolve to nothing.

#include <memory>

#include <QtCore/QString>
#include <QtGui/QTransform>

#include "platform/core/value_types.h"

class CDC;
class QTextDocument;

class CPPHtmlDrawer {
public:
    // Modes of DrawHtml.
    static constexpr int kDraw = 2;
    static constexpr int kMeasure = 3;

    CPPHtmlDrawer();
    ~CPPHtmlDrawer();
    CPPHtmlDrawer(const CPPHtmlDrawer&) = delete;
    CPPHtmlDrawer& operator=(const CPPHtmlDrawer&) = delete;

    void SetDpi(int dpi) { dpi_ = dpi > 0 ? dpi : 96; }
    int GetDpi() const { return dpi_; }
    // Height and width in logical units at 96 dpi, scaled by the drawer's
    // resolution.
    void SetDefaultFont(const LOGFONTW& font) { font_ = font; }
    void SetStyleSheet(const QString& css) { css_ = css; }
    void SetDefaultBkMode(int mode) { bkMode_ = mode; }
    void SetDefaultBkColor(COLORREF colour) { bkColour_ = colour; }

    // Mode 3: the laid-out size of the text, nothing drawn (rect unused).
    // Mode 2: the text drawn into rect (device pixels of dc, mapped by
    // `transform` first when given); its size returned.
    SIZE DrawHtml(CDC* dc, const QString& html, const RECT& rect, int mode,
                  const QTransform* transform = nullptr);

    // How many resources the last text asked for (all refused).
    int GetRefusedCount() const { return refused_; }

private:
    std::unique_ptr<QTextDocument> Layout(const QString& html);

    int dpi_ = 96;
    LOGFONTW font_{};
    QString css_;
    int bkMode_ = 1;  // TRANSPARENT
    COLORREF bkColour_ = 0xFFFFFF;
    int refused_ = 0;
};
