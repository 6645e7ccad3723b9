// Loading and saving an engine object as a file of its own: plain, inside a
// one-entry zip container, or password-enciphered (qem_base_cipher.cpp).
// The target is never written in place: the new file is finished under a
// temporary name of its own, flushed and renamed over the target, so a
// failure or a crash at any step leaves the previous file at its path. A
// numbered backup is a second name of the previous file, made before the
// rename: the path is never without a whole file.

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QtCore/QFile>

#include <ctime>
#include <new>

#include "engine/base/qem_base.h"
#include "engine/base/qem_notify.h"
#include "engine/base/qem_file_header.h"
#include "platform/core/crt_format.h"
#include "platform/core/safe_save.h"
#include "util/core/zu_file.h"
#include "util/core/zu_long_work.h"
#include "util/core/zu_native_path.h"
#include "util/core/zu_path.h"
#include "util/core/zu_unzip.h"

namespace {

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// A one-entry zip archive: ".xxZZ" (longer than three characters with the
// dot, ending in ZZ) or ".ATAV".
bool IsZipPath(const QString& path)
{
    QString extension;
    ZuPath::Split(path, nullptr, nullptr, nullptr, &extension);
    const QString upper = extension.toUpper();
    return (upper.size() > 3 && upper.endsWith(u"ZZ")) || upper == u".ATAV";
}

QString NativeOf(const QString& path) { return QFile::decodeName(ZuNativeName(ZuPath::ToLongPath(path))); }

// The entry name of a zip container's one entry: an ".ATAV" container
// names it after the work copy ("name-.ext"); a ".xxZZ" one after itself.
QString ZipEntryName(const QString& path)
{
    QString name, extension;
    ZuPath::Split(path, nullptr, nullptr, &name, &extension);
    return extension.toUpper() == u".ATAV" ? name + u'-' + extension : QString();
}

// Network sources: only https, and only where the caller named one itself.
bool IsRefusedAddress(const QString& path)
{
    const int scheme = ZuPath::UrlScheme(path);
    if (scheme == 3) return true;  // ftp: plain text on the wire
    if (scheme == 2) return !path.startsWith(u"https:", Qt::CaseInsensitive);
    return false;
}

// What Linux keeps of a file's security: its mode bits, owner and POSIX
// access-control list (an extended attribute). The auditing list of the
// Windows original has no counterpart.
struct FileSecurity {
    bool present = false;
    struct stat st {};
    QByteArray acl;

    void Read(const QString& path)
    {
        const QByteArray native = ZuNativeName(path);
        if (native.isEmpty() || ::stat(native.constData(), &st) != 0) return;
        present = true;
        const ssize_t n = ::getxattr(native.constData(), "system.posix_acl_access", nullptr, 0);
        if (n > 0) {
            acl.resize(n);
            if (::getxattr(native.constData(), "system.posix_acl_access", acl.data(),
                           static_cast<size_t>(n)) != n)
                acl.clear();
        }
    }

    void Apply(const QString& path) const
    {
        if (!present) return;
        const QByteArray native = ZuNativeName(path);
        if (native.isEmpty()) return;
        // Owner first: chown clears set-id bits that chmod then restores.
        // Failing to give the file away (not root) is not an error.
        [[maybe_unused]] const int owned = ::chown(native.constData(), st.st_uid, st.st_gid);
        ::chmod(native.constData(), st.st_mode & 07777);
        if (!acl.isEmpty())
            ::setxattr(native.constData(), "system.posix_acl_access", acl.constData(),
                       static_cast<size_t>(acl.size()), 0);
    }
};

}  // namespace

int QemBase::Load(const QString& path, int* code, ZuProgress* progress)
{
    if (path.isEmpty() || IsRefusedAddress(path)) {
        QemSetCode(code, kQemIoCannotRead);
        return 0;
    }
    std::unique_ptr<CFile> file;
    if (IsZipPath(path)) {
        ZuUnzip unzip;
        file = unzip.ReadToMemory(path);
    }
    if (!file) file = ZuFile::LoadToMemory(path);
    if (!file) {
        QemSetCode(code, kQemIoCannotRead);
        return 0;
    }

    ioPath_ = path;
    backupNumber_ = static_cast<int>(ZuPath::GetNumberSuffix(path));

    // Objects made and changed while the file is read report nothing.
    ProgressLevelScope silent(0);
    int result = 0;
    try {
        result = ReadEncryptedFile(file.get(), password_, 0, code, progress);
        if (result == kEncNoPassword) QemSetCode(code, kQemIoNoPassword);
        if (result < 0) return 0;
        if (result == 0) {
            file->SeekToBegin();
            result = ReadBinary(file.get(), code, progress);
            if (result == 0) return 0;
        }
    } catch (...) {
        return QemIoFailure(code, kQemIoReadError, kQemIoDamaged);
    }

    SetLoadedTime(Now());
    file.reset();
    const QString stripped = ZuPath::StripNumber(path);
    SetPathName(&stripped);
    SetFileStamp(&path);
    return 1;
}

int QemBase::SaveAs(const QString& path, int* code, ZuProgress* progress)
{
    return Save(path, nullptr, 0, code, progress);
}

int QemBase::Save(const QString& path, uint32_t* backup, int flags, int* code, ZuProgress* progress)
{
    if (path.isEmpty()) {
        QemSetCode(code, kQemIoNoPath);
        return 0;
    }
    const int lockMode = lockMode_;
    const bool zip = IsZipPath(path);
    if (backup && *backup == 0) *backup = ZuPath::NextGenerationNumber(path);

    // The new file, or the work copy a zip container is built from, is
    // written beside the target: a save killed part-way leaves it where the
    // next save of the target removes it, and what the object stores
    // relative to the file it writes (GetLoadedPath) is relative to the
    // target's own folder.
    FileSystem::SafeSave save;
    const QString temporary = save.Begin(NativeOf(path)) ? save.TemporaryPath() : QString();
    if (temporary.isEmpty()) {
        QemSetCode(code, kQemIoNoPath);
        return 0;
    }
    ioPath_ = temporary;

    const int written = (flags & 1) ? WriteEncryptedFile(temporary, flags, code, progress)
                                    : WriteFile(temporary, flags, code, progress);
    if (!written) {
        Lock(lockMode);
        return 0;
    }
    SetSavedTime(Now());
    Unlock();

    const bool targetExists = ZuPath::FileExists(path) != 0;
    FileSecurity security;
    if (targetExists) security.Read(path);

    // The old file keeps its path until the new one replaces it; its backup
    // is made just before that. A failure leaves everything as it was.
    const QString backupName =
        (backup && targetExists) ? NativeOf(ZuPath::MakeNumberedName(path, *backup, false)) : QString();
    const bool moved =
        zip ? ZuUnzip::ZipFile(temporary, path, backupName, ZipEntryName(path)) : save.Commit(backupName);
    if (!moved) {
        QemSetCode(code, kQemIoCannotMove);
        Lock(lockMode);  // the unchanged file under the object's own path
        return 0;
    }

    ClearModified();
    SetPathName(&path);
    SetFileStamp(&path);
    security.Apply(path);
    if (!workPath_.isEmpty()) {
        ZuPath::DeleteFile(workPath_, 0);
        workPath_.clear();
    }
    Lock(lockMode);
    return 1;
}

int QemBase::SaveWorkFile(const QString* path, int* code, ZuProgress* progress)
{
    const QString target = (path && !path->isEmpty()) ? *path : workPath_;
    if (target.isEmpty()) {
        QemSetCode(code, kQemIoNoPath);
        return 0;
    }
    FileSystem::SafeSave save;
    if (!save.Begin(NativeOf(target))) {
        QemSetCode(code, kQemIoNoPath);
        return 0;
    }
    if (!WriteFile(save.TemporaryPath(), 0, code, progress)) return 0;
    // One rename replaces the previous copy: it is never deleted first.
    if (!save.Commit()) {
        QemSetCode(code, kQemIoCannotMove);
        return 0;
    }
    if (target != workPath_) {
        if (!workPath_.isEmpty()) ZuPath::DeleteFile(workPath_, 0);
        workPath_ = target;
    }
    return 1;
}

int QemBase::WriteFile(const QString& path, int flags, int* code, ZuProgress* progress)
{
    if (flags & 1) return WriteEncryptedFile(path, flags, code, progress);
    if (path.isEmpty()) {
        QemSetCode(code, kQemIoNoPath);
        return 0;
    }
    const bool existed = ZuPath::FileExists(path) != 0;
    std::unique_ptr<ZuFile> file = ZuFile::CreateNewRetry(path);
    if (!file) {
        QemSetCode(code, kQemIoNoPath);
        return 0;
    }
    // An existing file is replaced only when Close commits the new one;
    // Abort leaves it as it was.
    bool ok = false;
    try {
        ok = WriteBinary(file.get(), code, progress) != 0;
        if (ok) file->Close();
    } catch (const CFileException&) {
        QemSetCode(code, kQemIoWriteError);
        ok = false;
    } catch (const std::bad_alloc&) {
        QemSetCode(code, kQemIoWriteError);
        ok = false;
    }
    if (ok) return 1;
    file->Abort();
    file.reset();
    if (!existed) ZuPath::DeleteFile(path, 0);
    return 0;
}

int QemBase::LoadDeferred(int, ZuProgress* progress)
{
    if (loadState_ != 1) return 0;
    QString path = GetPathName();
    if (path.isEmpty()) return 0;
    QemBase* project = GetProjectObject();
    if (project) {
        QString base = project->GetPathName();
        if (base.isEmpty()) base = project->GetLoadedPath();
        path = ZuPath::LocateFile(path, base);
    }
    // A member named by a project file is never fetched from the network.
    if (ZuPath::UrlScheme(path) == 2 || ZuPath::UrlScheme(path) == 3) return 0;

    int result;
    {
        // A progress object shows the load itself.
        const ZuLongWork work(progress, progress ? 0 : ZuLongWork::kCursor);
        loadState_ = 3;
        result = Load(path, nullptr, progress);
    }
    if (result) {
        loadState_ = 2;
        const QString key = QStringLiteral("@ReadInfo");
        SetKeyPair(&key, nullptr);
    } else {
        loadState_ = 1;
    }
    return result;
}
