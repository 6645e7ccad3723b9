/*
 * Moves a settings block between its object and a file or memory through the virtual ReadBlock and
 * WriteBlock. A save goes from SaveFile through SaveFileWithBackup, which has WriteFile fill a
 * temporary path and then commits it over the target. LoadFile and CopyFrom both end in ReadBlock,
 * which gets the whole source length. File and allocation exceptions raised while a block is read
 * or written become a result of 0.
 */
#include "engine/base/qem_block_data.h"

#include <memory>
#include <new>
#include <typeinfo>

#include <QtCore/QFile>

#include "platform/core/safe_save.h"
#include "util/core/zu_file.h"
#include "util/core/zu_native_path.h"
#include "util/core/zu_path.h"

int QemBlockData::WriteBlock(CFile*) { return 1; }

int QemBlockData::LoadFile(const QString& path)
{
    if (path.isEmpty()) return 0;
    // Settings are fetched over the network only by https.
    const int scheme = ZuPath::UrlScheme(path);
    if (scheme == 3 || (scheme == 2 && !path.startsWith(u"https:", Qt::CaseInsensitive))) return 0;
    std::unique_ptr<CFile> file = ZuFile::LoadToMemory(path);
    if (!file) return 0;
    try {
        return ReadBlock(file.get(), static_cast<int64_t>(file->GetLength()));
    } catch (const CFileException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int QemBlockData::WriteFile(const QString& path)
{
    if (path.isEmpty()) return 0;
    // Must be asked before CreateDefault, which may itself create the file; the answer decides
    // whether a failed write deletes the path.
    const bool existed = ZuPath::FileExists(path) != 0;
    std::unique_ptr<ZuFile> file = ZuFile::CreateDefault(path);
    if (!file) return 0;
    try {
        if (WriteBlock(file.get())) {
            file->Close();
            return 1;
        }
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
    }
    // An existing file is replaced only by a completed Close.
    file->Abort();
    file.reset();
    if (!existed) ZuPath::DeleteFile(path, 0);
    return 0;
}

int QemBlockData::SaveFile(const QString& path) { return SaveFileWithBackup(path, nullptr); }

int QemBlockData::SaveFileWithBackup(const QString& path, uint32_t* backup)
{
    if (path.isEmpty()) return 0;
    const QString native = QFile::decodeName(ZuNativeName(ZuPath::ToLongPath(path)));
    // The chosen number is handed back through the pointer, so the caller learns the backup's
    // name.
    if (backup && *backup == 0) *backup = ZuPath::NextGenerationNumber(path);
    // The new file is finished under a temporary name of its own; the
    // previous file keeps its path (and gains its backup name) until the
    // new one is renamed over it.
    FileSystem::SafeSave save;
    // WriteFile works on the temporary path, so a failure here leaves the target as it was.
    if (native.isEmpty() || !save.Begin(native) || !WriteFile(save.TemporaryPath())) return 0;
    QString backupName;
    // Without a previous file, or from SaveFile, the name stays empty and no backup is requested.
    if (backup && ZuPath::FileExists(path))
        backupName = QFile::decodeName(
            ZuNativeName(ZuPath::ToLongPath(ZuPath::MakeNumberedName(path, *backup, false))));
    return save.Commit(backupName) ? 1 : 0;
}

int QemBlockData::CopyFrom(QemBlockData& other)
{
    if (&other == this) return 1;
    // The exact dynamic types must agree; a class derived from this one is refused too, since its
    // record may differ.
    if (typeid(other) != typeid(*this)) return 0;
    try {
        ZuMemFile memory;
        if (!other.WriteBlock(&memory)) return 0;
        const int64_t length = static_cast<int64_t>(memory.GetLength());
        // Writing left the position at the end, and ReadBlock starts from the current position.
        memory.SeekToBegin();
        return ReadBlock(&memory, length);
    } catch (const CFileException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
