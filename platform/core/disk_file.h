#pragma once
// An open disk file over a POSIX descriptor, with the open choices of the
// Windows file calls: access, sharing, creation and the buffering hints.
//
// Sharing is emulated with flock(): "deny write" takes a shared lock,
// "deny read" and "exclusive" an exclusive one, so programs that also lock
// (every copy of this program) are kept out. Locks on Linux are advisory:
// a program that does not lock is not stopped. A conflicting open fails
// with ERROR_SHARING_VIOLATION.
//
// Reads tell end of file (0) from an error (-1), and never throw; nothing
// here throws.

#include <cstdint>

#include <QtCore/QString>

#include "platform/core/value_types.h"

class DiskFile {
public:
    enum class Access { Read, Write, ReadWrite };
    enum class Share { DenyNone, DenyWrite, DenyRead, Exclusive };
    enum class Creation {
        OpenExisting,  // fail when missing
        CreateAlways,  // create or truncate
        OpenAlways,    // open or create
        CreateNew,     // fail when it exists
    };
    enum Hint : uint32_t {
        kNone = 0,
        kWriteThrough = 1,   // O_DSYNC
        kSequential = 2,     // posix_fadvise sequential
        kRandom = 4,         // posix_fadvise random
        kDeleteOnClose = 8,  // the name is removed when the file is closed
        kInheritable = 16,   // no O_CLOEXEC
    };

    DiskFile() = default;
    ~DiskFile();
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;
    DiskFile(DiskFile&& other) noexcept;
    DiskFile& operator=(DiskFile&& other) noexcept;

    // `path` is native. On failure returns false with a Windows error code
    // in *error and leaves the object closed.
    bool Open(const QString& path, Access access, Share share, Creation creation, uint32_t hints = kNone,
              int* error = nullptr);
    bool IsOpen() const { return fd_ >= 0; }
    const QString& path() const { return path_; }

    // Bytes read, 0 at end of file, -1 on error (error code in LastError()).
    int64_t Read(void* buffer, int64_t count);
    // Bytes written (all of them unless the disk is full), -1 on error.
    int64_t Write(const void* buffer, int64_t count);
    // origin 0 begin, 1 current, 2 end; the new position or -1 (a negative
    // position is refused and the position kept).
    int64_t Seek(int64_t offset, int origin);
    int64_t Position() const;
    int64_t Length() const;
    bool SetLength(int64_t length);
    bool Flush();
    bool GetTimes(FILETIME* creation, FILETIME* access, FILETIME* write) const;
    bool SetTimes(const FILETIME* access, const FILETIME* write);
    // Closes; false when the last write-back failed.
    bool Close();
    int LastError() const { return error_; }

private:
    int fd_ = -1;
    QString path_;
    bool deleteOnClose_ = false;
    int error_ = 0;
};
