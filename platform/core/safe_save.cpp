/*
 * Replaces a file by filling a locked temporary in the same folder and renaming it over the
 * target. A SafeSave goes through Begin, Write and Commit, while Discard, which the destructor
 * also calls, drops an unfinished save. Begin locks the temporary and enters its name in a set
 * shared by the whole process; stale-file removal skips names in that set and files whose lock is
 * taken. Step runs before the main stages so that a hook can make them fail. FolderLock is
 * separate and serialises callers that read, change and rewrite a file.
 */
#include "platform/core/safe_save.h"

#include <QtCore/QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/core/system_error.h"

namespace FileSystem {

namespace {

constexpr char kMarker[] = ".kivnew-";
constexpr int kRandomChars = 6;  // mkstemp's XXXXXX

// Atomic because the hook can be set while other threads are saving.
std::atomic<int (*)(SaveStep)> g_stepHook{nullptr};

// 0, or the errno the hook wants this call to fail with.
int Step(SaveStep step)
{
    int (*hook)(SaveStep) = g_stepHook.load();
    return hook ? hook(step) : 0;
}

// Sets errno last, since the calls before it may change it, and returns false so that callers can
// return its result directly.
bool Fail(int* error, int err)
{
    const int code = SystemError::FromErrno(err);
    SystemError::SetLastError(code);
    if (error) *error = code;
    errno = err;
    return false;
}

// Native names of the temporaries this process is writing. Take `lock` for every access to
// `names`.
struct HeldSet {
    std::mutex lock;
    std::set<QByteArray> names;
};

HeldSet& Held()
{
    static HeldSet h;
    return h;
}

void Hold(const QByteArray& name, bool on)
{
    HeldSet& h = Held();
    std::lock_guard<std::mutex> g(h.lock);
    if (on)
        h.names.insert(name);
    else
        h.names.erase(name);
}

// "a.ini" gives ".", "/a.ini" gives "/" and "/x/a.ini" gives "/x".
QByteArray FolderOf(const QByteArray& native)
{
    const qsizetype slash = native.lastIndexOf('/');
    if (slash < 0) return ".";
    if (slash == 0) return "/";
    return native.left(slash);
}

QByteArray NameOf(const QByteArray& native) { return native.mid(native.lastIndexOf('/') + 1); }

// For the target "a.ini" a match has 5 + 8 + 6 = 19 characters, such as "a.ini.kivnew-Ab3xY9". The
// length is checked first, which keeps the comparison and the loop inside the name.
bool IsTemporaryName(const QByteArray& name, const QByteArray& targetName)
{
    const qsizetype prefix = targetName.size() + qsizetype(sizeof kMarker - 1);
    if (name.size() != prefix + kRandomChars || !name.startsWith(targetName)) return false;
    if (std::memcmp(name.constData() + targetName.size(), kMarker, sizeof kMarker - 1) != 0) return false;
    for (qsizetype i = prefix; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// The umask without changing it (umask(2) would race other threads).
mode_t CurrentUmask()
{
    // Read once, at the first call, so a later change of the umask is not seen. 022 stays when the
    // file cannot be opened or has no such line.
    static const mode_t mask = [] {
        mode_t m = 022;
        if (FILE* f = std::fopen("/proc/self/status", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, f))
                if (std::strncmp(line, "Umask:", 6) == 0) {
                    m = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8)) & 0777;
                    break;
                }
            std::fclose(f);
        }
        return m;
    }();
    return mask;
}

// Removes one candidate when nobody holds its lock. A save takes the lock
// right after making its temporary and checks afterwards that the name is
// still its own, so a temporary removed in between is simply made again.
bool RemoveIfStale(const QByteArray& path)
{
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a FIFO,
    // which S_ISREG then rejects.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    struct stat held, named;
    // The lock belongs to the open file, not to its name, so device and inode must show that the
    // name still leads to this file. The unlink comes before the close that gives up the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::lstat(path.constData(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        removed = ::unlink(path.constData()) == 0;
    ::close(fd);
    return removed;
}

int RemoveStale(const QByteArray& nativeTarget)
{
    const QByteArray folder = FolderOf(nativeTarget);
    const QByteArray targetName = NameOf(nativeTarget);
    if (targetName.isEmpty()) return 0;
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return 0;
    int removed = 0;
    while (struct dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (!IsTemporaryName(name, targetName)) continue;
        const QByteArray path = (folder == "/" ? folder : folder + '/') + name;
        {
            // Our own live saves are locked too, but a second descriptor of
            // this process would get the lock on a fresh open file.
            HeldSet& h = Held();
            std::lock_guard<std::mutex> g(h.lock);
            if (h.names.count(path)) continue;
        }
        if (RemoveIfStale(path)) ++removed;
    }
    ::closedir(dir);
    return removed;
}

// A rename changes the folder, not the file, so flushing the file alone does not make the new name
// durable.
bool SyncFolder(const QByteArray& nativePath)
{
    const int fd = ::open(FolderOf(nativePath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems cannot sync a folder (EINVAL); their renames are as
    // durable as they get.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

bool CopyInto(int in, int out)
{
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take fewer bytes than asked; the loop goes on from `done` until the whole
        // block is out.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buf + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += w;
        }
    }
}

// The target's content under `backup`: a second name of the same file, or
// where the file system has no hard links (or the backup name is taken) a
// flushed copy renamed into place. `created` tells whether the name is new.
bool KeepBackup(const QByteArray& target, const QByteArray& backup, bool& created)
{
    created = false;
    // A link is enough because Commit puts another file in the target's place and never writes
    // into the old one, whose content lives on under this name.
    if (::link(target.constData(), backup.constData()) == 0) {
        created = true;
        return true;
    }
    struct stat st;
    // When the name was already taken, `created` stays false, and Commit then leaves that backup
    // alone if its rename fails.
    created = ::lstat(backup.constData(), &st) != 0;
    const int in = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // Made beside the backup so that the final rename stays within one file system.
    QByteArray tmpl = backup + kMarker + "XXXXXX";
    const int out = ::mkostemp(tmpl.data(), O_CLOEXEC);
    bool ok = out >= 0 && ::fstat(in, &st) == 0 && CopyInto(in, out);
    if (ok) {
        ::fchmod(out, st.st_mode & 07777);
        // Times are set after the copying, since each write would change the modification time
        // again.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
        // Flushed before the rename, so the backup name does not lead to data that is not yet on
        // disk.
        ok = ::fsync(out) == 0;
    }
    const int err = errno;
    ::close(in);
    if (out >= 0 && ::close(out) != 0) ok = false;
    if (ok) ok = ::rename(tmpl.constData(), backup.constData()) == 0;
    if (!ok && out >= 0) ::unlink(tmpl.constData());
    if (!ok) {
        created = false;
        errno = err ? err : EIO;
    }
    return ok;
}

}  // namespace

void SetSaveStepHook(int (*hook)(SaveStep step)) { g_stepHook.store(hook); }

int CheckSaveStep(SaveStep step) { return Step(step); }

SafeSave::~SafeSave() { Discard(); }

bool SafeSave::Begin(const QString& target, int mode, int* error)
{
    // An object may be used again; an earlier save that was not committed is dropped here.
    Discard();
    if (target.isEmpty()) return Fail(error, ENOENT);
    QByteArray native = QFile::encodeName(target);
    struct stat st;
    if (followLinks_ && ::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // With the link resolved, the temporary is made in the real file's folder and the rename
        // replaces that file. realpath allocates the result, hence the free.
        if (char* real = ::realpath(native.constData(), nullptr)) {
            native = real;
            std::free(real);
        }
    }
    // A folder in the target's place makes the rename fail at the end.
    const bool exists = ::stat(native.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
    RemoveStale(native);
    if (const int err = Step(SaveStep::Create)) return Fail(error, err);
    // With a umask of 022 a new file gets 0666 & ~022 = 0644. mkostemp itself creates with 0600,
    // so the bits are set explicitly below.
    mode_t bits = mode >= 0 ? mode_t(mode) : (exists ? st.st_mode : (0666 & ~CurrentUmask()));
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Built anew for each attempt, because mkostemp overwrites the X characters.
        QByteArray tmpl = native + kMarker + "XXXXXX";
        const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
        if (fd < 0) return Fail(error, errno);
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        struct stat mine, named;
        // Between mkostemp and flock another process may have removed the file. The name is then
        // missing or leads to another inode, and the next attempt starts.
        if (rc == 0 && ::fstat(fd, &mine) == 0 && ::lstat(tmpl.constData(), &named) == 0 &&
            mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
            ::fchmod(fd, bits & 07777);
            fd_ = fd;
            target_ = target;
            nativeTarget_ = native;
            nativeTemporary_ = tmpl;
            temporary_ = QFile::decodeName(tmpl);
            Hold(tmpl, true);
            return true;
        }
        // Another process's clean-up took the fresh name first: make another.
        ::close(fd);
    }
    return Fail(error, EEXIST);
}

// Reports a failure only through errno. The hook is asked once per call, not once per write, and a
// size of 0 succeeds without writing.
bool SafeSave::Write(const char* data, qint64 size)
{
    if (fd_ < 0) return false;
    if (const int err = Step(SaveStep::Write)) {
        errno = err;
        return false;
    }
    while (size > 0) {
        const ssize_t w = ::write(fd_, data, size_t(size));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        size -= w;
    }
    return true;
}

bool SafeSave::Commit(const QString& backupPath, int* error)
{
    if (fd_ < 0) return Fail(error, EBADF);
    // The error is passed by value, because unlink and close in Discard may change errno.
    auto fail = [&](int err) {
        Discard();
        return Fail(error, err);
    };
    int err = Step(SaveStep::Sync);
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on an incomplete file.
    if (err || ::fsync(fd_) != 0) return fail(err ? err : errno);

    QByteArray backup;
    bool backupCreated = false;
    struct stat st;
    if (!backupPath.isEmpty() && ::stat(nativeTarget_.constData(), &st) == 0) {
        backup = QFile::encodeName(backupPath);
        err = Step(SaveStep::Backup);
        if (err || !KeepBackup(nativeTarget_, backup, backupCreated)) return fail(err ? err : errno);
    }
    err = Step(SaveStep::Rename);
    if (err || ::rename(nativeTemporary_.constData(), nativeTarget_.constData()) != 0) {
        err = err ? err : errno;
        if (backupCreated) ::unlink(backup.constData());
        return fail(err);
    }
    // The rename has happened: from here on the save has succeeded.
    Hold(nativeTemporary_, false);
    // With the names cleared and fd_ at -1, the destructor's Discard finds nothing to remove.
    nativeTemporary_.clear();
    temporary_.clear();
    ::close(fd_);
    fd_ = -1;
    // The results are ignored because the target is already replaced. The backup gets its own
    // flush, as it may be in another folder.
    if (Step(SaveStep::SyncFolder) == 0) SyncFolder(nativeTarget_);
    if (!backup.isEmpty()) SyncFolder(backup);
    if (error) *error = 0;
    return true;
}

// May be called repeatedly. The file is unlinked while its lock is still held and its name still
// in the set.
void SafeSave::Discard()
{
    if (!nativeTemporary_.isEmpty()) {
        ::unlink(nativeTemporary_.constData());
        Hold(nativeTemporary_, false);
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    nativeTemporary_.clear();
    temporary_.clear();
}

// Compares bytes, so the path must be spelled exactly as TemporaryPath gives it.
bool SafeSave::IsHeld(const QString& path)
{
    if (path.isEmpty()) return false;
    const QByteArray native = QFile::encodeName(path);
    HeldSet& h = Held();
    std::lock_guard<std::mutex> g(h.lock);
    return h.names.count(native) > 0;
}

int RemoveStaleTemporaries(const QString& target)
{
    return target.isEmpty() ? 0 : RemoveStale(QFile::encodeName(target));
}

bool IsSaveTemporaryOf(const QString& name, const QString& targetName)
{
    return IsTemporaryName(QFile::encodeName(name), QFile::encodeName(targetName));
}

bool SyncFolderOf(const QString& path) { return !path.isEmpty() && SyncFolder(QFile::encodeName(path)); }

bool SaveBytes(const QString& target, const QByteArray& bytes, int mode, int* error)
{
    SafeSave save;
    if (!save.Begin(target, mode, error)) return false;
    if (!save.Write(bytes)) {
        // Taken before Discard, which may change errno. Begin and Commit fill in `error`
        // themselves; Write does not.
        const int err = errno ? errno : EIO;
        save.Discard();
        return Fail(error, err);
    }
    return save.Commit(QString(), error);
}

FolderLock::FolderLock(const QString& path)
{
    if (path.isEmpty()) return;
    // The folder is locked, not the file: each save puts a new file under the name, and a lock on
    // the old one would not stop a process opening the new one.
    fd_ = ::open(FolderOf(QFile::encodeName(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    int rc;
    do {
        // Waits without a time limit. A thread that already holds this folder's lock through
        // another FolderLock would wait for itself.
        rc = ::flock(fd_, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FolderLock::~FolderLock()
{
    // Closing the descriptor releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace FileSystem
