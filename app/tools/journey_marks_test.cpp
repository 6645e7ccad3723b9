// The journey's steps for the sailor's own marks and the tides: a mark
// placed on the chart with the user-mark tool, seen drawn and listed in
// the manager, edited there and deleted with the tool; the tidal-stream
// display dialog previewing an hour; a tide station's day with its curve.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>
#include <functional>
#include <initializer_list>

#include "app/nav/tide_data.h"
#include "app/nav/tide_dlg.h"
#include "app/nav/user_mark_dlg.h"
#include "app/shell/system_data.h"
#include "app/tools/nav_doc_parts.h"
#include "app/tools/testing/journey.h"
#include "engine/paint/label_space.h"
#include "platform/ui/dialog_item.h"
#include "util/ui/zu_track.h"

using namespace journey;

namespace {

template <typename T>
T* Control(QWidget& dialog, int id)
{
    return dynamic_cast<T*>(GetDlgItem(&dialog, id));
}

const _FPOINT kAnchorage(139.78, 35.12);  // 浦賀水道の沖, open water

CUserMarks& Marks()
{
    auto* parts = dynamic_cast<NavDocParts*>(GetActiveDoc()->GetNavigation());
    EXPECT_NE(parts, nullptr);
    return parts->Data().UserMarks();
}

int MarkIndex(const QString& name)
{
    for (int i = 0; i < Marks().GetCount(); ++i)
        if (Marks().GetAt(i).name == name && Marks().GetAt(i).valid > 0) return i;
    return -1;
}

// Pixels that differ within r of a point between two pictures, leaving
// out those in the boxes of the chart's labels (every label but `own`'s)
// that the paints recorded.
int Changed(const QImage& a, const QImage& b, const QPoint& c, int r = 20,
            std::initializer_list<const LabelSpace*> labels = {}, const QString& own = QString())
{
    auto inChartLabel = [&](int x, int y) {
        for (const LabelSpace* space : labels)
            for (const LabelSpace::Drawn& d : space->GetDrawn())
                if (d.kind == LabelSpace::Kind::kLabel && d.text != own && x >= d.box.left &&
                    x < d.box.right && y >= d.box.top && y < d.box.bottom)
                    return true;
        return false;
    };
    int n = 0;
    for (int y = c.y() - r; y <= c.y() + r; ++y)
        for (int x = c.x() - r; x <= c.x() + r; ++x)
            if (a.valid(x, y) && b.valid(x, y) && a.pixel(x, y) != b.pixel(x, y) && !inChartLabel(x, y)) ++n;
    return n;
}

}  // namespace

TEST_F(JourneyTest, AMarkPlacedWithTheToolIsDrawnListedEditedAndDeleted)
{
    const OwnDialogs own(closer_);
    ASSERT_TRUE(frame_->SendCommand(42101));
    const QImage before = Picture();
    const LabelSpace beforeLabels = View().GetDrawnLabels();
    const QString name = QStringLiteral("浦賀沖の錨地");

    // Add: the tool's prompt, a click on the chart, the mark dialog.
    ASSERT_TRUE(frame_->SendCommand(42463));
    EXPECT_EQ(StatusPane(0),
              QStringLiteral("ユーザーマーク新規追加、追加位置点を指定...　キャンセル（右クリック）"));
    bool added = false;
    WhenShown<CUserMarkDlg>(
        [&](CUserMarkDlg& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ユーザーマーク"));
            // The flag shows where the mark goes while the dialog is open.
            EXPECT_EQ(Doc().GetFlagMarks().size(), 1u);
            EXPECT_GT(RedNear(Picture(), ToScreen(kAnchorage)), 12) << "and is drawn there";
            Control<QLineEdit>(dialog, CUserMarkDlg::kName)->setText(name);
            Control<QComboBox>(dialog, CUserMarkDlg::kOil)->setCurrentIndex(1);
            Press(dialog, 1);
        },
        &added);
    QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(kAnchorage));
    ASSERT_TRUE(SpinUntil([&] { return added && !QApplication::activeModalWidget(); }, 5000));
    const int index = MarkIndex(name);
    ASSERT_GE(index, 0);
    EXPECT_NEAR(Marks().GetAt(index).x, kAnchorage.x, 0.01);
    EXPECT_NEAR(Marks().GetAt(index).y, kAnchorage.y, 0.01);
    EXPECT_EQ(Marks().GetAt(index).oil, 1);
    EXPECT_TRUE(Doc().GetFlagMarks().empty());
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    ASSERT_TRUE(WaitForPaint());
    const QImage drawn = Picture();
    EXPECT_GT(Changed(before, drawn, ToScreen(kAnchorage)), 20) << "no mark drawn where it was placed";

    // The manager lists it; its dialog edits the memo; OK writes the file.
    bool managed = false, edited = false;
    WhenShown<CUserPointSetupDlg>(
        [&](CUserPointSetupDlg& manager) {
            EXPECT_EQ(manager.windowTitle(), QStringLiteral("ユーザーマーク設定"));
            UPointListCtrl* list = manager.List();
            int row = -1;
            for (int r = 0; r < list->count(); ++r)
                if (manager.marks[size_t(list->MarkAt(r))].name == name) row = r;
            ASSERT_GE(row, 0) << "the mark is not listed";
            list->item(row)->setSelected(true);
            EXPECT_TRUE(GetDlgItem(&manager, CUserPointSetupDlg::kQuery)->isEnabled());
            WhenShown<CUserMarkDlg>(
                [&](CUserMarkDlg& dialog) {
                    EXPECT_EQ(Control<QLineEdit>(dialog, CUserMarkDlg::kName)->text(), name);
                    Control<QPlainTextEdit>(dialog, CUserMarkDlg::kMemo)
                        ->setPlainText(QStringLiteral("水深 12 m"));
                    Press(dialog, 1);
                },
                &edited);
            Press(manager, CUserPointSetupDlg::kQuery);
            Press(manager, 1);
        },
        &managed);
    ASSERT_TRUE(frame_->SendCommand(42461));
    ASSERT_TRUE(SpinUntil([&] { return managed && !QApplication::activeModalWidget(); }, 5000));
    EXPECT_TRUE(edited);
    EXPECT_EQ(Marks().GetAt(MarkIndex(name)).memo, QStringLiteral("水深 12 m"));
    QFile file(NavDocData::UserMarkPath(GetDataFolder()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QString written = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(written.contains(name));
    EXPECT_TRUE(written.contains(QStringLiteral("水深 12 m")));

    // Another new mark starts empty, not as the last one's name and memo.
    ASSERT_TRUE(frame_->SendCommand(42463));
    bool fresh = false;
    WhenShown<CUserMarkDlg>(
        [&](CUserMarkDlg& dialog) {
            EXPECT_TRUE(Control<QLineEdit>(dialog, CUserMarkDlg::kName)->text().isEmpty());
            EXPECT_TRUE(Control<QPlainTextEdit>(dialog, CUserMarkDlg::kMemo)->toPlainText().isEmpty());
            Press(dialog, 2);
        },
        &fresh);
    QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(_FPOINT(139.76, 35.10)));
    ASSERT_TRUE(SpinUntil([&] { return fresh && !QApplication::activeModalWidget(); }, 5000));

    // Move as the prompt says: drag the mark to its new place.
    // 40 pixels south at this scale, still in the channel.
    const _FPOINT moved(139.78, 35.04);
    ASSERT_TRUE(frame_->SendCommand(42464));
    EXPECT_TRUE(StatusPane(0).contains(QStringLiteral("移動する点をドラッグ")));
    QTest::mousePress(&View(), Qt::LeftButton, {}, ToScreen(kAnchorage));
    QTest::mouseMove(&View(), (ToScreen(kAnchorage) + ToScreen(moved)) / 2);
    QTest::mouseRelease(&View(), Qt::LeftButton, {}, ToScreen(moved));
    WaitUntil([] { return ZuTrack::GetActive() == nullptr; });
    EXPECT_EQ(ZuTrack::GetActive(), nullptr) << "the drag left the tool waiting";
    EXPECT_NEAR(Marks().GetAt(MarkIndex(name)).x, moved.x, 0.005);
    EXPECT_NEAR(Marks().GetAt(MarkIndex(name)).y, moved.y, 0.005);
    // The chart's labels keep off the mark at its new place and may settle
    // over the old one: the picture there is what a fresh paint draws, and
    // away from the chart's labels of either paint what it was before.
    const QImage dragged = Picture();
    const LabelSpace draggedLabels = View().GetDrawnLabels();
    EXPECT_LT(Changed(before, dragged, ToScreen(kAnchorage), 12, {&beforeLabels, &draggedLabels}, name), 5)
        << "the dragged mark left a trace";
    View().Redraw(1);
    ASSERT_TRUE(WaitForPaint());
    EXPECT_LT(Changed(Picture(), dragged, ToScreen(kAnchorage), 12), 5)
        << "the dragged mark left a trace a fresh paint does not draw";
    EXPECT_GT(Changed(before, Picture(), ToScreen(moved)), 20)
        << "the mark is not drawn where it was dropped";

    // Delete with the tool: the dialog asks, OK, the mark is gone from the chart.
    ASSERT_TRUE(frame_->SendCommand(42465));
    bool asked = false;
    WhenShown<CUserMarkDlg>(
        [&](CUserMarkDlg& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("このユーザーマークを削除します"));
            Press(dialog, 1);
        },
        &asked);
    QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(moved) + QPoint(6, -5));
    ASSERT_TRUE(SpinUntil([&] { return asked && !QApplication::activeModalWidget(); }, 5000));
    EXPECT_EQ(MarkIndex(name), -1);
    ASSERT_TRUE(WaitForPaint());
    EXPECT_LT(Changed(before, Picture(), ToScreen(moved)), 5) << "the deleted mark is still drawn";
}

TEST_F(JourneyTest, TheStreamDisplayDialogPreviewsAnHourAndCancelPutsItBack)
{
    const OwnDialogs own(closer_);
    const int fixedBefore = Doc().GetStreamTimeFixed();
    bool seen = false;
    QDateTime previewed;
    WhenShown<CTDSetupDlg>(
        [&](CTDSetupDlg& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("潮流表示設定"));
            Control<QRadioButton>(dialog, CTDSetupDlg::kFixed)->click();
            Press(dialog, CTDSetupDlg::kLater);
            previewed = dialog.chosenTime;
            // The chart shows the chosen hour while the dialog is open.
            EXPECT_EQ(Doc().GetStreamTimeFixed(), 1);
            EXPECT_EQ(Doc().GetStreamTime(), previewed);
            Press(dialog, 2);
        },
        &seen);
    ASSERT_TRUE(frame_->SendCommand(42425));
    ASSERT_TRUE(SpinUntil([&] { return seen && !QApplication::activeModalWidget(); }, 5000));
    EXPECT_TRUE(previewed.isValid());
    EXPECT_EQ(Doc().GetStreamTimeFixed(), fixedBefore);
}

TEST_F(JourneyTest, ATideStationsDayOpensWithItsCurve)
{
    const OwnDialogs own(closer_);
    // The year's tables of a station at 浦賀, as the data set installs them.
    const int year = QDate::currentDate().year();
    QString folder = Doc().GetTidalStreams()->DataFolder();
    if (folder.isEmpty()) folder = GetDataFolder();
    const QString yearFolder = TideYearFolder(folder, year);
    const QString source = QStringLiteral(KIV_NAV_TESTDATA "/tide/shiomi/2024/");
    for (const char* table : {"潮位", "日出没", "月出没"}) {
        ASSERT_TRUE(QDir().mkpath(yearFolder + QString::fromUtf8(table)));
        const QString to = yearFolder + QString::fromUtf8(table) + QStringLiteral("/Uraga");
        QFile::remove(to);
        ASSERT_TRUE(QFile::copy(source + QString::fromUtf8(table) + QStringLiteral("/A"), to));
    }
    // Listed after the sample's own stations, which later steps use.
    QFile list(yearFolder + QStringLiteral("point_tbl.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Append));
    list.write("Uraga,35-13-30:139-44-30\n");
    list.close();
    Doc().LoadTideStations();
    const _FPOINT station(139 + 44.5 / 60, 35 + 13.5 / 60);

    ASSERT_TRUE(frame_->SendCommand(42101));
    ASSERT_TRUE(frame_->SendCommand(42444));
    EXPECT_EQ(StatusPane(0), QStringLiteral("潮位・月出没・日出没地点情報照会中..."));
    bool seen = false;
    WhenShown<CTideTableDlg>(
        [&](CTideTableDlg& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("潮汐情報 Uraga"));
            EXPECT_EQ(dialog.FieldText(2140), QStringLiteral("07:12"));
            EXPECT_EQ(dialog.FieldText(2141), QStringLiteral("-15 cm"));
            EXPECT_EQ(dialog.FieldText(CTideTableDlg::kSunrise), QStringLiteral("05:12"));
            // The curve is painted in its colour on the dialog.
            GraphCtrl* graph = dialog.Graph();
            const QImage curve = graph->grab().toImage().convertToFormat(QImage::Format_RGB32);
            int blue = 0;
            for (int y = 0; y < curve.height(); ++y)
                for (int x = 0; x < curve.width(); ++x)
                    blue += Near(curve.pixel(x, y), Rgb(GraphCtrl::kCurveColour), 40);
            EXPECT_GT(blue, curve.width()) << "no tide curve drawn";
            // A click at a third of the curve sets the marker to 08:00.
            QTest::mouseClick(graph, Qt::LeftButton, {},
                              QPoint((graph->width() + 2) / 3, graph->height() / 2));
            EXPECT_EQ(Control<QComboBox>(dialog, CTideTableDlg::kHourList)->currentIndex(), 8);
            // Read once the graph has drawn the marker there: opened in the
            // day's last minutes, past the curve's last point, the dialog
            // showed no height until then.
            graph->grab();
            EXPECT_FALSE(dialog.FieldText(CTideTableDlg::kMarkerHeight).isEmpty());
            Press(dialog, 1);
        },
        &seen);
    QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(station));
    ASSERT_TRUE(SpinUntil([&] { return seen && !QApplication::activeModalWidget(); }, 5000));
    // The tool stays for the next station; the right button ends it.
    ASSERT_NE(ZuTrack::GetActive(), nullptr);
    QTest::mouseClick(&View(), Qt::RightButton, {}, ToScreen(station));
    WaitUntil([] { return ZuTrack::GetActive() == nullptr; });
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    EXPECT_TRUE(Doc().GetFlagMarks().empty());
}
