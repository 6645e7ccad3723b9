/*
 * Checks the marina list against layers built in memory: which categories get a row, how a row
 * moves the view and its flag mark, what is said when nothing can be listed, and which stored
 * window positions are accepted. The fixture installs a one-slot wide-area access and a recording
 * opener in the program-wide hooks, and takes the access out again in TearDown. Each fixture test
 * fills slots_.layers before it builds a dialog, because the rows are expected as soon as the
 * constructor returns. Those layers are plain pointers to objects the test holds, declared ahead
 * of the dialog so that they outlive it.
 */
#include "app/tools/database_list_dlg.h"

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTableWidget>

#include "app/shell/testing/view_fixture.h"
#include "app/tools/inquiry_sources.h"
#include "app/tools/mark_tool_site.h"
#include "app/tools/testing/fake_flag_site.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"

namespace {

// The element kind whose table GetElmDb returns for the points added with AddPnt.
constexpr int kPnt = 4;

// Records addresses instead of handing them to the desktop, and answers no to any question. It
// installs itself for exactly its own lifetime.
class OpenerDouble : public AttachmentOpener {
public:
    OpenerDouble() { SetAttachmentOpener(this); }
    ~OpenerDouble() override { SetAttachmentOpener(nullptr); }
    // The hook stores this object's address, and a copy's destructor would clear it while the
    // first object is still in use.
    OpenerDouble(const OpenerDouble&) = delete;
    OpenerDouble& operator=(const OpenerDouble&) = delete;
    bool OpenUrl(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    bool Confirm(const QString&) override { return false; }
    QList<QUrl> opened;
};

// A single slot whose entries are the layers a test puts in, whatever slot number or scale is
// asked for.
class OneSlot : public WideAreaSlots {
public:
    int SlotCount() override { return 1; }
    WideAreaSlotInfo Slot(int, double) override
    {
        WideAreaSlotInfo info;
        info.title = title;
        info.entryCount = int(layers.size());
        return info;
    }
    // A default entry has status 0 and an empty table name, yet the tests expect rows, so the list
    // must not depend on these values.
    WideAreaEntryInfo Entry(int, int, double) override { return {}; }
    // The index is not checked; it has to stay below the entryCount given by Slot.
    QemLayer* GetLayer(int, int e) override { return layers[size_t(e)]; }
    QString title = QStringLiteral("施設・境界線等");
    std::vector<QemLayer*> layers;
};

class DatabaseListDlgTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        AddPlaneLayer(0, 0, 1000, 1000);
        const ViewPos pos = MakePos(500, 500, 1000, 800);
        view_ = &MakeView(200, 160, &pos);
        // The lambda captures the fixture, so the access must not outlive it; TearDown therefore
        // clears it before the base class takes the rest down.
        SetWideAreaAccess([this](QemMgr&) { return &slots_; });
    }
    void TearDown() override
    {
        SetWideAreaAccess(nullptr);
        ViewTest::TearDown();
    }
    // A facility layer: category, name and guide page per point, in a
    // field named `guideField` (none when empty).
    std::unique_ptr<QemLayer> Facilities(const QString& guideField, const std::vector<int>& categories)
    {
        auto layer = std::make_unique<QemLayer>();
        // Reads the project's current layer, so one must exist before a test calls this.
        layer->SetRecord(project_->GetCurLayer()->Rec());
        QemDb* db = layer->GetElmDb(kPnt);
        // The order of these calls fixes the field numbers 0 to 4 used by SetValueText below; a
        // field put in between would shift the ones after it.
        db->AddNamedField(1, QStringLiteral("分類"), 0, 16);
        db->AddNamedField(0, QStringLiteral("名称"), 0, 64);
        db->AddNamedField(0, QStringLiteral("住\u3000所"), 0, 64);
        db->AddNamedField(0, QStringLiteral("備\u3000考"), 0, 64);
        if (!guideField.isEmpty()) db->AddNamedField(0, guideField, 0, 64);
        // Points lie 100 apart from x = 100, at y = 200, so the second category given is at x =
        // 200. The centring test relies on this.
        double x = 100;
        for (int category : categories) {
            const _FPOINT at(x, 200);
            const int32_t p = layer->AddPnt(1, &at, 0);
            db->SetValueText(0, p, QString::number(category));
            db->SetValueText(1, p, QStringLiteral("マリーナ%1").arg(category));
            db->SetValueText(2, p, QStringLiteral("横須賀市"));
            db->SetValueText(3, p, QStringLiteral("給油可"));
            if (!guideField.isEmpty())
                db->SetValueText(4, p, QStringLiteral("https://example.jp/%1").arg(category));
            x += 100;
        }
        return layer;
    }
    CDatabaseListDlg* Open()
    {
        // Project and view are looked up through closures at the time of use, and the caller owns
        // the dialog returned.
        return new CDatabaseListDlg({[this] { return project_.get(); }, [this] { return view_; }},
                                    QStringLiteral("施設・境界線等"));
    }
    static QStringList Column(CDatabaseListDlg& dialog, int c)
    {
        QStringList out;
        for (int r = 0; r < dialog.List()->rowCount(); ++r) out << dialog.List()->item(r, c)->text();
        return out;
    }

    OneSlot slots_;
    CKiv2View* view_ = nullptr;
    FlagSite site_;
    OpenerDouble opener_;
};

// 529 and 551 lie just outside the range, while 530 and 550 show that both ends belong to it. Rows
// follow the layers and then their points without sorting, which is why 545 from the second layer
// comes after 550.
TEST_F(DatabaseListDlgTest, CategoriesFrom530To550)
{
    auto a = Facilities(QStringLiteral("Ｓガイドページ"), {529, 530, 540, 550, 551, 0});
    auto b = Facilities(QStringLiteral("Sガイドページ"), {545});
    slots_.layers = {a.get(), b.get()};
    std::unique_ptr<CDatabaseListDlg> dialog(Open());
    EXPECT_EQ(dialog->windowTitle(), CDatabaseListDlg::kTitle);
    EXPECT_EQ(Column(*dialog, 0), QStringList({QStringLiteral("530"), QStringLiteral("540"),
                                               QStringLiteral("550"), QStringLiteral("545")}));
    // The test layers have no telephone or boats field, yet the address stays in column 3 and the
    // remarks in column 5: a missing field does not move the columns.
    EXPECT_EQ(Column(*dialog, 3).value(0), QStringLiteral("横須賀市"));
    EXPECT_EQ(Column(*dialog, 5).value(0), QStringLiteral("給油可"));
    // Either spelling of the guide-page field.
    EXPECT_EQ(
        dialog->GuidePages(),
        QStringList({QStringLiteral("https://example.jp/530"), QStringLiteral("https://example.jp/540"),
                     QStringLiteral("https://example.jp/550"), QStringLiteral("https://example.jp/545")}));
    // The fourth row is the lone point of the second layer: layers count from 0, records from 1.
    EXPECT_EQ(dialog->Rows()[3].layer, 1);
    EXPECT_EQ(dialog->Rows()[3].record, 1);
    dialog->OpenGuidePage(1);
    ASSERT_EQ(opener_.opened.size(), 1);
    EXPECT_EQ(opener_.opened[0].toString(), QStringLiteral("https://example.jp/540"));
}

TEST_F(DatabaseListDlgTest, RowsCentreTheViewWithTheFlagMark)
{
    auto a = Facilities(QString(), {530, 531});
    slots_.layers = {a.get()};
    std::unique_ptr<CDatabaseListDlg> dialog(Open());
    // Only the selection changes here, so this also proves that selecting a row leads to ShowRow.
    // Row 1 is category 531, at x = 200.
    dialog->List()->selectRow(1);
    FRect shown;
    view_->GetViewBounds(shown);
    EXPECT_NEAR(shown.CenterX(), 200, 1);
    ASSERT_EQ(site_.flags.size(), 1u);
    EXPECT_DOUBLE_EQ(site_.flags[0].x, 200);
    // The row already shown does nothing; another moves view and mark.
    dialog->ShowRow(1);
    EXPECT_EQ(site_.flags.size(), 1u);
    dialog->List()->selectRow(0);
    EXPECT_EQ(site_.flags.size(), 2u);
    EXPECT_DOUBLE_EQ(site_.flags[1].x, 100);
    // No guide page: a double click opens nothing.
    dialog->OpenGuidePage(0);
    EXPECT_TRUE(opener_.opened.isEmpty());
    dialog->close();
    EXPECT_FALSE(site_.shown);
}

// Covers both ways to an empty list, then the window that does open.
TEST_F(DatabaseListDlgTest, WithoutFacilitiesTheListSaysSoInPlaceOfAnEmptyWindow)
{
    auto a = Facilities(QString(), {530});
    auto other = Facilities(QString(), {100, 529});
    QString told;
    // The message box blocks inside Show until it is closed. The timer keeps firing in the box's
    // own event loop, where it notes the text and dismisses the box; without it the test would
    // hang.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            told = box->text();
            box->reject();
        }
    });
    closer.start(20);
    // No slot of the title, or none of the categories in it.
    for (int c = 0; c < 2; ++c) {
        slots_.layers = {c == 0 ? a.get() : other.get()};
        slots_.title = c == 0 ? QStringLiteral("別の枠") : QStringLiteral("施設・境界線等");
        told.clear();
        std::unique_ptr<CDatabaseListDlg> dialog(Open());
        EXPECT_EQ(dialog->List()->rowCount(), 0);
        EXPECT_EQ(CDatabaseListDlg::Show({[this] { return project_.get(); }, [this] { return view_; }},
                                         QStringLiteral("施設・境界線等"), nullptr),
                  nullptr);
        EXPECT_EQ(told, CDatabaseListDlg::kNoneText) << c;
    }
    // With a facility the window shows, without a word, active over the
    // window it was opened from, and Escape closes it.
    QWidget main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // The last round left the slot with the title asked for, so changing the layers is enough to
    // give the list one row.
    slots_.layers = {a.get()};
    told.clear();
    // Closing may delete the window, so a guarded pointer is used: it turns null in that case, and
    // the delete at the end then does nothing.
    QPointer<CDatabaseListDlg> shown =
        CDatabaseListDlg::Show({[this] { return project_.get(); }, [this] { return view_; }},
                               QStringLiteral("施設・境界線等"), nullptr);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(told.isEmpty());
    EXPECT_TRUE(QTest::qWaitForWindowActive(shown.data(), 2000));
    // The key goes where a real keyboard would send it, to the focused widget if there is one and
    // otherwise to the active window.
    QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(keys, nullptr);
    QTest::keyClick(keys, Qt::Key_Escape);
    EXPECT_TRUE(shown.isNull() || !shown->isVisible());
    delete shown.data();
}

// The limits differ by side. On the left x = 0 is accepted, but y = 0 at the top is not. On the
// right a window from 1500 with width 440 ends at 1940, 20 past the desktop, and still fits; with
// width 460 it ends at 1960 and does not. One starting at 1890 is refused although it ends at
// 1910, inside the desktop.
TEST(DatabaseListPlacement, OnTheVirtualScreen)
{
    const QRect desktop(0, 0, 1920, 1080);
    EXPECT_TRUE(CDatabaseListDlg::PlacementFits(QRect(0, 10, 400, 300), desktop));   // x on the left edge
    EXPECT_FALSE(CDatabaseListDlg::PlacementFits(QRect(10, 0, 400, 300), desktop));  // y on the top edge
    EXPECT_FALSE(CDatabaseListDlg::PlacementFits(QRect(-1, -1, -1, -1), desktop));
    EXPECT_FALSE(CDatabaseListDlg::PlacementFits(QRect(1890, 10, 20, 30), desktop));
    EXPECT_TRUE(CDatabaseListDlg::PlacementFits(QRect(1500, 10, 440, 300), desktop));
    EXPECT_FALSE(CDatabaseListDlg::PlacementFits(QRect(1500, 10, 460, 300), desktop));
}

}  // namespace
