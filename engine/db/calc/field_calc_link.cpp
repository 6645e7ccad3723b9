// The calculator's reach beyond its own record: lookups in other
// databases, the page count of an image file, neighbouring map sheets and
// grid squares, and drawing-parameter captions.

#include <algorithm>
#include <cmath>

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include "engine/base/qem_document_path.h"
#include "engine/base/qem_file_pages.h"
#include "engine/db/calc/field_calc.h"
#include "engine/db/calc/field_calc_text.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_key_search.h"
#include "platform/core/crt_parse.h"
#include "util/core/zu_path.h"
#include "util/gfx/zu_sheet_code.h"

namespace FieldCalcLink {

namespace {

// Lookups in progress; a lookup through a calculated field that looks up
// again counts each level.
int g_lookups = 0;

QemDbProject* ProjectOf(const QemDb& db) { return AsDbProject(db.GetProjectObject()); }

// The calculator holds no access level of its own: it reads only what the
// lowest level may see, so a calculated field cannot carry values of a
// hidden or password-protected database, layer or project into labels.
bool MayRead(const QemDb& target, const QemDbField& result)
{
    return target.IsReadable(0) && !result.protectedValues;
}

// keyType: the key field's base type.
int32_t FindRecord(QemDb& target, int32_t keyField, int32_t keyType, const QString& key)
{
    const QemDbField& column = *target.GetField(keyField);
    const int32_t last = target.GetCount(0);
    // Key search is used only for a column that holds its own stored values. A linked or derived
    // column has to be evaluated record by record, so it takes the slower scan below.
    const bool stored = column.link.Status == 0 && !column.HasDerivedValue();
    if (keyType == 1) {
        const int32_t number = CrtParse::ToLong(QStringView(key));
        // The base type says how keys compare, the storage type how values are kept. Both must be
        // integer for the key search; any other combination is scanned.
        if (stored && column.GetStorageType() == 1) {
            DbKey k;
            k.cls = 1;
            k.number = number;
            return DbKeySearch(target, keyField, column, 1, k).Find(1, last);
        }
        // Record numbers start at 1 and the scan goes upwards, so among live records with the same
        // key the lowest wins; 0 means none.
        for (int32_t i = 1; i <= last; ++i)
            if (target.IsRecordLive(i) && target.GetValueInt(keyField, i, 10) == number) return i;
        return 0;
    }
    if (stored && column.GetStorageType() == 0) {
        DbKey k;
        k.cls = 0;
        k.text = QStringView(key);
        return DbKeySearch(target, keyField, column, 0, k).Find(1, last);
    }
    std::vector<char16_t> text(4001);
    for (int32_t i = 1; i <= last; ++i) {
        if (!target.IsRecordLive(i)) continue;
        // Cleared before each read, so a record that writes nothing is not compared with the text
        // of the one before it. An empty key can therefore match an empty value.
        text[0] = 0;
        target.GetValueText(keyField, i, text.data(), 4001, 1);
        if (QStringView(text.data()) == key) return i;
    }
    return 0;
}

QemDb* LayerDb(QemDbProject* project, const QString& layer, int32_t type)
{
    QemDbOwnerLayer* found = project ? project->FindOwnerLayer(layer) : nullptr;
    // Element types outside 1 to 5 give no database, the same answer as an unknown layer or a
    // missing project.
    return found && type >= 1 && type <= 5 ? found->GetElmDbOf(type) : nullptr;
}

}  // namespace

// Returns 1 when a record matched and 0 otherwise. The output is emptied first, so a failed lookup
// reads as empty text.
int Lookup(QemDb* target, const QString& keyField, const QString& resultField, QemDb& /*caller*/,
           const QString& key, char16_t* out, int32_t size)
{
    if (!out || size <= 0) return 0;
    out[0] = 0;
    // Stops chains of lookups that lead back to themselves. With the counter at 10 one more may
    // still start, so eleven levels run and the twelfth is refused.
    if (g_lookups > 10 || !target) return 0;
    // Must come before the field search and the record count, which depend on the target's
    // contents.
    target->LoadDeferred(0, nullptr);
    const int32_t k = target->FindField(keyField), r = target->FindField(resultField);
    if (k < 0 || r < 0) return 0;
    const int32_t keyType = target->GetFieldTypeEx(k, 1, 0);
    if (keyType < 0) return 0;
    // Tested before the search, so a refusal looks the same whether or not the key exists.
    if (!MayRead(*target, *target->GetField(r))) return 0;
    // Held over both the search and the read, since either may evaluate a calculated field that
    // looks up again. Nothing may return between here and the decrement, or the counter would stay
    // raised for good.
    ++g_lookups;
    const int32_t record = FindRecord(*target, k, keyType, key);
    int found = 0;
    if (record > 0) {
        target->GetValueText(r, record, out, size, 1);
        found = 1;
    }
    --g_lookups;
    return found;
}

// The target is found before the output is written: the caller's first
// text may lie in it.

int DbLookup(const QString& db, const QString& keyField, const QString& resultField, QemDb& caller,
             const QString& key, char16_t* out, int32_t size)
{
    QemDbProject* project = ProjectOf(caller);
    QemDb* target = project ? project->FindDb(db) : nullptr;
    if (out && size > 0) out[0] = 0;
    return project ? Lookup(target, keyField, resultField, caller, key, out, size) : 0;
}

int LayerDbLookup(const QString& layer, int32_t type, const QString& keyField, const QString& resultField,
                  QemDb& caller, const QString& key, char16_t* out, int32_t size)
{
    QemDb* target = LayerDb(ProjectOf(caller), layer, type);
    if (out && size > 0) out[0] = 0;
    return target ? Lookup(target, keyField, resultField, caller, key, out, size) : 0;
}

int ProjectLayerDbLookup(const QString& project, const QString& layer, int32_t type, const QString& keyField,
                         const QString& resultField, QemDb& caller, const QString& key, char16_t* out,
                         int32_t size)
{
    QemDbProject* any = ProjectOf(caller);
    // A database that belongs to no project can still reach the open ones through the directory.
    if (!any) any = QemDbProjectDirectory();
    QemDb* target = nullptr;
    if (any) {
        std::vector<QemDbProject*> all;
        any->ListProjects(all);
        // Walked from the end, so of several projects with the same title the last listed is
        // taken. The search stops there even when that project lacks the layer.
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            QemBase* base = *it ? (*it)->GetProjectBase() : nullptr;
            if (!base || base->GetTitle() != project) continue;
            target = LayerDb(*it, layer, type);
            break;
        }
    }
    if (out && size > 0) out[0] = 0;
    return target ? Lookup(target, keyField, resultField, caller, key, out, size) : 0;
}

int32_t CountPages(QemDb& caller, const QString& text)
{
    // The name ends at the first comma or white space: "chart.tif, 3" gives "chart.tif". Leading
    // separators are skipped, and a name containing a space is cut at the space.
    const QString spec = text.left(1023);
    const QString name =
        spec.section(QRegularExpression(QStringLiteral("[,\\s]+")), 0, 0, QString::SectionSkipEmpty);
    if (name.isEmpty()) return 0;
    QString drive, folder, title, extension;
    ZuPath::Split(name, &drive, &folder, &title, &extension);
    const QString ext = extension.toLower();
    const bool tiff = ext == u".tif" || ext == u".tiff";
    // Other extensions are turned away before the disk is touched. The comparison uses lower case,
    // so ".TIF" counts as well.
    if (!tiff && ext != u".rez") return 0;
    // Names come from the data: only a regular file under the folder of a
    // document that holds this database, or under a data folder, is read.
    QStringList documents{caller.GetPathName()};
    if (QemDbOwnerLayer* layer = caller.GetParent())
        if (QemBase* object = layer->GetOwnerObject()) documents << object->GetPathName();
    if (QemBase* project = caller.GetProjectObject()) documents << project->GetPathName();
    // Tried in order: the database's own file, its layer's, its project's. The first that leads to
    // an existing file decides; if counting its pages fails the answer is 0 and the rest are not
    // tried.
    for (const QString& document : documents) {
        if (document.isEmpty()) continue;
        const QString path = QemDocumentPath::Resolve(name, document);
        if (path.isEmpty() || !QFileInfo(path).isFile()) continue;
        int pages = 0;
        const int ok = tiff ? QemFilePages::CountTiff(path, &pages) : QemFilePages::CountRez(path, &pages);
        return ok ? pages : 0;
    }
    return 0;
}

int SheetCodeRel(const QString& code, int direction, QString* out)
{
    RECT rect{};
    int zone = 0, scale = 2500;
    // A code that cannot be parsed leaves *out untouched, whereas further down it is written
    // whatever FromPoint answers.
    if (!SheetCode::ParseRect(code, &rect, &zone, &scale)) return 0;
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    int32_t x = rect.left, y = rect.top;
    // x and y become the left and top corner of the wanted sheet. For a sheet with left 0, right
    // 2000, top 0 and bottom 1500, direction 9 gives (2000, -1500) and direction 2 gives (0,
    // 1500). Direction 5, like any unlisted value, stays on the sheet itself.
    if (direction == 1 || direction == 4 || direction == 7) x = rect.left - width;
    if (direction == 3 || direction == 6 || direction == 9) x = rect.right;
    if (direction == 1 || direction == 2 || direction == 3) y = rect.bottom;
    if (direction == 7 || direction == 8 || direction == 9) y = rect.top - height;
    QString result;
    const int ok = SheetCode::FromPoint(zone, x, y, scale, result);
    if (out) *out = result;
    return ok;
}

int MeshCodeRel(int32_t code, int direction, int32_t* out)
{
    FRect b;
    if (!MeshCode::GetBounds(code, &b)) return 0;
    const double width = b.x1 - b.x0, height = b.y1 - b.y0;
    // Every point is taken a little inside its square: an edge computed
    // in doubles can fall just short of it and name the square it left.
    constexpr double kInside = 1e-10;
    double x = b.x0, y = b.y0;
    // Directions are laid out as in SheetCodeRel: 1 to 3 lead to the row of greater y, 7 to 9 to
    // the row of smaller y.
    if (direction == 1 || direction == 4 || direction == 7) x = b.x0 - width;
    if (direction == 3 || direction == 6 || direction == 9) x = b.x1;
    if (direction == 1 || direction == 2 || direction == 3) y = b.y1;
    if (direction == 7 || direction == 8 || direction == 9) y = b.y0 - height;
    x += kInside;
    y += kInside;
    // The number of digits picks the function: 533946 has six and goes to FromLonLat2, 53394611
    // has eight and goes to FromLonLat3, and anything longer goes to FromLonLatHalf.
    const int32_t result = code <= 999999    ? MeshCode::FromLonLat2(x, y)
                           : code > 99999999 ? MeshCode::FromLonLatHalf(x, y)
                                             : MeshCode::FromLonLat3(x, y);
    if (out) *out = result;
    return 1;
}

int RenderCaption(QemDb& caller, int32_t type, const QString& title, double id, QString* out)
{
    if (out) out->clear();
    const int32_t n = FieldCalcText::RoundToInt(id);
    QemDbProject* project = ProjectOf(caller);
    if (project && project->GetRenderCaption(title, true, type, n, out)) return 1;
    // The caller's own project is asked first, then its system project, or the project directory
    // when the caller has none. The comparison with `project` avoids asking the same one twice.
    QemDbProject* system = project ? project->GetSystemDbProject() : QemDbProjectDirectory();
    if (system && system != project && system->GetRenderCaption(title, true, type, n, out)) return 1;
    // A failed attempt may have left something in the output, so it is cleared again.
    if (out) out->clear();
    return 0;
}

}  // namespace FieldCalcLink
