/*
 * Drives one Linux file descriptor through opening, transfer, positioning and closing, and turns
 * errno values into the Windows codes callers compare against. Open works on local variables and
 * stores the descriptor, path and delete flag once its last check has passed, and the other
 * methods take a negative descriptor to mean closed. Errors are recorded through one helper, which
 * keeps the object's error field and the SystemError last error in step. Destruction, reopening
 * and move assignment all go through Close, which also carries out delete-on-close.
 */
#include "platform/core/disk_file.h"

#include <QtCore/QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>

#include "platform/core/file_system.h"
#include "platform/core/system_error.h"

namespace {

// Returns false so that a caller can record the error and leave in one statement. The field
// receives the converted code, not the errno value.
bool setError(int* out, int& member, int err)
{
    member = SystemError::FromErrno(err);
    SystemError::SetLastError(member);
    if (out) *out = member;
    return false;
}

}  // namespace

DiskFile::~DiskFile() { Close(); }

// The source is left with descriptor -1 and no delete flag, so its destructor neither closes the
// descriptor nor unlinks the file now owned here. A flock lock moves along, since it belongs to
// the open file and not to this object.
DiskFile::DiskFile(DiskFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      deleteOnClose_(std::exchange(other.deleteOnClose_, false)),
      error_(other.error_)
{
}

DiskFile& DiskFile::operator=(DiskFile&& other) noexcept
{
    // Without this test a self-assignment would close the descriptor it is about to take, and
    // unlink the file if it was marked for deletion.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        deleteOnClose_ = std::exchange(other.deleteOnClose_, false);
        error_ = other.error_;
    }
    return *this;
}

bool DiskFile::Open(const QString& path, Access access, Share share, Creation creation, uint32_t hints,
                    int* error)
{
    Close();
    // Cleared after Close(), so that a failure in closing the previous file is not mistaken for an
    // error of this open.
    error_ = 0;
    if (path.isEmpty()) return setError(error, error_, ENOENT);
    int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    switch (creation) {
        case Creation::OpenExisting:
            break;
        case Creation::CreateAlways:
            flags |= O_CREAT | O_TRUNC;
            break;
        case Creation::OpenAlways:
            flags |= O_CREAT;
            break;
        case Creation::CreateNew:
            flags |= O_CREAT | O_EXCL;
            break;
    }
    if (!(hints & kInheritable)) flags |= O_CLOEXEC;
    if (hints & kWriteThrough) flags |= O_DSYNC;
    // Truncation must wait for the share check, or a refused open would
    // already have emptied the other holder's file.
    bool truncate = (flags & O_TRUNC) != 0;
    flags &= ~O_TRUNC;
    QByteArray native = QFile::encodeName(path);
    // The mode matters just when a file is created, and the umask still applies: 0666 under umask
    // 022 gives 0644.
    int fd = ::open(native.constData(), flags, 0666);
    if (fd < 0) return setError(error, error_, errno);
    struct stat st;
    // POSIX lets a folder be opened for reading, so it has to be turned away here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return setError(error, error_, EACCES);
    }
    if (share != Share::DenyNone) {
        // LOCK_NB makes a conflict fail at once instead of waiting. The lock is kept until the
        // descriptor is closed; DenyRead and Exclusive both take LOCK_EX.
        int op = (share == Share::DenyWrite ? LOCK_SH : LOCK_EX) | LOCK_NB;
        if (::flock(fd, op) != 0) {
            // Saved first because close() may overwrite errno.
            int e = errno;
            ::close(fd);
            return setError(error, error_, e == EWOULDBLOCK ? EWOULDBLOCK : e);
        }
    } else {
        // Even a sharing opener must respect a holder that denies access:
        // a reader probes with a shared lock (refused by a deny-read or
        // exclusive holder), a writer with an exclusive one (refused by a
        // deny-write holder too), and drops it again.
        int probe = access == Access::Read ? LOCK_SH : LOCK_EX;
        if (::flock(fd, probe | LOCK_NB) != 0) {
            ::close(fd);
            return setError(error, error_, EWOULDBLOCK);
        }
        ::flock(fd, LOCK_UN);
    }
    if (truncate && ::ftruncate(fd, 0) != 0) {
        int e = errno;
        ::close(fd);
        return setError(error, error_, e);
    }
    if (hints & kSequential) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (hints & kRandom) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    // Up to here each failing exit closes the local descriptor itself; from here on Close() is
    // responsible for it.
    fd_ = fd;
    path_ = path;
    deleteOnClose_ = (hints & kDeleteOnClose) != 0;
    if (error) *error = 0;
    return true;
}

// Keeps reading until `count` bytes have arrived or the file ends, so a short result means end of
// file or an error part way. In the latter case the bytes already read are returned and the code
// is left in LastError().
int64_t DiskFile::Read(void* buffer, int64_t count)
{
    if (fd_ < 0) {
        setError(nullptr, error_, EBADF);
        return -1;
    }
    if (count <= 0) return 0;
    char* p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        // Linux moves at most slightly under 2 GiB per call, so large requests are split: 3 GiB
        // takes at least three rounds of 1 GiB.
        size_t chunk = static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30));
        ssize_t n = ::read(fd_, p + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            setError(nullptr, error_, errno);
            return done > 0 ? done : -1;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

int64_t DiskFile::Write(const void* buffer, int64_t count)
{
    if (fd_ < 0) {
        setError(nullptr, error_, EBADF);
        return -1;
    }
    if (count <= 0) return 0;
    const char* p = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        size_t chunk = static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30));
        ssize_t n = ::write(fd_, p + done, chunk);
        if (n < 0) {
            // A signal arrived before anything was written; the same chunk is tried again.
            if (errno == EINTR) continue;
            setError(nullptr, error_, errno);
            return done > 0 ? done : -1;
        }
        done += n;
    }
    return done;
}

int64_t DiskFile::Seek(int64_t offset, int origin)
{
    if (fd_ < 0) {
        setError(nullptr, error_, EBADF);
        return -1;
    }
    // Any origin other than 0 or 1 counts from the end.
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (r < 0) {
        setError(nullptr, error_, errno);
        return -1;
    }
    return r;
}

int64_t DiskFile::Position() const { return fd_ < 0 ? -1 : static_cast<int64_t>(::lseek(fd_, 0, SEEK_CUR)); }

int64_t DiskFile::Length() const
{
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

bool DiskFile::SetLength(int64_t length)
{
    if (fd_ < 0 || length < 0) return setError(nullptr, error_, fd_ < 0 ? EBADF : EINVAL);
    // Growing the file adds bytes that read as zero. The file position stays where it was, even if
    // it is now past the end.
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return setError(nullptr, error_, errno);
    return true;
}

bool DiskFile::Flush()
{
    if (fd_ < 0) return setError(nullptr, error_, EBADF);
    // fsync gives EINVAL for objects that cannot be synchronised, such as some special files; that
    // counts as success.
    if (::fsync(fd_) != 0 && errno != EINVAL) return setError(nullptr, error_, errno);
    return true;
}

bool DiskFile::GetTimes(FILETIME* creation, FILETIME* access, FILETIME* write) const
{
    if (fd_ < 0) return false;
    // The /proc link leads to the open file itself, so the times are right even if its name has
    // since been changed or removed.
    return FileSystem::GetTimes(QStringLiteral("/proc/self/fd/") + QString::number(fd_), creation, access,
                                write);
}

bool DiskFile::SetTimes(const FILETIME* access, const FILETIME* write)
{
    if (fd_ < 0) return false;
    return FileSystem::SetTimes(QStringLiteral("/proc/self/fd/") + QString::number(fd_), nullptr, access,
                                write);
}

bool DiskFile::Close()
{
    if (fd_ < 0) return true;
    bool good = ::close(fd_) == 0;
    if (!good) setError(nullptr, error_, errno);
    // Reset even after a failed close: Linux has released the number by then, and closing it again
    // could hit a descriptor opened elsewhere in the meantime.
    fd_ = -1;
    if (deleteOnClose_) ::unlink(QFile::encodeName(path_).constData());
    deleteOnClose_ = false;
    return good;
}
