// kiv_sample_chart: writes the sample chart data folder.
//   kiv_sample_chart <source folder> <data folder> <data-set password>

#include <cstdio>

#include <QtCore/QCoreApplication>

#include "app/tools/sample_chart/sample_chart.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: kiv_sample_chart <source folder> <data folder> <data-set password>\n");
        return 2;
    }
    InstallSampleChartServices();
    QString error;
    if (!WriteSampleChart(args[1], args[2], args[3], &error)) {
        std::fprintf(stderr, "kiv_sample_chart: %s\n", qUtf8Printable(error));
        return 1;
    }
    std::printf("kiv_sample_chart: %s written (sample data, not for navigation)\n", qUtf8Printable(args[2]));
    return 0;
}
