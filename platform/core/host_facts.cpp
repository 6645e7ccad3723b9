/*
 * Reads user, host, memory and locale facts from Linux and returns them in the shapes that
 * Windows-minded callers expect. Apart from the screen DPI, which sits in an atomic so that
 * threads may read it while another sets it, nothing is remembered between calls. Where a source
 * fails, the functions fall back to a second source, an empty string or a false result.
 */
#include "platform/core/host_facts.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QLocale>

#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <atomic>

namespace HostFacts {

QString UserName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit, hence the 16384. pw_name points into buf, so
    // the name must be converted while buf is alive.
    QByteArray buf(size > 0 ? size : 16384, '\0');
    struct passwd pw;
    struct passwd* found = nullptr;
    // A user id without an entry returns 0 with found still null, so both are tested before
    // falling back to USER.
    if (getpwuid_r(geteuid(), &pw, buf.data(), static_cast<size_t>(buf.size()), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

QString ComputerName()
{
    char name[256] = {};
    // One byte less than the array is offered, so even a cut-off name ends in a zero.
    if (gethostname(name, sizeof name - 1) != 0) return QString();
    QString s = QString::fromLocal8Bit(name);
    qsizetype dot = s.indexOf(u'.');
    // "pc.lan" gives "pc"; a dot in first place leaves the name whole.
    return dot > 0 ? s.left(dot) : s;
}

bool QueryMemoryStatus(MemoryStatus& out)
{
    out = MemoryStatus();
    QFile f(QStringLiteral("/proc/meminfo"));
    uint64_t memTotal = 0, memAvail = 0, memFree = 0, swapTotal = 0, swapFree = 0;
    bool haveAvail = false;
    bool fromProc = f.open(QIODevice::ReadOnly);
    if (fromProc) {
        for (const QByteArray& line : f.readAll().split('\n')) {
            QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2) continue;
            uint64_t kb = parts[1].toULongLong();
            if (parts[0] == "MemTotal:")
                memTotal = kb * 1024;
            else if (parts[0] == "MemAvailable:") {
                memAvail = kb * 1024;
                haveAvail = true;
            } else if (parts[0] == "MemFree:")
                memFree = kb * 1024;
            else if (parts[0] == "SwapTotal:")
                swapTotal = kb * 1024;
            else if (parts[0] == "SwapFree:")
                swapFree = kb * 1024;
        }
        fromProc = memTotal > 0;
    }
    // Also reached when the file opened but gave no MemTotal. The figures are filled in here
    // although the result stays false, so a caller may still use them; if sysinfo fails too, out
    // keeps its zeros.
    if (!fromProc) {
        struct sysinfo si;
        if (sysinfo(&si) != 0) return false;
        memTotal = static_cast<uint64_t>(si.totalram) * si.mem_unit;
        memFree = static_cast<uint64_t>(si.freeram) * si.mem_unit;
        swapTotal = static_cast<uint64_t>(si.totalswap) * si.mem_unit;
        swapFree = static_cast<uint64_t>(si.freeswap) * si.mem_unit;
    }
    // A /proc/meminfo without a MemAvailable line ends up here as well.
    if (!haveAvail) memAvail = memFree;
    out.totalPhys = memTotal;
    out.availPhys = memAvail;
    out.totalPageFile = memTotal + swapTotal;
    out.availPageFile = memAvail + swapFree;
    out.totalVirtual = memTotal + swapTotal;
    out.availVirtual = memAvail;
    // With 1000 in total and 250 available this is 750 * 100 / 1000 = 75, rounded down. The min
    // keeps the unsigned subtraction from wrapping when more is available than the total.
    out.memoryLoad =
        memTotal ? static_cast<uint32_t>((memTotal - std::min(memAvail, memTotal)) * 100 / memTotal) : 0;
    return fromProc;
}

OsVersion ReportedOsVersion() { return OsVersion(); }

namespace {
std::atomic<int> g_dpi{96};
}

int ScreenDpi() { return g_dpi.load(); }

void SetScreenDpi(int dpi)
{
    // Zero and negative values are ignored and the last good value stays, so readers can divide by
    // it.
    if (dpi > 0) g_dpi.store(dpi);
}

uint16_t UserDefaultLangId()
{
    // Only the language counts, not the territory.
    switch (QLocale::system().language()) {
        case QLocale::Japanese:
            return 0x0411;
        case QLocale::German:
            return 0x0407;
        case QLocale::French:
            return 0x040C;
        case QLocale::Chinese:
            return 0x0804;
        case QLocale::Korean:
            return 0x0412;
        default:
            return 0x0409;
    }
}

bool IsJapaneseUser() { return UserDefaultLangId() == 0x0411; }

namespace {

// Turns "h:mm AP" into "h:mm tt", taking a one-letter or two-letter marker as a single unit.
QString toWindowsPicture(const QString& p)
{
    // Qt and Windows share d/M/y/h/H/m/s and quoting; the AM/PM marker
    // ("AP", "ap", "A", "a" in Qt) is "tt" in Windows. Quoted text is kept.
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < p.size(); ++i) {
        QChar c = p[i];
        if (c == u'\'') {
            // A doubled quote flips this twice and so leaves the state as it was.
            quoted = !quoted;
            out += c;
        } else if (!quoted && (c == u'A' || c == u'a')) {
            if (i + 1 < p.size() && (p[i + 1] == u'P' || p[i + 1] == u'p')) ++i;
            out += QStringLiteral("tt");
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// Needs no conversion, since a date pattern carries no AM/PM marker.
QString UserLongDatePattern() { return QLocale::system().dateFormat(QLocale::LongFormat); }

QString UserTimePattern() { return toWindowsPicture(QLocale::system().timeFormat(QLocale::ShortFormat)); }

int64_t UnixTimeNow() { return QDateTime::currentSecsSinceEpoch(); }

}  // namespace HostFacts
