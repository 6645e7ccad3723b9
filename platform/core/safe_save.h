#pragma once
// The one way every writer replaces a file. The new content goes to a
// temporary "<target>.kivnew-XXXXXX" beside the target (unique per save,
// locked while it is written), is flushed to disk, renamed over the target,
// and the folder is flushed too: after a crash or a power cut the path holds
// either the whole old file or the whole new one, never a mixture and never
// nothing. Temporaries left behind by a killed save are removed by the next
// save of the same target (only those no live process holds).
//
// FileLock is the advisory lock across processes that read-modify-write
// cycles (settings files) take, so that two running copies of the program
// do not lose each other's changes.

#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace FileSystem {

// The file calls of a save, in order. A hook set with SetSaveStepHook is
// called before each; tests use it to stop or fail a save at every step.
enum class SaveStep { Create, Write, Sync, Backup, Rename, SyncFolder };
// The hook answers 0 to go on or an errno value that the call then fails
// with. Null removes it.
void SetSaveStepHook(int (*hook)(SaveStep step));
// The hook's answer for a file call of a writer that replaces more than one
// file (a folder written as a whole), so tests reach its steps too.
int CheckSaveStep(SaveStep step);

class SafeSave {
public:
    // Permission bits for Begin: those of the existing target (new files:
    // 0666 less the process's umask, as a plain create would give).
    static constexpr int kKeepMode = -1;

    SafeSave() = default;
    ~SafeSave();  // an uncommitted temporary is removed
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // A target that is a symbolic link is followed by default: the file it
    // names is replaced and the link stays (settings kept elsewhere by
    // link). Off, the link itself is replaced and never followed (for names
    // that come from outside).
    void SetFollowLinks(bool follow) { followLinks_ = follow; }
    // Removes stale temporaries of the target and makes a new, empty, locked
    // one. `mode` is kKeepMode or permission bits. False (errno set, error a
    // system error code) when the folder cannot take one.
    bool Begin(const QString& target, int mode = kKeepMode, int* error = nullptr);
    bool IsActive() const { return fd_ >= 0; }
    // The temporary's descriptor (owned here) and its path. Other code may
    // write the temporary by name or through a duplicate descriptor.
    int Handle() const { return fd_; }
    const QString& TemporaryPath() const { return temporary_; }
    const QString& Target() const { return target_; }

    // Appends to the temporary; false (and the save is lost) on any error.
    bool Write(const char* data, qint64 size);
    bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }

    // Flushes the temporary, keeps the target's current content under
    // `backupPath` when one is given and the target exists (a hard link, or
    // a copy where links are not possible), renames the temporary over the
    // target and flushes the folder. On failure the target is untouched, a
    // backup made here is removed again and so is the temporary.
    bool Commit(const QString& backupPath = QString(), int* error = nullptr);
    // Removes the temporary; the target is untouched.
    void Discard();

    // Whether the path is a temporary that this process is writing now
    // (file classes write such a path in place rather than through a
    // temporary of its own).
    static bool IsHeld(const QString& path);

private:
    QString target_;
    QString temporary_;
    QByteArray nativeTarget_;
    QByteArray nativeTemporary_;
    int fd_ = -1;
    bool followLinks_ = true;
};

// Removes "<target>.kivnew-XXXXXX" files that no live process holds;
// returns how many.
int RemoveStaleTemporaries(const QString& target);
// Whether `name` (a file name without folder) is a temporary of a save of
// `targetName`.
bool IsSaveTemporaryOf(const QString& name, const QString& targetName);

// Flushes the folder holding `path` (the rename of a new file into it).
bool SyncFolderOf(const QString& path);

// The whole content as the target's new content, through SafeSave.
bool SaveBytes(const QString& target, const QByteArray& bytes, int mode = SafeSave::kKeepMode,
               int* error = nullptr);

// An exclusive advisory lock (flock) on the folder of `path`, held while
// the object lives; it also excludes other threads of this process. Every
// process that read-modify-writes a file of that folder takes it. A folder
// that cannot be opened is not locked (Locked() is then false) and the
// caller goes on as before.
class FolderLock {
public:
    explicit FolderLock(const QString& path);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace FileSystem
