/*
 * Marks a live copy with an flock that the kernel drops when the process ends, however it ends.
 * Register takes the lock and keeps it through the open descriptor in fd_, where -1 means not
 * registered. CountCopies probes the other files' locks, and Release gives the place up.
 */
#include "app/shell/single_instance.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/core/zu_path.h"

SingleInstanceGuard::SingleInstanceGuard(const QString& name, const QString& base)
{
    QString root = base;
    if (root.isEmpty()) root = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (root.isEmpty()) root = ZuPath::TempFolder();
    if (!root.endsWith(u'/')) root += u'/';
    folder_ = root + name + u'/';
}

SingleInstanceGuard::~SingleInstanceGuard() { Release(); }

bool SingleInstanceGuard::Register()
{
    if (fd_ >= 0) return true;
    // Only this user's copies count: the folder is the user's alone.
    const QByteArray folder = QFile::encodeName(folder_);
    // EEXIST is the normal case for a second copy. Only the last level is made, so the root must
    // already exist.
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return false;
    // One file per guard, so guards of one process count apart too.
    static int sequence = 0;
    // Process 4242 gets "4242-1.lock", then "4242-2.lock"; CountCopies finds them by the suffix.
    ownFile_ = folder_ + QStringLiteral("%1-%2.lock").arg(::getpid()).arg(++sequence);
    const QByteArray path = QFile::encodeName(ownFile_);
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return false;
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

int SingleInstanceGuard::CountCopies() const
{
    int count = 0;
    const QStringList files = QDir(folder_).entryList({QStringLiteral("*.lock")}, QDir::Files);
    for (const QString& name : files) {
        const QString path = folder_ + name;
        if (path == ownFile_ && fd_ >= 0) {
            ++count;
            continue;
        }
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        // A file removed since the listing is not counted.
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: a copy that has ended.
            ::unlink(native.constData());
            ::flock(fd, LOCK_UN);
        } else {
            ++count;
        }
        ::close(fd);
    }
    return count;
}

void SingleInstanceGuard::Release()
{
    // Makes a second call harmless, such as the destructor's after an explicit Release. Unlinking
    // comes before closing, so the name is gone before the lock is.
    if (fd_ < 0) return;
    ::unlink(QFile::encodeName(ownFile_).constData());
    ::close(fd_);
    fd_ = -1;
}
