#pragma once
// How the navigation windows name a serial port in their port lists, with
// what an open of it found out.

#include <QtCore/QString>

enum class SerialPortState { kPresent, kMissing, kInUse, kUnusable };

// "COM<number>", the name the port settings map to a device.
QString SerialPortName(int number);
// The list entry: the name, then what is wrong with the port (none when present).
QString SerialPortEntry(int number, SerialPortState state, bool japanese);
