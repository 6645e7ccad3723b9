// Writes the built-in palette resource: kiv_system_palette <file>.
#include <cstdio>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include "app/tools/system_palette.h"
#include "engine/project/engine_startup.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kiv_system_palette <file>\n");
        return 2;
    }
    InstallEngineServices(QemEngineStartup());
    const QByteArray bytes = SystemPaletteBytes();
    QFile out(QString::fromLocal8Bit(argv[1]));
    // SystemPaletteBytes gives an empty array when serialising fails. That is tested before open,
    // because WriteOnly truncates: a failed build leaves an existing file as it was. A short write
    // also exits with 1.
    if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "kiv_system_palette: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
