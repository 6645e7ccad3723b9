#pragma once
// How the navigation windows name a serial port in their port lists, with
// what an open of it found out.

#include <QtCore/QString>
#include <QtCore/QStringList>

enum class SerialPortState { kPresent, kMissing, kInUse, kUnusable };

// "COM<number>", the name the port settings map to a device.
QString SerialPortName(int number);

// The folder the port lists look for devices in: "/dev", another in tests,
// so that the machine's own devices are never listed or opened.
QString& SerialDevFolder();

// The serial devices a receiver may be on, in list order: the stable
// /dev/serial/by-id names, then the USB adapters (ttyUSB, ttyACM) that no
// such name stands for, the built-in ports with a UART behind them, and
// the devices the settings name (SerialPort/COMn) that exist.
QStringList SerialPortDevices(const QString& devFolder = SerialDevFolder());
// Whether two device names reach one device (same name, or links to it).
bool SameSerialDevice(const QString& a, const QString& b);
// The port number the settings keep for device: the one whose SerialPort
// key names it, else preferred, whose key is made to name it (so the
// number keeps its device when adapters come and go).
int SerialPortNumberFor(const QString& device, int preferred);
// The list entry of a device: its path (a by-id name with the device it
// stands for), then what is wrong with it.
QString SerialDeviceEntry(const QString& device, SerialPortState state);
// What a failed open means, for the user.
QString SerialOpenErrorText(int code);
// The list entry that stands for a port number the settings name no
// device for (the user has not chosen one).
QString SerialUnchosenEntry();
