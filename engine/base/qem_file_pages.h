#pragma once
// Page counts of image files for the layers above the raster library (the
// field calculator's page count). The raster library installs its readers
// at start-up; until then every count fails.

#include <QtCore/QString>

namespace QemFilePages {

// 1 and the count, or 0 when the file is not one of the kind or is damaged.
using Counter = int (*)(const QString& path, int* count);
void SetCounters(Counter tiff, Counter rez);
int CountTiff(const QString& path, int* count);
int CountRez(const QString& path, int* count);

}  // namespace QemFilePages
