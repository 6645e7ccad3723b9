#include "app/tools/search_all_dlg.h"

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include "app/shell/testing/view_fixture.h"
#include "app/tools/inquiry_sources.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_qshape.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"

namespace {

constexpr int kPnt = 4;

class SearchAllDlgTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        // The current layer is never searched.
        QemLayer* current = AddPlaneLayer(0, 0, 1000, 1000);
        Fill(*current, {{QStringLiteral("現在の灯台"), QString()}});
        points_ = new QemLayer;
        points_->SetTitle(QStringLiteral("灯台"));
        points_->SetRecord(current->Rec());
        project_->AttachLayer(points_);
        Fill(*points_, {{QStringLiteral("剱埼灯台"), QStringLiteral("灯台の備考")},
                        {QStringLiteral("Tsurugizaki Light"), QString()},
                        {QStringLiteral("観音埼灯台"), QString()},
                        {QStringLiteral("LIGHT vessel"), QStringLiteral("light")}});
        auto text = std::make_unique<QShapeT>();
        text->Type = 91;
        text->Text = QStringLiteral("灯台まで2海里");
        text->Pos = _FPOINT(500, 500);
        project_->GetQShape()->AddShape(std::move(text));
        const ViewPos pos = MakePos(500, 500, 1000, 800);
        view_ = &MakeView(200, 160, &pos);
        dialog_ = new CSearchAllDlg({[this] { return project_.get(); }, [this] { return view_; }, {}});
    }
    void TearDown() override
    {
        delete dialog_;
        SetWideAreaAccess(nullptr);
        ViewTest::TearDown();
    }
    // Points with a name and a remark (the remark hidden from the window's
    // menus is still searched only when its first hide flags are clear).
    static void Fill(QemLayer& layer, const std::vector<std::pair<QString, QString>>& rows)
    {
        QemDb* db = layer.GetElmDb(kPnt);
        db->AddNamedField(0, QStringLiteral("名称"), 0, 64);
        db->AddNamedField(0, QStringLiteral("備考"), 0, 64);
        db->AddNamedField(1, QStringLiteral("番号"), 0, 16);
        double x = 100;
        for (const auto& row : rows) {
            const _FPOINT at(x, 300);
            x += 100;
            const int32_t p = layer.AddPnt(1, &at, 0);
            db->SetValueText(0, p, row.first);
            db->SetValueText(1, p, row.second);
            db->SetValueText(2, p, QStringLiteral("17"));
        }
    }
    // Types the text and presses the search button; waits for the pass.
    void Search(const QString& text)
    {
        dialog_->TextBox()->setEditText(text);
        dialog_->OnSearch();
        for (int i = 0; i < 200 && dialog_->IsSearching(); ++i) QTest::qWait(5);
        ASSERT_FALSE(dialog_->IsSearching());
    }
    QStringList Listed() const
    {
        QStringList out;
        for (int r = 0; r < dialog_->List()->rowCount(); ++r)
            out << dialog_->List()->item(r, 0)->text() + u'|' + dialog_->List()->item(r, 1)->text();
        return out;
    }

    QemLayer* points_ = nullptr;
    CKiv2View* view_ = nullptr;
    CSearchAllDlg* dialog_ = nullptr;
};

// The hits against a plain scan of the same texts (the point records of
// every layer but the current one, then the quick shapes) with
// QString::contains ignoring case.
TEST_F(SearchAllDlgTest, HitsAgreeWithAPlainScan)
{
    for (const QString& text :
         {QStringLiteral("灯台"), QStringLiteral("light"), QStringLiteral("LiGhT"), QStringLiteral("ゆ")}) {
        Search(text);
        QStringList expected;
        QemDb* db = points_->GetElmDb(kPnt);
        for (int32_t r = 1; r <= db->GetCount(0); ++r)
            for (int32_t f : {0, 1}) {
                const QString value = db->GetValueText(f, r, 1);
                if (!value.contains(text, Qt::CaseInsensitive)) continue;
                // A record once, by its first matching text.
                expected << value + QStringLiteral("|灯台");
                break;
            }
        if (QStringLiteral("灯台まで2海里").contains(text, Qt::CaseInsensitive))
            expected << QStringLiteral("灯台まで2海里|ユーザー図形");
        EXPECT_EQ(Listed(), expected) << text.toStdString();
    }
    // A point whose name and remark both match is listed once, by its name
    // (a light's name and its chart label both hold the name).
    Search(QStringLiteral("灯台"));
    ASSERT_GE(Listed().size(), 2);
    EXPECT_EQ(Listed()[0], QStringLiteral("剱埼灯台|灯台"));
    EXPECT_NE(dialog_->Results()[0], dialog_->Results()[1]);
}

TEST_F(SearchAllDlgTest, TextsFromADigitOrABlankAreRefused)
{
    for (const QString& text : {QStringLiteral("1号灯"), QStringLiteral(" 灯台"), QStringLiteral("#灯")}) {
        bool refused = false;
        QTimer::singleShot(50, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                refused = box->text() == CSearchAllDlg::kDigitRefused;
                box->reject();
            }
        });
        Search(text);
        EXPECT_TRUE(refused) << text.toStdString();
        EXPECT_EQ(dialog_->List()->rowCount(), 0);
    }
}

TEST_F(SearchAllDlgTest, NarrowingKeepsOnlyEarlierHits)
{
    Search(QStringLiteral("灯台"));
    ASSERT_EQ(Listed().size(), 3);
    auto* narrow = dynamic_cast<QCheckBox*>(GetDlgItem(dialog_, CSearchAllDlg::kNarrow));
    ASSERT_TRUE(narrow->isEnabled());
    narrow->setChecked(true);
    Search(QStringLiteral("l"));
    // "Tsurugizaki Light" and "LIGHT vessel" hold an l but were not among
    // the hits of 灯台.
    EXPECT_TRUE(Listed().isEmpty());
    narrow->setChecked(false);
    Search(QStringLiteral("light"));
    narrow->setChecked(true);
    Search(QStringLiteral("vessel"));
    EXPECT_EQ(Listed(), QStringList({QStringLiteral("LIGHT vessel|灯台")}));
}

// The same name at the same place in two layers (a light and its aid to
// navigation) is one row; the same name elsewhere is another place.
TEST_F(SearchAllDlgTest, ANameAtOnePlaceIsListedOnce)
{
    auto* aids = new QemLayer;
    aids->SetTitle(QStringLiteral("航路標識点"));
    aids->SetRecord(points_->Rec());
    project_->AttachLayer(aids);
    // At x 100 as the light of that name, then at x 200.
    Fill(*aids, {{QStringLiteral("剱埼灯台"), QString()}, {QStringLiteral("剱埼灯台"), QString()}});
    Search(QStringLiteral("剱埼"));
    EXPECT_EQ(Listed(),
              QStringList({QStringLiteral("剱埼灯台|灯台"), QStringLiteral("剱埼灯台|航路標識点")}));
    ASSERT_EQ(dialog_->Results().size(), 2u);
    EXPECT_EQ(dialog_->Results()[1].record, 2);
}

TEST_F(SearchAllDlgTest, OneHitMovesTheViewAndPrevNextWrap)
{
    Search(QStringLiteral("観音"));
    // Selected and shown at once: the view is centred on the point.
    ASSERT_EQ(dialog_->List()->selectionModel()->selectedRows().size(), 1);
    FRect shown;
    view_->GetViewBounds(shown);
    EXPECT_NEAR(shown.CenterX(), 300, 1);
    EXPECT_NEAR(shown.CenterY(), 300, 1);
    // A point has no extent: it is shown at a chart's scale, not at the
    // view's minimum scale of 1:100.
    EXPECT_NEAR(view_->CalcScale(), CSearchAllDlg::kFoundScale, 1);
    // 剱埼灯台, 観音埼灯台 and the quick shape's text.
    Search(QStringLiteral("灯台"));
    ASSERT_EQ(Listed().size(), 3);
    auto row = [&] { return dialog_->List()->selectionModel()->selectedRows().value(0).row(); };
    dialog_->List()->selectRow(0);
    EXPECT_TRUE(GetDlgItem(dialog_, CSearchAllDlg::kNext)->isEnabled());
    dialog_->Step(-1);
    EXPECT_EQ(row(), 2);
    dialog_->Step(1);
    EXPECT_EQ(row(), 0);
    dialog_->Step(1);
    EXPECT_EQ(row(), 1);
    view_->GetViewBounds(shown);
    EXPECT_NEAR(shown.CenterX(), 300, 1);  // 観音埼灯台 at x 300
}

TEST_F(SearchAllDlgTest, HistoryOfTwentyWithTheNewTextFirst)
{
    for (int i = 0; i < 20; ++i)
        ZuProfile::WriteString(CSearchAllDlg::kSection, QStringLiteral("Key%1").arg(i),
                               QStringLiteral("語%1").arg(i));
    CSearchAllDlg window({[this] { return project_.get(); }, [this] { return view_; }, {}});
    EXPECT_EQ(window.TextBox()->count(), 20);
    EXPECT_EQ(window.TextBox()->currentText(), QStringLiteral("語0"));
    QStringList expected{QStringLiteral("新")};
    for (int i = 0; i < 19; ++i) expected << QStringLiteral("語%1").arg(i);
    EXPECT_EQ(window.SavedHistory(QStringLiteral("新")), expected);
    // An old entry searched again moves to the front without a copy.
    EXPECT_EQ(window.SavedHistory(QStringLiteral("語5")).mid(0, 7),
              QStringList({QStringLiteral("語5"), QStringLiteral("語0"), QStringLiteral("語1"),
                           QStringLiteral("語2"), QStringLiteral("語3"), QStringLiteral("語4"),
                           QStringLiteral("語6")}));
    // Closing with an empty text: the next window shows no history.
    window.TextBox()->setEditText(QString());
    window.SaveHistory();
    CSearchAllDlg next({[this] { return project_.get(); }, [this] { return view_; }, {}});
    EXPECT_EQ(next.TextBox()->count(), 0);
}

TEST_F(SearchAllDlgTest, StopEndsThePassAndKeepsTheHits)
{
    // Enough points that the pass takes more than one slice.
    QemDb* db = points_->GetElmDb(kPnt);
    for (int i = 0; i < 3000; ++i) {
        const _FPOINT at(10 + i % 900, 10 + i / 10);
        const int32_t p = points_->AddPnt(1, &at, 0);
        db->SetValueText(0, p, QStringLiteral("灯標%1").arg(i));
    }
    dialog_->TextBox()->setEditText(QStringLiteral("灯標"));
    dialog_->OnSearch();
    ASSERT_TRUE(dialog_->IsSearching());
    auto* search = dynamic_cast<QPushButton*>(GetDlgItem(dialog_, CSearchAllDlg::kSearch));
    EXPECT_EQ(search->text(), QStringLiteral("検索中止"));
    EXPECT_FALSE(GetDlgItem(dialog_, CSearchAllDlg::kClose)->isEnabled());
    QApplication::processEvents();
    search->click();  // stop
    for (int i = 0; i < 100 && dialog_->IsSearching(); ++i) QTest::qWait(5);
    EXPECT_FALSE(dialog_->IsSearching());
    EXPECT_EQ(search->text(), QStringLiteral("検索"));
    EXPECT_LT(Listed().size(), 3000);
    EXPECT_TRUE(GetDlgItem(dialog_, CSearchAllDlg::kClose)->isEnabled());
}

}  // namespace
