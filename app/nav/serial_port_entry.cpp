#include "app/nav/serial_port_entry.h"

QString SerialPortName(int number) { return QStringLiteral("COM%1").arg(number); }

QString SerialPortEntry(int number, SerialPortState state, bool japanese)
{
    QString entry = SerialPortName(number);
    switch (state) {
        case SerialPortState::kPresent:
            break;
        case SerialPortState::kMissing:
            entry += japanese ? QStringLiteral(" デバイスなし") : QStringLiteral(" (no device)");
            break;
        case SerialPortState::kInUse:
            entry += japanese ? QStringLiteral(" 使用中") : QStringLiteral(" (in use)");
            break;
        case SerialPortState::kUnusable:
            entry += japanese ? QStringLiteral(" 使用不可") : QStringLiteral(" (not in service)");
            break;
    }
    return entry;
}
