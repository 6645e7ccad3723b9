/*
 * Keeps five style tables (pens, brushes, point patterns, arc arrows and text boxes) and a palette
 * list of int32 references, each combining a table kind with a position. Lookups go by position or
 * by id and share the templates at the top. The adding methods copy records into a table, extend
 * the palette list, sort on request and only then mark the object modified; the order matters
 * because references are positions. An object can be found by its id in a registry from
 * construction to destruction.
 */
#include "engine/style/render_params.h"

#include <algorithm>
#include <numeric>

#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_id_registry.h"
#include "engine/base/qem_notify.h"
#include "engine/style/style_services.h"
#include "platform/core/crt_format.h"
#include "util/core/zu_sys.h"

namespace {

// A static inside the function is built on first use, so the registry is there even for an object
// created while other globals are still being initialised.
QemIdRegistry<RenderParams>& Registry()
{
    static QemIdRegistry<RenderParams> registry;
    return registry;
}

// Ties the class name to CreateObject during static initialisation, so that objects can be made
// from the name.
const QemClassRegistration kRegistration(QStringLiteral("RenderParams"), 1, &RenderParams::CreateObject);

// Finds a record by table position or by id. Ids match an inclusive range, and the search runs
// from the end, so the later entry wins: with 1..10 at position 0 and 5..5 at position 1, id 5
// gives position 1 and id 7 gives position 0. No match, or a position outside the table, gives
// null. The pointer leads into the vector; adding, removing or sorting can make it dangle or name
// another record.
template <class Entry>
auto* ByIndexOrId(std::vector<Entry>& table, int n, bool byId)
{
    using Record = std::remove_reference_t<decltype(RecordOf(table.front()))>;
    if (!byId)
        return n >= 0 && n < static_cast<int>(table.size()) ? &RecordOf(table[size_t(n)]) : (Record*)nullptr;
    // The test comes before the decrement, so the unsigned index never wraps inside the body and
    // an empty table is passed over.
    for (size_t i = table.size(); i-- > 0;) {
        Record& r = RecordOf(table[i]);
        if (r.Range0 <= n && n <= r.Range1) return &r;
    }
    return static_cast<Record*>(nullptr);
}

// Searches in the same direction as ByIndexOrId, so the position belongs to the very record that a
// lookup by id returns. It is -1 when no range holds the id.
template <class Entry>
int IndexOfId(const std::vector<Entry>& table, int id)
{
    for (size_t i = table.size(); i-- > 0;) {
        const auto& r = RecordOf(table[i]);
        if (r.Range0 <= id && id <= r.Range1) return static_cast<int>(i);
    }
    return -1;
}

// Collects matches from the last entry to the first; out[0] is therefore what a lookup by id
// returns. It stops at maximum, so a result equal to maximum may mean that there are more. A null
// array gives 0.
template <class Entry, class Record>
int FindAll(std::vector<Entry>& table, int id, Record** out, int maximum)
{
    int count = 0;
    if (!out) return 0;
    for (size_t i = table.size(); i-- > 0 && count < maximum;) {
        Record& r = RecordOf(table[i]);
        if (r.Range0 <= id && id <= r.Range1) out[count++] = &r;
    }
    return count;
}

// Returns false, with the table untouched, for null records or a count below 1; the callers then
// skip the list, the sort and the modified mark. The records must not lie in the same table,
// because growing it may move them. A full table of 100 entries that gets one more reserves 200.
template <class Entry, class Record, class Copy>
bool Append(std::vector<Entry>& table, const Record* records, int count, Copy copy)
{
    if (!records || count <= 0) return false;
    // Readers add one record at a time: reserving the exact size each call
    // would copy the whole table on every add.
    if (table.capacity() < table.size() + size_t(count))
        table.reserve(std::max(table.size() + size_t(count), table.size() * 2));
    for (int i = 0; i < count; ++i) {
        Entry entry;
        copy(RecordOf(entry), records[i]);
        table.push_back(std::move(entry));
    }
    return true;
}

// Stable on purpose: entries that compare equal keep their order, and that order decides which of
// two overlapping id ranges a lookup finds.
template <class Entry, class Less>
void PlainSort(std::vector<Entry>& table, Less less)
{
    std::stable_sort(table.begin(), table.end(),
                     [&](const Entry& a, const Entry& b) { return less(RecordOf(a), RecordOf(b)); });
}

}  // namespace

RenderParams::RenderParams() : paletteWindow_(PaletteWindow::Defaults())
{
    // The registry hands out the id. It goes to the base class directly, because this class's
    // SetId would take the object out of the registry and enter it again.
    const int32_t id = Registry().Add(this);
    QemBase::SetId(id);
    const QString word =
        ZuSys::IsJapanese() ? QStringLiteral(u"描画パラメーター") : QStringLiteral("RenderParams");
    QemBase::SetTitle(TextFormat(u"%s-%u", word, static_cast<uint32_t>(id)));
    QemBase::SetModified(false);
    // Set last: until then SetModified stores its flag but sends no notification about a
    // half-built object.
    constructed_ = true;
}

// Takes the entry out under the current id, so that FromId can't return a destroyed object.
RenderParams::~RenderParams() { Registry().Remove(GetId()); }

std::unique_ptr<RenderParams> RenderParams::Create() { return std::make_unique<RenderParams>(); }

std::unique_ptr<QemBase> RenderParams::CreateObject() { return std::make_unique<RenderParams>(); }

RenderParams* RenderParams::FromId(int32_t id) { return Registry().Find(id); }

// Moves the registry entry along with the id; FromId then finds the object under the new number.
// The title built from the first id is not rewritten here. An unchanged id returns early and
// leaves the registry alone.
void RenderParams::SetId(int32_t id)
{
    if (id == GetId()) return;
    Registry().Remove(GetId());
    Registry().AddAs(id, this);
    QemBase::SetId(id);
}

// Sends up to two notifications. The first goes out only when the flag really changes, with or
// without a project. The second goes out on each call, changed or not, but needs a project and
// either bit 0 of the notify flags or a host that calls the project a system project.
void RenderParams::SetModified(bool flag)
{
    const bool before = IsModified();
    QemBase::SetModified(flag);
    if (!constructed_) return;
    if (before != IsModified()) QemNotify(10, GetId(), GetProjectId(), 1);
    QemMgr* project = GetProject();
    if (!project) return;
    RenderParamsHost* host = QemStyleHost();
    if ((GetNotifyFlags() & 1) || (host && host->IsSystemProject(project)))
        QemNotifyKind10Level41(GetId(), GetProjectId(), flag ? 1 : 0, 0);
}

// ---- lookup ----

ArcPen* RenderParams::GetArcPen(int n, bool byId) { return ByIndexOrId(arcPens_, n, byId); }
PolBrush* RenderParams::GetPolBrush(int n, bool byId) { return ByIndexOrId(polBrushes_, n, byId); }
PntPat* RenderParams::GetPntPat(int n, bool byId) { return ByIndexOrId(pntPats_, n, byId); }
PntPat* RenderParams::GetArcArrow(int n, bool byId) { return ByIndexOrId(arcArrows_, n, byId); }
PntPat* RenderParams::GetTextBox(int n, bool byId) { return ByIndexOrId(textBoxes_, n, byId); }

int RenderParams::FindArcPenIndex(int id) const { return IndexOfId(arcPens_, id); }
int RenderParams::FindPolBrushIndex(int id) const { return IndexOfId(polBrushes_, id); }
int RenderParams::FindPntPatIndex(int id) const { return IndexOfId(pntPats_, id); }

int RenderParams::FindArcPens(int id, ArcPen** out, int maximum)
{
    return FindAll(arcPens_, id, out, maximum);
}
int RenderParams::FindPolBrushes(int id, PolBrush** out, int maximum)
{
    return FindAll(polBrushes_, id, out, maximum);
}
int RenderParams::FindPntPats(int id, PntPat** out, int maximum)
{
    return FindAll(pntPats_, id, out, maximum);
}
int RenderParams::FindArcArrows(int id, PntPat** out, int maximum)
{
    return FindAll(arcArrows_, id, out, maximum);
}

// ---- adding, removing ----

void RenderParams::AddArcPens(const ArcPen* records, int count, bool sort)
{
    // The old size marks where the new entries begin, which ListAdded needs once the table has
    // grown.
    const size_t before = arcPens_.size();
    if (!Append(arcPens_, records, count, ArcPenCopy)) return;
    // Must come before the sort. The sort can carry references along only if the list already
    // names the new entries, and their positions are known only while they are still at the end.
    ListAdded(StyleRef::kPen, before, arcPens_.size());
    if (sort) SortArcPens();
    SetModified(true);
}

void RenderParams::AddPolBrushes(const PolBrush* records, int count, bool sort)
{
    const size_t before = polBrushes_.size();
    if (!Append(polBrushes_, records, count, PolBrushCopy)) return;
    ListAdded(StyleRef::kBrush, before, polBrushes_.size());
    if (sort) SortPolBrushes();
    SetModified(true);
}

void RenderParams::AddPntPats(const PntPat* records, int count, bool sort)
{
    // A caller that adds many records one by one can pass sort as false and call SortTables once
    // at the end.
    const size_t before = pntPats_.size();
    if (!Append(pntPats_, records, count, PntPatCopy)) return;
    ListAdded(StyleRef::kPntPat, before, pntPats_.size());
    if (sort) SortPntPats();
    SetModified(true);
}

void RenderParams::AddArcArrows(const PntPat* records, int count, bool sort)
{
    const size_t before = arcArrows_.size();
    if (!Append(arcArrows_, records, count, PntPatCopy)) return;
    ListAdded(StyleRef::kArcArrow, before, arcArrows_.size());
    if (sort) SortArcArrows();
    SetModified(true);
}

void RenderParams::AddTextBoxes(const PntPat* records, int count, bool sort)
{
    const size_t before = textBoxes_.size();
    if (!Append(textBoxes_, records, count, PntPatCopy)) return;
    ListAdded(StyleRef::kTextBox, before, textBoxes_.size());
    if (sort) SortTextBoxes();
    SetModified(true);
}

// True when the references of this kind name each of the positions 0 to size - 1 exactly once. For
// size 3, the positions 2, 0, 1 pass, 0, 2 fail by count and 0, 0, 1 fail at the repeat. Other
// kinds and positions past the end are ignored. With size 0 the answer is true.
bool RenderParams::ListNamesEach(int32_t kind, size_t size) const
{
    std::vector<char> named(size, 0);
    size_t count = 0;
    for (int32_t ref : idList_) {
        if (StyleRef::Kind(ref) != kind) continue;
        const size_t position = size_t(StyleRef::Position(ref));
        if (position >= size) continue;
        if (named[position]) return false;
        named[position] = 1;
        ++count;
    }
    return count == size;
}

void RenderParams::ListAdded(int32_t kind, size_t from, size_t to)
{
    // A list in use that named every entry goes on naming every entry, so
    // that the sorts keep it in step.
    if (idList_.empty() || !ListNamesEach(kind, from)) return;
    // Appends at the end of the palette whatever the kind: growing from 3 to 5 entries adds
    // positions 3 and 4.
    for (size_t i = from; i < to; ++i) idList_.push_back(static_cast<int32_t>(i) | kind);
}

// Takes a table position, not an id. Erasing moves the later pens down by one, so their references
// follow: after removing pen 2, references to 2 are dropped, 5 becomes 4, and 0 and 1 stay.
// References of other kinds keep their value and order.
bool RenderParams::RemoveArcPen(int i)
{
    if (i < 0 || i >= GetArcPenCount()) return false;
    arcPens_.erase(arcPens_.begin() + i);
    // References keep naming the pens they named.
    std::vector<int32_t> list;
    list.reserve(idList_.size());
    for (int32_t ref : idList_) {
        if (StyleRef::Kind(ref) == StyleRef::kPen) {
            const int32_t position = StyleRef::Position(ref);
            if (position == i) continue;
            if (position > i) ref = StyleRef::MakePen(position - 1);
        }
        list.push_back(ref);
    }
    idList_ = std::move(list);
    SetModified(true);
    return true;
}

// ---- sorting ----

template <class Entry, class Less>
void RenderParams::SortWithPaletteList(std::vector<Entry>& table, int32_t kind, Less less)
{
    // Sorts the table while each palette slot goes on naming the same entry. For a table C, A, B
    // and a list 2, 0, 1 (B, C, A), the table becomes A, B, C and the list 1, 2, 0, which still
    // reads B, C, A.
    const size_t size = table.size();
    // Rebuilding through the list is only sound when it names every entry
    // exactly once; a list that names one twice would duplicate that entry
    // and lose another.
    if (size == 0 || !ListNamesEach(kind, size)) {
        PlainSort(table, less);
        return;
    }
    std::vector<size_t> refs;  // positions in the palette list
    for (size_t i = 0; i < idList_.size(); ++i)
        if (StyleRef::Kind(idList_[i]) == kind && size_t(StyleRef::Position(idList_[i])) < size)
            refs.push_back(i);
    // The slots start in list order and the sort is stable, so entries that compare equal end up
    // in palette order, not in their former table order.
    std::stable_sort(refs.begin(), refs.end(), [&](size_t a, size_t b) {
        return less(RecordOf(table[size_t(StyleRef::Position(idList_[a]))]),
                    RecordOf(table[size_t(StyleRef::Position(idList_[b]))]));
    });
    std::vector<Entry> sorted;
    sorted.reserve(size);
    for (size_t k = 0; k < refs.size(); ++k) {
        // The old position is read from the slot before the next line overwrites it. As each entry
        // is named once, none is moved from twice.
        sorted.push_back(std::move(table[size_t(StyleRef::Position(idList_[refs[k]]))]));
        idList_[refs[k]] = static_cast<int32_t>(k) | kind;
    }
    table = std::move(sorted);
}

void RenderParams::SortArcPens() { SortWithPaletteList(arcPens_, StyleRef::kPen, ArcPenSortsBefore); }
void RenderParams::SortPolBrushes()
{
    SortWithPaletteList(polBrushes_, StyleRef::kBrush, PolBrushSortsBefore);
}
void RenderParams::SortPntPats() { SortWithPaletteList(pntPats_, StyleRef::kPntPat, PntPatSortsBefore); }
void RenderParams::SortArcArrows() { PlainSort(arcArrows_, PntPatSortsBefore); }
void RenderParams::SortTextBoxes() { PlainSort(textBoxes_, PntPatSortsBefore); }

// Tables with fewer than two entries have nothing to sort. The object is not marked modified here;
// that is left to the caller.
void RenderParams::SortTables()
{
    if (arcPens_.size() > 1) SortArcPens();
    if (polBrushes_.size() > 1) SortPolBrushes();
    if (pntPats_.size() > 1) SortPntPats();
    if (arcArrows_.size() > 1) SortArcArrows();
    if (textBoxes_.size() > 1) SortTextBoxes();
}

// ---- palette list and window ----

void RenderParams::ResetPaletteList()
{
    // Clearing first sends the sorts down the plain path, with no references to carry along. The
    // new list is then built from the final positions.
    idList_.clear();
    SortTables();
    // The sizes must stand in the same order as StyleRef::kKinds, since one index runs through
    // both. Two pens and one brush give pen 0, pen 1, brush 0.
    const size_t sizes[5] = {arcPens_.size(), polBrushes_.size(), pntPats_.size(), arcArrows_.size(),
                             textBoxes_.size()};
    idList_.reserve(std::accumulate(std::begin(sizes), std::end(sizes), size_t{0}));
    for (int t = 0; t < 5; ++t)
        for (size_t i = 0; i < sizes[t]; ++i)
            idList_.push_back(static_cast<int32_t>(i) | StyleRef::kKinds[t]);
}

// Turns a palette slot into a pointer to the table entry it names. The pointer holds only until
// that table is changed or sorted.
PaletteEntry RenderParams::GetPaletteEntry(int i)
{
    PaletteEntry out;
    const int32_t ref = GetPaletteRef(i);
    const size_t position = size_t(StyleRef::Index(ref));
    // The bounds check covers a reference whose position lies past the end of its table; it yields
    // null instead of reading beyond the vector.
    auto pick = [&](auto& table) { return position < table.size() ? &table[position] : nullptr; };
    if (StyleRef::IsPen(ref)) {
        out.pen = pick(arcPens_);
        out.kind = StyleRef::kPen;
    } else if (StyleRef::IsBrush(ref)) {
        out.brush = pick(polBrushes_);
        out.kind = StyleRef::kBrush;
    } else if (StyleRef::IsPntPat(ref)) {
        out.pattern = pick(pntPats_);
        out.kind = StyleRef::kPntPat;
    } else if (StyleRef::IsArcArrow(ref)) {
        out.pattern = pick(arcArrows_);
        out.kind = StyleRef::kArcArrow;
    } else if (StyleRef::IsTextBox(ref)) {
        out.pattern = pick(textBoxes_);
        out.kind = StyleRef::kTextBox;
    }
    // In that case the branch above has already set a kind, so it is put back to 0 and the caller
    // doesn't take the result for a real entry.
    if (!out) out.kind = 0;
    return out;
}

// An index outside the list gives 0 instead of an error, and GetPaletteEntry passes that value on
// through its tests.
int32_t RenderParams::GetPaletteRef(int i) const
{
    return i >= 0 && i < GetPaletteCount() ? idList_[size_t(i)] : 0;
}

// The output is filled in either way; the result tells whether its Size is the expected one and
// the contents can be used.
bool RenderParams::GetPaletteWindow(PaletteWindow& out) const
{
    out = paletteWindow_;
    return paletteWindow_.Size == PaletteWindow::kSize;
}

// Replaces the caller's vector even when the result is false, which leaves it empty.
bool RenderParams::GetColumnWidths(std::vector<int32_t>& out) const
{
    out = columnWidth_;
    return !columnWidth_.empty();
}
