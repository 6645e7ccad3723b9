// The wide-area slot manager, its slots' entry lists and the slot-layer
// cache. The stored forms are in qem_waline_file.cpp, the ".wnav" reader in
// qem_wlayer.cpp.

#include "engine/web/qem_waline.h"

#include <algorithm>
#include <cmath>

#include "engine/base/qem_notify.h"
#include "engine/layer/layer_disp.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/web/cjvec_layer.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_unzip.h"

namespace {

const QString kEnv = QStringLiteral("SystemEnvMgr");

// Shared by every manager, as the use stamps of all caches are compared
// on one scale.
uint32_t g_stampCounter = 0;

// Returns the current value and then advances the counter, so g_stampCounter is the stamp the next
// use will get. A larger stamp therefore means a more recent use, which is what CacheAdd relies on
// when it looks for the oldest objects.
uint32_t TakeStamp() { return g_stampCounter++; }

bool HasExtension(const QString& path, const char* extension)
{
    return path.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
}

}  // namespace

// ---------------------------------------------------------------- slot

QemWvecSlot::QemWvecSlot() : pool_(std::make_unique<QemStringPool>()) { SetVisible(1); }

QemWvecSlot::~QemWvecSlot() = default;

_QemLayerInfoSt* QemWvecSlot::GetLayerInfo(int i)
{
    return i >= 0 && i < GetLayerCount() ? &entries_[size_t(i)] : nullptr;
}

const _QemLayerInfoSt* QemWvecSlot::GetLayerInfo(int i) const
{
    return i >= 0 && i < GetLayerCount() ? &entries_[size_t(i)] : nullptr;
}

// Id 0 gives an empty but non-null text, while a negative id or one past the pool gives a null
// QString, so a caller can tell "no text" from "bad id" with isNull.
QString QemWvecSlot::GetText(int32_t id) const
{
    if (id == 0) return QStringLiteral("");
    if (id < 0 || uint32_t(id) >= pool_->GetLength()) return QString();
    return pool_->GetText(uint32_t(id));
}

int32_t QemWvecSlot::AddText(const QString& text) { return int32_t(pool_->Add(text)); }

QString QemWvecSlot::GetEntryTitle(const _QemLayerInfoSt* record) const
{
    return record ? GetText(record->TitleId) : QString();
}

QString QemWvecSlot::GetEntryPath(int i) const
{
    const _QemLayerInfoSt* e = GetLayerInfo(i);
    return e ? GetText(e->PathId) : QString();
}

QString QemWvecSlot::ProjectFilePath() const
{
    QemMgr* project = GetProject();
    return project ? project->GetPathName() : QString();
}

QString QemWvecSlot::ResolvePath(const QString& stored) const
{
    return ZuPath::LocateFile(stored, ProjectFilePath());
}

// Fills the record from the layer and puts its two texts into this slot's pool, so the ids mean
// something only in this slot. The record is reset first, so a caller that wants to keep its old
// Status or Flags must save them, as RefreshLayerInfos does with Status.
int QemWvecSlot::MakeLayerInfo(const QemLayer& layer, _QemLayerInfoSt& r)
{
    r = _QemLayerInfoSt{};
    r.Status = layer.IsVisible() ? 1 : 0;
    QString path = layer.GetOrgPathName();
    // With a project, a file path is stored relative to the project file; ResolvePath undoes this
    // when the file is read. A path starting with '@' is stored unchanged, and GetLayer does not
    // try to read such an entry from a file.
    if (!path.isEmpty() && !path.startsWith(u'@') && GetProject())
        path = ZuPath::MakeRelative(ProjectFilePath(), false, path, false);
    r.PathId = AddText(path);
    r.TitleId = AddText(layer.GetTitle());
    r.Count[0] = layer.GetNodeCountEx();
    // The larger of the two counts is kept: 3 arcs and 10 polygons give 10 here, and Count[2]
    // holds the 10 polygons again.
    r.Count[1] = std::max(layer.GetArcCountEx(), layer.GetPolCountEx());
    r.Count[2] = layer.GetPolCountEx();
    r.Count[3] = layer.GetPntCountEx();
    r.Scale = layer.GetScaleCtrl();
    auto& l = const_cast<QemLayer&>(layer);
    for (int k = 0; k < 4; ++k)
        if (const LayerDisp* d = l.GetLayerDisp(k, 1)) r.Disp[k] = d->Fields();
    r.Frame = layer.Rec();
    return 1;
}

// The path identifies an entry, without regard to case: a record whose path is already listed
// replaces that entry in place, and another one is appended. Either way the index of the entry is
// returned. The record's ids must come from this slot's pool.
int QemWvecSlot::PutLayerInfo(const _QemLayerInfoSt& record)
{
    const QString path = GetText(record.PathId);
    for (int i = 0; i < GetLayerCount(); ++i) {
        if (GetText(entries_[size_t(i)].PathId).compare(path, Qt::CaseInsensitive) == 0) {
            entries_[size_t(i)] = record;
            return i;
        }
    }
    entries_.push_back(record);
    SetModified(true);
    return GetLayerCount() - 1;
}

// Searches from the end, so among entries with the same title the one added last is found. The
// comparison is case-sensitive, unlike the one for paths in PutLayerInfo.
int QemWvecSlot::FindLayerInfoByTitle(const QString& title, _QemLayerInfoSt* out)
{
    for (int i = GetLayerCount() - 1; i >= 0; --i) {
        const _QemLayerInfoSt& e = entries_[size_t(i)];
        if (GetText(e.TitleId) != title) continue;
        if (out) {
            *out = e;
            // The cached bit goes into the caller's copy only; the entry itself keeps its Status.
            // The lookup counts as a use, so it also renews the stamp of the cached object.
            if (owner_ && owner_->CacheFind(GetText(e.PathId))) out->Status |= 0x10;
        }
        return i;
    }
    return -1;
}

// Empties the owner's whole cache, including objects loaded for other slots; they are read again
// on demand. The pool is reset together with the entries because their ids point into it.
void QemWvecSlot::ClearLayerInfos()
{
    if (entries_.empty()) return;
    if (owner_) owner_->ClearCache();
    entries_.clear();
    pool_->Reset();
    SetModified(true);
}

// MaxDenomi is the lower bound of the denominator and MinDenomi the upper one; a bound of 0 or
// less is open. With MaxDenomi 50 and MinDenomi 200, x = 49.6 rounds to 50 and shows the entry,
// while 49.4 rounds to 49 and hides it. Without scale control, or for x of 0 or less, an existing
// entry is visible.
int QemWvecSlot::IsEntryVisible(int i, double x) const
{
    const _QemLayerInfoSt* e = GetLayerInfo(i);
    if (!e) return 0;
    if (e->Scale.Ctrl == 0 || x <= 0) return 1;
    if (x >= 10)
        x = std::round(x);
    else if (x >= 1)
        x = std::round(x * 10) / 10;
    // The small margin keeps a denominator that equals a bound inside the range despite
    // floating-point error.
    const double lo = x - 1e-6;
    const double hi = x + 1e-6;
    const double max = e->Scale.MaxDenomi;
    const double min = e->Scale.MinDenomi;
    if (max <= 0 && min <= 0) return 1;
    if (max <= 0) return min >= lo ? 1 : 0;
    if (min <= 0) return hi >= max ? 1 : 0;
    return hi >= max && min >= lo ? 1 : 0;
}

// Reads each entry's file again and rebuilds its record, keeping the Status set for the entry. An
// entry whose file can't be found or read keeps its old data and only loses bit 0 of Flags.
void QemWvecSlot::RefreshLayerInfos()
{
    for (_QemLayerInfoSt& e : entries_) {
        const QString resolved = ResolvePath(GetText(e.PathId));
        QemLayer layer;
        int code = 0;
        // The layer takes the resolved path, which the entry then stores.
        if (!resolved.isEmpty() && layer.ReadInfoFile(resolved, 1, &code)) {
            const int32_t status = e.Status;
            MakeLayerInfo(layer, e);
            e.Status = status;
            e.Flags |= 1;
        } else {
            e.Flags &= ~1;
        }
    }
    // A new pool holding only the texts the entries use.
    auto pool = std::make_unique<QemStringPool>();
    // Both texts are taken from the old pool before the ids are overwritten, and pool_ is replaced
    // only after the loop, since GetText reads from pool_ throughout.
    for (_QemLayerInfoSt& e : entries_) {
        const QString path = GetText(e.PathId);
        const QString title = GetText(e.TitleId);
        e.PathId = int32_t(pool->Add(path));
        e.TitleId = int32_t(pool->Add(title));
    }
    pool_ = std::move(pool);
    SetModified(true);
}

int QemWvecSlot::IsEntryWnav(int i) const
{
    return GetLayerInfo(i) && HasExtension(GetEntryPath(i), ".wnav") ? 1 : 0;
}

// Reads the layer without touching the cache, which is left to GetLayer. The index must be valid,
// as it is not checked here. Bit 0 of the entry's Flags records the outcome, except when a network
// file can't be opened.
std::shared_ptr<QemLayer> QemWvecSlot::ReadLayerFile(int i, const QString& stored)
{
    _QemLayerInfoSt& entry = entries_[size_t(i)];
    auto layer = std::make_shared<QemLayer>();
    QemMgr* project = GetProject();
    bool ok = false;
    QString path;
    if (project && project->HasNetSource()) {
        std::unique_ptr<CFile> file(project->OpenNetFile(&stored, 1, nullptr));
        if (!file) return nullptr;  // the entry is left as it is
        int code = 0;
        file->SeekToBegin();
        ok = layer->ReadBinary(file.get(), &code, nullptr, 7) != 0;
        path = stored;
    } else {
        if (project) {
            const QString password = project->GetPassword();
            layer->SetPassword(&password, 0);
        }
        path = ResolvePath(stored);
        int code = 0;
        if (HasExtension(path, ".navzz")) {
            // The archive's first entry, as the entry's refresh reads it,
            // inflated in memory.
            ZuUnzip unzip;
            if (std::unique_ptr<CFile> memory = unzip.ReadFirstToMemory(path))
                ok = layer->ReadBinary(memory.get(), &code, nullptr, 7) != 0;
        } else if (HasExtension(path, ".geojson") || HasExtension(path, ".topojson")) {
            // A vector tile entry whose layer left the cache is read again
            // as the tile painter read it.
            if (std::unique_ptr<QemLayer> tile = CjvecLoadLayer(path, nullptr, 0, &code, nullptr)) {
                layer = std::move(tile);
                ok = true;
            }
        } else {
            if (std::unique_ptr<CFile> memory = ZuFile::LoadToMemory(path))
                ok = layer->ReadBinary(memory.get(), &code, nullptr, 7) != 0;
            if (!ok) {
                // A failed read may have left the layer partly filled, so Load starts with a new
                // object.
                layer = std::make_shared<QemLayer>();
                ok = layer->Load(path, &code, nullptr) != 0;
            }
        }
    }
    if (!ok) {
        entry.Flags &= ~1;
        return nullptr;
    }
    entry.Flags |= 1;
    layer->SetPathName(&path);
    return layer;
}

// The cache key is the path as stored in the entry, not the resolved one, and AddLayer and
// OpenWnav use the same form. Slots that store the same path therefore share one object.
std::shared_ptr<QemLayer> QemWvecSlot::GetLayer(int i, const FRect&)
{
    if (!GetLayerInfo(i)) return nullptr;
    const QString p = GetEntryPath(i);
    if (HasExtension(p, ".wnav")) return nullptr;
    if (owner_)
        if (std::shared_ptr<QemBase> hit = owner_->CacheFind(p))
            return std::dynamic_pointer_cast<QemLayer>(hit);
    // This test comes after the cache lookup on purpose: an '@' entry has no file to read, but a
    // layer that AddLayer put into the cache is still found above.
    if (p.isEmpty() || p.startsWith(u'@')) return nullptr;
    std::shared_ptr<QemLayer> layer = ReadLayerFile(i, p);
    if (!layer) return nullptr;
    if (QemBase* project = GetProjectObject()) layer->SetProject(project);
    if (owner_) owner_->CacheAdd(layer, p);
    layer->RecalcAll(0xFFFF);
    return layer;
}

// Indexed files share the cache with plain layers, so a hit is cast; an object of the other kind
// under this key gives null. The extension is not checked here, callers can ask IsEntryWnav first.
std::shared_ptr<QemWLayer> QemWvecSlot::OpenWnav(int i)
{
    if (!GetLayerInfo(i)) return nullptr;
    const QString p = GetEntryPath(i);
    if (owner_)
        if (std::shared_ptr<QemBase> hit = owner_->CacheFind(p))
            return std::dynamic_pointer_cast<QemWLayer>(hit);
    auto w = std::make_shared<QemWLayer>();
    if (!w->LoadFile(ResolvePath(p), 0)) return nullptr;
    if (owner_) owner_->CacheAdd(w, p);
    return w;
}

int QemWvecSlot::FindWnavItems(int i, const FRect& rect, std::vector<int>& list)
{
    if (std::shared_ptr<QemWLayer> w = OpenWnav(i)) return w->FindItemsInRect(rect, list);
    // The file could not be opened: the list is left as it came in, and its present size is
    // returned.
    return static_cast<int>(list.size());
}

// The item layer does not enter the manager's cache; only its QemWLayer does. The project is set
// and the layer recalculated on each call, also when the reader hands out a layer it had kept.
std::shared_ptr<QemLayer> QemWvecSlot::GetWnavItemLayer(int i, int j)
{
    std::shared_ptr<QemWLayer> w = OpenWnav(i);
    if (!w) return nullptr;
    std::shared_ptr<QemLayer> layer = w->GetItemLayer(j);
    if (!layer) return nullptr;
    if (QemBase* project = GetProjectObject()) layer->SetProject(project);
    layer->RecalcAll(0xFFFF);
    return layer;
}

// A layer without a path is refused with -1, as the path serves both to find the entry and as
// cache key. Bit 0 of flags also caches the layer, so that GetLayer returns this very object while
// it stays cached.
int QemWvecSlot::AddLayer(const std::shared_ptr<QemLayer>& layer, int flags)
{
    if (!layer || layer->GetOrgPathName().isEmpty()) return -1;
    _QemLayerInfoSt record;
    MakeLayerInfo(*layer, record);
    record.Flags |= 1;
    const int index = PutLayerInfo(record);
    if ((flags & 1) && owner_) {
        if (QemBase* project = GetProjectObject()) layer->SetProject(project);
        owner_->CacheAdd(layer, GetText(record.PathId));
    }
    return index;
}

// ---------------------------------------------------------------- manager

QemWaLine::QemWaLine()
{
    capacity_ = ZuProfile::GetInt(kEnv, QStringLiteral("WalineCache"), 16);
    // The slot count is limited to 0 to 1024, so a setting of 5000 gives 1024 slots, titled
    // "SLOT-1" to "SLOT-1024".
    const int n = std::clamp(ZuProfile::GetInt(kEnv, QStringLiteral("WalineSlotNum"), 32), 0, 1024);
    for (int i = 0; i < n; ++i) {
        QemWvecSlot* slot = NewSlot();
        const QString title = QStringLiteral("%1-%2").arg(QStringLiteral("SLOT")).arg(i + 1);
        slot->SetTitle(&title);
        slot->QemBase::SetModified(false);
    }
}

QemWaLine::~QemWaLine()
{
    ClearCache();
    slots_.clear();
}

std::unique_ptr<QemBase> QemWaLine::CreateObject() { return std::make_unique<QemWaLine>(); }

QemWvecSlot* QemWaLine::NewSlot()
{
    auto slot = std::make_unique<QemWvecSlot>();
    slot->SetOwner(this);
    if (QemBase* project = GetProjectObject()) slot->SetProject(project);
    slots_.push_back(std::move(slot));
    return slots_.back().get();
}

// Returns the new slot count, which is the slot's index plus one. An empty title is replaced by a
// numbered one: with 32 slots present, the new slot becomes "SLOT-33".
int QemWaLine::AddSlot(const QString& title)
{
    const int n = GetSlotCount() + 1;
    QemWvecSlot* slot = NewSlot();
    const QString t = title.isEmpty() ? QStringLiteral("%1-%2").arg(QStringLiteral("SLOT")).arg(n) : title;
    slot->SetTitle(&t);
    slot->QemBase::SetModified(false);
    SetModified(true);
    return GetSlotCount();
}

QemWvecSlot* QemWaLine::GetSlot(int i) const
{
    return i >= 0 && i < GetSlotCount() ? slots_[size_t(i)].get() : nullptr;
}

int QemWaLine::FindSlot(const QString& title) const
{
    for (int i = 0; i < GetSlotCount(); ++i)
        if (slots_[size_t(i)]->GetTitle() == title) return i;
    return -1;
}

int QemWaLine::GetTotalLayerCount() const
{
    int n = 0;
    for (const auto& s : slots_) n += s->GetLayerCount();
    return n;
}

int QemWaLine::GetDrawOrder(std::vector<int>& list, int onlyFilled) const
{
    list.clear();
    for (int i = 0; i < GetSlotCount(); ++i)
        if (!onlyFilled || slots_[size_t(i)]->GetLayerCount() > 0) list.push_back(i);
    if (list.size() > 1) {
        // Reversing before the stable sort puts the later of two slots with equal order first.
        // Orders 0, 1, 0 give the list 2, 1, 0 and, once sorted, 2, 0, 1.
        std::reverse(list.begin(), list.end());
        std::stable_sort(list.begin(), list.end(), [this](int a, int b) {
            return slots_[size_t(a)]->GetOrder() < slots_[size_t(b)]->GetOrder();
        });
    }
    return static_cast<int>(list.size());
}

void QemWaLine::SetLayerOrderFlag(int v)
{
    layerOrder_ = v;
    SetModified(true);
}

void QemWaLine::SetProject(QemBase* project)
{
    QemBase::SetProject(project);
    for (auto& s : slots_) s->SetProject(project);
}

bool QemWaLine::IsModified() const
{
    if (QemBase::IsModified()) return true;
    for (const auto& s : slots_)
        if (s->IsModified()) return true;
    return false;
}

// Compares the manager's own flag, not IsModified(), which also looks at the slots. A notice goes
// out only when that flag really changes, so repeated calls with the same value stay silent.
void QemWaLine::SetModified(bool flag)
{
    const bool before = QemBase::IsModified();
    QemBase::SetModified(flag);
    if (flag != before) {
        QemBase* project = GetProjectObject();
        QemNotify(11, GetId(), project ? project->GetId() : 0, 1, 0, 0);
    }
}

void QemWaLine::ClearModified()
{
    // The slots are cleared first, so that whoever asks IsModified() on the notice sent by
    // SetModified no longer finds a modified slot.
    for (auto& s : slots_) s->QemBase::SetModified(false);
    SetModified(false);
}

// ---------------------------------------------------------------- cache

uint32_t QemWaLine::GetStampCounter() { return g_stampCounter; }
void QemWaLine::SetStampCounter(uint32_t value) { g_stampCounter = value; }

void QemWaLine::ClearCache()
{
    cache_.clear();
    paintStore_.reset();
}

// A value of 0 or less empties the cache but leaves the capacity as it was. Shrinking below the
// present count drops everything rather than just the surplus: with 10 objects, a capacity of 8
// leaves none.
void QemWaLine::SetCacheCapacity(int n)
{
    if (n <= 0) {
        ClearCache();
        return;
    }
    if (n < GetCacheCount()) ClearCache();
    capacity_ = n;
}

uint32_t QemWaLine::GetCacheStamp(const QString& key) const
{
    const auto it = cache_.find(key);
    return it == cache_.end() ? 0 : it->second.stamp;
}

// A hit renews the stamp, which protects the object from the next eviction. GetCacheStamp reads a
// stamp without this effect.
std::shared_ptr<QemBase> QemWaLine::CacheFind(const QString& key)
{
    const auto it = cache_.find(key);
    if (it == cache_.end()) return nullptr;
    it->second.stamp = TakeStamp();
    return it->second.object;
}

void QemWaLine::CacheAdd(std::shared_ptr<QemBase> object, const QString& key)
{
    if (!object) return;
    const uint32_t stamp = TakeStamp();
    // The old object under this key goes first, so replacing one in a full cache leaves room and
    // evicts nothing else.
    cache_.erase(key);
    if (!cache_.empty() && GetCacheCount() >= capacity_) {
        uint32_t m = UINT32_MAX;
        for (const auto& [k, c] : cache_) m = std::min(m, c.stamp);
        // Evicts from the oldest quarter of the stamp range, at most five objects, taken in key
        // order. With capacity 16, cached stamps 10 to 25 and the new object stamped 26, the
        // counter is 27 and the threshold 10 + (17 >> 2) = 14, so stamps 10 to 14 go. The oldest
        // stamp is never above the threshold, so at least one object makes room.
        const uint32_t threshold = m + ((g_stampCounter - m) >> 2);
        int removed = 0;
        for (auto it = cache_.begin(); it != cache_.end() && removed < 5;) {
            if (it->second.stamp <= threshold) {
                it = cache_.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
    }
    cache_[key] = Cached{std::move(object), stamp};
}
