#pragma once
// Data exchange between a dialog's variables and its edit controls: one
// typed exchange per variable type, in both directions. Loading writes the
// variable into the control in a fixed, locale-free form; saving reads the
// control back. Numbers are read leniently (leading blanks, a sign, the
// digits up to the first other character; no digits is 0), but a value
// outside the variable's range is refused with a message and fails the
// exchange instead of being cut to the variable's width.
//
// A failed exchange stops the ones after it; the caller asks Failed().

#include <cstdint>

#include <QtCore/QString>

#include "platform/core/value_types.h"
#include "util/core/zu_decimal.h"

class QWidget;

// OLE date: days since 1899-12-30, the time as the fraction.
struct COleDateTime {
    enum Status { valid = 0, invalid = 1, null = 2 };
    double m_dt = 0;
    int m_status = valid;
};

// OLE currency: the amount times 10,000.
struct COleCurrency {
    enum Status { valid = 0, invalid = 1, null = 2 };
    int64_t m_cur = 0;
    int m_status = valid;
};

class CDataExchange {
public:
    CDataExchange(QWidget* dialog, BOOL saveAndValidate)
        : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate)
    {
    }

    // The dialog's control with the id (null, and the exchange failed, when
    // there is none).
    QWidget* PrepareEditCtrl(int id);
    // Shows the message, puts the focus on the control and fails.
    void Fail(const QString& message = {});
    bool Failed() const { return failed_; }
    int FailedId() const { return failedId_; }

    QWidget* m_pDlgWnd;
    BOOL m_bSaveAndValidate;

private:
    bool failed_ = false;
    int failedId_ = 0;
    int lastId_ = 0;
};

// The exchanges of the dialog and page bases. DWORD is UINT and long is
// int here (both 32 bits), so those pairs share one exchange.
void ZuDdxText(CDataExchange* dx, int id, FILETIME& value);
void ZuDdxText(CDataExchange* dx, int id, DECIMAL& value);
void ZuDdxText(CDataExchange* dx, int id, GUID& value);
void ZuDdxText(CDataExchange* dx, int id, COleDateTime& value);
void ZuDdxText(CDataExchange* dx, int id, COleCurrency& value);
void ZuDdxText(CDataExchange* dx, int id, double& value);
void ZuDdxText(CDataExchange* dx, int id, float& value);
// At most maxLength - 1 characters and a terminating zero.
void ZuDdxText(CDataExchange* dx, int id, char16_t* buffer, int maxLength);
void ZuDdxText(CDataExchange* dx, int id, QString& value);
void ZuDdxText(CDataExchange* dx, int id, uint64_t& value);
void ZuDdxText(CDataExchange* dx, int id, int64_t& value);
void ZuDdxText(CDataExchange* dx, int id, UINT& value);
void ZuDdxText(CDataExchange* dx, int id, int& value);
void ZuDdxText(CDataExchange* dx, int id, short& value);
void ZuDdxText(CDataExchange* dx, int id, BYTE& value);
// An angle in degrees as degrees, minutes and seconds with n second decimals.
void ZuDdxText(CDataExchange* dx, int id, double& value, int secondDecimals);

// The texts themselves (used by the exchanges; tests and other callers).
namespace ZuDdx {
// The lenient integer reading; false when the value lies outside
// [minimum, maximum] (the value is then the clamped one).
bool ParseInteger(const QString& text, int64_t minimum, uint64_t maximum, int64_t& value,
                  uint64_t& unsignedValue);
QString FormatCurrency(int64_t cur);
bool ParseCurrency(const QString& text, int64_t& cur);
QString FormatDateTime(double oleDate);
bool ParseDateTime(const QString& text, double& oleDate);
}  // namespace ZuDdx

// The exchanges as virtual operations of the dialog and page bases, so a
// derived dialog can change how one type is shown.
class ZuDdxHost {
public:
    virtual ~ZuDdxHost() = default;

    // The fields of the derived dialog or page.
    virtual void DoDataExchange(CDataExchange* /*dx*/) {}
    // One exchange over the window's controls; FALSE when it failed.
    BOOL ExchangeData(QWidget* window, BOOL save);

    virtual void DDX_Text(CDataExchange* dx, int id, FILETIME& value) { ZuDdxText(dx, id, value); }
    virtual void DDX_Text(CDataExchange* dx, int id, DECIMAL& value) { ZuDdxText(dx, id, value); }
    virtual void DDX_Text(CDataExchange* dx, int id, GUID& value) { ZuDdxText(dx, id, value); }
    virtual void DDX_Text(CDataExchange* dx, int id, COleDateTime& value) { ZuDdxText(dx, id, value); }
    virtual void DDX_Text(CDataExchange* dx, int id, COleCurrency& value) { ZuDdxText(dx, id, value); }
    virtual void DDX_Text(CDataExchange* dx, int id, double& value) { ZuDdxText(dx, id, value); }
    virtual void DDX_Text(CDataExchange* dx, int id, float& value) { ZuDdxText(dx, id, value); }
    virtual void DDX_Text(CDataExchange* dx, int id, char16_t* buffer, int maxLength)
    {
        ZuDdxText(dx, id, buffer, maxLength);
    }
    virtual void DDX_Text(CDataExchange* dx, int id, QString& value) { ZuDdxText(dx, id, value); }
    virtual void DDX_Text(CDataExchange* dx, int id, uint64_t& value) { ZuDdxText(dx, id, value); }
    virtual void DDX_Text(CDataExchange* dx, int id, int64_t& value) { ZuDdxText(dx, id, value); }
    virtual void DDX_Text(CDataExchange* dx, int id, UINT& value) { ZuDdxText(dx, id, value); }
    virtual void DDX_Text(CDataExchange* dx, int id, int& value) { ZuDdxText(dx, id, value); }
    virtual void DDX_Text(CDataExchange* dx, int id, short& value) { ZuDdxText(dx, id, value); }
    virtual void DDX_Text(CDataExchange* dx, int id, BYTE& value) { ZuDdxText(dx, id, value); }
    virtual void DDX_Text(CDataExchange* dx, int id, double& value, int secondDecimals)
    {
        ZuDdxText(dx, id, value, secondDecimals);
    }
};
