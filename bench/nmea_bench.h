#pragma once
// NMEA sentences as the benches write them to a receiver's line or a log.

#include <QtCore/QByteArray>
#include <cmath>
#include <cstdint>

// "$" + body + "*" + checksum + CR LF.
inline QByteArray WithChecksum(const QByteArray& body)
{
    uint8_t sum = 0;
    for (char c : body) sum ^= uint8_t(c);
    return '$' + body + '*' + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

// An angle as NMEA degrees and minutes ("3509.0160" with two degree digits).
inline QByteArray DegMin(double v, int degDigits)
{
    const double a = std::fabs(v);
    const int d = int(a);
    return QByteArray::number(d).rightJustified(degDigits, '0') +
           QByteArray::number((a - d) * 60, 'f', 4).rightJustified(7, '0');
}
