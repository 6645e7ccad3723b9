#pragma once
// A hyperlink-looking button that, by default, sends a command to its
// parent like an ordinary button, and opens its address only once one is
// set. The about box uses it.

#include <QtCore/QString>

#include "platform/core/value_types.h"
#include "platform/ui/url_link_button.h"

class ZuURLLinkButton : public UrlLinkButton {
    Q_OBJECT
public:
    static constexpr uint32_t kWmCommand = 0x111;
    static constexpr COLORREF kNormalColor = 0xC00000;
    static constexpr COLORREF kHoverColor = 0x0000DC;
    static constexpr COLORREF kDisabledColor = 0x808080;

    explicit ZuURLLinkButton(QWidget* parent = nullptr);

    // Sets the tip to the address. With an address the click opens it;
    // with a null one the click posts the command again.
    void SetURL(const QString& address);
    // Fits the button to its text plus 3 pixels on every side; with either
    // flag it stays centred on its old rectangle in that direction.
    SIZE SizeToContent(bool vCenter = false, bool hCenter = false);

    uint32_t GetClickMessage() const { return clickMessage_; }
    UINT GetAlignment() const { return alignment_; }
    // The colour the text is drawn in now.
    COLORREF CurrentTextColor() const;

protected:
    void OnDraw(CDC* dc, const RECT& rect, unsigned state) override;

private:
    void OnClicked();

    COLORREF normal_ = kNormalColor;
    COLORREF hover_ = kHoverColor;
    UINT alignment_ = 1;  // DT_CENTER
    uint32_t clickMessage_ = kWmCommand;
};
