#include "util/core/zu_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <chrono>
#include <random>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include "util/core/zu_native_path.h"

namespace {

bool IsSep(QChar c) { return c == u'\\' || c == u'/'; }

bool HasDriveLetter(const QString& p)
{
    return p.size() >= 2 && p[1] == u':' && p[0].unicode() < 128 && p[0].isLetter();
}

QString Cut(const QString& s) { return s.size() > ZuPath::kMaxPart ? s.left(ZuPath::kMaxPart) : s; }

// Folder, name and extension of what follows the drive.
void SplitRest(const QString& rest, QString* folder, QString* name, QString* extension)
{
    qsizetype lastSep = -1;
    qsizetype lastDot = -1;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (IsSep(rest[i]))
            lastSep = i;
        else if (rest[i] == u'.')
            lastDot = i;
    }
    if (folder) *folder = Cut(rest.left(lastSep + 1));
    const qsizetype start = lastSep + 1;
    if (lastDot > lastSep) {
        if (name) *name = Cut(rest.mid(start, lastDot - start));
        if (extension) *extension = Cut(rest.mid(lastDot));
    } else {
        if (name) *name = Cut(rest.mid(start));
        if (extension) extension->clear();
    }
}

uint32_t Ticks()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

struct DriveCache {
    std::array<uint32_t, 30> tick{};
    std::array<int32_t, 30> ready{};
    std::array<bool, 30> valid{};
    std::array<QString, 30> root{};  // the folder tested; a new mapping is tested afresh
};

DriveCache& Drives()
{
    static DriveCache cache;
    return cache;
}

QString& ModuleOverride()
{
    static QString s;
    return s;
}

QString& TempOverride()
{
    static QString s;
    return s;
}

FILETIME ToFileTime(const struct timespec& ts)
{
    // 100 ns units since 1601-01-01.
    const int64_t t = (static_cast<int64_t>(ts.tv_sec) + 11644473600LL) * 10000000LL + ts.tv_nsec / 100;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(t) & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(t) >> 32);
    return ft;
}

struct timespec ToTimespec(const FILETIME& ft)
{
    const int64_t t =
        static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    struct timespec ts;
    int64_t sec = t / 10000000LL - 11644473600LL;
    int64_t rem = t % 10000000LL;
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(rem * 100);
    return ts;
}

uint64_t FtValue(const FILETIME& ft)
{
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

bool StatFind(const QByteArray& native, ZuFindData* data, const QString& name)
{
    struct statx sx;
    if (::statx(AT_FDCWD, native.constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    if (data) {
        data->attributes = 0;
        if (S_ISDIR(sx.stx_mode)) data->attributes |= ZuFindData::kAttrDirectory;
        if (!(sx.stx_mode & S_IWUSR)) data->attributes |= ZuFindData::kAttrReadOnly;
        if (name.startsWith(u'.') && name != u"." && name != u"..")
            data->attributes |= ZuFindData::kAttrHidden;
        if (data->attributes == 0) data->attributes = ZuFindData::kAttrNormal;
        auto ts = [](const struct statx_timestamp& t) {
            struct timespec s;
            s.tv_sec = static_cast<time_t>(t.tv_sec);
            s.tv_nsec = static_cast<long>(t.tv_nsec);
            return s;
        };
        data->lastWriteTime = ToFileTime(ts(sx.stx_mtime));
        data->lastAccessTime = ToFileTime(ts(sx.stx_atime));
        data->creationTime = (sx.stx_mask & STATX_BTIME) ? ToFileTime(ts(sx.stx_btime)) : data->lastWriteTime;
        data->fileSize = sx.stx_size;
        data->fileName = name;
    }
    return true;
}

std::vector<QStringView> SplitParts(const QString& s)
{
    std::vector<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i == s.size() || IsSep(s[i])) {
            if (i > start) parts.push_back(QStringView(s).mid(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

bool HasWildcard(const QString& s) { return s.contains(u'*') || s.contains(u'?'); }

bool MatchFrom(const QString& name, qsizetype ni, const QString& pat, qsizetype pi)
{
    while (pi < pat.size()) {
        const QChar p = pat[pi];
        if (p == u'*') {
            while (pi < pat.size() && pat[pi] == u'*') ++pi;
            if (pi == pat.size()) return true;
            for (qsizetype k = ni; k <= name.size(); ++k)
                if (MatchFrom(name, k, pat, pi)) return true;
            return false;
        }
        if (ni >= name.size()) {
            // A trailing ".*" or "." also matches a name without a dot.
            return pat.mid(pi) == u".*" || pat.mid(pi) == u".";
        }
        if (p != u'?' && p.toCaseFolded() != name[ni].toCaseFolded()) return false;
        ++ni;
        ++pi;
    }
    return ni == name.size();
}

// Folder texts (drive + folder) compared as the user sees them: without
// regard to case and separator style.
QString FoldKey(QString s)
{
    s.replace(u'/', u'\\');
    return s.toCaseFolded();
}

}  // namespace

namespace ZuPath {

void Split(const QString& path, QString* drive, QString* folder, QString* name, QString* extension)
{
    QString d;
    QString rest;
    if (path.size() >= 2 && path[1] == u':') {
        d = path.left(2);
        rest = path.mid(2);
    } else if (path.size() >= 3 && path[0] == u'\\' && path[1] == u'\\') {
        qsizetype serverEnd = path.indexOf(u'\\', 2);
        if (serverEnd < 0) serverEnd = path.size();
        if (drive) {
            d = path.left(serverEnd);
            const qsizetype shareEnd = serverEnd < path.size() ? path.indexOf(u'\\', serverEnd + 1) : -1;
            if (shareEnd >= 0) {
                d = path.left(shareEnd);
                rest = path.mid(shareEnd);
            } else {
                rest = path.mid(serverEnd);
            }
        } else {
            rest = path.mid(serverEnd);
        }
    } else {
        rest = path;
    }
    if (drive) *drive = Cut(d);
    SplitRest(rest, folder, name, extension);
}

void SplitCrt(const QString& path, QString* drive, QString* folder, QString* name, QString* extension)
{
    QString rest = path;
    if (path.size() >= 2 && path[1] == u':') {
        if (drive) *drive = path.left(2);
        rest = path.mid(2);
    } else if (drive) {
        drive->clear();
    }
    SplitRest(rest, folder, name, extension);
}

QString FullPath(const QString& path)
{
    if (path.isEmpty()) return {};
    // Root, separator style and the components to resolve.
    QString root;
    QString rest;
    QChar sep = u'/';
    if (HasDriveLetter(path)) {
        root = path.left(2) + u'\\';
        rest = path.mid(2);
        sep = u'\\';
    } else if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
        QString d;
        Split(path, &d, nullptr, nullptr, nullptr);
        root = d + u'\\';
        rest = path.mid(d.size());
        sep = u'\\';
    } else if (IsSep(path[0])) {
        root = QStringLiteral("/");
        rest = path;
    } else {
        root = QStringLiteral("/");
        rest = QDir::currentPath() + u'/' + path;
    }
    const bool trailing = !rest.isEmpty() && IsSep(rest.back());
    std::vector<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || IsSep(rest[i])) {
            QStringView part = QStringView(rest).mid(start, i - start);
            start = i + 1;
            if (part.isEmpty() || part == u".") continue;
            if (part == u"..") {
                if (!parts.empty()) parts.pop_back();
                continue;
            }
            parts.push_back(part);
        }
    }
    QString out = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    if (trailing && !parts.empty()) out += sep;
    return out;
}

QString ToLongPath(const QString& path)
{
    if (path.isEmpty()) return {};
    if (path.startsWith(u"\\\\?") || path.startsWith(u"\\\\UNC")) return path;
    QString p = path;
    if (p.size() < kMaxPath) {
        const QString full = FullPath(p);
        if (full.isEmpty() || full.size() >= 4096) return path;
        if (full.size() < kMaxPath) return full;
        p = full;
    }
    // Linux names have no 260-character limit and need no prefix.
    if (p.startsWith(u"\\\\")) return QStringLiteral("\\\\?\\UNC") + p.mid(1);
    if (HasDriveLetter(p)) return QStringLiteral("\\\\?\\") + p;
    return p;
}

int UrlScheme(const QString& name)
{
    if (name.isEmpty()) return 0;
    auto starts = [&](QStringView prefix) {
        return name.size() > prefix.size() && name.startsWith(prefix, Qt::CaseInsensitive);
    };
    if (starts(u"http:")) return 2;
    if (starts(u"ftp:")) return 3;
    if (starts(u"file:")) return 4;
    return 1;
}

bool IsRelative(const QString& path)
{
    if (path.isEmpty()) return true;
    if (IsSep(path[0])) return false;
    return !HasDriveLetter(path);
}

int AddBackslash(QString& text)
{
    if (text.isEmpty() || text.endsWith(u'\\')) return 0;
    text += u'\\';
    return 1;
}

int AddBackslashBuf(QString& buffer) { return AddBackslash(buffer); }

int SplitFolders(const QString& path, std::vector<QString>& array)
{
    for (const QString& piece : path.split(u'\\', Qt::SkipEmptyParts)) array.push_back(piece);
    return static_cast<int>(array.size());
}

void SplitSegments(const QString& folder, std::vector<QString>& array)
{
    array.clear();
    if (folder.isEmpty()) return;
    // Linux folders separate with slashes; both split here, and a segment
    // keeps its leading separator.
    qsizetype start = 0;
    while (start < folder.size()) {
        qsizetype end = start + 1;
        while (end < folder.size() && !IsSep(folder[end])) ++end;
        array.push_back(Cut(folder.mid(start, end - start)));
        start = end;
    }
}

// The fold of MakeAbsolute and of the relocation search: ".." and "\.."
// segments of the path cancel the last remaining base segments.
QString FoldFolders(const QString& baseFolder, const QString& pathFolder)
{
    std::vector<QString> base;
    std::vector<QString> path;
    SplitSegments(baseFolder, base);
    SplitSegments(pathFolder, path);
    if (!base.empty()) base.pop_back();
    for (size_t i = path.size(); i-- > 0 && !base.empty();) {
        const QString& s = path[i];
        if (s.compare(u"..", Qt::CaseInsensitive) == 0 || s == u"\\.." || s == u"/..") {
            path.erase(path.begin() + static_cast<std::ptrdiff_t>(i));
            base.pop_back();
        }
    }
    QString out;
    for (const QString& s : base) out += s;
    // A path that begins with a plain name ("img\") would otherwise be glued
    // to the last base folder.
    if (!out.isEmpty() && !path.empty() && !IsSep(path.front()[0]) && !IsSep(out.back())) out += u'\\';
    for (const QString& s : path) out += s;
    return out;
}

QString MakeAbsolute(const QString& path, const QString& base)
{
    if (path.isEmpty()) return {};
    if (base.isEmpty()) return path;
    if (path.compare(base, Qt::CaseInsensitive) == 0 || !IsRelative(path)) return path;
    QString pDrive, pFolder, pName, pExt;
    SplitCrt(path, &pDrive, &pFolder, &pName, &pExt);
    if (!pDrive.isEmpty() && !pFolder.isEmpty()) return path;
    QString bDrive, bFolder;
    SplitCrt(base, &bDrive, &bFolder, nullptr, nullptr);
    if (bDrive.isEmpty() && bFolder.isEmpty()) return path;
    QString joined = bDrive + bFolder + path;
    if (bDrive.isEmpty() && pDrive.isEmpty() && !bFolder.isEmpty() && !pFolder.isEmpty())
        joined = FoldFolders(bFolder, pFolder) + pName + pExt;
    return ToLongPath(joined);
}

QString MakeRelative(const QString& from, bool fromIsFolder, const QString& to, bool toIsFolder)
{
    if (from.isEmpty()) return to;
    // Root of each: "X:", "\\srv\share" or "" for a rooted Linux path; two
    // paths on different roots have no relative path.
    auto rootOf = [](const QString& p, QString& rest) {
        QString d;
        Split(p, &d, nullptr, nullptr, nullptr);
        rest = p.mid(d.size());
        return d;
    };
    QString fromRest, toRest;
    const QString fromRoot = rootOf(from, fromRest);
    const QString toRoot = rootOf(to, toRest);
    if (fromRoot.compare(toRoot, Qt::CaseInsensitive) != 0) return to;
    if (fromRoot.isEmpty() && (IsRelative(from) != IsRelative(to))) return to;
    std::vector<QStringView> f = SplitParts(fromRest);
    std::vector<QStringView> t = SplitParts(toRest);
    if (!fromIsFolder && !f.empty()) f.pop_back();
    (void)toIsFolder;
    size_t common = 0;
    while (common < f.size() && common < t.size() && f[common].compare(t[common], Qt::CaseInsensitive) == 0)
        ++common;
    QString out;
    for (size_t i = common; i < f.size(); ++i) out += QStringLiteral("..\\");
    for (size_t i = common; i < t.size(); ++i) {
        out += t[i];
        if (i + 1 < t.size()) out += u'\\';
    }
    if (toRest.size() && IsSep(toRest.back()) && common < t.size()) out += u'\\';
    while (out.startsWith(u".\\")) out.remove(0, 2);
    if (out.isEmpty()) out = QStringLiteral(".");
    return out;
}

QString ModuleFileName()
{
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? QString::fromUtf8(buf, n) : QString();
}

void SetModulePath(const QString& path) { ModuleOverride() = path.left(kMaxPart); }

QString MakeModulePath(const QString& name, const QString& extension, bool ignoreOverride)
{
    const QString program =
        (!ModuleOverride().isEmpty() && !ignoreOverride) ? ModuleOverride() : ModuleFileName();
    QString d, f, n;
    Split(program, &d, &f, &n, nullptr);
    return d + f + (name.isEmpty() ? n : name) + extension;
}

void SetTempFolder(const QString& folder)
{
    TempOverride() = folder;
    if (!folder.isEmpty() && !IsSep(folder.back())) TempOverride() += u'/';
}

QString TempFolder()
{
    if (!TempOverride().isEmpty()) return TempOverride();
    static QString folder;
    if (!folder.isEmpty()) return folder;
    // A folder of this user only: predictable names inside the shared /tmp
    // would invite symlink races, so the folder must be ours and closed.
    const QByteArray want = QFile::encodeName(QDir::tempPath()) + "/kiv2-" + QByteArray::number(::getuid());
    ::mkdir(want.constData(), 0700);
    struct stat st;
    if (::lstat(want.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 077) == 0) {
        folder = QFile::decodeName(want) + u'/';
        return folder;
    }
    QByteArray tmpl = QFile::encodeName(QDir::tempPath()) + "/kiv2-XXXXXX";
    if (::mkdtemp(tmpl.data())) folder = QFile::decodeName(tmpl) + u'/';
    return folder;
}

int IsDriveReady(const QString& path)
{
    if (path.isEmpty()) return 0;
    if (!HasDriveLetter(path)) return 1;
    const int i = path[0].toUpper().unicode() - u'A';
    DriveCache& c = Drives();
    const uint32_t now = Ticks();
    const QString root = NativePath::DriveRoot(path[0]);
    if (c.valid[static_cast<size_t>(i)] && c.root[static_cast<size_t>(i)] == root) {
        const int64_t diff = static_cast<int64_t>(now) - static_cast<int64_t>(c.tick[static_cast<size_t>(i)]);
        if ((diff < 0 ? -diff : diff) < 1000) return c.ready[static_cast<size_t>(i)];
    }
    struct statvfs sv;
    const int ready = (!root.isEmpty() && ::statvfs(QFile::encodeName(root).constData(), &sv) == 0) ? 1 : 0;
    c.tick[static_cast<size_t>(i)] = now;
    c.ready[static_cast<size_t>(i)] = ready;
    c.valid[static_cast<size_t>(i)] = true;
    c.root[static_cast<size_t>(i)] = root;
    return ready;
}

int PathExists(const QString& path)
{
    if (!IsDriveReady(path)) return 0;
    // "." and ".." are resolved on the text, as the system's existence test
    // does, so "C:\p\sub\..\x" exists even when "sub" does not.
    const QByteArray n = ZuNativeName(IsRelative(path) ? path : FullPath(path));
    struct stat st;
    return (!n.isEmpty() && ::stat(n.constData(), &st) == 0) ? 1 : 0;
}

int FileExists(const QString& path, int /*flag*/) { return PathExists(path); }

int IsDirectory(const QString& path)
{
    if (path.isEmpty()) return 0;
    QString p = path;
    if (p.size() > 1 && IsSep(p.back())) p.chop(1);
    const QByteArray n = ZuNativeName(p);
    struct stat st;
    return (!n.isEmpty() && ::stat(n.constData(), &st) == 0 && S_ISDIR(st.st_mode)) ? 1 : 0;
}

bool MatchesWildcard(const QString& name, const QString& pattern)
{
    if (pattern == u"*.*" || pattern == u"*") return true;
    return MatchFrom(name, 0, pattern, 0);
}

std::vector<ZuFindData> ListFolder(const QString& pattern)
{
    std::vector<ZuFindData> out;
    QString d, f, n, e;
    Split(pattern, &d, &f, &n, &e);
    const QString mask = n + e;
    const QString folder = d + f;
    QByteArray nativeFolder = folder.isEmpty() ? QByteArray(".") : ZuNativeName(folder);
    if (nativeFolder.isEmpty()) return out;
    if (!HasWildcard(mask)) {
        ZuFindData fd;
        QByteArray full = ZuNativeName(pattern);
        if (!full.isEmpty() && StatFind(full, &fd, QFile::decodeName(full.mid(full.lastIndexOf('/') + 1))))
            out.push_back(fd);
        return out;
    }
    DIR* dir = ::opendir(nativeFolder.constData());
    if (!dir) return out;
    if (!nativeFolder.endsWith('/')) nativeFolder += '/';
    while (dirent* ent = ::readdir(dir)) {
        const QString name = QFile::decodeName(ent->d_name);
        if (!MatchesWildcard(name, mask)) continue;
        ZuFindData fd;
        if (StatFind(nativeFolder + ent->d_name, &fd, name)) out.push_back(fd);
    }
    ::closedir(dir);
    return out;
}

int GetFindData(const QString& path, ZuFindData* data)
{
    const std::vector<ZuFindData> found = ListFolder(ToLongPath(path));
    if (found.empty()) return 0;
    if (data) *data = found.front();
    return 1;
}

int GetWriteTime(const QString& path, FILETIME* time)
{
    ZuFindData fd;
    if (!GetFindData(path, &fd)) return 0;
    if (time) *time = fd.lastWriteTime;
    return 1;
}

int IsModifiedAfter(const QString& path, const FILETIME& time)
{
    if (path.isEmpty()) return 0;
    FILETIME w;
    if (!PathExists(path) || !GetWriteTime(path, &w)) return 0;
    return FtValue(time) < FtValue(w) ? 1 : 0;
}

int GetFileTimes(const QString& path, FILETIME* creation, FILETIME* access, FILETIME* write)
{
    const QByteArray n = ZuNativeName(ToLongPath(path));
    if (n.isEmpty()) return 0;
    const int fd = ::open(n.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ::close(fd);
    ZuFindData data;
    if (!StatFind(n, &data, QString())) return 0;
    if (creation) *creation = data.creationTime;
    if (access) *access = data.lastAccessTime;
    if (write) *write = data.lastWriteTime;
    return 1;
}

int SetFileTimes(const QString& path, const FILETIME* /*creation*/, const FILETIME* access,
                 const FILETIME* write)
{
    const QByteArray n = ZuNativeName(ToLongPath(path));
    if (n.isEmpty()) return 0;
    const int fd = ::open(n.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct timespec ts[2];
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_nsec = UTIME_OMIT;
    if (access) ts[0] = ToTimespec(*access);
    if (write) ts[1] = ToTimespec(*write);
    const int rc = ::futimens(fd, ts);
    ::close(fd);
    return rc == 0 ? 1 : 0;
}

int CreateDirectory(const QString& path)
{
    const QByteArray n = ZuNativeName(ToLongPath(path));
    return (!n.isEmpty() && ::mkdir(n.constData(), 0777) == 0) ? 1 : 0;
}

int CreateDirectories(const QString& path)
{
    if (path.isEmpty()) return 0;
    if (IsDirectory(path)) return 1;
    const QString work = path.left(kMaxPart);
    for (qsizetype i = 1; i < work.size(); ++i)
        if (IsSep(work[i])) CreateDirectory(work.left(i));
    CreateDirectory(work);
    return IsDirectory(work);
}

QString MakeUniqueName(const QString& folder, const QString& baseName, const QString& extension)
{
    QString dir = folder;
    if (dir.isEmpty()) dir = TempFolder();
    if (!baseName.isEmpty() && !extension.isEmpty() && !PathExists(dir + baseName + extension))
        return dir + baseName + extension;
    const QString ext = extension.isNull() ? QStringLiteral(".tmp") : extension;
    for (int i = 0; i < 10000; ++i) {
        const QString name = dir + baseName + QStringLiteral("%1").arg(i, 5, 10, QChar(u'0')) + ext;
        if (!PathExists(name)) return name;
    }
    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> pick(0, 9999);
    for (int i = 0; i < 10000; ++i) {
        const QString name =
            dir + baseName +
            QStringLiteral("%1%2").arg(pick(rng), 5, 10, QChar(u'0')).arg(pick(rng), 5, 10, QChar(u'0')) +
            ext;
        if (!PathExists(name)) return name;
    }
    return {};
}

QString MakeUniqueTempName(const QString& baseName, const QString& extension)
{
    return MakeUniqueName(TempFolder(), baseName, extension);
}

int IsTempPath(const QString& path)
{
    if (path.isEmpty()) return 0;
    QString d, f, e;
    Split(path, &d, &f, nullptr, &e);
    if (e.compare(u".tmp", Qt::CaseInsensitive) == 0) return 1;
    return FoldKey(d + f) == FoldKey(TempFolder()) ? 1 : 0;
}

int MoveFile(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty()) return 0;
    const QByteArray src = ZuNativeName(ToLongPath(from));
    const QByteArray dst = ZuNativeName(ToLongPath(to));
    if (src.isEmpty() || dst.isEmpty()) return 0;
    if (::rename(src.constData(), dst.constData()) == 0) return 1;
    if (errno != EXDEV) return 0;
    // Across file systems: copy beside the target, flush, rename over it.
    const QByteArray tmp = dst + ".kivmove";
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return 0;
    const int out = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (out < 0) {
        ::close(in);
        return 0;
    }
    std::vector<char> buf(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n == 0) break;
        if (n < 0 || ::write(out, buf.data(), static_cast<size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    ok = ok && ::fsync(out) == 0;
    ::close(out);
    ::close(in);
    if (!ok || ::rename(tmp.constData(), dst.constData()) != 0) {
        ::unlink(tmp.constData());
        return 0;
    }
    ::unlink(src.constData());
    return 1;
}

int DeleteFile(const QString& path, int flags)
{
    if (path.isEmpty()) return 0;
    const QByteArray n = ZuNativeName(ToLongPath(path));
    if (n.isEmpty()) return 0;
    struct stat st;
    if (::lstat(n.constData(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    // Linux lets a read-only file be unlinked; the system's rule that only a
    // forced delete removes one is kept so that protected data stays.
    if (flags & kDeleteForce) {
        if (!(st.st_mode & S_IWUSR)) ::chmod(n.constData(), (st.st_mode | S_IWUSR) & 07777);
        flags &= ~kDeleteForce;
        st.st_mode |= S_IWUSR;
    }
    auto plainDelete = [&]() { return (st.st_mode & S_IWUSR) && ::unlink(n.constData()) == 0; };
    if (flags == 0) return plainDelete() ? 1 : 0;
    if ((st.st_mode & S_IWUSR) && QFile::moveToTrash(QFile::decodeName(n))) return 1;
    if (flags == kDeleteTrashElse && plainDelete()) return 2;
    return 0;
}

int FindFiles(const QString& pattern, std::vector<QString>& array, int depth)
{
    if (pattern.isEmpty()) return 0;
    QString d, f, mask, ext;
    Split(pattern, &d, &f, &mask, &ext);
    std::vector<ZuFindData> all = ListFolder(pattern);
    std::vector<ZuFindData> entries;
    const QChar sep = f.isEmpty() ? QChar(u'/') : f.back();
    for (ZuFindData& e : all) {
        if (!e.IsDirectory()) {
            entries.push_back(std::move(e));
        } else if (depth > 0 && e.fileName != u"." && e.fileName != u"..") {
            FindFiles(d + f + e.fileName + sep + QStringLiteral("*.*"), array, depth - 1);
            entries.push_back(std::move(e));
        }
    }
    std::sort(entries.begin(), entries.end(), [](const ZuFindData& a, const ZuFindData& b) {
        return std::lexicographical_compare(a.fileName.begin(), a.fileName.end(), b.fileName.begin(),
                                            b.fileName.end(),
                                            [](QChar x, QChar y) { return x.unicode() < y.unicode(); });
    });
    for (const ZuFindData& e : entries) array.push_back(d + f + e.fileName);
    return static_cast<int>(entries.size());
}

}  // namespace ZuPath

ZuSplitPath::ZuSplitPath(const QString& path, bool useRuntime)
{
    if (path.isNull()) return;
    if (useRuntime)
        ZuPath::SplitCrt(path, &drive, &folder, &name, &extension);
    else
        ZuPath::Split(path, &drive, &folder, &name, &extension);
}
