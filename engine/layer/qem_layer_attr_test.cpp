// Attribute texts (plain and HTML table), the table key, value cells and
// the sorting of fields into label fields and style roles.

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/base/qem_document_path.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_attr_text.h"
#include "engine/layer/qem_layer.h"

namespace {

// Looks the new field up by name to get its number, so names must differ within one database.
int32_t Field(QemDb& db, int32_t type, const QString& name)
{
    db.AddNamedField(type, name, 0, 64);
    return db.FindField(name);
}

}  // namespace

TEST(HtmlTableKey, ParseCases)
{
    struct Case {
        const char* text;
        int answer;
        HtmlTableParams want;
    };
    // The expected values stand in the order image limit, width, background, QD. The last row has
    // no table key and expects the nines that were put in beforehand.
    const Case cases[] = {
        {"@HtmlTable2@Size=80@BG=ffffe0", 1, {2, 80, 0xFFFFE0, 1}},
        {"@HtmlTable", 1, {0, 0, 0, 1}},
        {"@HtmlTable3@Width=70", 1, {3, 70, 0, 1}},
        {"@HtmlTable@Width=70@Size=50", 1, {0, 50, 0, 1}},
        {"@HtmlTable1@QD=0", 1, {1, 0, 0, 0}},
        {"@HtmlTable5@QD=4@BG=0000ff", 1, {5, 0, 0xFF, 4}},
        {" / ", 0, {9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from nines shows two things: a successful parse replaces every value, and a
        // failed one changes none.
        HtmlTableParams p{9, 9, 9, 9};
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(ParseHtmlTableKey(&text, p), c.answer);
        EXPECT_EQ(p.imageLimit, c.want.imageLimit);
        EXPECT_EQ(p.width, c.want.width);
        EXPECT_EQ(p.background, c.want.background);
        EXPECT_EQ(p.QD, c.want.QD);
    }
    HtmlTableParams p;
    // A null text is allowed and means no table, as when a caller gives no separator.
    EXPECT_EQ(ParseHtmlTableKey(nullptr, p), 0);

    QString key;
    // The 7 for QD doesn't appear in the key.
    FormatHtmlTableKey(key, {2, 80, 0xFFFFE0, 7});
    EXPECT_EQ(key, QStringLiteral("@HtmlTable2@Size=80@BG=ffffe0"));
    FormatHtmlTableKey(key, {0, 0, 0, 1});
    // The image limit is written even when it is 0, unlike width and background.
    EXPECT_EQ(key, QStringLiteral("@HtmlTable0"));
}

TEST(HtmlTableKey, UnescapeNewlinesAndCompactPaths)
{
    // The C++ literals double each backslash, so "a\\nb" is the four characters a, backslash, n,
    // b. The last case begins with two real backslashes, of which only the second joins the "n".
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\\nb", "a\nb"}, {"a\\", "a\\"}, {"a\\tb", "a\\tb"}, {"\\n\\n", "\n\n"}, {"\\\\n", "\\\n"}};
    for (const auto& c : cases) {
        QString t = QString::fromUtf8(c.in);
        UnescapeNewlines(t);
        EXPECT_EQ(t, QString::fromUtf8(c.out)) << c.in;
    }
    const QString path = QStringLiteral("/data/charts/tokyo/bay/photos/lighthouse.jpg");
    // The path has 44 characters and fits into 60, so it comes back unchanged.
    EXPECT_EQ(CompactPathText(path, 60), path);
    const QString cut = CompactPathText(path, 30);
    // 12 characters of the start, 3 dots and the 15 of "/lighthouse.jpg" fill the 30 exactly.
    EXPECT_EQ(cut.size(), 30);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".../lighthouse.jpg"))) << cut.toStdString();
    EXPECT_TRUE(cut.startsWith(QStringLiteral("/data/charts")));
    // There is no folder to shorten, so the result is the dots and the last 17 characters.
    EXPECT_EQ(CompactPathText(QStringLiteral("a-very-long-file-name-without-folders.png"), 20).size(), 20);
}

TEST(HtmlTableKey, ValueCells)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Only the path matters: it gives the folder in which pictures are allowed, and no such file
    // is created.
    const QString document = dir.filePath(QStringLiteral("chart.nav"));
    // The capital letters check that extensions are matched without regard to case.
    const QString photo = dir.filePath(QStringLiteral("photo.JPG"));
    QFile file(photo);
    // The file must exist for its path to become a picture, but it may be empty, since its content
    // is not read.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // Carried through the next calls: the photo makes it 1, the web page leaves it at 1 and the
    // web picture makes it 2, which is the limit.
    int count = 0;
    const QString cell = HtmlValueCell(photo, 48, count, 2, document);
    EXPECT_EQ(cell, QStringLiteral("<a href=\"") + photo + QStringLiteral("\"><img src=\"") + photo +
                        QStringLiteral("\" size=\"48mm\" ></img></a>"));
    EXPECT_EQ(count, 1);
    // A web page is a link and costs nothing; a web picture counts.
    EXPECT_EQ(
        HtmlValueCell(QStringLiteral("https://example.jp/a?b=1&c=2"), 48, count, 2, document),
        QStringLiteral("<a href=\"https://example.jp/a?b=1&amp;c=2\">https://example.jp/a?b=1&amp;c=2</a>"));
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(
        HtmlValueCell(QStringLiteral("http://example.jp/p.png"), 48, count, 2, document).startsWith("<a "));
    EXPECT_EQ(count, 2);
    // Past the limit: the path as text, shortened in the middle.
    const QString over = HtmlValueCell(photo, 48, count, 2, document);
    EXPECT_FALSE(over.contains(QLatin1Char('<')));
    // The name at the end survives, because shortening takes characters out of the middle.
    EXPECT_TRUE(over.endsWith(QStringLiteral("photo.JPG")));
    EXPECT_EQ(count, 2);

    // Data never makes markup: other schemes, quotes and tags stay text.
    int none = 0;
    // The value contains ".png" but is no web address and names no existing file, so neither way
    // to a link is open.
    EXPECT_EQ(HtmlValueCell(QStringLiteral("javascript:alert(1)//.png"), 48, none, 5, document),
              QStringLiteral("javascript:alert(1)//.png"));
    EXPECT_EQ(HtmlValueCell(QStringLiteral("<img src=x onerror=alert(1)>"), 48, none, 5, document),
              QStringLiteral("&lt;img src=x onerror=alert(1)&gt;"));
    // This one is a web picture and does become a link. Its quote and brackets arrive as entities,
    // so the value can't close the attribute it stands in.
    EXPECT_EQ(
        HtmlValueCell(QStringLiteral("http://x/\"><script>.png"), 48, none, 5, document),
        QStringLiteral("<a href=\"http://x/&quot;&gt;&lt;script&gt;.png\"><img src=\"http://x/&quot;&gt;"
                       "&lt;script&gt;.png\" size=\"48mm\" ></img></a>"));
    // A picture outside the document's folder and the data folders is text.
    QTemporaryDir elsewhere;
    const QString stray = elsewhere.filePath(QStringLiteral("secret.png"));
    QFile strayFile(stray);
    // The file is really created, so that it is its place, and not its absence, that keeps it
    // text.
    ASSERT_TRUE(strayFile.open(QIODevice::WriteOnly));
    strayFile.close();
    EXPECT_EQ(HtmlValueCell(stray, 48, none, 5, document), stray);
    // Only the web picture above was counted; values that stay text cost nothing.
    EXPECT_EQ(none, 1);
}

TEST(LayerAttr, PlainTextOfIdAndValues)
{
    QemLayer layer;
    QemDb* db = layer.GetElmDb(kElmPnt);
    const int32_t name = Field(*db, kFieldString, QStringLiteral("name"));
    const int32_t empty = Field(*db, kFieldString, QStringLiteral("empty"));
    // The element's index is also its record number, so record 12 must exist before its value is
    // set.
    db->SetRecordCount(12);
    db->SetValueText(name, 12, QStringLiteral("a\\nb"));
    // The list must end with a negative number, or the walk would read on past the array.
    const int32_t fields[] = {name, empty, -1};
    const QString sep = QStringLiteral(" / ");
    QString text;
    int flags = -1;
    EXPECT_EQ(
        layer.BuildAttrHtml(12, _FPOINT(1, 2), 1, 0, 0, nullptr, nullptr, db, fields, &flags, &sep, 0, text),
        1);
    // The empty field leaves no item and no second separator, and the written "\n" has become a
    // real line feed.
    EXPECT_EQ(text, QStringLiteral("12 / a\nb"));
    EXPECT_EQ(flags, 0);
    // Without a separator: line feeds; without a project: no area item.
    const double area = 5;
    EXPECT_EQ(layer.BuildAttrHtml(12, _FPOINT(1, 2), 1, 0, 0, &area, nullptr, db, fields, nullptr, nullptr, 0,
                                  text),
              1);
    // The area was passed, but this layer has no project to format it.
    EXPECT_EQ(text, QStringLiteral("12\na\nb"));
    // Element 3 has no values and none of its own items are asked for. The answer is 0, and the
    // text of the call before is cleared.
    EXPECT_EQ(layer.BuildAttrHtml(3, _FPOINT(), 0, 0, 0, nullptr, nullptr, db, fields, &flags, &sep, 0, text),
              0);
    EXPECT_TRUE(text.isEmpty());

    // A field with the hidden-value mark goes where the mode meets the mask.
    db->GetField(name)->protectedValues = 1;
    // The mask is shared by the whole process, so it is set back to 0 at the end, or later tests
    // would lose fields.
    QemLayer::SetHiddenFieldMask(1);
    EXPECT_EQ(
        layer.BuildAttrHtml(12, _FPOINT(), 1, 0, 0, nullptr, nullptr, db, fields, &flags, &sep, 1, text), 1);
    EXPECT_EQ(text, QStringLiteral("12"));
    // Mode 2 has no bit in common with mask 1, so the marked field is shown again.
    EXPECT_EQ(
        layer.BuildAttrHtml(12, _FPOINT(), 1, 0, 0, nullptr, nullptr, db, fields, &flags, &sep, 2, text), 1);
    EXPECT_EQ(text, QStringLiteral("12 / a\nb"));
    QemLayer::SetHiddenFieldMask(0);
}

TEST(LayerAttr, HtmlTableEscapesDataAndMarksHtmlFields)
{
    QemLayer layer;
    QemDb* db = layer.GetElmDb(kElmArc);
    // The field name holds markup as well, since labels are escaped just like values.
    const int32_t name = Field(*db, kFieldString, QStringLiteral("<b>name</b>"));
    const int32_t rich = Field(*db, kFieldString, QStringLiteral("rich"));
    db->SetRecordCount(4);
    db->SetValueText(name, 4, QStringLiteral("<script>alert('x')</script> & more"));
    db->SetValueText(rich, 4, QStringLiteral("<i>kept</i>"));
    db->GetField(rich)->renderOption = 1;
    const int32_t fields[] = {name, rich, -1};
    const QString sep = QStringLiteral("@HtmlTable2@Size=80@BG=ffffe0");
    QString text;
    int flags = 0;
    ASSERT_EQ(layer.BuildAttrHtml(4, _FPOINT(), 1, 0, 0, nullptr, nullptr, db, fields, &flags, &sep, 0, text),
              1);
    // 2 for the table and 1 for the field marked as HTML.
    EXPECT_EQ(flags, 3);
    EXPECT_EQ(text.toStdString(),
              std::string("<table border=\"1\" cellpadding=\"3\" width=\"80mm\" bgcolor=\"#ffffe0\">\r\n"
                          "<tr><td>ID</td><td>4</td></tr>\r\n"
                          "<tr><td>&lt;b&gt;name&lt;/b&gt;</td><td>&lt;script&gt;alert(&apos;x&apos;)"
                          "&lt;/script&gt; &amp; more</td></tr>\r\n"
                          "<tr><td>rich</td><td><i>kept</i></td></tr>\r\n"
                          "</table>"));
}

TEST(LayerAttr, ClassifyDbFieldsSortsRoles)
{
    QemLayer layer;
    QemDb* db = layer.GetElmDb(kElmPnt);
    // Positions in this array become the field numbers expected below: the font is 1, the first
    // circle 5, the last label field 11.
    const int32_t types[] = {kFieldString,   kFieldFontFace,    kFieldRotation,   kFieldInteger,
                             kFieldColor,    kFieldCircle,      kFieldTextAttrib, kFieldBlob,
                             kFieldDateTime, kFieldTextAttribB, kFieldEnum,       kFieldReal};
    for (int32_t t : types) db->AddField(t, 0, 16);
    // These take numbers 12 to 20, which makes ten circle fields together with number 5.
    for (int c = 0; c < 9; ++c) db->AddField(kFieldCircle, 0, 16);
    for (int32_t j = 0; j < db->GetFieldCount(); ++j) db->GetField(j)->DispKeyF = 1;
    db->GetField(3)->DispKeyF = 0;  // the Integer field does not take part
    db->GetField(3)->DispKeyB = 1;

    ElmStyleCache roles;
    int32_t labels[8];
    EXPECT_EQ(layer.ClassifyDbFields(kElmPnt, roles, labels, 8, 0, nullptr, 0, -1), 4);
    // Field 3 is switched off and the blob at 7 is neither label nor style, which leaves four
    // labels and the end mark.
    EXPECT_EQ(std::vector<int32_t>(labels, labels + 5), std::vector<int32_t>({0, 8, 10, 11, -1}));
    EXPECT_EQ(roles.font, 1);
    EXPECT_EQ(roles.rotation, 2);
    EXPECT_EQ(roles.color, 4);
    EXPECT_EQ(roles.circles[0], 5);
    // The eight slots hold 5 and then 12 to 18.
    EXPECT_EQ(roles.circles[7], 18) << "the ninth and tenth circle fields are ignored";
    EXPECT_EQ(roles.textAttribCount, 1);
    EXPECT_EQ(roles.textAttribs[0], 6);
    EXPECT_EQ(roles.noteCount, 0) << "a TextAttrib-B field without its definition";
    EXPECT_EQ(roles.mask, -1);
    QemNoteDef note;
    note.FieldName[0] = QStringLiteral("Missing");
    // The field named in the note doesn't exist; for the listing it is enough that a definition is
    // there.
    db->GetField(9)->SetNoteDef(&note);
    layer.ClassifyDbFields(kElmPnt, roles, labels, 8, 0, nullptr, 0, -1);
    ASSERT_EQ(roles.noteCount, 1) << "listed once its definition exists";
    EXPECT_EQ(roles.notes[0], 9);

    // Room for two labels, the terminator included; Qdisp leaves rotation out.
    for (int32_t j = 0; j < db->GetFieldCount(); ++j) db->GetField(j)->Qdisp = 1;
    // A room of 2 holds one label and the end mark. The rotation field has Qdisp set too and is
    // still left out.
    EXPECT_EQ(layer.ClassifyDbFields(kElmPnt, roles, labels, 2, 2, nullptr, 0, -1), 1);
    EXPECT_EQ(labels[0], 0);
    EXPECT_EQ(labels[1], -1);
    EXPECT_EQ(roles.rotation, -1);
    // A selection list overrides the switches; a level leaves out fields not shown there.
    std::vector<uint8_t> selection(static_cast<size_t>(db->GetFieldCount()), 0);
    // Field 3 is still switched off for `which` 0, so finding it shows that the list decides.
    selection[3] = selection[11] = 1;
    db->GetField(11)->showLevel = 5;
    // Field 11 is selected, but with its level at 5 it isn't shown at level 4, which leaves field
    // 3 alone.
    EXPECT_EQ(layer.ClassifyDbFields(kElmPnt, roles, labels, 8, 0, selection.data(), 0, 4), 1);
    EXPECT_EQ(labels[0], 3);
    // The roles are reset on each call, so the font found earlier doesn't linger when its field
    // isn't selected.
    EXPECT_EQ(roles.font, -1);
    // There is no database for kind 7, so there is nothing to sort and the answer is 0.
    EXPECT_EQ(layer.ClassifyDbFields(7, roles, labels, 8, 0, nullptr, 0, -1), 0);
}
