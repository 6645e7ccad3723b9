// kiv_sample_chart: writes the sample chart data folder, or the settings
// that go with it into a settings file (those it does not hold yet).
//   kiv_sample_chart <source folder> <data folder> <data-set password>
//   kiv_sample_chart --settings <settings file> <data folder> <data-set password>

#include <cstdio>

#include <QtCore/QCoreApplication>

#include "app/tools/sample_chart/sample_chart.h"
#include "app/tools/sample_chart/sample_settings.h"
#include "app/tools/sample_chart/sample_tides.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QStringLiteral("--settings")) {
        WriteSampleSettings(args[2], args[3], args[4]);
        return 0;
    }
    if (args.size() != 4) {
        std::fprintf(
            stderr,
            "usage: kiv_sample_chart <source folder> <data folder> <data-set password>\n"
            "       kiv_sample_chart --settings <settings file> <data folder> <data-set password>\n");
        return 2;
    }
    InstallSampleChartServices();
    QString error;
    if (!WriteSampleChart(args[1], args[2], args[3], &error)) {
        std::fprintf(stderr, "kiv_sample_chart: %s\n", qUtf8Printable(error));
        return 1;
    }
    // The tide tables of this year and the next, made afresh so that the
    // set follows the calendar; the chart stands without them.
    if (!WriteSampleTides(args[1], args[2], SampleTideYears(), &error)) {
        std::fprintf(stderr, "kiv_sample_chart: %s written, but not its tide tables: %s\n",
                     qUtf8Printable(args[2]), qUtf8Printable(error));
        return 1;
    }
    std::printf("kiv_sample_chart: %s written (sample data, not for navigation)\n", qUtf8Printable(args[2]));
    return 0;
}
