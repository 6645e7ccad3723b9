#pragma once
// File-system operations at the operating-system boundary. Paths here are
// native (see NativePath for stored Windows paths). Failures are false or
// empty results; the reason, when asked for, is a Windows error code
// (SystemError) so that callers written against those codes keep working.

#include <cstdint>
#include <vector>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "platform/core/value_types.h"

namespace FileSystem {

struct FileInfo {
    QString name;  // last component
    bool isDirectory = false;
    bool readOnly = false;  // no write permission for the owner
    bool hidden = false;    // a name starting with '.'
    uint64_t size = 0;
    // Creation is the birth time where the file system keeps one, else the
    // last write (Linux file systems often have none).
    FILETIME creationTime;
    FILETIME accessTime;
    FILETIME writeTime;
};

bool Stat(const QString& path, FileInfo& out, int* error = nullptr);
bool Exists(const QString& path);
bool IsDirectory(const QString& path);

bool GetTimes(const QString& path, FILETIME* creation, FILETIME* access, FILETIME* write,
              int* error = nullptr);
// Creation time cannot be set on Linux and is ignored; null keeps a time.
bool SetTimes(const QString& path, const FILETIME* creation, const FILETIME* access, const FILETIME* write,
              int* error = nullptr);

bool CreateDirectory(const QString& path, int* error = nullptr);
// Creates missing parents too; true when the folder exists afterwards.
bool CreateDirectories(const QString& path);

// unlink; false for a folder. A file without write permission is refused
// (ERROR_ACCESS_DENIED) as Windows refuses a read-only file, unless
// `force` clears the read-only state first.
bool DeleteFile(const QString& path, bool force = false, int* error = nullptr);
bool SetReadOnly(const QString& path, bool readOnly);

// MoveFileEx with copying allowed and an existing target replaced: rename,
// or across file systems copy to a temporary file beside the target, flush
// it to disk, rename it over the target and remove the source.
bool MoveReplace(const QString& from, const QString& to, int* error = nullptr);
// Copies a file (CopyFile): through a temporary file beside the target.
bool CopyFile(const QString& from, const QString& to, bool failIfExists, int* error = nullptr);
// The desktop trash (freedesktop.org); false when there is none.
bool MoveToTrash(const QString& path);

// Windows wildcard rules: '*' and '?', without regard to case; "*.*"
// matches every name, "name.*" also matches "name", a pattern ending in
// '.' matches names without an extension.
bool WildcardMatch(QStringView pattern, QStringView name);
// FindFirstFile/FindNextFile over a pattern whose last component may hold
// wildcards ("/data/*.kiv"); "." and ".." are never listed. Unsorted.
std::vector<FileInfo> Find(const QString& pattern);

// The process's private temporary folder (mode 0700, created on first use
// under the system temp folder and removed when the process ends), with a
// trailing '/'.
QString TempDirectory();
// Creates a new empty file with a name no other process can predict
// (mkstemp semantics: O_CREAT|O_EXCL, mode 0600) in `folder` (empty: the
// private temp folder): prefix + random part + suffix. Empty on failure.
QString CreateTempFile(const QString& prefix = QStringLiteral("QEM"),
                       const QString& suffix = QStringLiteral(".tmp"), const QString& folder = QString());
// Whether the path lies in the private temp folder or the system temp folder.
bool IsInTempDirectory(const QString& path);

// The running program's path (GetModuleFileName of the program).
QString ModuleFilePath();

// GetDiskFreeSpaceEx on the file system holding the path.
bool DiskSpace(const QString& path, uint64_t* freeToUser, uint64_t* total, uint64_t* freeTotal);

// Whole-file reads and writes (QFile), for small files.
bool ReadAll(const QString& path, QByteArray& out, int* error = nullptr);
// Atomic: temporary file beside the target, flushed, then renamed.
bool WriteAllAtomic(const QString& path, const QByteArray& bytes, int* error = nullptr);

}  // namespace FileSystem
