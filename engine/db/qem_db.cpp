// The database object: registration by id, the behaviour it adds to
// QemBase, and the field operations (look-up, add, prepare, link
// resolution, refresh).

#include "engine/db/qem_db.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <typeinfo>

#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_id_registry.h"
#include "engine/base/qem_notify.h"
#include "engine/db/calc/field_calc.h"
#include "engine/db/db_attachment.h"
#include "engine/db/db_search_core.h"
#include "engine/db/io/qem_db_form.h"
#include "engine/db/qem_chart_def.h"
#include "engine/base/qem_print_blocks.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_sys.h"
#include "util/core/zu_sys_api.h"

namespace {

// A static inside the function is built on first use, so a database made during static
// initialisation still finds it ready.
QemIdRegistry<QemDb>& Registry()
{
    static QemIdRegistry<QemDb> registry;
    return registry;
}

// Moves after every change of the registry, so that FromId may keep its
// last answer until then.
std::atomic<uint32_t> g_registryChanges{0};

void RegistryChanged()
{
    // Call this after the registry has changed, not before: otherwise another thread could look up
    // the old entry and keep it under the new count. The release here pairs with the acquire in
    // FromId.
    g_registryChanges.fetch_add(1, std::memory_order_release);
    // A lookup plan names its linked database: one gone never passes for it.
    QemDbLinkStamp::Move();
}

// Both hooks are null until InstallEngineDbServices sets them, and their callers then return null.
QemDb::FindByNameModeHook g_findByNameMode = nullptr;
QemDbProject* (*g_systemProject)() = nullptr;

// SystemEnvMgr/DbLinkSearchEx, read by the first database constructed.
int32_t LinkSearchSetting()
{
    // The value is fixed for the life of the process; a later change of the setting has no effect.
    // Zero turns off the wider search by name in PrepareField.
    static const int32_t value =
        ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("DbLinkSearchEx"), 1);
    return value;
}

// Display types for which a render sub key is allowed, by element kind.
bool SubKeyAllowed(int32_t elementType, int32_t dispType)
{
    auto in = [dispType](std::initializer_list<int32_t> types) {
        return std::find(types.begin(), types.end(), dispType) != types.end();
    };
    switch (elementType) {
        case 2:
        case 4:
            return in({4, 7, 8, 16, 13, 14, 12, 9, 10});
        case 1:
            return in({4, 7, 8, 12, 9, 16, 10});
        case 3:
            return in({12, 10});
        default:
            return false;
    }
}

// PrepareField clears autoNumber on a field of any other type.
bool IsAutoNumberType(int32_t type)
{
    return type == kFieldInteger || type == kFieldIntegerZeroForward || type == kFieldInteger64 ||
           type == kFieldReal || type == kFieldDecimal;
}

}  // namespace

QemDb::QemDb()
{
    LinkSearchSetting();
    const QString env = QStringLiteral("SystemEnvMgr");
    ZuSys::GetDefaultGuiFont(font_);
    if (const int32_t size = ZuProfile::GetInt(env, QStringLiteral("DbFontSize"), 0)) {
        // Turns points into pixels at 96 dpi: a size of 9 gives -12. A negative lfHeight asks for
        // character height, and a zero width lets the system choose one to match.
        font_.lfHeight = -size * 96 / 72;
        font_.lfWidth = 0;
    }
    const QString face = ZuProfile::GetString(env, QStringLiteral("DbFontFace"), QString());
    if (!face.isEmpty()) SetSlotText(font_.lfFaceName, face);
    // A negative setting counts as 0, and a depth of 0 switches undo off.
    undoDepth_ = std::max(ZuProfile::GetInt(env, QStringLiteral("UndoDbNum"), 50), 0);
    undoEnabled_ = undoDepth_ != 0 ? 1 : 0;

    // The id must exist before the title is built, as the title carries it. QemBase::SetId is
    // called directly because QemDb::SetId would take the object out of the registry and enter it
    // again.
    const int32_t id = Registry().Add(this);
    RegistryChanged();
    QemBase::SetId(id);
    const QString word = ZuSys::IsJapanese() ? QStringLiteral("属性データベース") : QStringLiteral("DB");
    SetTitle(QStringLiteral("%1-%2").arg(word).arg(static_cast<uint32_t>(id)));
    // The base version clears the flag without the notification that QemDb::SetModified can send.
    QemBase::SetModified(false);
    nextRecordId_ = static_cast<int64_t>(ZuSys::MakeUniqueId() << 20) + 100000000;
    changes_.assign(static_cast<size_t>(slots_), 0);
    search_ = std::make_unique<DbSearchCore>();
}

QemDb::~QemDb()
{
    Registry().RemoveObject(GetId(), this);
    // Moving the count makes every thread's remembered answer in FromId stale, so none of them
    // returns this object after it is gone.
    RegistryChanged();
}

std::unique_ptr<QemBase> QemDb::CreateObject() { return std::make_unique<QemDb>(); }

QemDb* QemDb::FromId(int32_t id)
{
    // Link lookups ask for the same database record after record: the last
    // answer of each thread holds until the registry changes.
    struct Answer {
        int32_t id = 0;
        uint32_t changes = 0;
        QemDb* db = nullptr;
    };
    thread_local Answer last;
    // The count is read before the look-up. If the registry changes in between, the answer is
    // stored under the older count and the next call looks again.
    const uint32_t changes = g_registryChanges.load(std::memory_order_acquire);
    // A null answer is never reused, so an id that was not found is looked up each time.
    if (last.db && last.id == id && last.changes == changes) return last.db;
    QemDb* db = Registry().Find(id);
    last = {id, changes, db};
    return db;
}

int32_t QemDb::GetAll(std::vector<QemDb*>& out) { return Registry().GetAll(out); }

bool QemDb::IsAlive(const QemDb* db) { return db && Registry().Find(db->GetId()) == db; }

void QemDb::SetOwner(QemDbOwnerLayer* layer, int32_t elementType)
{
    owner_ = layer;
    elmType_ = elementType;
}

void QemDb::SetLockField(int32_t value)
{
    lockField_ = value;
    SetModified(true);
}

void QemDb::SetId(int32_t id)
{
    if (id == GetId()) return;
    // The registry entry is removed under the old id, so QemBase::SetId has to come last: after
    // it, GetId would already give the new one.
    Registry().RemoveObject(GetId(), this);
    Registry().AddAs(id, this);
    RegistryChanged();
    QemBase::SetId(id);
}

void QemDb::SetModified(bool flag)
{
    if (GetSuppressModified()) return;
    // The count is reset even when the flag stays as it was, but not while changes are suppressed.
    recordChangeCount_ = 0;
    const bool before = IsModified();
    QemBase::SetModified(flag);
    // Only a real change is announced. The flag is read back instead of trusting the argument, so
    // the test rests on what the base class made of the call.
    if (before == IsModified()) return;
    // A database that belongs to a layer is reported under the layer's id with code 2, a free one
    // under its own id with code 3.
    QemBase* layer = owner_ ? owner_->GetOwnerObject() : nullptr;
    if (layer)
        QemNotify(2, layer->GetId(), GetProjectId(), 1, 0, 0);
    else
        QemNotify(3, GetId(), GetProjectId(), 1, 0, 0);
}

void QemDb::SetVisible(int flag)
{
    if (flag == (IsVisible() ? 1 : 0)) return;
    QemBase::SetVisible(flag);
    // Visibility marks the project as modified, not the database.
    if (QemBase* project = GetProjectObject()) project->SetModified(true);
}

// The check is passed as a member pointer so that all access levels share one walk over layer and
// project. Bit 0 of the access options skips both of them, but callers still apply the database's
// own check.
bool QemDb::OwnerAccess(bool (QemBase::*check)(uint8_t) const, uint8_t level, const QemBase* project) const
{
    if (GetAccessOptions() & 1) return true;
    if (owner_)
        if (const QemBase* layer = owner_->GetOwnerObject(); layer && !(layer->*check)(level)) return false;
    if (project && !(project->*check)(level)) return false;
    return true;
}

bool QemDb::HasAccessLevel0(uint8_t level) const
{
    // The qualified call runs the base check on this database; an unqualified one would call this
    // method again without end.
    return OwnerAccess(&QemBase::HasAccessLevel0, level) && QemBase::HasAccessLevel0(level);
}

bool QemDb::HasAccessLevel1(uint8_t level) const
{
    return OwnerAccess(&QemBase::HasAccessLevel1, level) && QemBase::HasAccessLevel1(level);
}

bool QemDb::HasAccessLevel2(uint8_t level) const
{
    return OwnerAccess(&QemBase::HasAccessLevel2, level) && QemBase::HasAccessLevel2(level);
}

bool QemDb::HasAccessLevel3(uint8_t level) const
{
    return OwnerAccess(&QemBase::HasAccessLevel3, level) && QemBase::HasAccessLevel3(level);
}

bool QemDb::IsShowable(uint8_t level) const { return Showable(level, GetProjectObject()); }

// The project is a parameter so that IsReadable fetches it once for both of its checks. Beyond the
// access levels, bit 0 of the access flags hides the database, and so does an external link that
// is on with mode 0.
bool QemDb::Showable(uint8_t level, const QemBase* project) const
{
    if (!OwnerAccess(&QemBase::HasAccessLevel1, level, project) || !QemBase::HasAccessLevel1(level))
        return false;
    if (!OwnerAccess(&QemBase::IsShowable, level, project)) return false;
    if (GetAccessFlags() & 1) return false;
    return !(extLinkOn_ && extLinkMode1_ == 0);
}

bool QemDb::IsReadable(uint8_t level) const
{
    const QemBase* project = GetProjectObject();
    return OwnerAccess(&QemBase::HasAccessLevel0, level, project) && QemBase::HasAccessLevel0(level) &&
           Showable(level, project);
}

bool QemDb::IsEditable(uint8_t level) const
{
    return OwnerAccess(&QemBase::IsEditable, level) && QemBase::IsEditable(level);
}

// Fields.

int32_t QemDb::FindField(const QString* name) const
{
    if (!name) return -1;
    // The lowest index wins when several names differ only in case. FindFieldExactFirst is the way
    // to prefer an exact match.
    for (int32_t i = 0; i < GetFieldCount(); ++i) {
        // Case folds code unit by code unit, so names of other lengths never
        // match, and an exact match needs no folding.
        const QStringView own = fields_[static_cast<size_t>(i)]->GetNameView();
        if (own.size() != name->size()) continue;
        if (own == *name || own.compare(*name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

int QemDb::SetFieldName(int32_t index, const QString* name)
{
    QemDbField* field = GetField(index);
    if (!field || !name) return 0;
    // Links, ranks and charts refer to fields by name, and this call does not resolve them again;
    // PrepareField or Refresh does.
    field->SetName(*name);
    SetModified(true);
    return 1;
}

int QemDb::SetFieldCharSize(int32_t index, int32_t value)
{
    QemDbField* field = GetField(index);
    if (!field) return 0;
    field->CharSize = value;
    SetModified(true);
    return 1;
}

// Writes each record's own number into its cell, record 0 included, in the form the column stores:
// a 64-bit integer, a double or a 32-bit integer. It stops at the first record without a cell.
void QemDb::NumberAutoField(QemDbField& field)
{
    if (!field.autoNumber) return;
    const int32_t size = field.GetValueSize();
    for (int32_t i = 0; i <= count_; ++i) {
        uint8_t* cell = field.GetCellPtr(i);
        if (!cell) return;
        if (field.Type == kFieldInteger64) {
            const int64_t v = i;
            std::memcpy(cell, &v, 8);
        } else if (field.Type == kFieldReal) {
            const double v = i;
            std::memcpy(cell, &v, 8);
        } else if (size == 4) {
            std::memcpy(cell, &i, 4);
        }
    }
}

// The order matters. The field must be in fields_ before PrepareField, which finds it by index and
// may look up its name, and numbering comes last because PrepareField clears autoNumber on types
// that can't have it.
void QemDb::AppendField(std::unique_ptr<QemDbField> field)
{
    field->AllocateColumns(slots_);
    field->EnsurePools();
    fields_.push_back(std::move(field));
    const int32_t index = GetFieldCount() - 1;
    PrepareField(index);
    NumberAutoField(*fields_.back());
    SetModified(true);
}

int QemDb::AddField(int32_t type, int32_t align, int32_t charSize)
{
    auto field = std::make_unique<QemDbField>(type);
    field->Align = align;
    field->CharSize = charSize;
    AppendField(std::move(field));
    return 1;
}

int QemDb::AddNamedField(int32_t type, const QString& name, int32_t align, int32_t charSize)
{
    auto field = std::make_unique<QemDbField>(type);
    field->Align = align;
    field->CharSize = charSize;
    field->SetName(name);
    AppendField(std::move(field));
    return 1;
}

int QemDb::AddFieldFromDef(const QemDbFieldDescriptor& descriptor)
{
    auto field = std::make_unique<QemDbField>();
    field->SetFromDescriptor(descriptor);
    // Set after the descriptor is applied, so it replaces any value that came from there.
    if (field->Type == kFieldDateTime) field->DateTimeType = 18;
    AppendField(std::move(field));
    return 1;
}

int QemDb::AddFieldClone(const QemDbField* field)
{
    if (!field) return 0;
    std::unique_ptr<QemDbField> copy = field->Clone();
    if (!copy) return 0;
    AppendField(std::move(copy));
    return 1;
}

int32_t QemDb::GetVirtualLinkStatus(int32_t index) const
{
    const QemDbField* field = GetField(index);
    return field ? field->IsVirtualLink() : 0;
}

bool QemDb::IsFieldDerived(int32_t index) const
{
    const QemDbField* field = GetField(index);
    return field && field->HasDerivedValue();
}

// Turns the names stored in a field into indexes: the link, the rank reference, the chart's items
// and the note. It can be run again at any time, and has to be when fields or linked databases
// change. Returns 0 only for a bad index, so an unresolved link still gives 1 and shows in
// link.Status.
int QemDb::PrepareField(int32_t index)
{
    QemDbField* field = GetField(index);
    if (!field) return 0;
    // A derived field gets its value from its calculation or rank, so the link and the steps after
    // it are skipped.
    if (field->HasDerivedValue()) {
        if (field->IsCalculated()) CompileFieldCalc(index);
        if (field->IsRankField() && field->rank)
            field->rank->refIndex = FindField(SlotText(field->rank->refField));
        return 1;
    }
    QemDbFieldLink& link = field->link;
    if (link.Status != 0) {
        // Status drops to 1 first and only LinkField raises it to 2, so a link that fails anywhere
        // below can't keep an old 2.
        link.Status = 1;
        const QString dbName = SlotText(link.DbName);
        if (dbName.isEmpty() || link.KeyField[0] == 0 || link.MapField[0] == 0 ||
            ((link.Mode & 1) && link.RefField[0] == 0))
            return 1;
        // A link with mode bit 0 compares through another field of this database, named by
        // RefField; an ordinary link uses the field itself.
        field->refIndex = (link.Mode & 1) ? FindField(SlotText(link.RefField)) : index;
        QemDbProject* project = AsDbProject(GetProjectObject());
        // The project's own databases come first. Without a project, or when the name is not found
        // there, r is 0 and the wider search below gets its turn.
        int r = project ? LinkField(project->FindDb(dbName), index) : 0;
        if (r != 2 && LinkSearchSetting() != 0) {
            // Its own id is excluded, so the search can't link the database to itself.
            if (QemDb* found = FindByName(dbName, GetId(), 0)) {
                if (r == 0) {
                    LinkField(found, index);
                } else if (LinkField(found, index) != 2 && project) {
                    LinkField(project->FindDbByTitle(dbName), index);
                }
            }
        }
    }
    if (field->Type == kFieldChart && field->chart) {
        // The chart's items follow the fields by name.
        QemChartDef chart;
        if (ChartDefFromBytes(field->chart->bytes, chart) && chart.Validate() != 0) {
            // Brings the list to one index per name, whatever was stored before; a name without a
            // field gets -1.
            chart.FieldIndexes.resize(chart.FieldNames.size());
            for (size_t i = 0; i < chart.FieldNames.size(); ++i)
                chart.FieldIndexes[i] = FindField(chart.FieldNames[i]);
            // The field keeps only bytes, so the indexes would be lost with the local object if
            // they were not written back.
            field->chart->bytes = ChartDefToBytes(chart);
        }
    }
    if (field->Type == kFieldTextAttribB && field->note) field->note->ResolveFields(this);
    if (field->autoNumber && !IsAutoNumberType(field->Type)) field->autoNumber = 0;
    return 1;
}

// Resolves the link's names against one candidate database. Returns 2 when the link can be
// followed, 1 when a virtual link refers to itself, and 0 when the database or a needed field is
// missing.
int QemDb::LinkField(QemDb* linked, int32_t index)
{
    QemDbField* field = GetField(index);
    if (!field) return 0;
    QemDbFieldLink& link = field->link;
    if (!linked) {
        // Zero is also a valid field index, so readers must go by Status: ResolveFieldLink follows
        // a link only when it is 2.
        field->linkedDbId = field->keyIndex = field->mapIndex = 0;
        if (link.Status != 0) link.Status = 1;
        return 0;
    }
    field->keyIndex = linked->FindField(SlotText(link.KeyField));
    field->mapIndex = linked->FindField(SlotText(link.MapField));
    field->linkedDbId = linked->GetId();
    const bool virtualLink = (link.Mode & 1) != 0;
    if ((virtualLink && field->refIndex < 0) || field->keyIndex < 0 || field->mapIndex < 0) {
        link.Status = 1;
        return 0;
    }
    if (virtualLink) {
        // A single used pair without a match on either side fails the whole link; unused slots are
        // passed over.
        for (QemDbKeyPair& pair : field->keyPairs) {
            if (!pair.used) continue;
            pair.index = FindField(SlotText(pair.field));
            pair.linkedIndex = linked->FindField(SlotText(pair.linkedField));
            if (pair.index < 0 || pair.linkedIndex < 0) {
                link.Status = 1;
                return 0;
            }
        }
    }
    link.Status = (virtualLink && field->refIndex == index) ? 1 : 2;
    return link.Status;
}

// Finds the field that really holds the value. Returns 0 for a bad index or no cell, 1 when the
// cell names this database's own field, and 2 when it was filled by the linked database. The cell
// is filled with the own field first, so every early return leaves a usable answer.
int QemDb::ResolveFieldLink(int32_t index, QemDbCell* cell, int32_t depth)
{
    QemDbField* field = GetField(index);
    if (!field || !cell) return 0;
    cell->db = this;
    cell->field = field;
    cell->fieldIndex = index;
    cell->value = nullptr;
    if (field->HasDerivedValue()) return 1;
    // Only a field with storage of its own uses up a step. With depth 1 such a field stops at
    // itself, while a link field of size 0 still reaches the linked database and stops at the
    // first stored field there.
    if (field->GetValueSize() > 0) --depth;
    // linkGuard_ is set while this database waits for a linked one, so a chain that leads back
    // here ends at the field it reached instead of going round forever.
    if (depth <= 0 || linkGuard_ || field->link.Status != 2) return 1;
    QemDb* linked = FromId(field->linkedDbId);
    if (!linked) return 1;
    const QemDbField* key = linked->GetField(field->keyIndex);
    if (!key || !linked->GetField(field->mapIndex)) return 1;
    // Key values can be compared when type or size agree, or when a 4-byte field meets a string
    // key. The reverse, a string against a 4-byte key, is allowed only for virtual links.
    const auto incompatible = [key](const QemDbField* own, bool both) {
        if (own->Type == key->Type || own->GetValueSize() == key->GetValueSize()) return false;
        if (own->GetValueSize() == 4 && key->Type == kFieldString) return false;
        if (both && key->GetValueSize() == 4 && own->Type == kFieldString) return false;
        return true;
    };
    if (field->link.Mode & 1) {
        const QemDbField* own = GetField(field->refIndex);
        if (!own || incompatible(own, true)) return 1;
    } else if (incompatible(field, false)) {
        return 1;
    }
    linkGuard_ = 1;
    linked->ResolveFieldLink(field->mapIndex, cell, depth);
    linkGuard_ = 0;
    return 2;
}

int32_t QemDb::GetFieldTypeEx(int32_t index, int base, int32_t depth)
{
    QemDbCell cell;
    if (!ResolveFieldLink(index, &cell, depth) || !cell.field) return -1;
    return base ? cell.field->GetBaseType() : cell.field->Type;
}

int32_t QemDb::GetFieldDispType(int32_t index)
{
    const int32_t base = GetFieldTypeEx(index, 1, 1);
    if (base == 0 || base == 4 || base == 5) return GetFieldTypeEx(index, 0, 1);
    return base;
}

namespace {

// The other database's field of this name: an exact match first, then one
// that differs in case only; -1 for none.
int32_t FindFieldExactFirst(const QemDb* other, const QString& name)
{
    // FindField alone could return the wrong one: with fields "ab" and "AB", a search for "AB"
    // gives 0 there but 1 here.
    for (int32_t k = 0; k < other->GetFieldCount(); ++k)
        if (other->GetField(k)->GetName() == name) return k;
    return other->FindField(name);
}

}  // namespace

// Appends one entry per field without clearing the map. Entries count from 1 so that 0 can mean no
// match, and a negative one marks a different storage type: a match at index 3 gives 4, or -4 when
// the storage differs. Virtual links and derived fields get 0.
int QemDb::MatchFields(const QemDb* other, std::vector<int32_t>& map) const
{
    for (const auto& field : fields_) {
        int32_t entry = 0;
        if (other && !field->IsVirtualLink() && !field->HasDerivedValue()) {
            const int32_t j = FindFieldExactFirst(other, field->GetName());
            if (j >= 0)
                entry = other->GetField(j)->GetStorageType() == field->GetStorageType() ? j + 1 : -(j + 1);
        }
        map.push_back(entry);
    }
    return map.empty() ? 0 : 1;
}

// Like MatchFields, but it compares the exact Type and takes in virtual links and derived fields
// too. ~j equals -(j + 1), so a match at index 0 with another type gives -1.
bool QemDb::MapFieldsFrom(const QemDb* other, std::vector<int32_t>& map) const
{
    for (const auto& field : fields_) {
        int32_t entry = 0;
        const int32_t j = other ? FindFieldExactFirst(other, field->GetName()) : -1;
        if (j >= 0) entry = other->GetField(j)->Type == field->Type ? j + 1 : ~j;
        map.push_back(entry);
    }
    return !map.empty();
}

void QemDb::Refresh(uint32_t flags)
{
    std::vector<QemDbField*> mainKeys, otherKeys;
    for (int32_t i = 0; i < GetFieldCount(); ++i) {
        // Bit 0x10000000 leaves out the preparation and keeps the indexes as they are.
        if (!(flags & 0x10000000u)) PrepareField(i);
        QemDbField* field = GetField(i);
        if (field->RenderSubKey && !SubKeyAllowed(elmType_, GetFieldDispType(i))) field->RenderSubKey = 0;
        if (!field->RenderKey) continue;
        if (field->Type == kFieldInteger || field->Type == kFieldEnum) {
            field->RenderSubKey = 0;
            mainKeys.push_back(field);
        } else {
            otherKeys.push_back(field);
        }
    }
    // At most one render key survives. Among integer and enum fields the last one wins and the
    // earlier ones lose both marks.
    for (size_t k = 0; k + 1 < mainKeys.size(); ++k) mainKeys[k]->RenderKey = mainKeys[k]->RenderSubKey = 0;
    // With a main key, every other key field becomes a sub key. Without one, the first of them
    // stays the key and only the rest are turned into sub keys.
    for (size_t k = mainKeys.empty() ? 1 : 0; k < otherKeys.size(); ++k) {
        otherKeys[k]->RenderKey = 0;
        otherKeys[k]->RenderSubKey = 1;
    }
    if (IsRecordStatusMode()) RebuildLiveList(live_, marked_);
    // 0x20000000: the database itself only, not its layer's elements.
    if (owner_ && !(flags & 0x20000000u)) {
        // A database with no records is not filled from the layer; otherwise the count follows the
        // layer's elements before the live list is rebuilt.
        if (count_ > 0) SetRecordCount(owner_->GetElmCount(elmType_, 1));
        RebuildLayerLiveList();
        std::erase_if(marked_, [this](int32_t r) { return !owner_->IsLiveElm(elmType_, r, 0); });
    }
    if (!marked_.empty()) {
        SortMarked();
        // After sorting, the two ends are enough to check the range. One number outside 1 to
        // count_ drops all marks, not just that one.
        if (marked_.front() < 1 || marked_.back() > count_) marked_.clear();
    }
}

QemDb* QemDb::FindByName(const QString& name, int32_t excludedId, int flags)
{
    // Modes are tried in rising order and the first hit wins; bit 0 of flags adds modes 5 and 6.
    const int last = (flags & 1) ? 6 : 4;
    for (int mode = 1; mode <= last; ++mode)
        if (QemDb* db = FindByNameMode(mode, name, excludedId)) return db;
    return nullptr;
}

QemDb* QemDb::FindByNameMode(int mode, const QString& name, int32_t excludedId)
{
    return g_findByNameMode ? g_findByNameMode(mode, name, excludedId) : nullptr;
}

void QemDb::SetFindByNameModeHook(FindByNameModeHook hook) { g_findByNameMode = hook; }

QemDbProject* QemDbProjectDirectory() { return g_systemProject ? g_systemProject() : nullptr; }

QemDbProject* AsDbProject(QemBase* object)
{
    // The calculator asks this for every lookup, nearly always of one
    // project; a cross cast walks the whole class tree each time. An
    // object of the same type at the same address casts alike.
    struct Last {
        const QemBase* object = nullptr;
        const std::type_info* type = nullptr;
        QemDbProject* project = nullptr;
    };
    thread_local Last last;
    if (!object) return nullptr;
    const std::type_info* type = &typeid(*object);
    // A failed cast is remembered as well, so an object that is no project also costs only one
    // cast while it keeps being asked for.
    if (object != last.object || type != last.type)
        last = {object, type, dynamic_cast<QemDbProject*>(object)};
    return last.project;
}

// Connects the database code to the services it reaches through hooks. Until it has run,
// FindByName finds nothing and QemDbProjectDirectory returns null, so it belongs in start-up,
// before links are resolved.
void InstallEngineDbServices(const QemDbServices& services)
{
    QemClassRegistry::Register(QStringLiteral("QemDb"), 1, [] { return QemDb::CreateObject(); });
    QemDb::SetFindByNameModeHook(services.findByNameMode);
    g_systemProject = services.systemProject;
    InstallDbImporters();
    InstallDbOlderForms();
    QemDbField::SetAttachmentSummaryHook(&DbAttachment::Summary);
    QemDb::Calculator calculator;
    calculator.compile = &FieldCalc::Compile;
    calculator.evaluate = &FieldCalc::Evaluate;
    QemDb::SetCalculator(calculator);
}
