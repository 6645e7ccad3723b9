#pragma once
// Percent-encoding of a text's code page 932 bytes, as Windows programs
// build query strings: ASCII letters, digits and "*-._" stay, every other
// byte (both bytes of a double-byte character, a blank, "~") becomes "%XX"
// with upper-case hexadecimal digits.
#include <QtCore/QString>

QString ZuUrlEncodeAnsi(const QString& text);
// The same escaping over the text's UTF-8 bytes, for the forms of the data
// service ("" for an empty text).
QString ZuUrlEncode(const QString& text);
