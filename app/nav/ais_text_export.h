#pragma once
// The administrator's AIS text export: a log of AIS sentences decoded into
// a table of its own, and the targets heard written as a CP932 text with
// CR LF lines (the form the shipped tools read): the safety texts first,
// then a header and one line per target.

#include <QtCore/QByteArray>
#include <QtCore/QString>

class AisTargetTable;

// Feeds every line of the log to the table's decoder, as a reader with a
// 255-character buffer sees them (longer lines in pieces). false when the
// file cannot be read.
bool ReadAisLog(const QString& path, AisTargetTable& table);
// The export's text for the table's targets; empty when it has none.
QByteArray AisExportText(const AisTargetTable& table);
// Degrees as "D:MM:SS.S" with a leading "-" for negative values.
QString AisDegreeText(double degrees);
// The command: the log chosen, the output chosen, the text written.
void AdminExportAisText();
