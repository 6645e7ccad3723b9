#pragma once
// The HTML tool-tip kit: a frameless tool-tip window that lays out a small
// HTML text with QTextDocument. Nothing the text names is ever loaded
// (images, style sheets): tip texts come from chart data.

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>
#include <QtGui/QTextDocument>
#include <QtGui/QTextObjectInterface>
#include <QtWidgets/QWidget>

class QPropertyAnimation;

// A document that refuses every external resource. Qt's own image handler
// reads a file named by <img> directly when the document gives nothing, so
// images are drawn by a handler that draws nothing.
class SafeTextDocument : public QTextDocument {
public:
    explicit SafeTextDocument(QObject* parent = nullptr);

protected:
    QVariant loadResource(int /*type*/, const QUrl& /*name*/) override { return QVariant(); }
};

// The look of the tip window. The defaults are the plain tip: square
// corners, a thin margin, no anchor, the palette's tool-tip colours.
struct HtmlTipStyle {
    int roundedX = 0, roundedY = 0;  // corner radii
    int marginX = 4, marginY = 4;    // text margins inside the border
    // The anchor: a wedge from the body's edge to the point shown at, its
    // base anchorW wide at anchorM from the body's corner, anchorH high;
    // anchorX and anchorY move its tip. anchorH 0: no anchor, the point is
    // the window's top-left corner.
    int anchorW = 0, anchorH = 0, anchorM = 0;
    int anchorX = 0, anchorY = 0;
    QColor background;  // invalid: the palette's ToolTipBase
    QColor border;      // invalid: the palette's ToolTipText
    int effect = 0;     // background effects are drawn as the plain background
    int fadeInMs = 0, fadeOutMs = 0;
    int transparency = 0;  // percent, at most 90
};

class HtmlTipWindow : public QWidget {
    Q_OBJECT
public:
    enum State { kHidden = 0, kShowing = 2 };

    explicit HtmlTipWindow(QWidget* parent = nullptr);

    // Lays the text out and shows it at the point (global coordinates): the
    // anchor's tip there, or without an anchor the top-left corner. The
    // window is kept on the point's screen, the anchor flipping to the
    // other edge or side when it must. The flags are kept for the caller.
    void ShowHelpTooltip(QPoint at, const QString& html, unsigned flags);
    void HideTooltip();
    int GetState() const { return isVisible() && !fadingOut_ ? kShowing : kHidden; }
    const SafeTextDocument& Document() const { return doc_; }
    unsigned GetBehaviour() const { return behaviour_; }
    void SetBehaviour(unsigned behaviour) { behaviour_ = behaviour; }
    void SetStyle(const HtmlTipStyle& style) { style_ = style; }
    const HtmlTipStyle& GetStyle() const { return style_; }
    // The outline the window is drawn and clipped to, in its own pixels.
    const QPainterPath& Outline() const { return outline_; }
    // Where the anchor points, in the window's pixels (the top-left corner
    // without one).
    QPoint AnchorTip() const { return anchorTip_; }
    QColor BackgroundColor() const;
    QColor BorderColor() const;
    // The opacity the window shows at when its fade-in has run.
    double FullOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SafeTextDocument doc_;
    HtmlTipStyle style_;
    QPainterPath outline_;
    QPoint anchorTip_;
    QRect body_;
    QPropertyAnimation* fade_ = nullptr;
    bool fadingOut_ = false;
    unsigned behaviour_ = 0;
    unsigned flags_ = 0;
};
