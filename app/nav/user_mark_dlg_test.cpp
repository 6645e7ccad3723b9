/*
 * Drives the single-mark dialog, the pattern combo box and the mark-list dialog directly and
 * checks their public marks, controls and painted pixels. Dialog tests set the input fields, call
 * OnInitDialog to fill the controls, act through the controls, OnOK or OnCommand, and then
 * compare. In the list tests and the position test, message boxes, the file prompt and the nested
 * mark dialog are replaced by callables, so no one has to answer. Patterns come from one small
 * table whose two solid colours can be counted in the images.
 */
#include "app/nav/user_mark_dlg.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <cstring>

#include "app/nav/render_pat_combo.h"
#include "app/shell/kiv_message_box.h"
#include "engine/style/render_params.h"
#include "platform/ui/dialog_item.h"
#include "util/core/testing/own_profile.h"

namespace {

::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();

// A packed DIB of w x h pixels of one colour (24 bits, bottom-up).
QByteArray SolidDib(int w, int h, QRgb colour)
{
    // The braces zero the compression and palette fields, which means uncompressed pixels that
    // follow the 40-byte header directly.
    BITMAPINFOHEADER head{};
    head.biSize = 40;
    head.biWidth = w;
    head.biHeight = h;
    head.biPlanes = 1;
    head.biBitCount = 24;
    // DIB rows are padded to a multiple of 4 bytes: 8 pixels take 24 bytes and need no padding, 10
    // pixels take 30 and are padded to 32.
    const int stride = (w * 3 + 3) & ~3;
    head.biSizeImage = DWORD(stride * h);
    QByteArray bytes(reinterpret_cast<const char*>(&head), sizeof head);
    QByteArray row(stride, '\0');
    for (int x = 0; x < w; ++x) {
        // DIB pixels are stored blue, green, red, the reverse of the qRgb arguments.
        row[3 * x] = char(qBlue(colour));
        row[3 * x + 1] = char(qGreen(colour));
        row[3 * x + 2] = char(qRed(colour));
    }
    // The rows are identical, so the bottom-up order has no effect on the picture. An 8 x 8
    // pattern comes to 40 + 8 x 24 = 232 bytes.
    for (int y = 0; y < h; ++y) bytes += row;
    return bytes;
}

// A table of bitmap patterns: 7 a small red square, 9 a tall green bar.
std::unique_ptr<RenderParams> BitmapTable()
{
    auto table = std::make_unique<RenderParams>();
    PntPat small;
    // Equal range ends make the record stand for the single ID 7.
    small.Range0 = small.Range1 = 7;
    small.SetCaption(QStringLiteral("small"));
    small.PatternData.Set(SolidDib(8, 8, qRgb(255, 0, 0)));
    // Taken from the stored data, so it has to follow PatternData.Set.
    small.PatternSize = int32_t(small.PatternData.Size());
    PntPat tall;
    tall.Range0 = tall.Range1 = 9;
    tall.SetCaption(QStringLiteral("tall"));
    tall.PatternData.Set(SolidDib(10, 100, qRgb(0, 255, 0)));
    tall.PatternSize = int32_t(tall.PatternData.Size());
    const PntPat records[] = {small, tall};
    table->AddPntPats(records, 2, false);
    return table;
}

// Symbol 7 is the small red pattern of BitmapTable, so a mark made here has a drawable symbol
// whenever that table is used. Fields not set here keep their defaults.
UserMark Mark(const QString& name, int valid, double x, double y)
{
    UserMark m;
    m.valid = valid;
    m.name = name;
    m.symbol = 7;
    m.x = x;
    m.y = y;
    return m;
}

// The rows of the image that hold the colour within 5 pixels of column x.
int RowsOf(const QImage& image, int x, QRgb colour)
{
    // Counts rows, not pixels: the inner loop stops at the first match, so a row adds at most one.
    // The masks drop the alpha byte, and image.valid lets x lie close to an edge.
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        bool found = false;
        for (int dx = -5; dx <= 5 && !found; ++dx)
            found = image.valid(x + dx, y) && (image.pixel(x + dx, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        if (found) ++n;
    }
    return n;
}

// Gives null when the control is missing or of another class, because the cast is checked at run
// time.
template <typename T>
T* Item(QWidget* dialog, int id)
{
    return dynamic_cast<T*>(GetDlgItem(dialog, id));
}

// One round trip: the mark goes into the controls with OnInitDialog, some controls are changed,
// and OnOK brings them back. Fields left alone must return unchanged, including a name with markup
// characters and a memo of two lines.
TEST(UserMarkDialog, FillsTheControlsAndReadsThemBack)
{
    auto table = BitmapTable();
    CUserMarkDlg dlg(table.get());
    dlg.mark = Mark(QStringLiteral("港 & <岸>"), 1, 139.7, 35.6);
    dlg.mark.symbol = 9;
    dlg.mark.tel = QStringLiteral("045-000");
    dlg.mark.memo = QStringLiteral("一行目\n二行目");
    dlg.mark.oil = 1, dlg.mark.water = 2, dlg.mark.shower = 0, dlg.mark.dust = 5;
    dlg.mark.dangerspot = 1;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("ユーザーマーク"));
    // Latitude comes first, in degrees and decimal minutes: 0.6 x 60 = 36 and 0.7 x 60 = 42.
    EXPECT_EQ(Item<QLineEdit>(&dlg, CUserMarkDlg::kPosition)->text(),
              QStringLiteral("N35:36.0000 E139:42.0000"));
    EXPECT_EQ(Item<QComboBox>(&dlg, CUserMarkDlg::kOil)->currentIndex(), 1);
    EXPECT_EQ(Item<QComboBox>(&dlg, CUserMarkDlg::kWater)->currentIndex(), 2);
    // A value outside the items shows no selection and comes back as -1.
    EXPECT_EQ(Item<QComboBox>(&dlg, CUserMarkDlg::kDust)->currentIndex(), -1);
    EXPECT_TRUE(Item<QCheckBox>(&dlg, CUserMarkDlg::kDanger)->isChecked());
    CRenderPatComboBox* symbols = dlg.SymbolBox();
    ASSERT_EQ(symbols->count(), 2);
    // Symbol 9 belongs to the second record of the table, hence index 1. Choosing index 0 further
    // down must therefore store ID 7, not the index.
    EXPECT_EQ(symbols->currentIndex(), 1);

    Item<QLineEdit>(&dlg, CUserMarkDlg::kPosition)->setText(QStringLiteral("N35:07.5000 E139:45.1200"));
    Item<QComboBox>(&dlg, CUserMarkDlg::kShower)->setCurrentIndex(2);
    Item<QCheckBox>(&dlg, CUserMarkDlg::kDanger)->setChecked(false);
    symbols->setCurrentIndex(0);
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(dlg.mark.name, QStringLiteral("港 & <岸>"));
    EXPECT_EQ(dlg.mark.memo, QStringLiteral("一行目\n二行目"));
    // The box had no selection, so the original 5 is not restored.
    EXPECT_EQ(dlg.mark.dust, -1);
    EXPECT_EQ(dlg.mark.shower, 2);
    EXPECT_EQ(dlg.mark.dangerspot, 0);
    EXPECT_EQ(dlg.mark.symbol, 7);
    // 7.5 minutes are 7.5 / 60 = 0.125 degrees, and 45.12 / 60 = 0.752. The tolerance allows for
    // rounding in that division.
    EXPECT_NEAR(dlg.mark.y, 35.125, 1e-9);
    EXPECT_NEAR(dlg.mark.x, 139.752, 1e-9);
}

// An ID that no record covers selects the first pattern. With no table there is nothing to choose
// from, so the box is disabled and the stored ID has to survive OnOK.
TEST(UserMarkDialog, SymbolFallsBackToTheFirstAndIsKeptWithoutTable)
{
    auto table = BitmapTable();
    CUserMarkDlg dlg(table.get());
    dlg.mark = Mark(QStringLiteral("a"), 1, 139, 35);
    dlg.mark.symbol = 55;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.SymbolBox()->currentIndex(), 0);

    CUserMarkDlg plain(nullptr);
    // OnOK was not called on the first dialog, so its mark still holds 55 although the box shows
    // the first pattern.
    plain.mark = dlg.mark;
    plain.OnInitDialog();
    EXPECT_FALSE(plain.SymbolBox()->isEnabled());
    plain.OnOK();
    EXPECT_EQ(plain.mark.symbol, 55);
}

// The same dialog serves as the delete question when deleteConfirm is set before OnInitDialog. It
// then has another title and most of its controls are disabled.
TEST(UserMarkDialog, DeleteConfirmationLeavesPositionAndCheckBoxEnabled)
{
    CUserMarkDlg dlg(nullptr);
    dlg.mark = Mark(QStringLiteral("a"), 1, 139, 35);
    dlg.deleteConfirm = 1;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("このユーザーマークを削除します"));
    for (int id : {2201, 2202, 2203, 2204, 2205, 2101, 2102, 2103})
        EXPECT_FALSE(GetDlgItem(&dlg, id)->isEnabled()) << id;
    EXPECT_TRUE(GetDlgItem(&dlg, CUserMarkDlg::kPosition)->isEnabled());
    EXPECT_TRUE(GetDlgItem(&dlg, CUserMarkDlg::kDanger)->isEnabled());
    // ID 2 is the standard IDCANCEL. As the default button it takes the Enter key, so a stray
    // Enter does not confirm the deletion.
    auto* cancel = qobject_cast<QPushButton*>(GetDlgItem(&dlg, 2));
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isDefault());
}

TEST(UserMarkDialog, PositionThatDoesNotReadIsToldAndKeepsTheDialogOpen)
{
    CUserMarkDlg dlg(nullptr);
    dlg.mark = Mark(QStringLiteral("a"), 1, 139.5, 35.5);
    QStringList told;
    // Records the text in place of a modal box, which would block the test.
    dlg.messageBox = [&](const QString& text, unsigned) {
        told << text;
        return IDOK;
    };
    dlg.OnInitDialog();
    // The cases are text without a coordinate, a good latitude with an unreadable longitude, an
    // empty field, and one longitude too many.
    for (const char16_t* text : {u"沖のあたり", u"N35:07.5 東139", u"", u"N35 E139 W140"}) {
        Item<QLineEdit>(&dlg, CUserMarkDlg::kPosition)->setText(QString::fromUtf16(text));
        dlg.OnOK();
    }
    // Each of the four attempts gives exactly one message.
    ASSERT_EQ(told.size(), 4);
    EXPECT_TRUE(told[0].contains(QStringLiteral("沖のあたり")));
    EXPECT_NE(dlg.result(), IDOK);
    // Compared exactly, since a refused position must leave the mark untouched. In the second case
    // the readable latitude alone must not be stored either.
    EXPECT_EQ(dlg.mark.x, 139.5);
    EXPECT_EQ(dlg.mark.y, 35.5);
}

// Paints items into images and counts coloured rows around column 35, which runs through the
// preview.
TEST(RenderPatComboBox, BitmapPreviewsAtOwnScaleOrShrunkToTheItem)
{
    auto table = BitmapTable();
    CRenderPatComboBox box;
    box.SetRenderParams(table.get());
    // The item data carries the pattern ID, and the preview is looked up by it. ID 1234 is in no
    // record.
    box.addItem(QString(), 7);
    box.addItem(QString(), 9);
    box.addItem(QString(), 1234);
    const QSize item(200, 32);
    const QImage small = box.DrawItem(0, item, false);
    // The 8-pixel pattern fits the item, so it is drawn at its own size and not enlarged.
    EXPECT_EQ(RowsOf(small, 35, qRgb(255, 0, 0)), 8);
    // 100 pixels tall in a 32-pixel item: 0.9 x 32.
    const QImage tall = box.DrawItem(1, item, true);
    // 0.9 x 32 = 28.8, so 28 to 30 rows pass, which leaves room for rounding at the edges of the
    // scaled bitmap.
    EXPECT_NEAR(RowsOf(tall, 35, qRgb(0, 255, 0)), 0.9 * 32, 1.5);
    // Outside the preview box: the selected colour 0x800000 (dark blue).
    EXPECT_EQ(tall.pixel(150, 16) & 0xFFFFFF, qRgb(0, 0, 0x80) & 0xFFFFFF);
    EXPECT_EQ(tall.pixel(2, 2) & 0xFFFFFF, qRgb(0, 0, 0x80) & 0xFFFFFF);
    // An ID not in the table: only the background.
    const QImage unknown = box.DrawItem(2, item, true);
    EXPECT_EQ(unknown.pixel(35, 16) & 0xFFFFFF, qRgb(0, 0, 0x80) & 0xFFFFFF);
    EXPECT_EQ(box.DrawItem(2, item, false).pixel(35, 16) & 0xFFFFFF, 0xFFFFFFu);
    // The edit part: never the selected look.
    box.setCurrentIndex(1);
    box.resize(220, 40);
    // The pixels are taken from the widget itself, because the edit part is painted apart from the
    // DrawItem images above.
    const QImage edit = box.grab().toImage();
    EXPECT_EQ(RowsOf(edit, edit.width() / 2, qRgb(0, 0, 0x80)), 0);
}

// The factor takes the tighter of the two directions and keeps a tenth free. 20 mm at 96 dpi are
// 75.6 pixels, so the width allows 0.9 x 60 / 75.6 = 0.714, while the height of 18.9 pixels would
// allow 1.05.
TEST(RenderPatComboBox, VectorSymbolFitsItsWidth)
{
    // 20 x 5 mm at 96 dpi in a 32-pixel item: the width of 60 pixels rules.
    EXPECT_NEAR(PreviewFitFactor(20, 5, 60, 22, 96), 0.714, 0.0005);
    // Turned upright, the height rules: 0.9 x 22 / 75.6 is about 0.262.
    EXPECT_NEAR(PreviewFitFactor(5, 20, 60, 22, 96), 0.9 * 22 / (20 * 96 / 25.4), 1e-12);
    // A symbol without width gives 0 instead of a division by zero.
    EXPECT_EQ(PreviewFitFactor(0, 5, 60, 22, 96), 0);
}

// Holds a list dialog over four marks, the first of them deleted, so list row n stands for marks[n
// + 1] at the start. Tests steer the replaced prompts through answer_ and path_ and read what
// happened from told_ and opened_.
class UserMarkManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        table_ = BitmapTable();
        // The dialog works with a raw pointer to the table. table_ is declared before dlg_ and so
        // is destroyed after it.
        dlg_ = std::make_unique<CUserPointSetupDlg>(table_.get(), nullptr);
        dlg_->marks = {
            Mark(QStringLiteral("deleted"), 0, 139.0, 35.0), Mark(QStringLiteral("one"), 1, 139.1, 35.1),
            Mark(QStringLiteral("two"), 2, 139.2, 35.2), Mark(QStringLiteral("three"), 1, 139.3, 35.3)};
        // answer_ is read at the time of the call, so a test can change the reply between two
        // commands.
        dlg_->messageBox = [this](const QString& text, unsigned) {
            told_ << text;
            return answer_;
        };
        dlg_->promptPath = [this](bool) { return path_; };
        // Acts as a user who edits the memo and presses OK. The edit shows whether the result
        // reaches the right mark.
        dlg_->runMarkDialog = [this](CUserMarkDlg& dialog) {
            opened_ << dialog.mark.name;
            dialog.mark.memo = QStringLiteral("edited");
            return IDOK;
        };
        // Comes after marks is filled, since this call builds the list from it.
        dlg_->OnInitDialog();
    }
    UPointListCtrl& List() { return *dlg_->List(); }
    void Select(std::initializer_list<int> rows)
    {
        // Without this the rows of an earlier call would stay selected.
        List().clearSelection();
        for (int row : rows) List().item(row)->setSelected(true);
    }
    bool Enabled(int id) { return GetDlgItem(dlg_.get(), id)->isEnabled(); }

    std::unique_ptr<RenderParams> table_;
    std::unique_ptr<CUserPointSetupDlg> dlg_;
    QStringList told_, opened_;
    int answer_ = IDYES;
    QString path_;
    QTemporaryDir dir_;
};

// The deleted mark has no row, so rows and indices into marks differ. Opening each row in turn
// shows that row 0 leads to "one" at index 1, and so on.
TEST_F(UserMarkManager, ListsLiveMarksAndEachOpensItsOwn)
{
    EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("ユーザーマーク設定"));
    ASSERT_EQ(List().count(), 3);
    for (int row = 0; row < 3; ++row) {
        Select({row});
        dlg_->OnCommand(CUserPointSetupDlg::kQuery);
    }
    EXPECT_EQ(opened_, (QStringList{"one", "two", "three"}));
    EXPECT_EQ(dlg_->marks[2].memo, QStringLiteral("edited"));
    // Index 0 would have been edited if a row number were used directly as an index.
    EXPECT_TRUE(dlg_->marks[0].memo.isEmpty());
}

// Query and centre need exactly one selected row, while delete, show and hide need at least one.
// The cases select none, one and two rows.
TEST_F(UserMarkManager, ButtonsFollowTheSelection)
{
    struct Case {
        std::initializer_list<int> rows;
        bool one, some;
    };
    for (const Case& c : {Case{{}, false, false}, Case{{1}, true, true}, Case{{0, 2}, false, true}}) {
        Select(c.rows);
        EXPECT_EQ(Enabled(CUserPointSetupDlg::kQuery), c.one);
        EXPECT_EQ(Enabled(CUserPointSetupDlg::kCentre), c.one);
        for (int id : {CUserPointSetupDlg::kDelete, CUserPointSetupDlg::kShow, CUserPointSetupDlg::kHide})
            EXPECT_EQ(Enabled(id), c.some) << id;
    }
    // A double click with two selected still opens the first.
    Select({0, 2});
    emit List().itemDoubleClicked(List().item(2));
    // The click was on row 2, yet row 0 opens, as the first selected row.
    EXPECT_EQ(opened_, QStringList{"one"});
}

// Deleting sets valid to 0 and leaves the mark in the vector, so the indices held by the other
// rows stay correct.
TEST_F(UserMarkManager, DeleteAsksAndClearsOnlyOnYes)
{
    Select({0, 2});
    answer_ = IDNO;
    dlg_->OnCommand(CUserPointSetupDlg::kDelete);
    ASSERT_EQ(told_.size(), 1);
    EXPECT_EQ(told_[0], QStringLiteral("指定の 2 件のポイントを削除します、よろしいですか？"));
    EXPECT_EQ(List().count(), 3);
    answer_ = IDYES;
    dlg_->OnCommand(CUserPointSetupDlg::kDelete);
    ASSERT_EQ(List().count(), 1);
    // The remaining row still refers to index 2, the mark "two", although it is now row 0.
    EXPECT_EQ(List().MarkAt(0), 2);
    EXPECT_EQ(dlg_->marks.size(), 4u);
    EXPECT_EQ(dlg_->marks[1].valid, 0);
    EXPECT_EQ(dlg_->marks[3].valid, 0);
    // Show and hide.
    Select({0});
    // "two" starts hidden with valid 2, so show has to turn it to 1 before hide turns it back.
    dlg_->OnCommand(CUserPointSetupDlg::kShow);
    EXPECT_EQ(dlg_->marks[2].valid, 1);
    dlg_->OnCommand(CUserPointSetupDlg::kHide);
    EXPECT_EQ(dlg_->marks[2].valid, 2);
}

// The file gets all four marks, two of them deleted, but only two come back from it. Adding them
// gives 4 + 2 = 6 marks in memory and 2 + 2 = 4 rows.
TEST_F(UserMarkManager, ExportAllKeepsDeletedMarksAndImportAddsAfterThem)
{
    Select({0});
    dlg_->OnCommand(CUserPointSetupDlg::kDelete);
    path_ = dir_.filePath(QStringLiteral("all.uxml"));
    dlg_->OnCommand(CUserPointSetupDlg::kExportAll);
    CUserMarks written;
    ASSERT_EQ(written.LoadFile(path_), 1);
    // Read back, the deleted marks ("deleted", "one") are left out.
    ASSERT_EQ(written.GetCount(), 2);
    EXPECT_EQ(written.GetAt(0).name, QStringLiteral("two"));
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw text is searched because LoadFile drops the deleted marks and could not show that
    // they were written.
    EXPECT_EQ(file.readAll().count("<valid>0</valid>"), 2);

    dlg_->OnCommand(CUserPointSetupDlg::kImportAdd);
    ASSERT_EQ(List().count(), 4);
    ASSERT_EQ(dlg_->marks.size(), 6u);
    opened_.clear();
    for (int row = 0; row < List().count(); ++row) {
        Select({row});
        dlg_->OnCommand(CUserPointSetupDlg::kQuery);
    }
    EXPECT_EQ(opened_, (QStringList{"two", "three", "two", "three"}));
    // The one message is the delete question from the start; export and import succeed silently.
    EXPECT_TRUE(told_.size() == 1) << told_.join('|').toStdString();

    // Replace: only the file's marks remain.
    dlg_->OnCommand(CUserPointSetupDlg::kImportReplace);
    EXPECT_EQ(List().count(), 2);
    EXPECT_EQ(dlg_->marks.size(), 2u);
}

TEST_F(UserMarkManager, ExportOfTheSelectionAndFailuresAreTold)
{
    // Selected in reverse on purpose of the check below: the file follows the list order, "one"
    // before "three".
    Select({2, 0});
    path_ = dir_.filePath(QStringLiteral("some.uxml"));
    dlg_->OnCommand(CUserPointSetupDlg::kExportSelected);
    CUserMarks written;
    ASSERT_EQ(written.LoadFile(path_), 1);
    ASSERT_EQ(written.GetCount(), 2);
    EXPECT_EQ(written.GetAt(0).name, QStringLiteral("one"));
    EXPECT_EQ(written.GetAt(1).name, QStringLiteral("three"));
    EXPECT_TRUE(told_.isEmpty());

    // The folder does not exist, so reading and writing both fail with the same path.
    path_ = dir_.filePath(QStringLiteral("missing/none.uxml"));
    dlg_->OnCommand(CUserPointSetupDlg::kImportAdd);
    // A failed import leaves the list as it was.
    EXPECT_EQ(List().count(), 3);
    dlg_->OnCommand(CUserPointSetupDlg::kExportAll);
    ASSERT_EQ(told_.size(), 2);
    EXPECT_TRUE(told_[0].contains(QStringLiteral("読み込めません")));
    EXPECT_TRUE(told_[1].contains(QStringLiteral("書き込めません")));
    // A cancelled prompt does nothing and tells nothing.
    path_.clear();
    // Replace is the command to test here, as it would empty the list if it cleared before looking
    // at the path.
    dlg_->OnCommand(CUserPointSetupDlg::kImportReplace);
    EXPECT_EQ(List().count(), 3);
    EXPECT_EQ(told_.size(), 2);
}

// Row 0 is the shown mark "one", painted unselected, and row 1 is the hidden mark "two", painted
// selected. One pair of images thus covers both the cover and the name colour.
TEST_F(UserMarkManager, ItemsShowSymbolNameAndTheHiddenCover)
{
    const QSize size(240, List().ItemHeight());
    const QImage shown = List().DrawItem(0, size, false);
    const QImage hidden = List().DrawItem(1, size, true);
    // The red symbol in the box of the shown mark; a grey hatch over the
    // hidden mark's box.
    EXPECT_GT(RowsOf(shown, 25, qRgb(255, 0, 0)), 4);
    // Only the inside of the symbol box is scanned, 5 pixels in from its left and from the item's
    // top and bottom.
    int grey = 0;
    for (int y = 5; y < size.height() - 5; ++y)
        for (int x = 5; x < 45; ++x)
            if ((hidden.pixel(x, y) & 0xFFFFFF) == 0x808080) ++grey;
    EXPECT_GT(grey, 20);
    // The selected name is blue, the other black (anti-aliased: by the
    // dominant channel).
    auto count = [&](const QImage& image, bool blue) {
        // Counting starts at column 60, to the right of the symbol box, so that only the name is
        // measured.
        int n = 0;
        for (int y = 3; y < image.height() - 3; ++y)
            for (int x = 60; x < image.width() - 3; ++x) {
                const QRgb c = image.pixel(x, y);
                if (blue ? qBlue(c) > 150 && qRed(c) < 100 && qGreen(c) < 100 : qGray(c) < 100) ++n;
            }
        return n;
    };
    EXPECT_GT(count(hidden, true), 3);
    EXPECT_GT(count(shown, false), 3);
    EXPECT_EQ(count(shown, true), 0);
}

}  // namespace
