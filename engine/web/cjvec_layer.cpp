// The vector tiles of the national mapping service as prepared layers.

#include "engine/web/cjvec_layer.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

#include <QtCore/QStringList>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_disp.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/overlay/geojson_reader.h"
#include "engine/web/qem_wai.h"
#include "util/core/zu_log.h"
#include "util/core/zu_path.h"

namespace {

const QString kRender = QStringLiteral("@Render");
const QString kCjvec = QStringLiteral("CJVEC");

// The service's attribute names and their labels; the first label of a
// name that occurs twice is kept.
const std::map<QString, QString>& LabelTable()
{
    // Built on the first call and kept; emplace ignores a name already present, which is what
    // keeps the first label.
    static const std::map<QString, QString> table = [] {
        static const std::pair<const char16_t*, const char16_t*> rows[] = {
            {u"class", u"クラス名"},
            {u"rID", u"レコード ID"},
            {u"lfSpanFr", u"整備データ登録日"},
            {u"lfSpanTo", u"整備データ削除日"},
            {u"tmpFlg", u"暫定フラグ"},
            {u"orgGILvl", u"出典地理情報レベル"},
            {u"ftCode", u"地物種別コード"},
            {u"admCode", u"行政コード"},
            {u"devDate", u"整備完了日"},
            {u"type", u"種別"},
            {u"name", u"名称"},
            {u"rdCtg", u"道路分類"},
            {u"state", u"道路状態"},
            {u"lvOrder", u"階層順"},
            {u"comName", u"通称"},
            {u"admOfcRd", u"道路管理主体"},
            {u"rnkWidth", u"幅員区分"},
            {u"Width", u"実幅員"},
            {u"sectID", u"区間ID"},
            {u"tollSect", u"有料区分"},
            {u"medSect", u"分離帯区分"},
            {u"motorway", u"自動車専用道路"},
            {u"repLtdLvl", u"表示限界地図情報レベル"},
            {u"rtCode", u"路線コード"},
            {u"snglDbl", u"単複"},
            {u"railState", u"鉄道状態"},
            {u"staCode", u"駅コード"},
            {u"annoCtg", u"注記分類"},
            {u"knj", u"漢字"},
            {u"kana", u"読み"},
            {u"arrng", u"字列"},
            {u"arrngAgl", u"配置角度"},
            {u"repPt", u"代表点表示"},
            {u"gaiji", u"外字フラグ"},
            {u"noChar", u"総文字数"},
            {u"", u""},
        };
        std::map<QString, QString> m;
        for (const auto& [name, label] : rows) m.emplace(QString::fromUtf16(name), QString::fromUtf16(label));
        return m;
    }();
    return table;
}

// The photo library's page of a photo point, by its record ID.
const QString kPhotoExpression =
    QStringLiteral("\"https://mapps.gsi.go.jp/map-lib-api/apiContentsView.do?specificationId=\" & {ID}");

// Returns the new field's index, or -1 when the database refuses it. The descriptor holds a
// pointer to the name, so that string has to live through the call.
int32_t AddField(QemDb* db, const QString& name, int32_t type, uint8_t renderKey = 0)
{
    QemDbFieldDescriptor d;
    d.name = &name;
    d.Type = type;
    d.RenderKey = renderKey;
    if (db->AddFieldFromDef(d) < 1) return -1;
    return db->FindField(name);
}

// The "@Render" field of the database (made after the existing fields when
// missing; an existing one of another type is left as it is).
int32_t RenderField(QemDb* db)
{
    const int32_t j = db->FindField(kRender);
    if (j >= 0) {
        if (QemDbField* f = db->GetField(j)) f->RenderKey = 1;
        return j;
    }
    return AddField(db, kRender, kFieldInteger, 1);
}

// Renames the fields in place, so a search by a tile attribute name has to come before this call
// and a search by label after it. Indexes found earlier stay good.
void LabelFields(QemDb* db)
{
    for (int32_t j = 0; j < db->GetFieldCount(); ++j) CjvecFieldLabel(db->GetField(j));
}

void SetQdisp(QemDb* db, int32_t count)
{
    for (int32_t j = 0; j < db->GetFieldCount() && j < count; ++j)
        if (QemDbField* f = db->GetField(j)) f->Qdisp = 1;
}

// A missing field (index -1) reads as empty text, so the rules below fall through to their last
// value instead of failing.
QString Text(QemDb* db, int32_t field, int32_t record)
{
    return field >= 0 ? db->GetValueText(field, record, 0) : QString();
}

// Every live element record of the kind, from the last to the first.
template <class Visit>
void ForEachRecord(QemLayer& layer, int kind, Visit&& visit)
{
    const int32_t n = kind == kElmArc ? layer.GetArcCountEx() : layer.GetPntCountEx();
    for (int32_t i = n; i >= 1; --i) {
        const bool live = kind == kElmArc ? layer.GetArc(i) != nullptr : layer.GetPnt(i) != nullptr;
        if (live) visit(i);
    }
}

void ClearPointShape(QemLayer& layer, bool sizeFix)
{
    if (LayerDisp* d = layer.GetLayerDisp(kLayerDispPnt, 1)) d->LDShape[0] = 0;
    if (sizeFix)
        for (int bk : {0, 1})
            if (LayerDisp* d = layer.GetLayerDisp(kLayerDispPnt, bk)) d->SizeFix = 0;
}

// Arcs: "@Render" by the rule, then the labels.
template <class Rule>
void PrepareArcs(QemLayer& layer, Rule&& rule)
{
    // The rule runs before LabelFields and works through field indexes its caller has looked up
    // already. Without an arc database nothing is done, not even the title.
    QemDb* db = layer.GetElmDb(kElmArc);
    if (!db) return;
    const int32_t render = RenderField(db);
    ForEachRecord(layer, kElmArc, [&](int32_t i) { db->SetValueInt(render, i, rule(db, i)); });
    LabelFields(db);
    layer.SetRenderTitle(kElmArc, kCjvec);
}

void PrepareRoads(QemLayer& layer)
{
    QemDb* db = layer.GetElmDb(kElmArc);
    if (!db) return;
    // Looked up under the tile's own names, before PrepareArcs replaces them with labels.
    const int32_t category = db->FindField(QStringLiteral("rdCtg")),
                  type = db->FindField(QStringLiteral("type"));
    PrepareArcs(layer, [&](QemDb* d, int32_t i) {
        // The category outranks the type: a 国道 gets 10 whatever its type is. For other categories
        // 通常部 gives 13 and the rest 14, which is also the value when both fields are missing.
        const QString c = Text(d, category, i);
        if (c == QStringLiteral("国道")) return 10;
        if (c == QStringLiteral("都道府県道")) return 11;
        if (c == QStringLiteral("高速自動車国道等")) return 12;
        return Text(d, type, i) == QStringLiteral("通常部") ? 13 : 14;
    });
}

void PrepareRailways(QemLayer& layer)
{
    QemDb* db = layer.GetElmDb(kElmArc);
    if (!db) return;
    const int32_t kind = db->FindField(QStringLiteral("snglDbl"));
    // Only the exact text 駅部分 gives 31; an empty or unknown value counts as 32.
    PrepareArcs(layer,
                [&](QemDb* d, int32_t i) { return Text(d, kind, i) == QStringLiteral("駅部分") ? 31 : 32; });
}

void PrepareRivers(QemLayer& layer)
{
    QemDb* db = layer.GetElmDb(kElmArc);
    if (!db) return;
    const int32_t type = db->FindField(QStringLiteral("type"));
    PrepareArcs(layer, [&](QemDb* d, int32_t i) {
        // A substring test, unlike the exact comparisons for roads and railways, so longer type
        // names holding this word also give 22. A missing type gives 21.
        return Text(d, type, i).contains(QStringLiteral("河川中心線")) ? 22 : 21;
    });
}

void PrepareControlPoints(QemLayer& layer)
{
    QemDb* db = layer.GetElmDb(kElmPnt);
    if (!db) return;
    // Done before RenderField, so an "@Render" field added there does not get the flag.
    // PreparePhotos keeps the same order.
    SetQdisp(db, db->GetFieldCount());
    const int32_t kind = db->FindField(QStringLiteral("基準点種別"));
    const int32_t render = RenderField(db);
    static const std::pair<const char16_t*, int> codes[] = {
        {u"電子基準点", 476}, {u"一等三角点", 201}, {u"二等三角点", 202}, {u"三等三角点", 203},
        {u"四等三角点", 204}, {u"経緯度原点", 205}, {u"一等水準点", 206}, {u"二等水準点", 207},
    };
    ForEachRecord(layer, kElmPnt, [&](int32_t i) {
        const QString text = Text(db, kind, i);
        // The first word found in the text wins: one holding 三等三角点 gives 203. Text that matches no
        // word keeps 205, the same value as 経緯度原点.
        int code = 205;
        for (const auto& [word, value] : codes)
            if (text.contains(QString::fromUtf16(word))) {
                code = value;
                break;
            }
        db->SetValueInt(render, i, code);
    });
    ClearPointShape(layer, false);
    layer.SetRenderTitle(kElmPnt, kCjvec);
}

void PreparePhotos(QemLayer& layer)
{
    QemDb* db = layer.GetElmDb(kElmPnt);
    if (!db) return;
    SetQdisp(db, db->GetFieldCount());
    const int32_t render = RenderField(db);
    ForEachRecord(layer, kElmPnt, [&](int32_t i) { db->SetValueInt(render, i, 0); });
    const QString name = QStringLiteral("写真");
    // This field is added after SetQdisp has run, so it sets its own Qdisp. Its text is calculated
    // from the record's ID by the expression; calcKind is not set through the descriptor but on
    // the field once it exists.
    QemDbFieldDescriptor d;
    d.name = &name;
    d.Type = kFieldString;
    d.flags = QemDbField::kRelation;
    d.Qdisp = 1;
    d.DispKeyB = 1;
    d.calcText = &kPhotoExpression;
    if (db->AddFieldFromDef(d) >= 1)
        if (QemDbField* f = db->GetField(db->FindField(name))) f->calcKind = 3;
    ClearPointShape(layer, false);
    layer.SetRenderTitle(kElmPnt, kCjvec);
}

void PrepareAnnotations(QemLayer& layer)
{
    QemDb* db = layer.GetElmDb(kElmPnt);
    if (!db) return;
    // Renaming comes first here, unlike for arcs: the searches and the expression below use the
    // labels, such as 字列 for arrng and 配置角度 for arrngAgl.
    LabelFields(db);
    const QString code = QStringLiteral("@注記分類コード"), dic = QStringLiteral("注記DIC"),
                  key = QStringLiteral("コード");
    // Adds a field tied to 注記DIC through the code field. The descriptor points at local strings,
    // which outlive the call. The code field is named here but added further down, after both
    // linked fields.
    auto linked = [&](const QString& name, int32_t type, const QString& value) {
        QemDbFieldDescriptor d;
        d.name = &name;
        d.Type = type;
        d.Status = 1;
        d.Mode = 1;
        d.RefField = &code;
        d.DbName = &dic;
        d.KeyField = &key;
        d.MapField = &value;
        db->AddFieldFromDef(d);
    };
    const int32_t align = AddField(db, QStringLiteral("@配置"), kFieldTextAlign);
    linked(QStringLiteral("@書体"), kFieldFontFace, QStringLiteral("フォント"));
    linked(QStringLiteral("@字色"), kFieldColor, QStringLiteral("文字色"));
    const int32_t rotation = AddField(db, QStringLiteral("@回転角度"), kFieldRotation);
    // Ten times the feature code, plus 2 when 字列 is 2 and 1 otherwise: code 800 gives 8002 or
    // 8001. The result is the key the linked fields refer to.
    const QString expression = QStringLiteral("{地物種別コード} * 10 + cond(eq({字列}, 2), 2, 1)");
    QemDbFieldDescriptor c;
    c.name = &code;
    c.Type = kFieldInteger;
    c.calcText = &expression;
    if (db->AddFieldFromDef(c) >= 1)
        if (QemDbField* f = db->GetField(db->FindField(code))) f->calcKind = 3;
    const int32_t angle = db->FindField(QStringLiteral("配置角度")),
                  arrangement = db->FindField(QStringLiteral("字列"));
    ForEachRecord(layer, kElmPnt, [&](int32_t i) {
        const double a = angle >= 0 ? db->GetValueDouble(angle, i) : 0;
        const bool vertical = arrangement >= 0 && db->GetValueInt(arrangement, i) == 2;
        // Text with 字列 2 is turned back by a quarter: an angle of 90 is stored as 0, while other
        // text keeps its 90. Without an angle field the start is 0, so such text gets -90.
        if (rotation >= 0) db->SetValueDouble(rotation, i, vertical ? a - 90 : a);
        if (align >= 0) db->SetValueInt(align, i, 4);
    });
    // Found by its label, which LabelFields gave to knj above.
    if (QemDbField* f = db->GetField(db->FindField(QStringLiteral("漢字")))) f->DispKeyF = f->DispKeyB = 1;
    ClearPointShape(layer, true);
    layer.SetRenderTitle(kElmPnt, kCjvec);
}

// Map-sheet frames: each sheet's point carries its frame's corners as
// text; the frame becomes a closed arc, then a polygon, with the point's
// attributes.
void PrepareSheetFrames(QemLayer& layer)
{
    QemDb* points = layer.GetElmDb(kElmPnt);
    QemDb* arcs = layer.GetElmDb(kElmArc);
    if (!points || !arcs) return;
    // Pairs are kept because the indexes can differ: the arc database may have fields of its own,
    // and a field that cannot be cloned is skipped.
    std::vector<std::pair<int32_t, int32_t>> copied;  // point field, arc field
    for (int32_t j = 0; j < points->GetFieldCount(); ++j) {
        const QemDbField* f = points->GetField(j);
        if (!f || arcs->AddFieldClone(f) < 1) continue;
        // A clone lands at the end of the arc fields, so its index is the new count less one.
        copied.emplace_back(j, arcs->GetFieldCount() - 1);
    }
    const int32_t corners = points->FindField(QStringLiteral("図郭座標"));
    const int32_t n = layer.GetPntCountEx();
    for (int32_t i = 1; i <= n; ++i) {
        if (!layer.GetPnt(i)) continue;
        // Reads at most 1024 characters. Repeated spaces make no empty parts, and numbers after
        // the fourth are ignored; a sheet with fewer than four is passed over.
        const QStringList v = Text(points, corners, i).left(1024).split(u' ', Qt::SkipEmptyParts);
        if (v.size() < 4) continue;
        bool ok[4];
        const double x1 = v[0].toDouble(&ok[0]), y1 = v[1].toDouble(&ok[1]), x2 = v[2].toDouble(&ok[2]),
                     y2 = v[3].toDouble(&ok[3]);
        if (!ok[0] || !ok[1] || !ok[2] || !ok[3]) continue;
        // The text "10 20 30 40" gives (10,20), (10,40), (30,40), (30,20) and (10,20) again. The
        // repeated first corner closes the arc, which PolygonsFromClosedArcs needs to make a
        // polygon of it.
        const _FPOINT ring[5] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
        const int32_t arc = layer.AddArc(ring, 5, -999);
        if (arc < 1) continue;
        // Copied as text, whatever the field type, and done before the polygons are made so that
        // the arcs already carry the attributes.
        for (const auto& [from, to] : copied) arcs->SetValueText(to, arc, points->GetValueText(from, i, 0));
    }
    if (layer.PolygonsFromClosedArcs(0, nullptr) > 0)
        if (QemDb* pols = layer.GetElmDb(kElmPol)) SetQdisp(pols, 2);
}

void PrepareSkhb(QemLayer& layer)
{
    // Makes sure the field exists and is marked as the render key; no values are written to the
    // records.
    if (QemDb* db = layer.GetElmDb(kElmPnt)) RenderField(db);
    layer.SetRenderTitle(kElmPnt, kCjvec);
}

}  // namespace

QString CjvecLabelOf(const QString& name)
{
    const auto& table = LabelTable();
    const auto it = table.find(name);
    return it == table.end() ? QString() : it->second;
}

int CjvecFieldLabel(QemDbField* field)
{
    // Returns 0 and leaves the field alone when it is null or its name is not in the table, so
    // callers can pass GetField's result unchecked.
    if (!field) return 0;
    const auto& table = LabelTable();
    const auto it = table.find(field->GetName());
    if (it == table.end()) return 0;
    field->SetName(it->second);
    return 1;
}

std::unique_ptr<QemLayer> CjvecLoadLayer(const QString& path, const QString* password, int reserved,
                                         int* error, ZuProgress* progress)
{
    // A layer from the general loader is returned as it is, with none of the preparation below.
    // The error argument goes to this call alone; the GeoJSON path reports through the log and a
    // null result.
    if (std::unique_ptr<QemLayer> layer = QemWai::LoadLayerFile(path, password, reserved, error, progress))
        return layer;
    if (path.isEmpty() || path.startsWith(u'@')) return nullptr;
    const ZuSplitPath parts(path);
    if (parts.extension.compare(QLatin1String(".geojson"), Qt::CaseInsensitive) != 0 &&
        parts.extension.compare(QLatin1String(".topojson"), Qt::CaseInsensitive) != 0)
        return nullptr;
    GeoJsonReader reader;
    if (!reader.ReadFile(path, progress)) {
        // Outside bytes: a broken tile is absent, and said so once.
        ZuLog::Print("CjvecLoadLayer [%s] not read: %s", path, reader.GetErrorText());
        return nullptr;
    }
    // The reader gives up its layer here, and the unique_ptr owns it from now on, through each
    // later return.
    std::unique_ptr<QemLayer> layer(reader.DetachLayer());
    if (!layer) return nullptr;

    // Tried in order, and the first word contained in the file name decides. The match is
    // case-sensitive, unlike the extension test above.
    static const std::pair<const char*, void (*)(QemLayer&)> kinds[] = {
        {"rdcl", PrepareRoads},          {"railcl", PrepareRailways}, {"rvrcl", PrepareRivers},
        {"gcp", PrepareControlPoints},   {"pphoto", PreparePhotos},   {"anno", PrepareAnnotations},
        {"zk25000", PrepareSheetFrames}, {"skhb0", PrepareSkhb},
    };
    // The kind is told by the file's name: a folder of the path (a user's
    // home named "giovanni" holds "anno") must not make roads annotations.
    const QString fileName = parts.GetFileName();
    bool prepared = false;
    for (const auto& [word, prepare] : kinds)
        if (fileName.contains(QLatin1String(word))) {
            prepare(*layer);
            prepared = true;
            break;
        }
    // A file of no known kind still gets the title for arcs, polygons and points, but no "@Render"
    // field and no renamed fields.
    if (!prepared)
        for (int kind : {kElmArc, kElmPol, kElmPnt}) layer->SetRenderTitle(kind, kCjvec);

    const QString title = parts.name;
    layer->SetTitle(&title);
    layer->SetPathName(&path);
    return layer;
}
