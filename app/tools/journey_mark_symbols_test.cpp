// The journey's step for the user marks' symbols: the mark dialog opened
// through the main window offers the data set's symbols as pictures, and a
// mark placed with one of them is drawn with it.
#include <QtWidgets/QLineEdit>

#include "app/nav/render_pat_combo.h"
#include "app/nav/user_mark_dlg.h"
#include "app/tools/nav_doc_parts.h"
#include "app/tools/testing/journey.h"
#include "platform/ui/dialog_item.h"
#include "util/ui/zu_track.h"

using namespace journey;

namespace {

// Pixels of the preview box (the white box left of the item) that are not white.
int PicturePixels(const QImage& item)
{
    int n = 0;
    for (int y = 5; y < item.height() - 5; ++y)
        for (int x = 5; x < 65; ++x)
            if (item.pixel(x, y) != qRgb(255, 255, 255)) ++n;
    return n;
}

// Pixels near a colour within r of a screen point.
int ColourNear(const QImage& picture, const QPoint& c, QRgb colour, int r = 16)
{
    int n = 0;
    for (int y = c.y() - r; y <= c.y() + r; ++y)
        for (int x = c.x() - r; x <= c.x() + r; ++x)
            if (picture.valid(x, y) && Near(picture.pixel(x, y), colour, 40)) ++n;
    return n;
}

}  // namespace

TEST_F(JourneyTest, TheMarkDialogOffersTheDataSetsSymbolsAsPictures)
{
    closer_->stop();
    ASSERT_TRUE(frame_->SendCommand(42101));
    const _FPOINT at(139.80, 35.09);  // 浦賀水道の南, open water
    const QString name = QStringLiteral("給油の目印");
    ASSERT_TRUE(frame_->SendCommand(42463));
    bool shown = false;
    WhenShown<CUserMarkDlg>(
        [&](CUserMarkDlg& dialog) {
            CRenderPatComboBox* box = dialog.SymbolBox();
            EXPECT_TRUE(box->isEnabled()) << "the symbol list is greyed";
            EXPECT_GE(box->count(), 9);
            int fuel = -1, mob = -1;
            for (int i = 0; i < box->count(); ++i) {
                const int id = box->itemData(i).toInt();
                if (id == SampleMarkSymbol::kMarkFuel) fuel = i;
                if (id == SampleMarkSymbol::kMarkMob) mob = i;
                EXPECT_GT(PicturePixels(box->DrawItem(i, box->MeasureItem(), false)), 20)
                    << "item " << i << " (symbol " << id << ") has no picture";
            }
            EXPECT_GE(mob, 0) << "no man-overboard symbol";
            if (fuel < 0) {
                ADD_FAILURE() << "no fuel symbol";
                Press(dialog, 2);  // the click that opened the dialog returns
                return;
            }
            // The closed box shows the chosen symbol too.
            box->setCurrentIndex(fuel);
            EXPECT_GT(PicturePixels(box->grab().toImage().convertToFormat(QImage::Format_RGB32)), 20);
            dynamic_cast<QLineEdit*>(GetDlgItem(&dialog, CUserMarkDlg::kName))->setText(name);
            Press(dialog, 1);
        },
        &shown);
    QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(at));
    const bool closed = SpinUntil([&] { return shown && !QApplication::activeModalWidget(); }, 5000);
    while (ZuTrack::GetActive()) ZuTrack::PopActive();
    closer_->start(50);
    ASSERT_TRUE(closed);
    ASSERT_FALSE(HasFailure());

    auto* parts = dynamic_cast<NavDocParts*>(Doc().GetNavigation());
    ASSERT_NE(parts, nullptr);
    CUserMarks& marks = parts->Data().UserMarks();
    int index = -1;
    for (int i = 0; i < marks.GetCount(); ++i)
        if (marks.GetAt(i).name == name && marks.GetAt(i).valid > 0) index = i;
    ASSERT_GE(index, 0);
    EXPECT_EQ(marks.GetAt(index).symbol, SampleMarkSymbol::kMarkFuel);
    // Drawn on the chart in the fuel drop's orange.
    ASSERT_TRUE(WaitForPaint());
    EXPECT_GT(ColourNear(Picture(), ToScreen(at), qRgb(0xF0, 0x70, 0x00)), 10)
        << "the mark's symbol is not drawn";

    // The mark goes again, so that the later steps find the marks they made.
    marks.marks[size_t(index)].valid = 0;
    marks.modified = 1;
    Doc().RefreshView(0);
}
