/*
 * Loads tile files through CjvecLoadLayer and checks the layers that come out: live elements,
 * field names and their order, "@Render" codes, calculated fields and titles. Some tests read the
 * stored fixtures. Others write bytes into a temporary folder, because the file name decides the
 * kind and the extension decides whether a file is read. Renders and Count walk the element
 * numbers from 1 and pass over those whose getter gives null, so the expected figures are for live
 * elements. Two further tests need no layer: one checks the label table, the other the set of tile
 * addresses not found.
 */
#include "engine/web/cjvec_layer.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_disp.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/web/qem_cjbk.h"

namespace {

// The folder macro is pasted to its neighbour by literal concatenation, so it has to be a string
// literal. "rdcl" gives ".../cjvec/rdcl.geojson_16_58211_25803.geojson": the kind stands first in
// the name and ".geojson" occurs twice.
QString Fixture(const char* kind)
{
    return QStringLiteral(KIV_TESTDATA "/cjvec/%1.geojson_16_58211_25803.geojson").arg(QLatin1String(kind));
}

// The caller owns the layer; a null pointer means the file was refused, which is what
// OtherFilesGiveNoLayer looks for.
std::unique_ptr<QemLayer> Load(const QString& path)
{
    return CjvecLoadLayer(path, nullptr, 0, nullptr, nullptr);
}

// Gives the field's index, which is negative when the name is absent; tests that go on to use a
// doubtful index assert that it is at least 0 first.
int32_t Field(QemDb* db, const char16_t* name) { return db->FindField(QString::fromUtf16(name)); }

// "@Render" of every live element of the kind, in element order.
std::vector<int> Renders(QemLayer& layer, int kind)
{
    // Pass kElmArc or kElmPnt only: any other kind would be walked with the point count and the
    // point getter while its own database is read. Row i of the database belongs to element i.
    QemDb* db = layer.GetElmDb(kind);
    std::vector<int> out;
    const int32_t render = db->FindField(QStringLiteral("@Render"));
    const int32_t n = kind == kElmArc ? layer.GetArcCountEx() : layer.GetPntCountEx();
    for (int32_t i = 1; i <= n; ++i)
        if (kind == kElmArc ? layer.GetArc(i) != nullptr : layer.GetPnt(i) != nullptr)
            out.push_back(db->GetValueInt(render, i));
    return out;
}

// The bytes as a file of the folder; its path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    // The file closes when f goes out of scope, so the bytes are on disk before the caller loads
    // the path. The open is checked with EXPECT because ASSERT can't be used in a function that
    // returns a value. QFile makes no folders, so a name with a folder in it needs that folder
    // first.
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

// Live elements of the kind.
int Count(QemLayer& layer, int kind)
{
    int n = 0;
    if (kind == kElmArc)
        for (int32_t i = 1; i <= layer.GetArcCountEx(); ++i) n += layer.GetArc(i) != nullptr;
    else if (kind == kElmPol)
        for (int32_t i = 1; i <= layer.GetPolCountEx(); ++i) n += layer.GetPol(i) != nullptr;
    else
        for (int32_t i = 1; i <= layer.GetPntCountEx(); ++i) n += layer.GetPnt(i) != nullptr;
    return n;
}

}  // namespace

// Element counts and attribute names against `ogrinfo -ro -al -so` of the
// same fixtures (GDAL 3.6): feature count, geometry type and the field
// list, which the labels then replace.
TEST(CjvecLoadLayer, CentreLineTilesReadAsOgrReadsThemAndCarryTheirPenCodes)
{
    // One row for each fixture. The renders are in element order, one for each feature, and the
    // fields are in database order: "rdcl" has 12 labelled fields and then "@Render", so 13 are
    // expected.
    struct Case {
        const char* kind;
        int features;  // ogrinfo's "Feature Count" (all Line String)
        std::vector<int> renders;
        std::vector<const char16_t*> fields;  // ogrinfo's fields, labelled, then "@Render"
    };
    const Case cases[] = {
        {"rdcl",
         5,
         {10, 13, 11, 14, 12},
         {u"クラス名", u"整備データ登録日", u"暫定フラグ", u"出典地理情報レベル", u"地物種別コード",
          u"行政コード", u"整備完了日", u"レコード ID", u"種別", u"道路分類", u"幅員区分", u"実幅員",
          u"@Render"}},
        {"railcl", 2, {31, 32}, {u"クラス名", u"レコード ID", u"種別", u"単複", u"鉄道状態", u"@Render"}},
        {"rvrcl", 2, {22, 21}, {u"クラス名", u"レコード ID", u"種別", u"名称", u"@Render"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<QemLayer> layer = Load(Fixture(c.kind));
        // A fatal failure leaves the whole test, not just this pass of the loop, so the kinds
        // after it go unchecked; SCOPED_TRACE names the kind that failed.
        ASSERT_TRUE(layer);
        EXPECT_EQ(Count(*layer, kElmArc), c.features);
        EXPECT_EQ(Count(*layer, kElmPnt), 0);
        EXPECT_EQ(Renders(*layer, kElmArc), c.renders);
        QemDb* db = layer->GetElmDb(kElmArc);
        // Asserted before the loop, which would otherwise ask for fields past the end of the
        // database when one is missing.
        ASSERT_EQ(db->GetFieldCount(), int32_t(c.fields.size()));
        for (size_t j = 0; j < c.fields.size(); ++j)
            EXPECT_EQ(db->GetField(int32_t(j))->GetName(), QString::fromUtf16(c.fields[j])) << j;
        EXPECT_EQ(db->GetField(db->GetFieldCount() - 1)->RenderKey, 1);
        ASSERT_TRUE(layer->GetRenderTitle(kElmArc));
        EXPECT_EQ(*layer->GetRenderTitle(kElmArc), QStringLiteral("CJVEC"));
        // Only the last extension is dropped from the title; the inner ".geojson" and the tile
        // numbers stay.
        EXPECT_EQ(layer->GetTitle(), QStringLiteral("%1.geojson_16_58211_25803").arg(QLatin1String(c.kind)));
        EXPECT_EQ(layer->GetOrgPathName(), Fixture(c.kind));
    }
    // The values stay the service's: "国道" is still there under its label.
    std::unique_ptr<QemLayer> roads = Load(Fixture("rdcl"));
    QemDb* db = roads->GetElmDb(kElmArc);
    // Row 1 is the road with code 10 in the table above. Labelling renames the field only, so the
    // lookup uses the label and still finds the text of the file.
    EXPECT_EQ(db->GetValueText(Field(db, u"道路分類"), 1, 0), QStringLiteral("国道"));
    EXPECT_EQ(db->GetValueText(Field(db, u"種別"), 1, 0), QStringLiteral("通常部"));
}

TEST(CjvecLoadLayer, ControlPointsByTheFirstKindTheirTextContains)
{
    std::unique_ptr<QemLayer> layer = Load(Fixture("gcp"));
    ASSERT_TRUE(layer);
    EXPECT_EQ(Count(*layer, kElmPnt), 3);  // ogrinfo: 3 points
    // "一等三角点（本点）" 201, "電子基準点" 476, an unknown kind 205.
    EXPECT_EQ(Renders(*layer, kElmPnt), (std::vector<int>{201, 476, 205}));
    QemDb* db = layer->GetElmDb(kElmPnt);
    // The three fields ahead of "@Render" are checked by position, so a field inserted before them
    // would shift what is tested here.
    for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(db->GetField(j)->Qdisp, 1) << j;
    EXPECT_EQ(db->GetField(3)->Qdisp, 0);  // "@Render" came after
    EXPECT_EQ(layer->GetLayerDisp(kLayerDispPnt, 1)->LDShape[0], 0);
    EXPECT_EQ(*layer->GetRenderTitle(kElmPnt), QStringLiteral("CJVEC"));
}

TEST(CjvecLoadLayer, AnnotationsTurnVerticalTextsAndCodeTheirClassByTheCalculator)
{
    std::unique_ptr<QemLayer> layer = Load(Fixture("anno"));
    ASSERT_TRUE(layer);
    QemDb* db = layer->GetElmDb(kElmPnt);
    // ogrinfo's 11 fields, labelled, then the five annotation fields.
    ASSERT_EQ(db->GetFieldCount(), 16);
    const char16_t* tail[] = {u"@配置", u"@書体", u"@字色", u"@回転角度", u"@注記分類コード"};
    // Indices 11 to 15 are the last five of the 16 fields, so this also fixes the order in which
    // they are appended.
    for (int j = 0; j < 5; ++j) EXPECT_EQ(db->GetField(11 + j)->GetName(), QString::fromUtf16(tail[j]));
    EXPECT_EQ(db->GetField(0)->GetName(), QStringLiteral("クラス名"));
    const int32_t rotation = Field(db, u"@回転角度"), align = Field(db, u"@配置"),
                  code = Field(db, u"@注記分類コード");
    // Angle 30 with "字列" 2 turns to -60; a horizontal one keeps its 15.
    EXPECT_DOUBLE_EQ(db->GetValueDouble(rotation, 1), -60);
    // Row 2 is the horizontal text. Row 1 was turned back by a right angle, 30 - 90 = -60.
    EXPECT_DOUBLE_EQ(db->GetValueDouble(rotation, 2), 15);
    EXPECT_EQ(db->GetValueInt(align, 1), 4);
    EXPECT_EQ(db->GetField(code)->calcKind, 3);
    // The formula refers to fields by their labels, not by the names in the file, so a changed
    // label has to be changed here too. Its last digit is 2 when "字列" is 2 and otherwise 1.
    EXPECT_EQ(db->GetField(code)->GetCalcText(),
              QStringLiteral("{地物種別コード} * 10 + cond(eq({字列}, 2), 2, 1)"));
    // 321 * 10 + 2 and 110 * 10 + 1.
    EXPECT_EQ(db->GetValueInt(code, 1), 3212);
    EXPECT_EQ(db->GetValueInt(code, 2), 1101);
    const QemDbField* font = db->GetField(Field(db, u"@書体"));
    // The font comes through a link made of three names: the database, the field of this layer
    // that refers to it, and the field mapped from it. It depends on the class code calculated
    // above.
    EXPECT_EQ(QString::fromUtf16(font->link.DbName), QStringLiteral("注記DIC"));
    EXPECT_EQ(QString::fromUtf16(font->link.RefField), QStringLiteral("@注記分類コード"));
    EXPECT_EQ(QString::fromUtf16(font->link.MapField), QStringLiteral("フォント"));
    const QemDbField* kanji = db->GetField(Field(db, u"漢字"));
    EXPECT_EQ(kanji->DispKeyF, 1);
    EXPECT_EQ(kanji->DispKeyB, 1);
    EXPECT_EQ(layer->GetLayerDisp(kLayerDispPnt, 0)->SizeFix, 0);
    EXPECT_EQ(layer->GetLayerDisp(kLayerDispPnt, 1)->SizeFix, 0);
}

TEST(CjvecLoadLayer, SheetFramesBecomeClosedArcsAndPolygonsOnlyWithFourCorners)
{
    std::unique_ptr<QemLayer> layer = Load(Fixture("zk25000"));
    ASSERT_TRUE(layer);
    EXPECT_EQ(Count(*layer, kElmPnt), 2);  // ogrinfo: 2 points
    // The second sheet gives three numbers only: no frame.
    EXPECT_EQ(Count(*layer, kElmArc), 1);
    EXPECT_EQ(Count(*layer, kElmPol), 1);
    QemDb* arcs = layer->GetElmDb(kElmArc);
    // The frame's arc carries the attributes of its sheet, so the sheet's name can be read from
    // the arc database as well.
    const int32_t name = Field(arcs, u"図名");
    ASSERT_GE(name, 0);
    EXPECT_EQ(arcs->GetValueText(name, 1, 0), QStringLiteral("東京首部"));
    const LayerArc* arc = layer->GetArc(1);
    ASSERT_TRUE(arc);
    FRect box;
    ASSERT_EQ(layer->GetExtent(kElmArc, 0, 0, box), 1);
    // One x and one y are enough to show that the corners weren't read with longitude and latitude
    // exchanged: 139.75 must land in x and 35.75 in y.
    EXPECT_DOUBLE_EQ(box.x0, 139.75);
    EXPECT_DOUBLE_EQ(box.y1, 35.75);
}

TEST(CjvecLoadLayer, OtherFilesGiveNoLayer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const QString& name, const QByteArray& bytes) { return WriteFile(dir, name, bytes); };
    const QByteArray good = [] {
        QFile f(Fixture("rdcl"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // If the fixture couldn't be read, the ".json" case below would be refused for its empty
    // content and pass without testing the extension.
    ASSERT_FALSE(good.isEmpty());
    EXPECT_FALSE(Load(QString()));
    EXPECT_FALSE(Load(QStringLiteral("@") + Fixture("rdcl")));
    EXPECT_FALSE(Load(write(QStringLiteral("rdcl_16_1_1.json"), good)));
    // The name is acceptable from here on, so the refusals come from the content: JSON cut in the
    // middle, an empty file, and a path where nothing was written.
    EXPECT_FALSE(
        Load(write(QStringLiteral("rdcl_16_1_2.geojson"), "{\"type\":\"FeatureCollection\",\"feat")));
    EXPECT_FALSE(Load(write(QStringLiteral("rdcl_16_1_3.geojson"), QByteArray())));
    EXPECT_FALSE(Load(dir.filePath(QStringLiteral("rdcl_16_1_4.geojson"))));
    // The extension in any case.
    EXPECT_TRUE(Load(write(QStringLiteral("rdcl_16_1_5.GeoJSON"), good)));
}

TEST(CjvecLoadLayer, TopoJsonTilesReadToo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath(QStringLiteral("rvrcl_16_1_1.topojson")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The geometry holds no coordinates of its own: arcs [0] points at the first entry of the
    // shared list. Without a "transform" member those positions are plain coordinates, not steps
    // from the one before.
    f.write(R"({"type":"Topology","arcs":[[[139.77,35.68],[139.78,35.69]]],
        "objects":{"rvrcl":{"type":"GeometryCollection","geometries":[
        {"type":"LineString","arcs":[0],"properties":{"type":"河川中心線（通常部）"}}]}}})");
    // The file object outlives the load, so it is closed by hand; bytes still in its buffer would
    // not be seen by the loader.
    f.close();
    std::unique_ptr<QemLayer> layer = Load(f.fileName());
    ASSERT_TRUE(layer);
    EXPECT_EQ(Count(*layer, kElmArc), 1);
    EXPECT_EQ(Renders(*layer, kElmArc), std::vector<int>{22});
}

TEST(CjvecFieldLabel, TheTableQuotedAndUnknownNamesKept)
{
    EXPECT_EQ(CjvecLabelOf(QStringLiteral("rID")), QStringLiteral("レコード ID"));
    EXPECT_EQ(CjvecLabelOf(QStringLiteral("noChar")), QStringLiteral("総文字数"));
    EXPECT_EQ(CjvecLabelOf(QStringLiteral("sectID")), QStringLiteral("区間ID"));
    EXPECT_TRUE(CjvecLabelOf(QString()).isEmpty());
    // An empty name and an unknown one are told apart by null: the empty name has an empty label
    // that isn't null, the unknown one gives null. The table also minds case, since "rID" is found
    // and "rid" is not.
    EXPECT_FALSE(CjvecLabelOf(QString()).isNull());
    EXPECT_TRUE(CjvecLabelOf(QStringLiteral("rid")).isNull());
    QemDbField field(kFieldString);
    field.SetName(QStringLiteral("Width"));
    // Returns 1 when the field was renamed and 0 when its name isn't in the table, in which case
    // the name stays.
    EXPECT_EQ(CjvecFieldLabel(&field), 1);
    EXPECT_EQ(field.GetName(), QStringLiteral("実幅員"));
    field.SetName(QStringLiteral("基準点種別"));
    EXPECT_EQ(CjvecFieldLabel(&field), 0);
    EXPECT_EQ(field.GetName(), QStringLiteral("基準点種別"));
}

TEST(QemCJBK, VectorTileNotFoundSetKeepsItsAddresses)
{
    QemCJBK cj;
    const QString url = QStringLiteral("http://127.0.0.1/xyz/experimental_rdcl/16/1/2.geojson");
    EXPECT_EQ(cj.IsVectorTileNotFound(url), 0);
    cj.AddVectorTileNotFound(url);
    // Adding the same address again is harmless: the set still holds one entry.
    cj.AddVectorTileNotFound(url);
    EXPECT_EQ(cj.IsVectorTileNotFound(url), 1);
    EXPECT_EQ(cj.VectorNotFound().size(), 1u);
}

TEST(CjvecLoadLayer, PhotoPointsLinkTheirLibraryPageAndOtherKindsUseTheTable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const QString& name, const QByteArray& bytes) { return WriteFile(dir, name, bytes); };
    // The same single point serves three files below, so the differences between their layers come
    // from the file names alone.
    const QByteArray point =
        R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"ID":"CKT20082-C17-5",)"
        R"("撮影年月日":"2008-10-12"},"geometry":{"type":"Point","coordinates":[139.77,35.68]}}]})";
    std::unique_ptr<QemLayer> photos = Load(write(QStringLiteral("pphoto.geojson_16_1_1.geojson"), point));
    ASSERT_TRUE(photos);
    QemDb* db = photos->GetElmDb(kElmPnt);
    EXPECT_EQ(Renders(*photos, kElmPnt), std::vector<int>{0});
    const int32_t link = Field(db, u"写真");
    ASSERT_GE(link, 0);
    const QemDbField* f = db->GetField(link);
    EXPECT_EQ(f->calcKind, 3);
    EXPECT_TRUE(f->flags & QemDbField::kRelation);
    EXPECT_EQ(f->Qdisp, 1);
    EXPECT_EQ(f->DispKeyB, 1);
    // The link is a calculated text: the feature's "ID" ends up as the last part of the address.
    EXPECT_EQ(db->GetValueText(link, 1, 0),
              QStringLiteral(
                  "https://mapps.gsi.go.jp/map-lib-api/apiContentsView.do?specificationId=CKT20082-C17-5"));
    EXPECT_EQ(photos->GetLayerDisp(kLayerDispPnt, 1)->LDShape[0], 0);

    // "skhb0" points get an Integer "@Render" key.
    std::unique_ptr<QemLayer> marks = Load(write(QStringLiteral("skhb001.geojson_16_1_1.geojson"), point));
    ASSERT_TRUE(marks);
    const int32_t render = marks->GetElmDb(kElmPnt)->FindField(QStringLiteral("@Render"));
    ASSERT_GE(render, 0);
    EXPECT_EQ(marks->GetElmDb(kElmPnt)->GetField(render)->RenderKey, 1);
    EXPECT_EQ(*marks->GetRenderTitle(kElmPnt), QStringLiteral("CJVEC"));

    // The kind is the file name's, whatever its folders are called.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("giovanni")));
    // The code is 10, as for the "国道" road of the fixture, though the path now has a folder in
    // front of the kind.
    std::unique_ptr<QemLayer> road =
        Load(write(QStringLiteral("giovanni/rdcl.geojson_16_1_1.geojson"),
                   R"({"type":"FeatureCollection","features":[{"type":"Feature",)"
                   R"("properties":{"rdCtg":"国道"},"geometry":{"type":"LineString",)"
                   R"("coordinates":[[139.77,35.68],[139.78,35.68]]}}]})"));
    ASSERT_TRUE(road);
    EXPECT_EQ(Renders(*road, kElmArc), std::vector<int>{10});

    // A kind of none of these: every element kind takes "CJVEC", fields stay.
    std::unique_ptr<QemLayer> other = Load(write(QStringLiteral("lcmfc2.geojson_16_1_1.geojson"), point));
    ASSERT_TRUE(other);
    for (int kind : {kElmArc, kElmPol, kElmPnt})
        EXPECT_EQ(*other->GetRenderTitle(kind), QStringLiteral("CJVEC"));
    // A negative index shows that no "@Render" field was added, unlike the "skhb0" points above,
    // while the title is set all the same.
    EXPECT_LT(other->GetElmDb(kElmPnt)->FindField(QStringLiteral("@Render")), 0);
}
