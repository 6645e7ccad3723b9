// Loading and saving a layer by path, the header-only read that lets a
// project list its layers without their elements, and duplication through
// an in-memory copy of the binary form.

#include <QtCore/QFile>

#include <functional>

#include "engine/base/qem_file_header.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_native_path.h"
#include "util/core/zu_file.h"
#include "util/core/zu_log.h"
#include "util/core/zu_path.h"
#include "util/core/zu_unzip.h"

namespace {

bool IsXmlPath(const QString& path) { return path.endsWith(QStringLiteral(".navex"), Qt::CaseInsensitive); }

// "roads.nav" -> "roads~.nav": a "~" after the name, before the extension.
QString WithTilde(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash) return path + QLatin1Char('~');
    return path.left(dot) + QLatin1Char('~') + path.mid(dot);
}

// Runs `undo` when it goes out of scope, whatever happened.
class Restore {
public:
    explicit Restore(std::function<void()> undo) : undo_(std::move(undo)) {}
    ~Restore() { undo_(); }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    std::function<void()> undo_;
};

}  // namespace

// ---- Files ----

int QemLayer::Load(const QString& path, int* code, ZuProgress* progress)
{
    if (IsXmlPath(path)) {
        // The name as the XML save resolves it (letter case folded onto an
        // existing file).
        const QString local = QFile::decodeName(ZuNativeName(ZuPath::ToLongPath(path)));
        const int result = LoadXmlFile(local, 0, progress, nullptr);
        if (result) {
            SetPathName(path);
            ClearModified();
        } else if (code) {
            *code = kQemIoCannotRead;
        }
        return result ? 1 : 0;
    }
    return QemBase::Load(path, code, progress);
}

int QemLayer::Save(const QString& path, uint32_t* backup, int flags, int* code, ZuProgress* progress)
{
    if (IsXmlPath(path)) {
        if (embeddedImageUnread_) {
            // The file's embedded image could not be read: saving would drop it.
            ZuLog::Print("QemLayer::Save(%s): the embedded background image would be lost", path);
            if (code) *code = kQemIoWriteError;
            return 0;
        }
        const int result = SaveXmlFile(path, code, progress, 0);
        if (result) ClearModified();
        return result ? 1 : 0;
    }
    return QemBase::Save(path, backup, flags, code, progress);
}

int QemLayer::LoadDeferred(int a, ZuProgress* progress)
{
    const int result = QemBase::LoadDeferred(a, progress);
    if (result) RecalcAll(0xFFFF);
    return result;
}

int QemLayer::ReadInfo(CFile* file, int* code)
{
    const int result = ReadBinary(file, code, nullptr, 0);
    SetKeyPairInt(QStringLiteral("@ReadInfo"), 1);
    return result;
}

int QemLayer::ReadInfoFile(const QString& path, int flags, int* code)
{
    // A layer named by a project is never fetched from the network.
    const int scheme = ZuPath::UrlScheme(path);
    if (scheme == 0 || scheme == 2 || scheme == 3) return 0;
    std::unique_ptr<CFile> file;
    if (path.endsWith(QStringLiteral(".navzz"), Qt::CaseInsensitive)) {
        // The first entry of the archive, inflated in memory: nothing of the
        // layer passes through the shared temporary folder.
        ZuUnzip unzip;
        file = unzip.ReadFirstToMemory(path);
    } else {
        file = ZuFile::LoadToMemory(path);
    }
    if (!file) return 0;
    const int result = ReadInfo(file.get(), code);
    file.reset();
    SetPathName((flags & 1) ? path : QString());
    return result;
}

// ---- Duplication ----

std::unique_ptr<QemLayer> QemLayer::Dup(int options)
{
    LoadDeferred(0, nullptr);
    const int mode = options & 3;
    std::unique_ptr<QemLayer> copy;
    if (mode != 2) {
        if (mode == 0) {
            ZuMemFile memory;
            copy = DupThroughFile(options, &memory);
        }
        if (!copy) {
            if (std::unique_ptr<ZuFile> temp =
                    ZuFile::CreateTemp(ZuFile::kTempDeleteOnClose | ZuFile::kTempRetryPlain)) {
                copy = DupThroughFile(options, temp.get());
                try {
                    temp->Close();
                } catch (const CFileException&) {
                }
            }
        }
        if (!copy) {
            ZuFile memory(1);
            copy = DupThroughFile(options, &memory);
        }
    }
    // The flagged elements, with 0x100 their faces built again; the new
    // polygons outside every flagged polygon of this layer are holes.
    if (mode == 2) {
        copy = ExtractFlagged();
        if (copy && (options & 0x100)) {
            int32_t stats[8] = {};
            copy->BuildTopology(0, 1, 1, stats, 0x4C000001, nullptr);
            for (int32_t p = 1; p <= copy->GetUsedCount(kElmPol); ++p) {
                LayerPol* q = copy->GetPol(p);
                if (!q || !(q->CP.z > 0)) continue;
                const int32_t here = FindPolAt(q->CP, 0, 0);
                if (here <= 0 || !(pols_.rec[static_cast<size_t>(here)].Flag & kElmSelected))
                    q->Flag |= kElmHolePol;
            }
        }
    }
    if (!copy) ZuLog::Print("QemLayer::Dup(%s) failed [ZuMemFile]", GetTitle());
    return copy;
}

std::unique_ptr<QemLayer> QemLayer::DupThroughFile(int options, CFile* file)
{
    const int mode = options & 3;
    if (mode == 2 || !file) return nullptr;

    std::unique_ptr<QemLayer> copy;
    int read = 0;
    {
        // The source is put back whatever happens: counts, each database's
        // own record count, the background image and the modified flags
        // of the layer and of its databases.
        const int suppressed = GetSuppressModified();
        std::array<int32_t, 5> dbCounts{};
        std::array<bool, 5> dbModified{};
        for (size_t s = 0; s < 5; ++s)
            if (dbs_[s]) {
                dbCounts[s] = dbs_[s]->GetCount(0);
                dbModified[s] = dbs_[s]->IsModified();
            }
        const std::array<int32_t*, 11> used = {&nodes_.used,     &arcs_.used,      &pnts_.used,
                                               &pols_.used,      &nrmPnts_.used,   &cells_.used,
                                               &unions_[0].used, &unions_[1].used, &unions_[2].used,
                                               &unions_[3].used, nullptr};
        std::array<int32_t, 11> usedBefore{};
        for (size_t i = 0; used[i]; ++i) usedBefore[i] = *used[i];
        std::unique_ptr<QemLayerImage> image;
        const LayerBkImage bkImage = bkImage_;
        Restore restore([&]() {
            for (size_t i = 0; used[i]; ++i) *used[i] = usedBefore[i];
            for (size_t s = 0; s < 5; ++s)
                if (dbs_[s]) {
                    dbs_[s]->SetRecordCount(dbCounts[s]);
                    if (dbs_[s]->IsModified() != dbModified[s]) dbs_[s]->SetModified(dbModified[s]);
                }
            if (image) image_ = std::move(image);
            bkImage_.CopyFrom(bkImage);
            SetSuppressModified(suppressed);
        });
        // While the copy is written the layer's own flag and change serial
        // stay as they are.
        SetSuppressModified(1);
        // An empty copy: no elements are written. The databases keep their
        // records (a count set to 0 and back would zero the values); the
        // copy drops them once read.
        if (mode == 0)
            for (size_t i = 0; used[i]; ++i) *used[i] = 0;
        if (mode == 0 || (options & 0x2000)) {
            image = std::move(image_);
            bkImage_.Reset();
        }
        if (WriteBinary(file, nullptr, nullptr, -1)) {
            copy = std::make_unique<QemLayer>();
            if (options & 0x1000) copy->SetCompactOnLoad(0);
            try {
                file->SeekToBegin();
                read = copy->ReadBinary(file, nullptr, nullptr, -1);
            } catch (const CFileException&) {
                read = 0;
            }
        }
    }
    if (!copy || !read) return nullptr;
    if (mode == 0)
        for (int kind : {kElmNode, kElmArc, kElmPol, kElmPnt, kElmCell})
            if (QemDb* db = copy->GetElmDb(kind)) db->SetRecordCount(0);

    if (!(options & 0x8000)) copy->SetTitle(copy->GetTitle() + QStringLiteral(" (Dup)"));
    copy->SetLinkWord(0);
    QString path = copy->GetPathName();
    if (!path.isEmpty()) {
        path = WithTilde(path);
        const QemLayerProject* tree = GetLayerServices().projects;
        if (QemBase* project = GetProjectObject(); project && tree) {
            for (bool taken = true; taken;) {
                taken = false;
                const int count = tree->GetLayerCount(project);
                for (int i = 0; i < count && !taken; ++i) {
                    QemLayer* other = tree->GetLayerAt(project, i);
                    if (!other) continue;
                    const QString otherPath = other->GetPathName();
                    if (!otherPath.isEmpty() && otherPath.compare(path, Qt::CaseInsensitive) == 0)
                        taken = true;
                }
                if (taken) path = WithTilde(path);
            }
        }
        copy->SetPathName(path);
    }
    copy->SetUntitled(IsUntitled() ? 1 : 0);
    copy->RecalcAll(0xFFFF);
    return copy;
}
