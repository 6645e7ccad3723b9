/*
 * Builds the list of selectable serial devices and ties a chosen device to a COM number stored in
 * the profile's SerialPort section. Devices are compared by resolved path, so a link and its node
 * count as one. The remaining functions turn a device, its state or an open error into text for
 * the user.
 */
#include "app/nav/serial_port_entry.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtSerialPort/QSerialPortInfo>

#include "platform/core/system_error.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_serial_port.h"

namespace {

constexpr int kNumbers = 99;

QString StateSuffix(SerialPortState state)
{
    switch (state) {
        case SerialPortState::kPresent:
            break;
        case SerialPortState::kMissing:
            return QStringLiteral(" デバイスなし");
        case SerialPortState::kInUse:
            return QStringLiteral(" 使用中");
        case SerialPortState::kUnusable:
            return QStringLiteral(" 使用不可");
    }
    return {};
}

// Empty when the path does not exist, a dangling link included; callers take that as no device.
QString Canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

}  // namespace

// Returns a reference, so an assignment through it changes the folder for later callers.
QString& SerialDevFolder()
{
    static QString folder = QStringLiteral("/dev");
    return folder;
}

QString SerialPortName(int number) { return QStringLiteral("COM%1").arg(number); }

bool SameSerialDevice(const QString& a, const QString& b)
{
    if (a == b) return true;
    const QString ca = Canonical(a);
    // Without the empty check, two different missing devices would both resolve to an empty path
    // and match.
    return !ca.isEmpty() && ca == Canonical(b);
}

QStringList SerialPortDevices(const QString& devFolder)
{
    QStringList out;
    QStringList reached;  // the devices already in the list, resolved
    // The first path to reach a device wins, so the order of the scans below decides which name is
    // listed.
    const auto add = [&](const QString& path) {
        const QString real = Canonical(path);
        if (real.isEmpty() || reached.contains(real)) return;
        reached << real;
        out << path;
    };
    // Scanned first because these names stay with a device when it is replugged, while ttyUSB0 may
    // become ttyUSB1.
    const QDir byId(devFolder + QStringLiteral("/serial/by-id"));
    for (const QString& name :
         byId.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        add(byId.filePath(name));
    // A ttyS node exists for every possible UART; only the system's list
    // says which have one.
    QStringList uarts;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        uarts << Canonical(port.systemLocation());
    for (const QString& path : ZuSerialPort::SerialDevices(devFolder))
        if (!QFileInfo(path).fileName().startsWith(QLatin1String("ttyS")) || uarts.contains(Canonical(path)))
            add(path);
    for (int n = 1; n <= kNumbers; ++n) {
        const QString named =
            ZuProfile::GetString(QStringLiteral("SerialPort"), SerialPortName(n), QString());
        if (!named.isEmpty()) add(named);
    }
    return out;
}

int SerialPortNumberFor(const QString& device, int preferred)
{
    // A number that already names this exact path wins over the preferred one.
    for (int n = 1; n <= kNumbers; ++n)
        if (ZuProfile::GetString(QStringLiteral("SerialPort"), SerialPortName(n), QString()) == device)
            return n;
    // Out of range falls back to 1: a preferred 120 gives COM1, whose profile entry is then
    // overwritten.
    const int number = preferred >= 1 && preferred <= kNumbers ? preferred : 1;
    ZuProfile::WriteString(QStringLiteral("SerialPort"), SerialPortName(number), device);
    return number;
}

QString SerialDeviceEntry(const QString& device, SerialPortState state)
{
    QString entry = device;
    if (device.contains(QLatin1String("/serial/by-id/"))) {
        // A link to /dev/ttyUSB0 gets " (ttyUSB0)" appended; an unplugged device gets only the
        // state suffix.
        const QString real = Canonical(device);
        if (!real.isEmpty()) entry += QStringLiteral(" (%1)").arg(QFileInfo(real).fileName());
    }
    return entry + StateSuffix(state);
}

QString SerialOpenErrorText(int code) { return ZuSerialPort::OpenErrorText(code); }

QString SerialUnchosenEntry() { return QStringLiteral("ポート未選択（受信機のデバイスを選んでください）"); }
