// The layer object: construction, identity, databases, switches, the
// overrides of QemBase, display records and the background image.

#include "engine/layer/qem_layer.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/qem_document_path.h"
#include "engine/base/qem_notify.h"
#include "engine/db/qem_db.h"
#include "engine/geo/packed_box_tree.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_sys.h"
#include "util/core/zu_sys_api.h"

namespace {

// Maps ids to living layers: the constructor enters a layer, SetId moves it and the destructor
// takes it out. Being a local static, it is built on first use, so it is ready even for a layer
// made during static initialisation.
QemIdRegistry<QemLayer>& Registry()
{
    static QemIdRegistry<QemLayer> registry;
    return registry;
}

// Guards the arrays indexed by slot; a kind without a database slot has to be stopped here.
bool ValidSlot(int slot) { return slot >= 0 && slot < 5; }

// The kind word of a database title.
QString KindWord(int slot)
{
    // There is no word for cells, so the slot must be 0 to 3; the caller, SetTitle, stops at 3 for
    // that reason.
    static const char16_t* const kJapanese[] = {u"ノード", u"アーク", u"ポリゴン", u"ポイント"};
    static const char* const kEnglish[] = {"Node", "Arc", "Polygon", "Point"};
    return ZuSys::IsJapanese() ? QString::fromUtf16(kJapanese[slot]) : QString::fromLatin1(kEnglish[slot]);
}

// The label font of new layers: the GUI font, resized and renamed by the
// settings.
LOGFONTW LayerLabelFont()
{
    LOGFONTW font;
    ZuSys::GetDefaultGuiFont(font);
    const QString section = QStringLiteral("SystemEnvMgr");
    const int size = ZuProfile::GetInt(section, QStringLiteral("LayerFontSize"), 0);
    // The setting is in points and becomes pixels at 96 per inch: 9 gives 12, and 10 gives 13
    // since the division drops the fraction. 0 keeps the GUI font's own size. Width 0 lets the
    // system choose the matching width.
    if (size != 0) {
        font.lfHeight = size * 96 / 72;
        font.lfWidth = 0;
    }
    const QString face = ZuProfile::GetString(section, QStringLiteral("LayerFontFace"), QString());
    if (!face.isEmpty()) {
        // Clearing the whole array removes the tail of a longer old name, and cutting to
        // LF_FACESIZE - 1 characters keeps the terminating zero.
        std::memset(font.lfFaceName, 0, sizeof(font.lfFaceName));
        const QString cut = face.left(LF_FACESIZE - 1);
        for (int i = 0; i < cut.size(); ++i) font.lfFaceName[i] = cut[i].unicode();
    }
    return font;
}

// Per-kind shape switches on: node, arc, polygon, point, cell; BK 0 and 1.
constexpr uint8_t kShapeDefaults[5][2] = {
    {0x03, 0x00}, {0x07, 0x05}, {0x01, 0x01}, {0x03, 0x03}, {0x01, 0x01},
};

}  // namespace

int DbSlotToElmType(int slot)
{
    // Indexed by slot, so the order must stay that of LayerDbSlot.
    static constexpr int kKinds[] = {kElmNode, kElmArc, kElmPol, kElmPnt, kElmCell};
    return ValidSlot(slot) ? kKinds[slot] : -1;
}

// Grows by the capacity itself, at most 100000, but by no less than need + 255. Capacity 1000 with
// need 10 gives 2000, capacity 0 with need 1 gives 256, and 500000 with need 1 gives 600000. The
// sum is formed in 64 bits and stops at INT32_MAX, where the gain may be smaller than the need.
int32_t LayerGrowCapacity(int32_t capacity, int32_t need)
{
    const int64_t step = std::max<int64_t>(std::min<int64_t>(capacity, 100000), int64_t{need} + 255);
    return static_cast<int32_t>(std::min<int64_t>(int64_t{capacity} + step, INT32_MAX));
}

// Takes an id first, because the default title contains it, then creates the five databases and
// fills the ten display records. The layer owns the databases through plain pointers and deletes
// them in its destructor.
QemLayer::QemLayer() : arcExts_(std::make_unique<SplineFitMap>(this))
{
    // The registry has just entered the layer under this id, so only the base has to store it.
    QemBase::SetId(Registry().Add(this));
    for (int slot = 0; slot < 5; ++slot) {
        auto* db = new QemDb;
        db->SetTitle(QString());
        db->SetProjectId(GetProjectId());
        db->SetOwner(this, DbSlotToElmType(slot));
        db->ReserveRecords(2);
        db->ClearModified();
        dbs_[static_cast<size_t>(slot)] = db;
    }
    // The base's own setter: the layer's would retitle the databases.
    const QString title =
        QStringLiteral("%1%2")
            .arg(ZuSys::IsJapanese() ? QStringLiteral(u"レイヤー") : QStringLiteral("Layer"))
            .arg(GetId());
    QemBase::SetTitle(&title);
    const LOGFONTW font = LayerLabelFont();
    for (int slot = 0; slot < 5; ++slot) {
        for (int bk = 0; bk < 2; ++bk) {
            // The records lie in pairs by slot: arcs, slot 1, have BK 0 at index 2 and BK 1 at
            // index 3.
            LayerDisp& d = disps_[static_cast<size_t>(2 * slot + bk)];
            d.Font = font;
            d.SizeFix = 1;
            d.LDAttrib[6] = 1;
            // Spreads the default byte over the eight switches, bit k to switch k. For arcs, 0x07
            // turns on 0, 1 and 2 at BK 0, while 0x05 turns on 0 and 2 at BK 1.
            for (int k = 0; k < 8; ++k)
                d.LDShape[static_cast<size_t>(k)] = (kShapeDefaults[slot][bk] >> k) & 1;
        }
    }
    // Calling the base directly leaves the new layer unmodified without sending a notice.
    QemBase::ClearModified();
}

QemLayer::~QemLayer()
{
    if (IsServerHosted()) ReleaseOnServer();
    // Another layer may have been entered under this id through SetId, so the entry is removed
    // only while it still names this one.
    if (Registry().Find(GetId()) == this) Registry().Remove(GetId());
    // The elements go before the bulk block and the list blocks, since their records point at
    // lists kept in that memory.
    FreeAllElements();
    for (QemDb*& db : dbs_) {
        delete db;
        db = nullptr;
    }
    image_.reset();
    SetBulkBlock(nullptr, 0, 0);
    for (const auto& block : listBlocks_) std::free(block.first);
    listBlocks_.clear();
    arcExts_.reset();
}

std::unique_ptr<QemBase> QemLayer::CreateObject() { return std::make_unique<QemLayer>(); }

QemLayer* QemLayer::FromId(int32_t id) { return Registry().Find(id); }

bool QemLayer::IsAlive(const QemLayer* layer) { return layer && Registry().Find(layer->GetId()) == layer; }

void QemLayer::SetId(int32_t id)
{
    const int32_t old = GetId();
    // Needed for more than speed: with equal ids the removal below would take out the entry just
    // made.
    if (id == old) return;
    Registry().AddAs(id, this);
    // The old entry would outlive the layer and answer FromId with a
    // destroyed object.
    if (Registry().Find(old) == this) Registry().Remove(old);
    QemBase::SetId(id);
}

// The databases follow the layer to its project. A place can be null, because SetElmDb accepts a
// null database.
void QemLayer::SetProject(QemBase* project)
{
    QemBase::SetProject(project);
    for (QemDb* db : dbs_)
        if (db) db->SetProject(project);
}

void QemLayer::SetSortKey(int32_t key)
{
    if (key == sortKey_) return;
    sortKey_ = key;
    SetModified(true);
}

// Renames the layer and the databases named after it: when "Roads" becomes "Streets", "Roads-Node"
// becomes "Streets-Node". A keep mark protects only a title that is neither empty nor derived from
// the old layer title. The cell database is left out.
void QemLayer::SetTitle(const QString* title)
{
    const QString old = GetTitle();
    QemBase::SetTitle(title);
    const QString now = GetTitle();
    for (int slot = 0; slot < 4; ++slot) {
        QemDb* db = dbs_[static_cast<size_t>(slot)];
        if (!db) continue;
        const QString word = KindWord(slot);
        const QString dbTitle = db->GetTitle();
        if (dbTitle.isEmpty() || dbTitle == old + u'-' + word || !keepDbTitle_[static_cast<size_t>(slot)]) {
            // Following the layer's title is no edit of the database, so a clean modified flag is
            // put back afterwards.
            const bool modified = db->QemBase::IsModified();
            db->SetTitle(now + u'-' + word);
            if (!modified) db->QemBase::ClearModified();
        }
    }
}

// Null means either a kind without a slot or a place that holds no database.
QemDb* QemLayer::GetElmDb(int kind) const
{
    const int slot = LayerElmTypeToDbIndex(kind);
    return ValidSlot(slot) ? dbs_[static_cast<size_t>(slot)] : nullptr;
}

// Puts `db`, which may be null, in the kind's place. Flag 2 exchanges the ids, so that the new
// database answers to the old one's id; flag 1 deletes the old one, which otherwise passes to the
// caller. Gives 0 only for a kind without a slot. The layer is not marked modified.
int QemLayer::SetElmDb(int kind, QemDb* db, int flags)
{
    const int slot = LayerElmTypeToDbIndex(kind);
    if (!ValidSlot(slot)) return 0;
    QemDb*& place = dbs_[static_cast<size_t>(slot)];
    QemDb* old = place;
    if (old && db && old != db && (flags & 2)) {
        const int32_t oldId = old->GetId();
        const int32_t newId = db->GetId();
        old->SetId(newId);
        db->SetId(oldId);
    }
    place = db;
    if (old && old != db && (flags & 1)) delete old;
    if (db) {
        db->SetProjectId(GetProjectId());
        db->SetOwner(this, kind);
    }
    return 1;
}

int QemLayer::IsDbTitleKept(int kind) const
{
    const int slot = LayerElmTypeToDbIndex(kind);
    return ValidSlot(slot) ? keepDbTitle_[static_cast<size_t>(slot)] : 0;
}

void QemLayer::SetDbTitleKept(int kind, int keep)
{
    const int slot = LayerElmTypeToDbIndex(kind);
    if (ValidSlot(slot)) keepDbTitle_[static_cast<size_t>(slot)] = keep ? 1 : 0;
}

// Refreshes the databases and then, unless bit 0x20000000 is set, rewrites the parent numbers from
// the child lists, which are the source here: polygon 3 with children 5 and 7 sets PAR to 3 in
// both.
void QemLayer::RecalcAll(uint32_t flags)
{
    for (QemDb* db : dbs_)
        if (db) db->Refresh(flags);
    if (flags & 0x20000000) return;
    // Starts at 1 because record 0 is no polygon; PAR of the top-level polygons in its list is
    // therefore not touched here.
    for (int32_t p = 1; p <= pols_.used && p < pols_.Capacity(); ++p) {
        const LayerPol& pol = pols_.rec[static_cast<size_t>(p)];
        if (!IsLiveRecord(pol)) continue;
        for (int32_t k = 0; k < pol.ChildCount; ++k)
            if (LayerPol* child = GetPol(pol.PCH[k])) child->PAR = p;
    }
}

void QemLayer::SetNoTextAlign(int32_t value)
{
    if (value == NoTextAlign) return;
    NoTextAlign = value;
    SetModified(true);
}

void QemLayer::SetTextInScreen(int32_t value)
{
    if (value == TextInScreen) return;
    TextInScreen = value;
    SetModified(true);
}

void QemLayer::SetScaleCtrl(const ScaleDispControl& record)
{
    // The comparison below is bytewise, so a field or padding that changes the record's size stops
    // the build here.
    static_assert(sizeof(ScaleDispControl) == 12);
    if (std::memcmp(&record, &scaleCtrl_, sizeof(ScaleDispControl)) == 0) return;
    scaleCtrl_ = record;
    SetModified(true);
}

bool QemLayer::IsInScaleRange(double denominator) const
{
    return ScaleDispIsVisibleAt(scaleCtrl_, denominator);
}

// A change in a database counts as a change of the layer. While suppression is on the answer is
// false, whatever the flags say.
bool QemLayer::IsModified() const
{
    if (GetSuppressModified()) return false;
    if (QemBase::IsModified()) return true;
    for (QemDb* db : dbs_)
        if (db && db->IsModified()) return true;
    return false;
}

// The stamp advances even when suppression is on or the flag is being cleared. The notice goes out
// only when the layer's own flag flips, so repeated edits send one.
void QemLayer::SetModified(bool flag)
{
    // Every edit passes here: derived indexes are built again.
    ++geometryStamp_;
    if (GetSuppressModified()) return;
    const bool before = QemBase::IsModified();
    QemBase::SetModified(flag);
    if (flag != before) QemNotify(2, GetId(), GetProjectId(), 1);
}

// Clears the layer, its databases and a loaded background image together; a database left modified
// would make IsModified true again.
void QemLayer::ClearModified()
{
    SetModified(false);
    for (QemDb* db : dbs_)
        if (db) db->QemBase::ClearModified();
    if (image_ && image_->HasDib()) image_->GetImageBase()->ClearModified();
}

// Visibility marks the project as modified, not the layer. Showing a layer in load state 1 also
// starts its deferred load.
void QemLayer::SetVisible(int flag)
{
    const bool show = flag != 0;
    if (show == IsVisible()) return;
    QemBase::SetVisible(flag);
    if (QemBase* project = GetProjectObject()) project->SetModified(true);
    if (show && GetLoadState() == 1) LoadDeferred(0, nullptr);
}

// Asks the project the same question as the layer. Access option bit 0 skips the project, and a
// layer without a project passes.
bool QemLayer::PassesProject(bool (QemBase::*check)(uint8_t) const, uint8_t level) const
{
    if (GetAccessOptions() & 1) return true;
    const QemBase* project = GetProjectObject();
    return !project || (project->*check)(level);
}

bool QemLayer::IsShowable(uint8_t level) const
{
    // Both the project and the layer have to agree. The qualified base call keeps this override
    // from calling itself; the checks below work alike.
    return PassesProject(&QemBase::IsShowable, level) && QemBase::IsShowable(level);
}
bool QemLayer::IsEditable(uint8_t level) const
{
    // Nothing sends a server-hosted layer's edits back to its server.
    if (IsServerHosted()) return false;
    return PassesProject(&QemBase::IsEditable, level) && QemBase::IsEditable(level);
}
bool QemLayer::HasAccessLevel0(uint8_t level) const
{
    return PassesProject(&QemBase::HasAccessLevel0, level) && QemBase::HasAccessLevel0(level);
}
bool QemLayer::HasAccessLevel1(uint8_t level) const
{
    return PassesProject(&QemBase::HasAccessLevel1, level) && QemBase::HasAccessLevel1(level);
}
bool QemLayer::HasAccessLevel2(uint8_t level) const
{
    return PassesProject(&QemBase::HasAccessLevel2, level) && QemBase::HasAccessLevel2(level);
}
bool QemLayer::HasAccessLevel3(uint8_t level) const
{
    return PassesProject(&QemBase::HasAccessLevel3, level) && QemBase::HasAccessLevel3(level);
}

// Changing who may see the layer takes access level 1; SetEditable asks for level 2 and
// SetAccessFlags for level 3. A refusal changes nothing. The databases get the same setting, but
// the result is the layer's alone.
bool QemLayer::SetShowable(uint8_t level, int flag)
{
    if (!HasAccessLevel1(level)) return false;
    const bool done = QemBase::SetShowable(level, flag);
    for (QemDb* db : dbs_)
        if (QemDb::IsAlive(db)) db->SetShowable(level, flag);
    return done;
}

bool QemLayer::SetEditable(uint8_t level, int flag)
{
    if (!HasAccessLevel2(level)) return false;
    const bool done = QemBase::SetEditable(level, flag);
    for (QemDb* db : dbs_)
        if (QemDb::IsAlive(db)) db->SetEditable(level, flag);
    return done;
}

void QemLayer::SetAccessFlags(uint8_t level, int flags)
{
    if (!HasAccessLevel3(level)) return;
    QemBase::SetAccessFlags(level, flags);
    for (QemDb* db : dbs_)
        if (QemDb::IsAlive(db)) db->SetAccessFlags(level, flags);
}

// The latest of the layer's own time stamp and, with `withDbs`, those of its databases.
int64_t QemLayer::GetLastChangeTime(int withDbs) const
{
    int64_t t = GetTimeStamp();
    if (withDbs)
        for (QemDb* db : dbs_)
            if (db) t = std::max(t, db->GetTimeStamp());
    return t;
}

bool QemLayer::IsLinked() const { return linkWord_ != 0 && !GetOrgPathName().isEmpty(); }

// Any nonzero `bk` selects the second record, so polygons (slot 2) with bk 1 give index 5. The
// pointer leads into the layer itself, and writing through it does not mark the layer modified;
// SetLayerDisp does.
LayerDisp* QemLayer::GetLayerDisp(int kind, int bk)
{
    const int slot = LayerElmTypeToDbIndex(kind);
    return ValidSlot(slot) ? &disps_[static_cast<size_t>(2 * slot + (bk ? 1 : 0))] : nullptr;
}

// Gives 1 only when something changed; 0 stands for an equal record as well as for an unknown
// kind.
int QemLayer::SetLayerDisp(int kind, int bk, const LayerDisp& record)
{
    LayerDisp* stored = GetLayerDisp(kind, bk);
    if (!stored || stored->IsEqual(record)) return 0;
    stored->CopyFrom(record);
    SetModified(true);
    return 1;
}

void QemLayer::GetLayerDispFields(std::array<LayerDispFields, 10>& out) const
{
    for (size_t i = 0; i < disps_.size(); ++i) out[i] = disps_[i].Fields();
}

// Takes the records in the order GetLayerDispFields gives them, slot by slot with BK 0 first, and
// leaves the modified flag alone.
void QemLayer::SetLayerDispFields(const std::array<LayerDispFields, 10>& in)
{
    for (size_t i = 0; i < disps_.size(); ++i) disps_[i].SetFields(in[i]);
}

// Loads the background image on first demand and gives it the layer's current frame on each
// successful call. Null means no image service or a failed load; the image object is kept then, so
// a later call can try again. The caller does not own the result.
QemLayerImage* QemLayer::GetBkImage(int flags)
{
    CoordInfoRecord frame;
    GetRecord(frame);
    if (image_ && image_->HasDib()) {
        QemBase* base = image_->GetImageBase();
        // Passing on the frame is not an edit of the image, so its modified flag is kept as it
        // was.
        const bool modified = base->IsModified();
        image_->SetFrameRecord(frame);
        if (!modified) base->ClearModified();
        return image_.get();
    }
    if (!image_) {
        const QemLayerImageMaker maker = GetLayerServices().imageMaker;
        if (!maker || !(image_ = maker())) return nullptr;
    }
    // A layer without a path of its own uses its project's; when neither has one, the stored path
    // goes to the loader unchanged.
    QString folder = GetPathName();
    if (folder.isEmpty())
        if (QemBase* project = GetProjectObject()) folder = project->GetPathName();
    int code = 0;
    if (!folder.isEmpty()) {
        QString path = bkImage_.ImagePath;
        // The search follows a path from a file only into the layer's
        // folder and the data folders.
        if (!(flags & 2)) path = QemDocumentPath::Resolve(bkImage_.ImagePath, folder);
        if (path.isEmpty() || !image_->LoadImage(path, &code, nullptr)) return nullptr;
        // Only a path that loaded replaces the stored one, and the layer is not marked modified
        // for it.
        bkImage_.ImagePath = path;
    } else if (!image_->LoadImage(bkImage_.ImagePath, &code, nullptr)) {
        return nullptr;
    }
    image_->SetFrameRecord(frame);
    image_->GetImageBase()->ClearModified();
    return image_.get();
}

const QString* QemLayer::GetRenderTitle(int kind) const
{
    const int slot = LayerElmTypeToDbIndex(kind);
    return ValidSlot(slot) ? &renderTitles_[static_cast<size_t>(slot)] : nullptr;
}

// kElmAll sets the five kinds one by one through this same method. The layer is marked modified
// even when the title stays the same.
void QemLayer::SetRenderTitle(int kind, const QString& title)
{
    if (kind == kElmAll) {
        for (int k : {kElmNode, kElmArc, kElmPnt, kElmPol, kElmCell}) SetRenderTitle(k, title);
        return;
    }
    const int slot = LayerElmTypeToDbIndex(kind);
    if (!ValidSlot(slot)) return;
    renderTitles_[static_cast<size_t>(slot)] = title;
    SetModified(true);
}
