/*
 * Offers path-based file operations on top of Linux calls and Qt, with results shaped like their
 * Windows counterparts. Paths are encoded to bytes just before a system call, and errno values
 * pass through a shared helper that converts and records them. Stat, GetTimes and Find draw on one
 * statx-based routine, so they agree on times and attributes. Copies, and moves between file
 * systems, first build a complete temporary file beside the target and then rename it into place.
 * The private temporary folder is the one piece of state kept between calls; a mutex guards it.
 */
#include "platform/core/file_system.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/core/safe_save.h"
#include "platform/core/system_error.h"

namespace FileSystem {

namespace {

// 100 ns ticks between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDelta = 116444736000000000ull;

// Drops whatever is finer than 100 ns. Second 0 with 250 ns gives 2 ticks, plus the epoch offset.
// Times before 1970 work too, because the sum is signed and tv_nsec counts forward from tv_sec.
FILETIME fromTimespec(const struct statx_timestamp& t)
{
    int64_t ticks = static_cast<int64_t>(t.tv_sec) * 10000000 + t.tv_nsec / 100;
    return U64ToFileTime(static_cast<uint64_t>(ticks + static_cast<int64_t>(kEpochDelta)));
}

struct timespec toTimespec(const FILETIME& ft)
{
    int64_t ticks = static_cast<int64_t>(FileTimeToU64(ft)) - static_cast<int64_t>(kEpochDelta);
    struct timespec ts;
    int64_t sec = ticks / 10000000;
    int64_t rem = ticks % 10000000;
    // C++ division rounds toward zero, but tv_nsec must not be negative. One tick before 1970
    // gives sec 0 and rem -1, which becomes sec -1 and rem 9999999, or 999999900 ns.
    if (rem < 0) {
        rem += 10000000;
        --sec;
    }
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(rem * 100);
    return ts;
}

// Takes an errno value, not a Windows code. Callers that clean up before failing must save errno
// first and pass the saved value.
bool fail(int* error, int err)
{
    int code = SystemError::FromErrno(err);
    SystemError::SetLastError(code);
    if (error) *error = code;
    return false;
}

// Clears the caller's code but leaves the recorded last error alone, so that one says nothing
// about whether the latest call succeeded.
bool ok(int* error)
{
    if (error) *error = 0;
    return true;
}

QByteArray enc(const QString& path) { return QFile::encodeName(path); }

bool statPath(const QString& path, FileInfo& out, int* error)
{
    if (path.isEmpty()) return fail(error, ENOENT);
    struct statx sx;
    // Flags of 0 make statx follow symbolic links: a link to a folder is reported as a folder, and
    // a dangling link fails.
    if (statx(AT_FDCWD, enc(path).constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return fail(error, errno);
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    // Trailing slashes are gone by now, so "/a/b//" gives "b". The root "/" gives an empty name.
    out.name = p.mid(p.lastIndexOf(u'/') + 1);
    out.isDirectory = S_ISDIR(sx.stx_mode);
    // Looks at the mode bit and not at what this process may do, so the answer is the same for
    // root.
    out.readOnly = (sx.stx_mode & S_IWUSR) == 0;
    out.hidden = out.name.startsWith(u'.') && out.name != u"." && out.name != u"..";
    out.size = out.isDirectory ? 0 : sx.stx_size;
    out.writeTime = fromTimespec(sx.stx_mtime);
    out.accessTime = fromTimespec(sx.stx_atime);
    // The kernel sets the mask bit when the file system supplied a birth time; without it
    // stx_btime holds nothing usable.
    out.creationTime = (sx.stx_mask & STATX_BTIME) ? fromTimespec(sx.stx_btime) : out.writeTime;
    return ok(error);
}

}  // namespace

bool Stat(const QString& path, FileInfo& out, int* error) { return statPath(path, out, error); }

bool Exists(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(enc(path).constData(), &st) == 0;
}

bool IsDirectory(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(enc(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool GetTimes(const QString& path, FILETIME* creation, FILETIME* access, FILETIME* write, int* error)
{
    FileInfo info;
    if (!statPath(path, info, error)) return false;
    if (creation) *creation = info.creationTime;
    if (access) *access = info.accessTime;
    if (write) *write = info.writeTime;
    return true;
}

bool SetTimes(const QString& path, const FILETIME*, const FILETIME* access, const FILETIME* write, int* error)
{
    struct timespec ts[2];
    ts[0].tv_sec = 0;
    // UTIME_OMIT tells utimensat to leave that time unchanged, which is how a null argument keeps
    // its value.
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1] = ts[0];
    if (access) ts[0] = toTimespec(*access);
    if (write) ts[1] = toTimespec(*write);
    if (utimensat(AT_FDCWD, enc(path).constData(), ts, 0) != 0) return fail(error, errno);
    return ok(error);
}

bool CreateDirectory(const QString& path, int* error)
{
    if (path.isEmpty()) return fail(error, ENOENT);
    if (::mkdir(enc(path).constData(), 0777) != 0) return fail(error, errno == EEXIST ? EEXIST : errno);
    return ok(error);
}

bool CreateDirectories(const QString& path)
{
    if (path.isEmpty()) return false;
    // The result of mkpath is not consulted. What counts is whether the folder is there
    // afterwards, whoever made it.
    QDir().mkpath(path);
    return IsDirectory(path);
}

bool SetReadOnly(const QString& path, bool readOnly)
{
    struct stat st;
    QByteArray p = enc(path);
    if (::stat(p.constData(), &st) != 0) return false;
    mode_t m = st.st_mode & 07777;
    // Setting read-only clears all three write bits, while undoing it restores the owner's alone:
    // 0666 becomes 0444 and then 0644.
    m = readOnly ? (m & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (m | S_IWUSR);
    return ::chmod(p.constData(), m) == 0;
}

bool DeleteFile(const QString& path, bool force, int* error)
{
    if (path.isEmpty()) return fail(error, ENOENT);
    struct stat st;
    QByteArray p = enc(path);
    // lstat judges a symbolic link itself, so a link to a folder can be deleted and its target is
    // left alone.
    if (::lstat(p.constData(), &st) != 0) return fail(error, errno);
    if (S_ISDIR(st.st_mode)) return fail(error, EACCES);
    // unlink asks for write permission on the folder, not on the file, so the read-only refusal
    // has to be made here. Links are exempt, as their own mode bits carry no meaning on Linux.
    if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        if (!force) return fail(error, EACCES);
        SetReadOnly(path, false);
    }
    if (::unlink(p.constData()) != 0) return fail(error, errno);
    return ok(error);
}

namespace {

// Copies `from` into a new temporary file in `to`'s folder, flushed to disk;
// returns its name, or empty (errno set).
QString copyBeside(const QString& from, const QString& to)
{
    int in = ::open(enc(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return QString();
    struct stat st;
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(in);
        errno = e;
        return QString();
    }
    QString folder = QFileInfo(to).absolutePath();
    // The temporary file must share the target's folder, because a rename works just within one
    // file system. For "/data/x.kiv" the template is "/data/.x.kiv.XXXXXX", and mkostemp replaces
    // the X's in this buffer.
    QByteArray tmpl =
        enc(folder + QStringLiteral("/.") + QFileInfo(to).fileName() + QStringLiteral(".XXXXXX"));
    int out = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (out < 0) {
        int e = errno;
        ::close(in);
        errno = e;
        return QString();
    }
    std::unique_ptr<char[]> buf(new char[1 << 20]);
    bool good = true;
    while (good) {
        ssize_t n = ::read(in, buf.get(), 1 << 20);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            good = false;
            break;
        }
        // write() may accept less than it was given, so the rest of the buffer is offered again
        // from where it stopped.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf.get() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                good = false;
                break;
            }
            done += w;
        }
    }
    // Keeps the errno of a failed read or write before the calls below can change it. After a good
    // copy the value is replaced or not used.
    int e = errno;
    if (good) {
        ::fchmod(out, st.st_mode & 07777);
        // Times are set after the last write, since a write would move the modification time
        // again.
        struct timespec ts[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, ts);
        // Contents must reach the disk before the caller renames the file over the target, or a
        // crash could leave the new name on incomplete data.
        good = ::fsync(out) == 0;
        e = errno;
    }
    ::close(in);
    // Some file systems report a write failure as late as close(). An earlier error takes
    // precedence over this one.
    if (::close(out) != 0 && good) {
        good = false;
        e = errno;
    }
    if (!good) {
        ::unlink(tmpl.constData());
        errno = e;
        return QString();
    }
    return QFile::decodeName(tmpl);
}

}  // namespace

bool MoveReplace(const QString& from, const QString& to, int* error)
{
    if (from.isEmpty() || to.isEmpty()) return fail(error, EINVAL);
    QByteArray f = enc(from), t = enc(to);
    if (::rename(f.constData(), t.constData()) == 0) return ok(error);
    // Just EXDEV, meaning two different file systems, leads to the copy path; any other failure is
    // final.
    if (errno != EXDEV) return fail(error, errno);
    QString tmp = copyBeside(from, to);
    if (tmp.isEmpty()) return fail(error, errno);
    // The source is removed after this rename has succeeded, so a failure up to here leaves both
    // source and target as they were.
    if (::rename(enc(tmp).constData(), t.constData()) != 0) {
        int e = errno;
        ::unlink(enc(tmp).constData());
        return fail(error, e);
    }
    ::unlink(f.constData());
    return ok(error);
}

bool CopyFile(const QString& from, const QString& to, bool failIfExists, int* error)
{
    if (from.isEmpty() || to.isEmpty()) return fail(error, EINVAL);
    // An early exit that saves a pointless copy. The rename below makes the binding check.
    if (failIfExists && Exists(to)) return fail(error, EEXIST);
    QString tmp = copyBeside(from, to);
    if (tmp.isEmpty()) return fail(error, errno);
    // RENAME_NOREPLACE has the kernel refuse an existing target in the same step as the rename, so
    // a file created during the copy is not overwritten.
    int r = failIfExists
                ? ::renameat2(AT_FDCWD, enc(tmp).constData(), AT_FDCWD, enc(to).constData(), RENAME_NOREPLACE)
                : ::rename(enc(tmp).constData(), enc(to).constData());
    if (r != 0) {
        int e = errno;
        ::unlink(enc(tmp).constData());
        return fail(error, e);
    }
    return ok(error);
}

bool MoveToTrash(const QString& path)
{
    if (path.isEmpty()) return false;
    return QFile::moveToTrash(path);
}

namespace {

// On a mismatch the last '*' is made to take one more character and matching resumes after it.
// With "*ab" against "aab", the star first takes nothing, 'b' fails against the second 'a', the
// star then takes the first 'a', and "ab" matches the rest.
bool globMatch(QStringView p, QStringView n)
{
    // Iterative '*' matching with backtracking to the last star.
    qsizetype pi = 0, ni = 0, star = -1, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == u'?' || p[pi].toCaseFolded() == n[ni].toCaseFolded())) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == u'*') {
            star = pi++;
            mark = ni;
        } else if (star >= 0) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == u'*') ++pi;
    // The name is used up; the pattern matches if nothing but stars was left of it.
    return pi == p.size();
}

}  // namespace

bool WildcardMatch(QStringView pattern, QStringView name)
{
    if (pattern == u"*.*" || pattern == u"*") return true;
    if (globMatch(pattern, name)) return true;
    // Lets "data.*" match "data" by trying the pattern without its last two characters.
    if (pattern.endsWith(u".*") && globMatch(pattern.chopped(2), name)) return true;
    // For "*." the pattern tried is "*", but just for names without a dot: "README" matches,
    // "a.txt" does not.
    if (pattern.endsWith(u'.') && !name.contains(u'.') && globMatch(pattern.chopped(1), name)) return true;
    return false;
}

std::vector<FileInfo> Find(const QString& pattern)
{
    std::vector<FileInfo> out;
    if (pattern.isEmpty()) return out;
    qsizetype slash = pattern.lastIndexOf(u'/');
    QString folder =
        slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : pattern.left(slash));
    QString mask = pattern.mid(slash + 1);
    bool wild = mask.contains(u'*') || mask.contains(u'?');
    QDir dir(folder);
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& n : names) {
        // A plain name is also compared without regard to case, so one name can yield several
        // entries where the file system tells case apart.
        bool match = wild ? WildcardMatch(mask, n) : n.compare(mask, Qt::CaseInsensitive) == 0;
        if (!match) continue;
        FileInfo info;
        // Entries that cannot be examined, such as dangling links or files removed since the
        // listing, are left out without an error.
        if (statPath(dir.filePath(n), info, nullptr)) out.push_back(info);
    }
    return out;
}

namespace {

struct PrivateTemp {
    std::mutex lock;
    std::unique_ptr<QTemporaryDir> dir;
};

// The static object is built on first use, and its destruction at normal program exit removes the
// folder with its contents.
PrivateTemp& privateTemp()
{
    static PrivateTemp t;
    return t;
}

}  // namespace

QString TempDirectory()
{
    PrivateTemp& t = privateTemp();
    std::lock_guard<std::mutex> g(t.lock);
    if (!t.dir) {
        // QTemporaryDir makes the folder with mode 0700 and a random name.
        t.dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kiv2-XXXXXX"));
        if (!t.dir->isValid()) {
            // Dropping the invalid object lets the next call try again.
            t.dir.reset();
            return QString();
        }
    }
    return t.dir->path() + u'/';
}

QString CreateTempFile(const QString& prefix, const QString& suffix, const QString& folder)
{
    QString base = folder.isEmpty() ? TempDirectory() : folder;
    if (base.isEmpty()) return QString();
    if (!base.endsWith(u'/')) base += u'/';
    QByteArray suffixBytes = enc(suffix);
    QByteArray tmpl = enc(base + prefix) + "XXXXXX" + suffixBytes;
    // The suffix length is counted in encoded bytes, which can be more than the QString's length
    // when it holds non-ASCII characters.
    int fd = ::mkostemps(tmpl.data(), static_cast<int>(suffixBytes.size()), O_CLOEXEC);
    if (fd < 0) {
        SystemError::SetLastError(SystemError::FromErrno(errno));
        return QString();
    }
    ::close(fd);
    return QFile::decodeName(tmpl);
}

bool IsInTempDirectory(const QString& path)
{
    if (path.isEmpty()) return false;
    // Compares the direct parent as text: "/tmp/a" is in "/tmp/", but "/tmp/sub/a" is not.
    // Symbolic links are not resolved.
    QString folder = QFileInfo(path).absolutePath() + u'/';
    QString sys = QDir(QDir::tempPath()).absolutePath() + u'/';
    QString mine;
    {
        PrivateTemp& t = privateTemp();
        std::lock_guard<std::mutex> g(t.lock);
        // Does not create the private folder just to answer the question; while there is none, the
        // system folder alone counts.
        if (t.dir) mine = t.dir->path() + u'/';
    }
    return folder == sys || (!mine.isEmpty() && folder == mine);
}

QString ModuleFilePath()
{
    // applicationFilePath() needs an application object, so before one exists the kernel's link to
    // the running program is resolved instead.
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

bool DiskSpace(const QString& path, uint64_t* freeToUser, uint64_t* total, uint64_t* freeTotal)
{
    struct statvfs vs;
    if (path.isEmpty() || ::statvfs(enc(path).constData(), &vs) != 0) return false;
    // f_bavail leaves out blocks reserved for root, while f_bfree includes them. Both count units
    // of f_frsize: 1000 units of 4096 bytes are 4096000 bytes. Widening before the multiplication
    // keeps the product from overflowing a narrower type.
    if (freeToUser) *freeToUser = static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize;
    if (total) *total = static_cast<uint64_t>(vs.f_blocks) * vs.f_frsize;
    if (freeTotal) *freeTotal = static_cast<uint64_t>(vs.f_bfree) * vs.f_frsize;
    return true;
}

bool ReadAll(const QString& path, QByteArray& out, int* error)
{
    QFile f(path);
    // QFile does not hand back an errno here, so the code is inferred: a path that exists counts
    // as denied, any other as not found.
    if (!f.open(QIODevice::ReadOnly)) return fail(error, Exists(path) ? EACCES : ENOENT);
    out = f.readAll();
    // `out` has been replaced by this point, so after a read error it no longer holds its former
    // contents.
    if (f.error() != QFileDevice::NoError) return fail(error, EIO);
    return ok(error);
}

bool WriteAllAtomic(const QString& path, const QByteArray& bytes, int* error)
{
    return SaveBytes(path, bytes, SafeSave::kKeepMode, error);
}

}  // namespace FileSystem
