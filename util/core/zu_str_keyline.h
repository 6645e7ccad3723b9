#pragma once
// Texts that hold one line per key: the key with its own separator (such as
// "x0="), its value and a line end. A key is matched only at the start of a
// line, so "e=" never finds the tail of "Scale=5".

#include <QtCore/QString>

namespace ZuStr {

// Removes the first line that starts with the key, with the run of line
// ends after it; 1 when a line was removed.
int RemoveKeyLine(const QString& key, QString& text);
// Removes every line of the key; then, unless the value is null, appends
// key, value and CR LF.
void ReplaceAll(const QString& key, const QString& value, QString& text);
void ReplaceAllInt(const QString& key, int value, QString& text);
// The value as FormatDouble writes it with 20 decimals (15 digits at most).
void ReplaceAllDouble(const QString& key, double value, QString& text);

}  // namespace ZuStr
