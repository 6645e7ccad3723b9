/*
 * Fills a PaintSettings from the profile store and keeps one snapshot of it for the whole process.
 * Current() stamps the settings file by path, size and modification time and returns the snapshot
 * while all three agree; otherwise it reads everything again through ReadFromStore(), which
 * neither uses nor changes the snapshot. Forget() empties the snapshot, so the next call reads the
 * store whatever the stamp would say.
 */
#include "engine/paint/paint_settings.h"

#include <algorithm>
#include <optional>

#include <sys/stat.h>

#include <QtCore/QFile>

#include "platform/core/win_path.h"
#include "util/core/zu_profile.h"

namespace {

struct Snapshot {
    QString path;
    qint64 size = -1;
    qint64 time = 0;
    PaintSettings settings;
};

std::optional<Snapshot>& Cached()
{
    static std::optional<Snapshot> cached;
    return cached;
}

}  // namespace

// The defaults repeat the member initialisers in the header, so a store without a key and a
// default-constructed PaintSettings agree; change both together.
PaintSettings PaintSettings::ReadFromStore()
{
    const QString env = QStringLiteral("SystemEnvMgr");
    const auto i = [&env](const char* key, int def) {
        return ZuProfile::GetInt(env, QString::fromLatin1(key), def);
    };
    const auto d = [&env](const char* key, double def) {
        return ZuProfile::GetDouble(env, QString::fromLatin1(key), def);
    };
    const auto c = [&env](const char* key, COLORREF def) {
        return ZuProfile::GetColor(env, QString::fromLatin1(key), def);
    };
    PaintSettings s;
    s.FastPrint = i("FastPrint", 1);
    s.FastPaint = i("FastPaint", 1);
    s.FastPolFill = i("FastPolFill", 1);
    s.NoMaskBlt = i("NoMaskBlt", 0);
    s.MaxPolChildFill = i("MaxPolChildFill", 30000);
    s.FastChildProc = i("FastChildProc", 0);
    s.CompassGamma = i("CompassGamma", 0);
    s.SemiCoordConv = i("SemiCoordConv", 1);
    s.NullPenHideArrow = i("NullPenHideArrow", 0);
    // A stored switch becomes a bit mask: any value but 0 gives 3, so a stored 1 or 2 turns on
    // both bits.
    s.ImageUltraFine = i("ImageUltraFine", 1) != 0 ? 3 : 0;
    s.SymFixWidth = i("SymFixWidth", 0);
    s.SymWidthFactor = d("SymWidthFactor", 1.0);
    s.SymColor = c("SymColor", 0xFFFFFFFF);
    s.SymColor500 = c("SymColor500", 0xFFFFFFFF);
    s.SymColor1000 = c("SymColor1000", 0xFFFFFFFF);
    s.SymColor2500 = c("SymColor2500", 0xFFFFFFFF);
    s.CheckKill = i("CheckKill", 1);
    s.CheckPeek = i("CheckPeek", 1);
    s.LogPointAdj = i("LogPointAdj", 0);
    s.ArrowFix = i("ArrowFix", 1);
    s.FixPitchAdj = i("FixPitchAdj", 1);
    s.TextOverPrintMode = i("TextOverPrintMode", 0);
    s.BkPicOverPrintMode = i("BkPicOverPrintMode", 0);
    s.HMeshTextPX = i("HMeshTextPX", 35);
    s.HMeshTextPY = i("HMeshTextPY", 20);
    // Only the lower end is held: a stored 0 or -5 gives 4.
    s.MaxImageSize = std::max(4, i("MaxImageSize", 64));
    s.MaxImageLogPixels = i("MaxImageLogPixels", 0);
    s.MaxWMSpx = i("MaxWMSpx", 900);
    s.WMTSGdiP = i("WMTSGdiP", 0);
    s.WvecFontColor = c("WvecFontColor", 0x80000000);
    s.MultiArcId = i("MultiArcId", 0);
    s.DrawPatRect = i("DrawPatRect", 1);
    s.BkPicResoFactor = d("BkPicResoFactor", 1.0);
    s.CCTH = d("CCTH", 1.5);
    s.SFONT = d("SFONT", 0.8);
    s.HMARGIN = d("HMARGIN", 0.75);
    s.VMARGIN = d("VMARGIN", 0.25);
    s.OVMARGIN1 = d("OVMARGIN1", 0.1);
    s.OVMARGIN2 = d("OVMARGIN2", 0.9);
    s.CreditMargin = d("CreditMargin", 0.0);
    s.AANoCut = i("AANoCut", 0);
    s.AACutMode = i("AACutMode", 0);
    s.TEXT_NONANTIALIASED = i("TEXT_NONANTIALIASED", 0);
    s.LineSymbolGDIP = i("LineSymbolGDIP", 1);
    s.CJBKGP = i("CJBKGP", 0);
    s.CJBKDPI = i("CJBKDPI", 150);
    s.CjBkFixLevel = i("CjBkFixLevel", 0);
    s.ScaleBarMode = ZuProfile::GetInt(QStringLiteral("ScaleBar"), QStringLiteral("Mode"), 0);
    s.DefautlTextAlign = i("DefautlTextAlign", 0);
    s.HatchMag = i("HatchMag", 0);
    s.lfHeightFloor = i("lfHeightFloor", 1);
    s.PolSymMode = i("PolSymMode", 0);
    s.FitSegEx = ZuProfile::GetInt(QStringLiteral("QemRender"), QStringLiteral("FitSegEx"), 0);
    return s;
}

PaintSettings PaintSettings::Current()
{
    const QString name = ZuProfile::GetFileName();
    // A name with this prefix is not stamped as a file, so every call reads the store and the
    // snapshot stays as it was.
    if (name.startsWith(u'@')) return ReadFromStore();
    // One stat call: a file-information object and its date cost more than
    // the rest of a pan strip's painter set-up.
    struct stat st {};
    // A failed stat is a stamp too (size -1, time 0): the settings read without a file are kept
    // until one appears and changes the size.
    const bool exists = ::stat(QFile::encodeName(NativePath::ToNative(name)).constData(), &st) == 0;
    const qint64 size = exists ? qint64(st.st_size) : -1;
    const qint64 time = exists ? qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
    auto& cached = Cached();
    if (cached && cached->path == name && cached->size == size && cached->time == time)
        return cached->settings;
    // The stamp was taken before the keys are read. A write in between leaves the older stamp with
    // the snapshot, so the next call sees a difference and reads again.
    cached = Snapshot{name, size, time, ReadFromStore()};
    return cached->settings;
}

void PaintSettings::Forget() { Cached().reset(); }
