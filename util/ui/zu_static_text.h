#pragma once
// A static control that draws its own text with its own font, colour,
// background and DrawText format, keeps the text itself, and can scale its
// font. The large read-outs of the bars stand on it.

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "platform/core/value_types.h"
#include "platform/gfx/gdi_objects.h"

class CDC;

class ZuStaticText : public QWidget {
    Q_OBJECT
public:
    // "Leave the colour as it is" for SetFont and SetTextColor.
    static constexpr COLORREF kKeepColor = 0xFFFFFFFF;

    explicit ZuStaticText(QWidget* parent = nullptr);
    ~ZuStaticText() override;

    // Copies the description and rebuilds the font; a colour other than
    // kKeepColor becomes the text colour.
    void SetFont(const LOGFONTW& lf, COLORREF textColor = kKeepColor);
    // Height and width times the factor, halves away from zero; nothing for
    // a factor of 0 or less.
    void ScaleFont(double factor);
    void GetFont(LOGFONTW* lf) const;
    void SetTextColor(COLORREF color);
    void SetBackground(bool fill, COLORREF color);
    void SetFormat(UINT format);
    // A null text is stored as empty.
    void SetText(const QString& text);
    // Fill (when asked), then the text in the rectangle with the format.
    void Draw(CDC* dc, const RECT& rect) const;

    // The window-text protocol, answered from the stored text.
    int GetWindowTextLength() const { return int(text_.size()); }
    // Copies at most size - 1 characters and a zero; the count copied.
    int GetWindowText(char16_t* buffer, int size) const;
    // Stores a non-null text and repaints; TRUE.
    BOOL SetWindowText(const QString& text);

    const QString& GetText() const { return text_; }
    COLORREF GetTextColor() const { return textColor_; }
    COLORREF GetBackgroundColor() const { return background_; }
    bool GetFillBackground() const { return fill_; }
    UINT GetFormat() const { return format_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RepaintIfVisible();

    bool fill_ = false;
    COLORREF background_ = 0;
    COLORREF textColor_ = 0;
    UINT format_ = 36;  // DT_VCENTER | DT_SINGLELINE
    LOGFONTW lf_;
    HFONT font_ = nullptr;
    QString text_;
};

// The system's button-face colour, as the kit reads COLOR_BTNFACE.
COLORREF ButtonFaceColor();
// The default GUI font's description.
LOGFONTW DefaultGuiFont();
