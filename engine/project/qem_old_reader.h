#pragma once
// Shared by the version-4 and version-5 readers (and the display-mode steps
// of every project reader): reads bounded by the file, members named by an
// ANSI file name resolved beside the project, and their file-status entries.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QString>

#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_xml_records.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_mgr_file_state.h"
#include "engine/project/qem_qshape.h"
#include "engine/style/qem_disp_mode.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_path.h"
#include "util/core/zu_str_codepage.h"

namespace QemProjectIo {

// A display mode read for the project: the first becomes its current one,
// the others are added.
inline void AdoptReadDispMode(QemMgr& project, std::unique_ptr<QemDispMode> mode, bool first)
{
    if (first) {
        project.CopyDispMode(mode.get());
        return;
    }
    mode->SetProject(&project);
    mode->SetModified(false);
    if (project.AddDispMode(mode.get(), 0)) mode.release();
}

// Display modes done: nothing of them counts as a change.
inline void SettleDispModes(QemMgr& project)
{
    project.GetDispModeFolder()->SetModified(0, 0, QemDispModeFolder::kWholeTree);
    project.GetDispMode()->SetModified(false);
}

// A member read from a copy held inside the project.
inline bool ReadHeldCopy(QemBase& member, QByteArray& bytes)
{
    ZuMemFile memory(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
    return member.ReadBinary(&memory, nullptr, nullptr) != 0;
}

// A quick-shape container read for the project becomes its own, unchanged.
inline void AdoptReadQShape(QemMgr& project, std::unique_ptr<QemQShape> shapes)
{
    QemQShape* kept = shapes.release();
    project.SetQShape(kept);
    kept->SetModified(false);
}

// One entry of the project's file-status list: how a member file fared.
inline void AddFileStatus(QemMgr& project, int32_t type, int32_t found, int32_t code, const QString& stored,
                          const QString& resolved, int32_t lockMode, int32_t lockResult)
{
    QemFileStatus s;
    s.type = type;
    s.found = found;
    s.code = code;
    s.lockMode = lockMode;
    s.lockResult = lockResult;
    s.storedPath = stored;
    s.resolvedPath = resolved;
    project.GetFileStatus().push_back(s);
}

class OldFileReader {
public:
    static constexpr int kCancelled = 9;

    // Positions below `low` (the start of the project) are never read.
    OldFileReader(QemMgr& project, CFile* file, int* code, ZuProgress* progress, uint64_t low)
        : p_(project), file_(file), code_(code), progress_(progress), low_(low), end_(file->GetLength())
    {
    }

    bool SeekAbs(int64_t at)
    {
        if (at <= 0 || at < static_cast<int64_t>(low_) || static_cast<uint64_t>(at) >= end_) return false;
        return file_->Seek(at, CFile::begin) != CFile::kSeekFailed;
    }
    uint64_t Left() const
    {
        const uint64_t pos = file_->GetPosition();
        return end_ > pos ? end_ - pos : 0;
    }
    bool ReadExact(void* out, int64_t size)
    {
        return size >= 0 && static_cast<uint64_t>(size) <= Left() &&
               file_->Read(out, static_cast<unsigned>(size)) == static_cast<unsigned>(size);
    }
    // `n` bytes of ANSI text at the current position.
    QString ReadName(int64_t n)
    {
        if (n <= 0 || static_cast<uint64_t>(n) > Left()) return {};
        std::vector<char> bytes(static_cast<size_t>(std::max<int64_t>(n, 256)) + 4, 0);
        if (!ReadExact(bytes.data(), n)) return {};
        return ZuStr::AnsiToCString(bytes.data());
    }
    // A layer stored inside the project at the file's position; it has no
    // file of its own and keeps the entry's visibility.
    bool ReadEmbeddedLayer(QemLayer& layer, bool visible, int* code)
    {
        if (layer.ReadBinary(file_, code, progress_) == 0) return false;
        layer.SetVisible(visible);
        layer.SetUntitled(1);
        return true;
    }
    QString Resolve(const QString& stored) const
    {
        return p_.HasNetSource() ? stored : ZuPath::LocateFile(stored, p_.GetLoadedPath());
    }
    // A named member loads itself only from a regular local file.
    template <class T>
    bool LoadNamed(T& object, const QString& resolved, int& code)
    {
        if (!LinkedFileLoadable(resolved, code)) return false;
        return object.Load(resolved, &code, progress_) != 0;
    }
    // A named member from the project's network source: it reads itself
    // from the fetched file. False when nothing comes or it does not read.
    template <class T>
    bool FetchNamed(T& object, const QString& path, int flags, ZuProgress* progress, int* code)
    {
        std::unique_ptr<CFile> in(p_.OpenNetFile(&path, flags, progress));
        if (!in) return false;
        in->SeekToBegin();
        return object.ReadBinary(in.get(), code, nullptr) != 0;
    }
    static int LockStep(QemBase& object, int32_t mode)
    {
        if (mode != 0) return object.Lock(mode) ? 1 : 0;
        const int r = object.Lock(1) ? 1 : 0;
        object.Lock(0);
        return r;
    }
    void AddStatus(int32_t type, bool found, int32_t code, const QString& stored, const QString& resolved,
                   int32_t lockMode, int32_t lockResult)
    {
        AddFileStatus(p_, type, found ? 1 : 0, code, stored, resolved, lockMode, lockResult);
    }
    // The index map or (`thumbnail`) the thumbnail at the file's position,
    // read by the image library's reader for that older form (`read`). The
    // file's image replaces the project's; one that does not read, or a
    // missing image class, leaves none. A thumbnail is carried as its
    // current-form bytes, so the next save writes what the next read reads.
    template <class Read>
    void ReadImage(bool thumbnail, Read read)
    {
        auto& raw = p_.GetRawSections();
        if (thumbnail)
            raw.erase(18);
        else
            p_.SetIndexImage(nullptr);
        std::unique_ptr<QemBase> image = QemClassRegistry::Create(QStringLiteral("QemImage"));
        auto* side = dynamic_cast<QemSideImage*>(image.get());
        int code = 0;
        if (!side || !read(*side, &code)) return;
        image->SetModified(false);
        if (!thumbnail) {
            p_.SetIndexImage(std::move(image));
            return;
        }
        ZuMemFile bytes;
        if (!image->WriteBinary(&bytes, nullptr, nullptr) || bytes.GetLength() == 0) return;
        QemRawSection section;
        section.Count = 1;
        section.Data = QByteArray(reinterpret_cast<const char*>(bytes.GetBuffer()),
                                  static_cast<qsizetype>(bytes.GetLength()));
        raw[18] = std::move(section);
    }
    // The elevation project or (`tin`) the network, made by the relief
    // library's class: stored inline at the file's position when `stored`
    // is empty (marked untitled), else loaded by that name, or fetched from
    // the project's network source with `fetchFlags` when it has one and
    // `fetch` allows (the mesh shows its progress there, the network not). `pathName`: the mesh takes the
    // path it is loaded from. The one read replaces the project's; false when none was read.
    bool ReadRelief(bool tin, const QString& stored, bool fetch, int fetchFlags, bool pathName)
    {
        std::unique_ptr<QemBase> object =
            QemClassRegistry::Create(tin ? QStringLiteral("QemTin") : QStringLiteral("QemHMeshMgr"));
        if (!object) return false;
        int code = 0;
        bool kept = false;
        if (stored.isEmpty()) {
            kept = object->ReadBinary(file_, &code, progress_) != 0;
            if (kept) object->SetUntitled(1);
        } else {
            const QString resolved = fetch ? Resolve(stored) : ZuPath::LocateFile(stored, p_.GetLoadedPath());
            if (pathName) object->SetPathName(resolved);
            if (fetch && p_.HasNetSource())
                kept = FetchNamed(*object, stored, fetchFlags, tin ? nullptr : progress_, &code);
            else
                kept = LoadNamed(*object, resolved, code);
        }
        if (!kept) return false;
        object->SetModified(false);
        if (tin)
            p_.SetTin(std::move(object));
        else
            p_.SetHMeshMgr(std::move(object));
        return true;
    }
    // A cancelled list: what was read of it is dropped.
    template <class T>
    void DropAll(std::vector<T*>& list)
    {
        for (T* item : list) delete item;
        list.clear();
        QemSetCode(code_, kCancelled);
    }

    QemMgr& p_;
    CFile* file_;
    int* code_;
    ZuProgress* progress_;
    uint64_t low_;
    uint64_t end_;
};

}  // namespace QemProjectIo
