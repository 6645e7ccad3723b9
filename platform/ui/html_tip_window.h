#pragma once
// The HTML tool-tip kit: a frameless tool-tip window that lays out a small
// HTML text with QTextDocument. Nothing the text names is ever loaded
// (images, style sheets): tip texts come from chart data.

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtGui/QTextDocument>
#include <QtGui/QTextObjectInterface>
#include <QtWidgets/QWidget>

// A document that refuses every external resource. Qt's own image handler
// reads a file named by <img> directly when the document gives nothing, so
// images are drawn by a handler that draws nothing.
class SafeTextDocument : public QTextDocument {
public:
    explicit SafeTextDocument(QObject* parent = nullptr);

protected:
    QVariant loadResource(int /*type*/, const QUrl& /*name*/) override { return QVariant(); }
};

class HtmlTipWindow : public QWidget {
    Q_OBJECT
public:
    enum State { kHidden = 0, kShowing = 2 };

    explicit HtmlTipWindow(QWidget* parent = nullptr);

    // Lays the text out and shows it with its top-left corner at the point
    // (global coordinates). The flags are kept for the caller.
    void ShowHelpTooltip(QPoint at, const QString& html, unsigned flags);
    void HideTooltip();
    int GetState() const { return isVisible() ? kShowing : kHidden; }
    const SafeTextDocument& Document() const { return doc_; }
    unsigned GetBehaviour() const { return behaviour_; }
    void SetBehaviour(unsigned behaviour) { behaviour_ = behaviour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SafeTextDocument doc_;
    unsigned behaviour_ = 0;
    unsigned flags_ = 0;
};
