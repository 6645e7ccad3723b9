/*
 * Builds a popup keypad and evaluates keys strictly from left to right, without operator
 * precedence: 2 + 3 * 4 = shows 20. The typed text lives in entry_ and its number in value_, while
 * pending_ and operation_ hold the left operand and the operator waiting for a right one. Keys go
 * through PressKey, except OK, which finishes the sum in Accept and hands the value to onResult.
 * An error blocks the keys until C or SetValue clears it.
 */
#include "platform/ui/calculator_popup.h"

#include <cmath>

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "platform/core/crt_format.h"

CalculatorPopup::CalculatorPopup(const QStringList& extraCommands, QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* column = new QVBoxLayout(this);
    display_ = new QLineEdit(this);
    display_->setObjectName(QStringLiteral("calcDisplay"));
    display_->setReadOnly(true);
    display_->setAlignment(Qt::AlignRight);
    column->addWidget(display_);
    auto* keys = new QGridLayout;
    static const char* const kKeys[5][4] = {{"C", "+/-", "/", "*"},
                                            {"7", "8", "9", "-"},
                                            {"4", "5", "6", "+"},
                                            {"1", "2", "3", "="},
                                            {"0", ".", "OK", nullptr}};
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!kKeys[r][c]) continue;
            const QString key = QString::fromLatin1(kKeys[r][c]);
            auto* b = new QPushButton(key, this);
            b->setObjectName(QStringLiteral("calcKey_") + key);
            b->setAutoDefault(false);
            keys->addWidget(b, r, c);
            if (key == u"OK")
                connect(b, &QPushButton::clicked, this, &CalculatorPopup::Accept);
            else
                connect(b, &QPushButton::clicked, this, [this, key] { PressKey(key); });
        }
    }
    column->addLayout(keys);
    if (!extraCommands.isEmpty()) {
        auto* extras = new QHBoxLayout;
        for (int i = 0; i < extraCommands.size(); ++i) {
            auto* b = new QPushButton(extraCommands[i], this);
            // Ids follow the order of the list, starting at kFirstExtraCommand; the lambda keeps
            // its own copy of the id.
            const int id = kFirstExtraCommand + i;
            b->setObjectName(QStringLiteral("calcCommand_%1").arg(id));
            b->setAutoDefault(false);
            extras->addWidget(b);
            connect(b, &QPushButton::clicked, this, [this, id] {
                if (onExtraCommand) onExtraCommand(this, id);
            });
        }
        column->addLayout(extras);
    }
    ShowValue();
}

void CalculatorPopup::SetValue(double value)
{
    // A waiting operation is kept, so the new value becomes its right operand: after 5 and +,
    // SetValue(3) and = give 8.
    value_ = value;
    entry_.clear();
    error_ = false;
    ShowValue();
}

void CalculatorPopup::SetError()
{
    error_ = true;
    entry_.clear();
    // Dropping the operator keeps a later Accept from applying it to the old operands.
    operation_ = QChar();
    ShowValue();
}

QString CalculatorPopup::GetDisplay() const { return display_->text(); }

void CalculatorPopup::ShowValue()
{
    if (error_)
        display_->setText(QStringLiteral("Error"));
    else
        display_->setText(entry_.isEmpty() ? TextFormat(u"%.15g", value_) : entry_);
}

void CalculatorPopup::Apply()
{
    // The right operand is whatever value_ holds, even if nothing was typed since the operator: 5
    // + = gives 10. Without an operator the value stays as it is.
    const double operand = value_;
    double result = operand;
    switch (operation_.unicode()) {
        case u'+':
            result = pending_ + operand;
            break;
        case u'-':
            result = pending_ - operand;
            break;
        case u'*':
            result = pending_ * operand;
            break;
        case u'/':
            if (operand == 0) {
                SetError();
                return;
            }
            result = pending_ / operand;
            break;
        default:
            break;
    }
    // Cleared after use, so pressing = again does not repeat the operation.
    operation_ = QChar();
    // Catches overflow, such as 1e308 * 10, before an infinity can reach value_ or onResult.
    if (!std::isfinite(result)) {
        SetError();
        return;
    }
    value_ = result;
}

void CalculatorPopup::PressKey(const QString& key)
{
    if (error_ && key != u"C") return;
    if (key == u"C") {
        value_ = pending_ = 0;
        operation_ = QChar();
        entry_.clear();
        error_ = false;
    } else if (key.size() == 1 && key[0].isDigit()) {
        // A lone zero is replaced, so 0 then 7 reads "7" and not "07".
        if (entry_ == u"0") entry_.clear();
        entry_ += key;
        value_ = entry_.toDouble();
    } else if (key == u".") {
        if (!entry_.contains(u'.')) entry_ += entry_.isEmpty() ? QStringLiteral("0.") : QStringLiteral(".");
        value_ = entry_.toDouble();
    } else if (key == u"+/-") {
        value_ = -value_;
        // The text changes sign along with the value; with no entry, as after =, only the shown
        // result is negated.
        if (!entry_.isEmpty()) entry_ = entry_.startsWith(u'-') ? entry_.mid(1) : u'-' + entry_;
    } else if (key == u"=") {
        Apply();
        entry_.clear();
    } else if (key.size() == 1 && QStringLiteral("+-*/").contains(key)) {
        // A second operator first settles the waiting one, which gives the left-to-right order. If
        // that fails, SetError has already updated the display and nothing may be stored as
        // pending.
        if (!operation_.isNull()) Apply();
        if (error_) return;
        pending_ = value_;
        operation_ = key[0];
        entry_.clear();
    }
    ShowValue();
}

void CalculatorPopup::Accept()
{
    // OK also completes an open sum: 2 + 3 OK delivers 5. After an error the popup closes without
    // calling onResult.
    if (!operation_.isNull()) Apply();
    if (!error_ && onResult) onResult(value_);
    close();
}
