// EDID blocks and connector mode lists of any content: the monitor reader
// never crashes, and a density it gives is finite and positive (no size of
// 0 gets through to a division).

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "common/sym/monitor_api.h"

namespace {

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const QString card = dir.filePath(QStringLiteral("card0-HDMI-A-1"));
    static const bool made = QDir().mkpath(card);
    if (!made) std::abort();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    int w = 0, h = 0;
    if (MonitorApi::EdidImageSize(bytes, w, h) && (w < 1 || h < 1 || w > 255 || h > 255)) std::abort();

    // The same bytes as the connector's EDID, and as its mode list.
    Write(card + QStringLiteral("/status"), QByteArrayLiteral("connected\n"));
    Write(card + QStringLiteral("/edid"), bytes);
    Write(card + QStringLiteral("/modes"), bytes);
    MonitorApi api(dir.path());
    if (api.GetMonitorPixelSize(0, w, h) && (w < 1 || h < 1)) std::abort();
    api.GetMonitorPhysicalSize(0, w, h);
    // Modes the fixture knows, the block from the input.
    Write(card + QStringLiteral("/modes"), QByteArrayLiteral("1920x1080\n"));
    SetMonitorConnectorRoot(dir.path());
    double x = 0, y = 0;
    if (GetMonitorPixelsPerMm(x, y) && !(std::isfinite(x) && std::isfinite(y) && x > 0 && y > 0))
        std::abort();
    return 0;
}
