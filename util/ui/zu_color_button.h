#pragma once
// The colour button of the dialogs: a press drops down a popup with the
// automatic entry, the palette (SystemEnvMgr/ColorCustomNum columns, 10 to
// 40), the user's custom and recent colours and the other-colour entry
// that opens the colour dialog. A chosen colour is posted to the parent as
// a command (0x111, the control id) and as message 0x465 (control id,
// colour). The colour bar is the palette part on its own.

#include <vector>

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QPushButton>

#include "platform/core/value_types.h"

class ZuColorButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr uint32_t kNotifyMessage = 0x465;  // WM_USER + 101
    static constexpr COLORREF kAutomatic = 0xFFFFFFFF;

    explicit ZuColorButton(QWidget* parent = nullptr);

    // Non-zero: an "Other" entry ("その他" in Japanese).
    void EnableOther(BOOL flag);
    // A colour above 0xFFFFFF leaves no automatic entry.
    void EnableAutomatic(COLORREF color);
    // Opens the popup, or closes an open one.
    void ShowPopup();
    // Sets the colour and tells the parent; the result of the last post.
    BOOL OnColorChosen(COLORREF color);

    COLORREF GetColor() const { return color_; }
    void SetColor(COLORREF color);
    int GetColumns() const { return columns_; }
    const QString& GetOtherText() const { return otherText_; }
    const QString& GetAutomaticText() const { return automaticText_; }
    COLORREF GetAutomaticColor() const { return automatic_; }
    bool UsesStandardDialog() const { return standardDialog_; }
    QFrame* GetPopup() const { return popup_; }
    const QString& GetDocumentTitle() const { return documentTitle_; }
    const std::vector<COLORREF>& GetDocumentColors() const { return documentColors_; }
    uint32_t notifyMessage = kNotifyMessage;

    // The palette of the popup.
    static const std::vector<COLORREF>& Palette();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFrame* BuildPopup();

    COLORREF color_ = kAutomatic;
    COLORREF automatic_ = kAutomatic;
    QString automaticText_;
    QString otherText_;
    int columns_ = 10;
    bool standardDialog_ = false;
    QString documentTitle_;
    std::vector<COLORREF> documentColors_;
    QPointer<QFrame> popup_;
};

class ZuColorBar : public QWidget {
    Q_OBJECT
public:
    explicit ZuColorBar(QWidget* parent = nullptr) : QWidget(parent) {}
    // The colour dialog: the owning colour button's when the bar sits in
    // one's popup, else ChooseColorDialog with the bar's page.
    virtual BOOL OpenColorDialog(COLORREF defaultColor, COLORREF& color);
    int page = 0;
};
