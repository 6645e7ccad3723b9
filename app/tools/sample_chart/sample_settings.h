#pragma once
// The settings `make sample-data` gives the program beside the sample chart,
// the one list of them: the Makefile writes them through kiv_sample_chart
// --settings, and the journey test starts the program from the same lines.

#include <QtCore/QString>

// Writes into the settings file (ZuProfile's form) each of the sample's
// settings that the file does not hold yet: the data folder and data-set
// password, and the lights' labels at every information level. A value
// the user set stays.
void WriteSampleSettings(const QString& settingsFile, const QString& dataFolder, const QString& password);
