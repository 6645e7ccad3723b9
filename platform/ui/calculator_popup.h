#pragma once
// The kit's calculator popup of an edit: a keypad working on one value
// (digits, point, sign, + - x /, =, clear) and a row of extra command
// buttons numbered from 100 in their order. OK hands the value to the
// edit; a failed extra command shows the error state until the next key.

#include <functional>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QFrame>

class QLineEdit;

class CalculatorPopup : public QFrame {
    Q_OBJECT
public:
    static constexpr int kFirstExtraCommand = 100;

    explicit CalculatorPopup(const QStringList& extraCommands, QWidget* parent = nullptr);

    double GetValue() const { return value_; }
    void SetValue(double value);
    void SetError();
    bool IsError() const { return error_; }
    // The display text ("Error" in the error state).
    QString GetDisplay() const;

    // One key: "0".."9", ".", "+/-", "+", "-", "*", "/", "=", "C".
    void PressKey(const QString& key);

    std::function<void(CalculatorPopup*, int)> onExtraCommand;
    std::function<void(double)> onResult;

    // Presses OK: the value goes to the result handler and the popup closes.
    void Accept();

private:
    void Apply();
    void ShowValue();

    QLineEdit* display_ = nullptr;
    double value_ = 0;
    double pending_ = 0;
    QChar operation_;
    QString entry_;
    bool error_ = false;
};
