/*
 * Checks the attribute window against a small project whose point layer has known values, and
 * checks separately how an attachment text is opened. The window tests share one fixture: it
 * builds layer, fields and dialog, a test lists points by record number, and the table's cells are
 * then compared with literal text. Attachments go through a recording opener that is installed for
 * as long as the recorder lives, so a test must create it before it triggers an opening. Tests
 * that need other field kinds append them behind the fixture's four, which keeps field numbers 0
 * to 3 valid.
 */
#include "app/tools/attr_inq_dlg.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>

#include "app/shell/testing/view_fixture.h"
#include "app/tools/inquiry_sources.h"
#include "app/tools/testing/program_resources.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/db/qem_note_def.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_profile.h"

namespace {

constexpr int kPnt = 4;

// Records what would be opened instead of launching anything.
class RecordingOpener : public AttachmentOpener {
public:
    // The recorder registers itself here and the destructor sets the opener to null, not to a
    // previous one. Two recorders must therefore not overlap, or the end of one would uninstall
    // the other.
    RecordingOpener() { SetAttachmentOpener(this); }
    ~RecordingOpener() override { SetAttachmentOpener(nullptr); }
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;
    bool OpenUrl(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    // The question's text is kept and `yes` is the answer, so questions are refused unless a test
    // sets it first.
    bool Confirm(const QString& text) override
    {
        asked << text;
        return yes;
    }
    QList<QUrl> opened;
    QStringList asked;
    bool yes = false;
};

class AttrInqDlgTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        layer_ = AddPlaneLayer(0, 0, 1000, 1000);
        db_ = layer_->GetElmDb(kPnt);
        // The order fixes the field numbers the tests use: 0 名称, 1 灯質, 2 写真, 3 内部.
        for (const char* name : {"名称", "灯質", "写真", "内部"})
            db_->AddNamedField(0, QString::fromUtf8(name), 0, 64);
        // The flag makes a value in field 2 appear as a link row; without a value the row stays an
        // ordinary one.
        db_->GetField(2)->flags |= QemDbField::kRelation;
        db_->GetField(3)->hide[1] = 1;  // hidden from inquiries
        // Records count from 1, so these points become records 1, 2 and 3.
        for (double x : {100.0, 200.0, 300.0}) {
            const _FPOINT at(x, 100);
            layer_->AddPnt(1, &at, 0);
        }
        // SetValueText takes the field first and the record second. Record 1 gets a name, a light
        // and a hidden value, record 2 a name and a photo.
        db_->SetValueText(0, 1, QStringLiteral("剱埼灯台"));
        db_->SetValueText(1, 1, QStringLiteral("Fl(2)W 15s"));
        db_->SetValueText(3, 1, QStringLiteral("秘"));
        db_->SetValueText(0, 2, QStringLiteral("観音埼灯台"));
        db_->SetValueText(2, 2, QStringLiteral("photo.png"));
        // Record 3 has only the hidden field.
        db_->SetValueText(3, 3, QStringLiteral("秘"));
        dialog_ = new CAttrInqDlg;
        dialog_->SetProject(project_.get());
    }
    void TearDown() override
    {
        // The window goes before the base fixture is torn down, because it holds a plain pointer
        // to the project. A test must not close dialog_ itself: a closed window deletes itself,
        // and this would delete it again.
        delete dialog_;
        ViewTest::TearDown();
    }
    // With wideArea 0 the fourth member is a project layer's id and the slot is not used.
    InqElement Point(int record) const { return {kPnt, 0, 0, layer_->GetId(), record}; }
    // Each row becomes "name|value", so a header reads "chart|" and a separator "|". Both cells of
    // every row must hold an item, even an empty one, since they are dereferenced unchecked.
    QStringList Rows() const
    {
        QStringList out;
        for (int r = 0; r < dialog_->List()->rowCount(); ++r)
            out << dialog_->List()->item(r, 0)->text() + u'|' + dialog_->List()->item(r, 1)->text();
        return out;
    }

    QemLayer* layer_ = nullptr;
    QemDb* db_ = nullptr;
    CAttrInqDlg* dialog_ = nullptr;
};

TEST_F(AttrInqDlgTest, BlocksOfTwoElementsAndTheCopyOfTheLast)
{
    dialog_->ShowElement(Point(1), 0);
    dialog_->AddElement(Point(2), 0);
    // Record 1 fills rows 0 to 3, the separator is row 4, and record 2 fills rows 5 to 8. Visible
    // fields without a value are still listed once the element has a value to show; the hidden
    // field 内部 is not, although record 1 has text in it.
    EXPECT_EQ(Rows(),
              QStringList({QStringLiteral("chart|"), QStringLiteral("名称|剱埼灯台"),
                           QStringLiteral("灯質|Fl(2)W 15s"), QStringLiteral("写真|"), QStringLiteral("|"),
                           QStringLiteral("chart|"), QStringLiteral("名称|観音埼灯台"),
                           QStringLiteral("灯質|"), QStringLiteral("写真|") + CAttrInqDlg::kLinkText}));
    // Header colours, link colours, and a Relation field without a value
    // that stays plain.
    CAttrListCtrl* list = dialog_->List();
    EXPECT_EQ(list->TextColour(0, 1), FromColorRef(CAttrInqDlg::kHeaderText));
    // Row 5 is the second header. 0x80C0FF is stored as blue, green, red, so it reads as red FF,
    // green C0, blue 80.
    EXPECT_EQ(list->BackgroundColour(5, 0), QColor(0xFF, 0xC0, 0x80));
    // Read from the item itself, to show that the colour kept per row also reaches the cell:
    // 0x40FFFF gives red FF, green FF, blue 40.
    EXPECT_EQ(list->item(8, 0)->background().color(), QColor(0xFF, 0xFF, 0x40));
    EXPECT_EQ(list->TextColour(8, 1), QColor(0, 0x80, 0));
    EXPECT_NE(list->BackgroundColour(3, 1), FromColorRef(CAttrInqDlg::kLinkBack));
    // Only record 2, the last one added, is in the copy text: a tab between name and value, CR LF
    // after each line, and no separator line.
    EXPECT_EQ(dialog_->CopyText(), QStringLiteral("chart\t\r\n名称\t観音埼灯台\r\n灯質\t\r\n写真\t") +
                                       CAttrInqDlg::kLinkText + QStringLiteral("\r\n"));
    dialog_->CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), dialog_->CopyText());
}

TEST_F(AttrInqDlgTest, ElementsWithoutShownValuesAndUnknownLayers)
{
    // Only a field hidden from inquiries has a value: nothing is listed.
    dialog_->ShowElement(Point(3), 0);
    EXPECT_EQ(dialog_->List()->rowCount(), 0);
    // After other rows it adds its separator only.
    dialog_->ShowElement(Point(1), 0);
    dialog_->AddElement(Point(3), 0);
    // Four rows of record 1 plus the separator make five.
    EXPECT_EQ(Rows().size(), 5);
    EXPECT_EQ(Rows().last(), QStringLiteral("|"));
    // A layer that cannot be had lists nothing and keeps the rows.
    dialog_->AddElement({kPnt, 0, 0, 99999, 1}, 0);
    // This one takes the wide-area route, where the fourth member is an entry of the slot instead
    // of a layer id.
    dialog_->AddElement({kPnt, 1, 0, 0, 1}, 0 + 1);
    EXPECT_EQ(Rows().size(), 5);
}

TEST_F(AttrInqDlgTest, AttachmentRowsOfTheCurrentListingOnly)
{
    RecordingOpener opener;
    QTemporaryDir folder;
    QFile photo(folder.filePath(QStringLiteral("photo.png")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("png");
    photo.close();
    db_->SetValueText(2, 2, photo.fileName());
    // The stored folder is pointed at the place of the photo. The recorder answers no by default,
    // so the opening expected below must get by without a consenting answer.
    ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DefFolder"), folder.path() + u'/');
    dialog_->ShowElement(Point(2), 0);
    // Row 4 shows the link.
    dialog_->List()->selectRow(3);
    dialog_->OpenSelectedAttachments();
    ASSERT_EQ(opener.opened.size(), 1);
    // The canonical path is compared because the temporary folder may itself be reached through a
    // symbolic link.
    EXPECT_EQ(opener.opened[0].toLocalFile(), QFileInfo(photo.fileName()).canonicalFilePath());
    // A new listing: row 4 is no attachment there any more.
    dialog_->ShowElement(Point(1), 0);
    // Index 3 was the link row of the previous listing. If ShowElement kept the old attachment
    // rows, this selection would open the photo a second time and the count would be 2.
    dialog_->List()->selectRow(3);
    dialog_->OpenSelectedAttachments();
    EXPECT_EQ(opener.opened.size(), 1);
}

// A sound recording kept in a BLOB field shows its date and length.
TEST_F(AttrInqDlgTest, SoundAttachmentShowsItsDateAndLength)
{
    // The engine as the program starts it: the attachment reader installed.
    InstallEngineWithProgramResources();
    // Taken before the field is added, the count is the new field's number, here 4.
    const int32_t f = db_->GetFieldCount();
    db_->AddNamedField(kFieldBlob, QStringLiteral("録音"), 0, 16);
    // Head {magic, kind 6, payload size}, item count, 16 spare bytes, the
    // 88-byte record {88, 65432 ms, SYSTEMTIME 2024-03-05 07:08:09, WAV},
    // and a descriptor of no data.
    QByteArray block(32 + 88 + 16, '\0');
    // The values are copied bytewise at fixed offsets, in the machine's own byte order.
    auto put = [&block](int at, int32_t v) { std::memcpy(block.data() + at, &v, 4); };
    auto put16 = [&block](int at, uint16_t v) { std::memcpy(block.data() + at, &v, 2); };
    put(0, int32_t(0x017E2FA7));
    put(4, 6);
    // The size leaves out the three leading integers: the block has 136 bytes, so 124 is stored.
    put(8, int32_t(block.size()) - 12);
    put(12, 1);
    put(32, 88);
    put(36, 65432);
    // The words are year, month, day of week, day, hour, minute, second and millisecond; the third
    // is the weekday, so the day of the month is the 5. They start at offset 40, behind the
    // record's size and length.
    const uint16_t when[8] = {2024, 3, 2, 5, 7, 8, 9, 0};
    for (int i = 0; i < 8; ++i) put16(40 + 2 * i, when[i]);
    put(56, 1);
    ASSERT_EQ(db_->SetValue(f, 1, block.constData(), 0, int32_t(block.size())), 1);
    dialog_->ShowElement(Point(1), 0);
    // The 65432 ms appear as 65 whole seconds, and the seconds of the clock time are left out.
    EXPECT_TRUE(Rows().contains(QStringLiteral("録音|2024/03/05 07:08 (65秒)")))
        << Rows().join(u'\n').toStdString();
}

TEST_F(AttrInqDlgTest, StoredPlacementMustFitTheScreen)
{
    const QSize screen(1920, 1080);
    EXPECT_TRUE(CAttrInqDlg::PlacementFits(QRect(10, 10, 400, 300), screen));
    // Refused in turn: wider than the screen, all values -1, and a left edge at 1900 that leaves
    // only 20 of 1920 pixels visible.
    EXPECT_FALSE(CAttrInqDlg::PlacementFits(QRect(10, 10, 5000, 300), screen));
    EXPECT_FALSE(CAttrInqDlg::PlacementFits(QRect(-1, -1, -1, -1), screen));
    EXPECT_FALSE(CAttrInqDlg::PlacementFits(QRect(1900, 10, 100, 100), screen));
    // An unfit placement is left alone and overwritten on closing.
    ZuProfile::WriteInt(CAttrInqDlg::kSection, QStringLiteral("XPos"), 10);
    ZuProfile::WriteInt(CAttrInqDlg::kSection, QStringLiteral("YPos"), 10);
    ZuProfile::WriteInt(CAttrInqDlg::kSection, QStringLiteral("XSize"), 50000);
    ZuProfile::WriteInt(CAttrInqDlg::kSection, QStringLiteral("YSize"), 300);
    auto* window = new CAttrInqDlg;
    window->show();
    EXPECT_LT(window->width(), 5000);
    window->close();
    // The width is still read after close(), so the window's own deletion must not happen inside
    // that call. The stored 50000 has been replaced by the real width.
    EXPECT_EQ(ZuProfile::GetInt(CAttrInqDlg::kSection, QStringLiteral("XSize"), -1), window->width());
    delete window;
}

// What an attachment text opens: only web pages and plain documents in
// the data or project folder without a question; never a program.
TEST(OpenAttachment, SafeForms)
{
    QTemporaryDir data, project, outside;
    // Writes a one-byte file and answers its canonical path, the form in which the expected URLs
    // are built. The owner's execute bit is set on request.
    auto file = [](const QTemporaryDir& dir, const QString& name, bool executable = false) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return QFileInfo(f.fileName()).canonicalFilePath();
    };
    const QString guide = file(data, QStringLiteral("guide.pdf"));
    const QString page = file(project, QStringLiteral("page.html"));
    const QString note = file(outside, QStringLiteral("note.txt"));
    const QString script = file(data, QStringLiteral("run.sh"), true);
    const QString launcher = file(data, QStringLiteral("evil.desktop"));
    // Each case gives the text, whether it opens, whether a question is asked, and the URL handed
    // to the opener. The scheme's case does not matter: "HTTP:" arrives as "http:". A bare name is
    // looked up in the project folder, and "../" leading out of it asks just as the full path of
    // the outside note does. The .desktop file has no execute bit and is still refused, without a
    // question.
    const struct {
        QString text;
        bool opened;
        bool asked;
        QString url;
    } cases[] = {
        {QStringLiteral("https://www.kaiho.mlit.go.jp/"), true, false,
         QStringLiteral("https://www.kaiho.mlit.go.jp/")},
        {QStringLiteral("HTTP://example.org/a"), true, false, QStringLiteral("http://example.org/a")},
        {QStringLiteral("javascript:alert(1)"), false, false, QString()},
        {QStringLiteral("smb://host/share"), false, false, QString()},
        {guide, true, false, QUrl::fromLocalFile(guide).toString()},
        {QStringLiteral("page.html"), true, false, QUrl::fromLocalFile(page).toString()},
        {QStringLiteral("../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/note.txt"), false,
         true, QString()},
        {note, false, true, QString()},
        {script, false, false, QString()},
        {launcher, false, false, QString()},
        {QStringLiteral("missing.png"), false, false, QString()},
        {QString(), false, false, QString()},
    };
    for (const auto& c : cases) {
        // A new recorder for each case keeps the lists apart; it is gone before the one after the
        // loop is installed.
        RecordingOpener opener;
        EXPECT_EQ(OpenAttachment(c.text, project.path(), data.path()), c.opened) << c.text.toStdString();
        EXPECT_EQ(!opener.asked.isEmpty(), c.asked) << c.text.toStdString();
        EXPECT_EQ(opener.opened.isEmpty() ? QString() : opener.opened[0].toString(), c.url)
            << c.text.toStdString();
    }
    // Yes to the question opens the document; never the script.
    RecordingOpener opener;
    opener.yes = true;
    EXPECT_TRUE(OpenAttachment(note, project.path(), data.path()));
    EXPECT_FALSE(OpenAttachment(script, project.path(), data.path()));
    // One opening: the note after the yes. The script is refused even though the recorder would
    // agree.
    EXPECT_EQ(opener.opened.size(), 1);
}

}  // namespace

TEST_F(AttrInqDlgTest, ANoteFieldShowsTheTextOfItsSourceFieldElseItsOwn)
{
    ASSERT_EQ(db_->AddNamedField(kFieldTextAttribB, QStringLiteral("注記"), 0, 64), 1);
    const int32_t note = db_->GetFieldCount() - 1;
    QemNoteDef def;
    // The note takes its text from field 0, so record 1 should show its name although the note
    // field gets a text of its own below.
    def.FieldIndex[QemNoteDef::kText] = 0;  // 名称
    db_->GetField(note)->SetNoteDef(&def);
    db_->SetValueText(note, 1, QStringLiteral("自らの注記"));
    dialog_->ShowElement(Point(1), 0);
    EXPECT_TRUE(Rows().contains(QStringLiteral("注記|剱埼灯台"))) << Rows().join(u',').toStdString();
    // Record 3 has no name: the field's own value text.
    char16_t own[256] = {};
    // The expected text is asked from the database instead of being written out here. The check
    // that it is not empty keeps the comparison below from passing on a blank value.
    db_->GetValueTextMulti(note, 3, own, 256, 1, u" ");
    ASSERT_NE(own[0], 0);
    dialog_->ShowElement(Point(3), 0);
    EXPECT_TRUE(Rows().contains(QStringLiteral("注記|") + QString::fromUtf16(own)))
        << Rows().join(u',').toStdString();
}

// A light's coded sector list reads as colours and bearings, the colours
// by the light-colour field's code list where the data carry one.
TEST_F(AttrInqDlgTest, ALightsSectorsReadAsColoursAndBearings)
{
    ASSERT_EQ(db_->AddNamedField(0, QStringLiteral("明弧/分弧"), 0, 64), 1);
    const int32_t sector = db_->GetFieldCount() - 1;
    // Eight digits make one sector: two for the colour, three for each bearing. 00 207 075 reads
    // as colour 0 from 207 to 075 degrees, and the bare number stands because no colour field
    // exists yet.
    db_->SetValueText(sector, 1, QStringLiteral("00207075"));
    // Two sectors in a row: 01 297 121 and 00 000 090. Once the labels below exist, they read as 緑
    // and 白, with two spaces between the sectors.
    db_->SetValueText(sector, 2, QStringLiteral("0129712100000090"));
    db_->SetValueText(sector, 3, QStringLiteral("207-75"));  // not the coded form: as it is
    dialog_->ShowElement(Point(1), 0);
    EXPECT_TRUE(Rows().contains(QStringLiteral("明弧/分弧|0 207\u00B0\uFF5E075\u00B0")))
        << Rows().join(u',').toStdString();

    // Added only after the first check, which needs the data to have no colour list.
    ASSERT_EQ(db_->AddNamedField(kFieldEnum, QStringLiteral("灯色"), 0, 16), 1);
    QemDbField* colour = db_->GetField(db_->GetFieldCount() - 1);
    colour->labels = std::make_unique<std::vector<QemDbEnumLabel>>(2);
    (*colour->labels)[0].value = 0;
    SetSlotText((*colour->labels)[0].text, QStringLiteral("白"));
    (*colour->labels)[1].value = 1;
    SetSlotText((*colour->labels)[1].text, QStringLiteral("緑"));
    dialog_->ShowElement(Point(2), 0);
    EXPECT_TRUE(
        Rows().contains(QStringLiteral("明弧/分弧|緑 297\u00B0\uFF5E121\u00B0  白 000\u00B0\uFF5E090\u00B0")))
        << Rows().join(u',').toStdString();
    dialog_->ShowElement(Point(3), 0);
    EXPECT_TRUE(Rows().contains(QStringLiteral("明弧/分弧|207-75"))) << Rows().join(u',').toStdString();
}
