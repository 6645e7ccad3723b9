// File-level operations of a database: load and save by extension, the
// header-first read of a project member and its deferred load, duplicates
// through the binary form, and packing when the owning layer drops
// elements.

#include <algorithm>
#include <cstring>

#include "engine/base/qem_file_header.h"
#include "engine/db/qem_db.h"
#include "util/core/zu_file.h"
#include "util/core/zu_log.h"
#include "util/core/zu_path.h"

namespace {

QemDb::ImportHook g_importCsv = nullptr;
QemDb::ImportHook g_importDbf = nullptr;

struct PathParts {
    QString drive, folder, name, extension;
    explicit PathParts(const QString& path) { ZuPath::Split(path, &drive, &folder, &name, &extension); }
    bool Is(const char* ext) const { return extension.compare(QLatin1String(ext), Qt::CaseInsensitive) == 0; }
    QString BinaryBeside() const { return drive + folder + name + QStringLiteral(".ndv"); }
};

}  // namespace

void QemDb::SetImporters(ImportHook csv, ImportHook dbf)
{
    g_importCsv = csv;
    g_importDbf = dbf;
}

int QemDb::Load(const QString& path, int* code, ZuProgress* progress)
{
    const PathParts parts(path);
    if (parts.Is(".ndb")) {
        const QString beside = parts.BinaryBeside();
        SetPathName(&beside);
        return 0;
    }
    const bool csv = parts.Is(".csv") || parts.Is(".txt");
    if (csv || parts.Is(".dbf")) {
        const ImportHook import = csv ? g_importCsv : g_importDbf;
        if (!import) {
            QemSetCode(code, kQemIoBadVersion);
            return 0;
        }
        const int result = import(*this, path, code, progress);
        // The ".ndv" beside the source is only offered: a plain save asks
        // for a name instead of writing over a file that may be there.
        const QString beside = parts.BinaryBeside();
        SetPathName(&beside);
        SetUntitled(1);
        return result;
    }
    if (parts.Is(".ndvex")) return LoadXmlFile(path, 0, progress, nullptr);
    return QemBase::Load(path, code, progress);
}

int QemDb::Save(const QString& path, uint32_t* backup, int flags, int* code, ZuProgress* progress)
{
    if (PathParts(path).Is(".ndvex")) return SaveXmlFile(path, code, progress, 0);
    return QemBase::Save(path, backup, flags, code, progress);
}

int QemDb::ReadInfoFile(const QString& path, int* code)
{
    std::unique_ptr<CFile> file = ZuFile::LoadToMemory(path);
    if (!file) {
        QemSetCode(code, kQemIoCannotRead);
        return 0;
    }
    const int result = ReadHeaderInfo(file.get(), code);
    file.reset();
    const QString none;
    SetPathName(&none);
    return result;
}

void QemDb::SetLoadState(int state)
{
    QemBase::SetLoadState(state);
    QemDbLinkStamp::Move();
}

int QemDb::LoadDeferred(int flag, ZuProgress* progress)
{
    // A lookup plan made around a load (or an attempt) is not kept: the
    // next lookup finds out again whether the database waits to load.
    if (owner_) {
        QemBase* layer = owner_->GetOwnerObject();
        const int result = layer ? layer->LoadDeferred(flag, progress) : 0;
        QemDbLinkStamp::Move();
        return result;
    }
    if (GetLoadState() != 1) return 0;
    const int result = QemBase::LoadDeferred(flag, progress);
    QemDbLinkStamp::Move();
    if (result) Refresh(0xFFFF);
    return result;
}

std::unique_ptr<QemDb> QemDb::Dup(int mode)
{
    // Copies go through memory only: a temporary file would leave the whole
    // table, protected values included, on disk.
    ZuMemFile memory(true);
    if (std::unique_ptr<QemDb> copy = DupThrough(mode, &memory)) return copy;
    ZuLog::Print(u"QemDb::Dup(%s) failed [ZuMemFile]", GetTitle());
    return nullptr;
}

std::unique_ptr<QemDb> QemDb::DupThrough(int mode, CFile* file)
{
    if (!file) return nullptr;
    if (mode == 1) LoadDeferred(0, nullptr);
    auto copy = std::make_unique<QemDb>();
    const int32_t count = count_;
    // The copy leaves no trace on the source: neither its modified flag nor
    // its change serial move while it is written.
    const int suppressed = GetSuppressModified();
    SetSuppressModified(1);
    if (mode == 0) count_ = 0;
    int ok = 0;
    try {
        file->SeekToBegin();
        ok = WriteBinary(file, nullptr, nullptr, kMaskAll);
    } catch (...) {
        ok = 0;
    }
    count_ = count;
    SetSuppressModified(suppressed);
    if (ok) {
        try {
            file->SeekToBegin();
            ok = copy->ReadBinary(file, nullptr, nullptr, mode == 1 ? kMaskAll : kMaskStructure);
        } catch (...) {
            ok = 0;
        }
    }
    if (!ok) return nullptr;
    if (mode == 0)
        for (int32_t r = -15; r <= 0; ++r) copy->CopyRecordFrom(r, r, this);
    copy->SetProject(GetProjectObject());
    if (mode == 0) {
        copy->SetOwner(owner_, elmType_);
        copy->SetUntitled(IsUntitled() ? 1 : 0);
    }
    copy->SetVisible(IsVisible() ? 1 : 0);
    copy->Refresh(0xFFFF);
    copy->SetModified(false);
    return copy;
}

int QemDb::PackRecords(const uint8_t* keep, int32_t n)
{
    if (!keep || n < 0) return 0;
    if (count_ < n && !SetRecordCount(n)) return 0;
    std::vector<uint8_t> marks(static_cast<size_t>(count_) + 1, 0);
    for (int32_t r : marked_)
        if (r >= 1 && r <= count_) marks[static_cast<size_t>(r)] = 1;
    bool anyCells = false;
    for (const auto& f : fields_) anyCells |= f->GetValueSize() > 0 && f->GetCellPtr(0) != nullptr;

    // Values, null bytes, lookup entries, change bytes and status entries
    // all move with their record, so marks and flags stay with their rows.
    int32_t j = 1;
    for (int32_t r = 1; r <= n; ++r) {
        if (keep[r] != 1) continue;
        if (j < r) {
            marks[size_t(j)] = marks[size_t(r)];
            for (const auto& f : fields_) {
                const int32_t size = f->GetValueSize();
                uint8_t* to = f->GetCellPtr(j);
                const uint8_t* from = f->GetCellPtr(r);
                if (size > 0 && to && from) std::memcpy(to, from, size_t(size));
                f->SetNull(j, f->GetNull(r));
                if (size_t(r) < f->linkLookup.size()) f->linkLookup[size_t(j)] = f->linkLookup[size_t(r)];
            }
            if (size_t(r) < changes_.size()) changes_[size_t(j)] = changes_[size_t(r)];
            if (size_t(r) < status_.size()) status_[size_t(j)] = status_[size_t(r)];
        }
        ++j;
    }
    if (anyCells || !status_.empty()) {
        for (const auto& f : fields_)
            if (j <= count_) f->ZeroSlots(j, count_);
        for (int32_t r = j; r <= count_ && size_t(r) < changes_.size(); ++r) changes_[size_t(r)] = 0;
        if (status_.size() > size_t(j)) status_.resize(size_t(j));
    }
    if (anyCells) count_ = j - 1;
    std::vector<int32_t> marked;
    for (int32_t r = 1; r <= count_ && r < j; ++r)
        if (marks[size_t(r)]) marked.push_back(r);
    SetMarked(marked);
    SetModified(true);
    return 1;
}
