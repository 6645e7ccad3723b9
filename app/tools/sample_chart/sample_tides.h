#pragma once
// The sample data set's tide tables, as a data set carries them: below the
// data folder, "shiomi/<year>/" with the tide and tidal-stream station lists
// and each station's four day tables. They are made, not copied: the script
// make_tide_tables.py of the source folder predicts the heights and streams
// from harmonic constants (numpy) and takes the sun and moon times from
// PyEphem, for the years asked, so the set follows the calendar.

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>

// The years the sample carries: that of `today` and the next.
QList<int> SampleTideYears(const QDate& today = QDate::currentDate());

// The Python that has the script's packages (Debian's, where PATH may name
// another).
QString SampleTidePython();

// Writes the years' tables into the data folder; each file is replaced
// whole, and files the script does not write stay. False with a message
// (the script's own when it ran and failed).
bool WriteSampleTides(const QString& sourceFolder, const QString& dataFolder, const QList<int>& years,
                      QString* error);
