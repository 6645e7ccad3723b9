/*
 * Fills a locked work folder beside a target and then puts it in the target's place, keeping
 * entries of the old folder that the new one lacks. Begin must succeed first; the caller then
 * writes under WorkPath() and calls Commit, which renames, swaps or, as a last resort, moves the
 * files singly. The work path, the lock descriptor and the committed flag link these steps, and
 * the destructor reads them to clear up an unfinished build. The lock separates a live build from
 * a killed one, since the kernel drops it when the process ends. The helpers report through errno,
 * which the methods turn into messages.
 */
#include "app/tools/sample_chart/sample_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "platform/core/safe_save.h"

namespace {

using FileSystem::CheckSaveStep;
using FileSystem::SaveStep;

constexpr char kMarker[] = ".kivnew-";
constexpr int kRandomChars = 6;  // mkdtemp's XXXXXX

// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".". Both "/" and "." give themselves,
// and MakeFolders relies on that to end its recursion.
QByteArray ParentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray NameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

QByteArray Join(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// For the target "data" the prefix "data.kivnew-" has 4 + 8 = 12 characters, so a match has
// exactly 18, the last six letters or digits. The strict test matters because Begin may delete
// what matches.
bool IsWorkName(const QByteArray& name, const QByteArray& targetName)
{
    // sizeof counts the closing NUL of the marker, hence the minus one.
    const qsizetype prefix = targetName.size() + qsizetype(sizeof kMarker - 1);
    if (name.size() != prefix + kRandomChars || !name.startsWith(targetName + kMarker)) return false;
    for (qsizetype i = prefix; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

QString ErrorText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The errno of a step the test hook fails, else of the call.
int StepThen(SaveStep step, const std::function<bool()>& call)
{
    // A hook error returns before the call runs, so the step leaves no trace on disk. A failed
    // call with errno 0 becomes EIO, because 0 would read as success to the callers.
    if (const int err = CheckSaveStep(step)) return err;
    return call() ? 0 : (errno ? errno : EIO);
}

// remove() unlinks files and links and takes away empty folders. A nonzero result stops the walk
// at the first entry that stays.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path) == 0 ? 0 : -1;
}

int OpenFolder(const char* path, const struct stat* st, int type, struct FTW*)
{
    // Deleting an entry needs write and search permission on the folder holding it, so 0555
    // becomes 0755 here. A failed chmod does not stop the walk; the removal that follows shows
    // whether it mattered.
    if (type == FTW_D && (st->st_mode & S_IRWXU) != S_IRWXU) ::chmod(path, (st->st_mode & 07777) | S_IRWXU);
    return 0;
}

// Removes a tree without following the links inside it; its folders are
// opened up first (a read-only data folder swapped out is one).
bool RemoveTree(const QByteArray& path)
{
    ::nftw(path.constData(), OpenFolder, 16, FTW_PHYS);
    // FTW_DEPTH visits the contents before their folder, which is then empty when its turn comes.
    // The 16 limits the folders nftw holds open at once, not the depth of the tree. A path that is
    // already gone counts as removed.
    return ::nftw(path.constData(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0 || errno == ENOENT;
}

// A work folder that no live build holds goes.
bool RemoveIfStale(const QByteArray& path)
{
    // With O_NOFOLLOW a link that happens to bear a work name is not opened, and so it stays.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    struct stat held, named;
    // A live build holds the lock, and LOCK_NB makes this attempt fail at once instead of waiting
    // for it. The inode comparison then proves that the path still names the locked folder:
    // between the open and the lock, its build may have swapped it into place and left another
    // folder under this name. The lock is kept until the removal is over.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
        ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        removed = RemoveTree(path);
    ::close(fd);
    return removed;
}

bool CopyFile(const QByteArray& from, const QByteArray& to, const struct stat& st)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL refuses a name that already exists, so a copy cannot overwrite a file that is there.
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    bool ok = out >= 0;
    char buf[1 << 16];
    while (ok) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        // An interrupted read leaves ok true and is tried again; any other error ends the loop
        // through its condition.
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        // A write may take less than it was given: if 40000 of 65536 bytes go out, the next round
        // sends the remaining 25536 from offset 40000. An interrupted write leaves done where it
        // was.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buf + done, size_t(n - done));
            if (w < 0)
                ok = errno == EINTR;
            else
                done += w;
        }
    }
    if (ok) {
        // The copy takes over the access and modification times, as a second name of the file
        // would have shown them.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
        // The old file goes with the old folder: its copy is on disk first.
        ok = ::fsync(out) == 0 || errno == EINVAL;
    }
    // The close and unlink calls below can change errno, so the cause of the failure is saved
    // first.
    const int err = errno;
    ::close(in);
    if (out >= 0 && ::close(out) != 0) ok = false;
    if (!ok) {
        // Only a file this call created is removed. When the open itself failed, for example
        // because the name existed, whatever is there stays.
        if (out >= 0) ::unlink(to.constData());
        errno = err ? err : EIO;
    }
    return ok;
}

// Gives every entry of `from` that `to` lacks a place in `to`: files as
// second names (a copy where the file system has no links), folders made
// anew and filled the same way, links as links. False (errno set, `failed`
// the entry) on the first entry that cannot be carried.
bool CarryOver(const QByteArray& from, const QByteArray& to, QByteArray& failed)
{
    DIR* dir = ::opendir(from.constData());
    if (!dir) {
        failed = from;
        return false;
    }
    bool ok = true;
    while (ok) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells the two apart.
        errno = 0;
        const struct dirent* e = ::readdir(dir);
        if (!e) {
            ok = errno == 0;
            if (!ok) failed = from;
            break;
        }
        const QByteArray name(e->d_name);
        if (name == "." || name == "..") continue;
        const QByteArray source = Join(from, name), target = Join(to, name);
        struct stat st;
        // lstat also finds a link whose destination is missing, so such a name counts as taken
        // too.
        if (::lstat(target.constData(), &st) == 0) continue;  // the builder's own file
        if (::lstat(source.constData(), &st) != 0) continue;  // gone meanwhile
        int err = 0;
        if (S_ISDIR(st.st_mode)) {
            // Writable while it is filled; its own permissions after.
            err = StepThen(SaveStep::Write,
                           [&] { return ::mkdir(target.constData(), (st.st_mode & 07777) | S_IRWXU) == 0; });
            // The deeper call has already set `failed` to the exact entry, so this branch leaves
            // the loop before the code below can overwrite it with the folder's name.
            if (!err && !CarryOver(source, target, failed)) {
                errno = errno ? errno : EIO;
                ok = false;
                break;
            }
            if (!err) {
                ::chmod(target.constData(), st.st_mode & 07777);
                // Its entries are the only names the user's files keep once
                // the old folder goes: on disk before the swap.
                err = StepThen(SaveStep::SyncFolder,
                               [&] { return FileSystem::SyncFolderOf(QFile::decodeName(target + "/.")); });
            }
        } else if (S_ISREG(st.st_mode)) {
            // A second name shares the inode, so content, permissions and times stay as they are,
            // and deleting the old name later does not touch the data. Any failure to link leads
            // to the copy, whose errno is then the one reported.
            err = StepThen(SaveStep::Write, [&] {
                return ::link(source.constData(), target.constData()) == 0 || CopyFile(source, target, st);
            });
        } else if (S_ISLNK(st.st_mode)) {
            err = StepThen(SaveStep::Write, [&] {
                // The spare byte reveals a link that grew after lstat. For "usermarks.uxml"
                // st_size is 14 and the buffer 15: a result of 14 is complete, while 15 may be cut
                // short and is refused. readlink adds no NUL, hence the truncate.
                QByteArray link(static_cast<qsizetype>(st.st_size) + 1, '\0');
                const ssize_t n = ::readlink(source.constData(), link.data(), size_t(link.size()));
                if (n < 0 || n >= link.size()) return false;
                link.truncate(n);
                return ::symlink(link.constData(), target.constData()) == 0;
            });
        }
        // Sockets, pipes and devices have no content to carry.
        if (err) {
            failed = source;
            errno = err;
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

// mkdir -p with the errno of the step that failed (QDir::mkpath keeps none).
bool MakeFolders(const QByteArray& path)
{
    struct stat st;
    // stat follows links, so a link to a folder serves as a folder.
    if (::stat(path.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT) return false;
    // With only "/a" present, "/a/b/c" recurses up to "/a" and then makes "/a/b" and "/a/b/c" on
    // the way back.
    const QByteArray parent = ParentOf(path);
    if (parent != path && !MakeFolders(parent)) return false;
    // EEXIST means that another process made the folder after the check above, which is just as
    // good.
    return ::mkdir(path.constData(), 0777) == 0 || errno == EEXIST;
}

// A umask of 022 gives 0755, one of 077 gives 0700. The value is needed because mkdtemp makes its
// folder 0700 whatever the umask would allow.
mode_t NewFolderMode()
{
    // The tool runs one thread here: reading the umask by setting it is safe.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0777 & ~mask;
}

}  // namespace

// The path is made absolute at once, so a later change of the current folder does not move the
// target. cleanPath also drops a trailing slash, without which NameOf would be empty and the
// marker would land inside the target.
SampleFolder::SampleFolder(const QString& target)
    : target_(
          QDir::cleanPath(QDir::isAbsolutePath(target) ? target : QDir::current().absoluteFilePath(target)))
{
    nativeTarget_ = QFile::encodeName(target_);
}

SampleFolder::~SampleFolder()
{
    // The removal comes before the close, so the folder stays locked against other builds while it
    // is taken apart.
    if (!work_.isEmpty() && !committed_) RemoveTree(work_);
    if (lock_ >= 0) ::close(lock_);
}

QString SampleFolder::WorkPath() const { return QFile::decodeName(work_); }

bool SampleFolder::Fail(QString* error, const QString& text)
{
    if (error) *error = text;
    return false;
}

QStringList SampleFolder::WorkFolders(const QString& target)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(target));
    QStringList found;
    // QDir::Hidden matters for a target whose name starts with a dot, as its work folders then do
    // too. No lock is tried here, so the folder of a live build is listed as well.
    for (const QString& name : QDir(QFile::decodeName(ParentOf(native)))
                                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        if (IsWorkName(QFile::encodeName(name), NameOf(native))) found << name;
    return found;
}

bool SampleFolder::Begin(QString* error)
{
    // A target named by a link is the folder the link names.
    if (char* real = ::realpath(nativeTarget_.constData(), nullptr)) {
        // Without this, Commit would rename over the link itself instead of the folder behind it.
        // realpath fails for a target that does not exist yet, and the given path then stands.
        nativeTarget_ = real;
        std::free(real);
    }
    const QByteArray parent = ParentOf(nativeTarget_);
    if (!MakeFolders(parent))
        return Fail(error,
                    QStringLiteral("%1: the folder cannot be made (%2)").arg(target_, ErrorText(errno)));
    struct stat st;
    if (::stat(nativeTarget_.constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        return Fail(error, QStringLiteral("%1: not a folder").arg(target_));
    // An existing folder hands its permissions on to its successor.
    const mode_t mode = ::stat(nativeTarget_.constData(), &st) == 0 ? (st.st_mode & 07777) : NewFolderMode();

    const QByteArray targetName = NameOf(nativeTarget_);
    // A parent that cannot be listed just skips the clean-up; whether the build can go on is
    // decided by mkdtemp below.
    if (DIR* dir = ::opendir(parent.constData())) {
        while (const struct dirent* e = ::readdir(dir))
            if (IsWorkName(QByteArray(e->d_name), targetName)) RemoveIfStale(Join(parent, e->d_name));
        ::closedir(dir);
    }

    // Further attempts are for a folder lost to another build's clean-up. A hook error or a
    // failing mkdtemp ends the loop at once, with its errno kept for the message.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (const int err = CheckSaveStep(SaveStep::Create)) {
            errno = err;
            break;
        }
        QByteArray work = nativeTarget_ + kMarker + "XXXXXX";
        if (!::mkdtemp(work.data())) break;
        const int fd = ::open(work.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int rc = fd < 0 ? -1 : 0;
        while (rc == 0 && ::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) rc = -1;
        // Another build's clean-up may have taken the fresh folder before the
        // lock: then make another.
        struct stat mine, named;
        // The counterpart of the check in RemoveIfStale: the lock is worth something only if the
        // path still leads to the folder that was locked.
        if (rc == 0 && ::fstat(fd, &mine) == 0 && ::lstat(work.constData(), &named) == 0 &&
            mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
            // The members are set only after that check, so the destructor cannot remove a folder
            // this object does not hold.
            mode_ = mode;
            work_ = work;
            lock_ = fd;
            return true;
        }
        if (fd >= 0) ::close(fd);
    }
    const int err = errno;
    return Fail(
        error,
        QStringLiteral("%1: no work folder can be made beside it in %2 (%3); the folder is left as it was")
            .arg(target_, QFile::decodeName(parent), ErrorText(err)));
}

bool SampleFolder::Commit(const QString& keyFile, QString* error)
{
    if (work_.isEmpty() || committed_)
        return Fail(error, QStringLiteral("%1: nothing to put in place").arg(target_));
    // What the builder wrote, before anything of the old folder joins it.
    const QStringList written =
        QDir(WorkPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    const QString work = WorkPath();
    // The folder takes its permissions (the old folder's may be read-only)
    // only once every file is in.
    ::fchmod(lock_, mode_);
    // SyncFolderOf flushes the folder that holds the path it gets, so "/." is added to flush the
    // work folder itself and not its parent.
    int err =
        StepThen(SaveStep::SyncFolder, [&] { return FileSystem::SyncFolderOf(work + QStringLiteral("/.")); });
    if (err) return Fail(error, QStringLiteral("%1: not written (%2)").arg(target_, ErrorText(err)));

    struct stat st;
    if (::lstat(nativeTarget_.constData(), &st) != 0) {
        // rename replaces an empty folder but refuses one with entries. That refusal falls through
        // to the carrying and swapping below.
        err = StepThen(SaveStep::Rename,
                       [&] { return ::rename(work_.constData(), nativeTarget_.constData()) == 0; });
        if (!err) {
            // Set before the flush: if that fails, Commit returns false although the new folder is
            // in place, and the destructor must leave it alone.
            committed_ = true;
            work_.clear();
            if (!FileSystem::SyncFolderOf(QFile::decodeName(nativeTarget_)))
                return Fail(error,
                            QStringLiteral("%1: written, but the folder holding it could not be flushed "
                                           "to disk (%2)")
                                .arg(target_, ErrorText(errno)));
            return true;
        }
        // A folder of another build came first: replace it like any other.
        if (err != EEXIST && err != ENOTEMPTY)
            return Fail(error, QStringLiteral("%1: not put in place (%2)").arg(target_, ErrorText(err)));
    } else if (!S_ISDIR(st.st_mode)) {
        return Fail(error, QStringLiteral("%1: not a folder").arg(target_));
    }

    // The target's mode may be 0555, which would bar new entries, so the work folder is opened to
    // its owner while CarryOver runs and gets mode_ back afterwards.
    QByteArray failed;
    ::fchmod(lock_, S_IRWXU);
    if (!CarryOver(nativeTarget_, work_, failed))
        return Fail(error,
                    QStringLiteral("%1: %2 cannot be kept in the new folder (%3); nothing was replaced")
                        .arg(target_, QFile::decodeName(failed), ErrorText(errno)));
    ::fchmod(lock_, mode_);
    // The first flush did not cover the names just carried over, so the folder is flushed again
    // before it replaces the old one.
    err =
        StepThen(SaveStep::SyncFolder, [&] { return FileSystem::SyncFolderOf(work + QStringLiteral("/.")); });
    if (err) return Fail(error, QStringLiteral("%1: not written (%2)").arg(target_, ErrorText(err)));

    err = StepThen(SaveStep::Rename, [&] {
        // The exchange is atomic: at no moment is the target's name absent or the folder behind it
        // half filled.
        return ::renameat2(AT_FDCWD, work_.constData(), AT_FDCWD, nativeTarget_.constData(),
                           RENAME_EXCHANGE) == 0;
    });
    // These errors are taken to mean that the exchange is not supported here; others are reported
    // as failures with the target unchanged.
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP)
        return ReplaceFileByFile(written, keyFile, error);
    if (err) return Fail(error, QStringLiteral("%1: not replaced (%2)").arg(target_, ErrorText(err)));
    // The work folder's name now holds the old folder: it goes, and when it
    // cannot, the next build removes it (nobody holds it).
    committed_ = true;
    // The lock follows the inode and is now on the folder in place, so the old one under the work
    // name is unlocked. Carried files survive this removal through their names in the new folder.
    RemoveTree(work_);
    work_.clear();
    if (!FileSystem::SyncFolderOf(QFile::decodeName(nativeTarget_)))
        return Fail(
            error, QStringLiteral("%1: replaced, but the folder holding it could not be flushed to disk (%2)")
                       .arg(target_, ErrorText(errno)));
    return true;
}

bool SampleFolder::ReplaceFileByFile(const QStringList& written, const QString& keyFile, QString* error)
{
    const QByteArray key = QFile::encodeName(keyFile);
    const QByteArray keyTarget = Join(nativeTarget_, key);
    // A key file that is already missing is no failure, so a build can follow one that stopped
    // part-way.
    int err =
        StepThen(SaveStep::Rename, [&] { return ::unlink(keyTarget.constData()) == 0 || errno == ENOENT; });
    if (err) return Fail(error, QStringLiteral("%1: not replaced (%2)").arg(target_, ErrorText(err)));
    // If the builder wrote "01.kiv", "a" and "b" and the key is "01.kiv", the order is "a", "b",
    // "01.kiv". A key the builder did not write is left out, as there would be nothing to move.
    QList<QByteArray> order;
    for (const QString& name : written)
        if (name != keyFile) order << QFile::encodeName(name);
    if (written.contains(keyFile)) order << key;
    for (const QByteArray& name : order) {
        err = StepThen(SaveStep::Rename, [&] {
            // Each rename replaces one file atomically. The user's entries are not in `written`;
            // they never left the target and need no move.
            return ::rename(Join(work_, name).constData(), Join(nativeTarget_, name).constData()) == 0;
        });
        if (err)
            return Fail(error,
                        QStringLiteral("%1: only partly replaced, %2 not moved in (%3); %4 is missing until "
                                       "the builder runs again")
                            .arg(target_, QFile::decodeName(name), ErrorText(err), keyFile));
    }
    if (!FileSystem::SyncFolderOf(QFile::decodeName(Join(nativeTarget_, key))))
        return Fail(error, QStringLiteral("%1: replaced, but the folder could not be flushed to disk (%2)")
                               .arg(target_, ErrorText(errno)));
    // committed_ stays false on purpose of the clean-up: the destructor then removes the work
    // folder with the second names still in it.
    return true;
}
