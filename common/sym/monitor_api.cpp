/*
 * Works out pixels per millimetre from connector folders, with the desktop as second source. The
 * size getters of MonitorApi go through GetMonitorInterfacePath, which lists the connectors on
 * first use, so they can be called in any order. GetMonitorPixelsPerMm keeps its outcome in one
 * process-wide cache, which SetMonitorConnectorRoot empties.
 */
#include "common/sym/monitor_api.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include "util/core/zu_desktop.h"

namespace {

constexpr int kEdidBlock = 128;
// Room for the base block and one extension of the same length.
constexpr int kEdidRead = 256;
constexpr unsigned char kEdidHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// card<N>-<type>-<M>: the type may hold dashes of its own ("HDMI-A").
const QRegularExpression& ConnectorName()
{
    // The greedy middle part gives back only the last dash and number: "card0-HDMI-A-1" splits
    // into 0, HDMI-A and 1. "card0--1" does not match, as no type is left.
    static const QRegularExpression re(QStringLiteral("^card(\\d+)-(.+)-(\\d+)$"));
    return re;
}

QByteArray ReadSmallFile(const QString& path, qint64 most)
{
    // A file that cannot be opened yields an empty array, so callers treat missing and empty files
    // alike.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(most);
}

struct DensityCache {
    // Kept apart from ok so that a failure is remembered too.
    bool computed = false;
    bool ok = false;
    double x = 0, y = 0;
    QString root;
};

DensityCache& Cache()
{
    static DensityCache cache;
    return cache;
}

bool FromMonitor(const QString& root, double& x, double& y)
{
    MonitorApi api(root);
    int pw = 0, ph = 0, wcm = 0, hcm = 0;
    if (!api.GetMonitorPixelSize(0, pw, ph) || !api.GetMonitorPhysicalSize(0, wcm, hcm)) return false;
    // Centimetres times 10 are millimetres: 1920 pixels over 53 cm give 1920 / 530, about 3.62.
    // Both getters refuse sizes of 0, so the division is defined.
    x = pw / (wcm * 10.0);
    y = ph / (hcm * 10.0);
    return true;
}

bool FromDesktop(double& x, double& y)
{
    ZuDesktop* desktop = ZuGetDesktop();
    ZuScreenSize s;
    if (!desktop || !desktop->ScreenPhysicalSize(s)) return false;
    // Written as !(x > 0) so that a NaN is refused along with zero and negative sizes.
    if (s.widthPixels <= 0 || s.heightPixels <= 0 || !(s.widthMm > 0) || !(s.heightMm > 0)) return false;
    x = s.widthPixels / s.widthMm;
    y = s.heightPixels / s.heightMm;
    return true;
}

}  // namespace

MonitorApi::MonitorApi(const QString& root) : root_(root) {}

MonitorApi::~MonitorApi() = default;

void MonitorApi::Enumerate()
{
    if (enumerated_) return;
    // Set before reading, so an empty result is final for this object as well.
    enumerated_ = true;
    if (root_.isEmpty()) return;
    const QDir dir(root_);
    for (const QString& name : dir.entryList(QStringList{QStringLiteral("card*-*")},
                                             QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = dir.filePath(name);
        // Compares the whole word, since "disconnected" also contains "connected".
        if (ReadSmallFile(path + QStringLiteral("/status"), 64).trimmed() == "connected") monitors_ << path;
    }
}

int MonitorApi::GetMonitorCount()
{
    Enumerate();
    return int(monitors_.size());
}

bool MonitorApi::GetMonitorInterfacePath(int index, QString& path)
{
    if (index < 0 || index >= GetMonitorCount()) return false;
    path = monitors_[index];
    return true;
}

bool MonitorApi::GetMonitorPixelSize(int index, int& width, int& height)
{
    QString path;
    if (!GetMonitorInterfacePath(index, path)) return false;
    // The preferred mode comes first ("1920x1080", an interlaced one "...i").
    const QByteArray modes = ReadSmallFile(path + QStringLiteral("/modes"), 4096);
    // Five digits at most keep toInt from overflowing. The pattern is open at the end, so
    // "1920x1080i" gives 1920 and 1080.
    static const QRegularExpression mode(QStringLiteral("^(\\d{1,5})x(\\d{1,5})"));
    const QRegularExpressionMatch m = mode.match(QString::fromLatin1(modes.left(modes.indexOf('\n'))));
    if (!m.hasMatch()) return false;
    const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
    if (w <= 0 || h <= 0) return false;
    width = w, height = h;
    return true;
}

bool MonitorApi::GetEdidRegistryKey(const QString& path, QString& key)
{
    const QString name = QDir(path).dirName();
    if (path.isEmpty() || !ConnectorName().match(name).hasMatch()) return false;
    key = QDir(path).filePath(QStringLiteral("edid"));
    return true;
}

bool MonitorApi::ReadEdid(const QString& key, QByteArray& block)
{
    block = ReadSmallFile(key, kEdidRead);
    return !block.isEmpty();
}

bool MonitorApi::EdidImageSize(const QByteArray& block, int& widthCm, int& heightCm)
{
    if (block.size() < kEdidBlock) return false;
    for (int i = 0; i < 8; ++i)
        if (static_cast<unsigned char>(block[i]) != kEdidHeader[i]) return false;
    // Without the casts, a byte above 127 would turn negative where char is signed.
    const int w = static_cast<unsigned char>(block[21]), h = static_cast<unsigned char>(block[22]);
    // 0 in either: no size (a projector), or only an aspect ratio.
    if (w == 0 || h == 0) return false;
    widthCm = w, heightCm = h;
    return true;
}

bool MonitorApi::GetMonitorPhysicalSize(int index, int& widthCm, int& heightCm)
{
    QString path, key;
    QByteArray block;
    // Stops at the first step that fails, leaving the caller's sizes untouched.
    return GetMonitorInterfacePath(index, path) && GetEdidRegistryKey(path, key) && ReadEdid(key, block) &&
           EdidImageSize(block, widthCm, heightCm);
}

bool GetMonitorPixelsPerMm(double& x, double& y)
{
    DensityCache& c = Cache();
    if (!c.computed) {
        c.computed = true;
        c.ok = FromMonitor(c.root, c.x, c.y) || FromDesktop(c.x, c.y);
    }
    if (c.ok) x = c.x, y = c.y;
    return c.ok;
}

void SetMonitorConnectorRoot(const QString& root)
{
    DensityCache& c = Cache();
    // Resets everything, so even setting the same root again forces a new reading.
    c = DensityCache();
    c.root = root;
}
