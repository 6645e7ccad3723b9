#pragma once
// The kit's hyperlink button: a flat button with a control identifier, an
// address, hover tracking and an owner-draw hook. Only http and https
// addresses are ever opened (through the desktop's URL handlers, never a
// shell).

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtWidgets/QAbstractButton>

#include "platform/core/value_types.h"

class CDC;

class UrlLinkButton : public QAbstractButton {
    Q_OBJECT
public:
    // Owner-draw state bits.
    static constexpr unsigned kStateDisabled = 0x4;
    static constexpr unsigned kStateHot = 0x40;

    explicit UrlLinkButton(QWidget* parent = nullptr);

    void SetDlgCtrlID(int id) { ctrlId_ = id; }
    int GetDlgCtrlID() const { return ctrlId_; }
    void SetUrlAddress(const QString& address) { address_ = address; }
    const QString& GetUrlAddress() const { return address_; }
    // Opens the address under a wait cursor; false for anything but an
    // http or https address, or when no handler took it.
    bool OpenUrlAddress() const;
    bool IsHot() const { return hot_; }

protected:
    virtual void OnDraw(CDC* dc, const RECT& rect, unsigned state);
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int ctrlId_ = 0;
    QString address_;
    bool hot_ = false;
};
