// Steps of the journey for reading the chart as a sailor does: by night
// every symbol dims with the rest (the lights and their legend sample too);
// labels stay inside the chart, apart, off the symbols and by their lights
// on screen and on paper; printed at about 1:350,000 the legend hides
// nothing drawn.
#include <cmath>
#include <cstdio>

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QRadioButton>

#include "app/nav/user_marks.h"
#include "app/shell/print_quick_dlg.h"
#include "app/tools/nav_doc_parts.h"
#include "app/tools/testing/journey.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/overlay/qem_screen_overlay.h"
#include "engine/paint/label_space.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_picture.h"
#include "platform/core/testing/judges.h"
#include "platform/ui/dialog_item.h"
#include "util/ui/zu_print.h"

using namespace journey;

namespace {

const _FPOINT kNojimaLight(139.8883, 34.9017);  // 野島埼灯台

int Count(const QImage& picture, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            n += (picture.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

// Pixels that differ from their right or lower neighbour by more than a
// shade, in a box: where something of the chart is drawn (coasts, symbols,
// letters; the sample notice, drawn over everything, aside).
int Detail(const QImage& page, const QRect& box)
{
    const auto differs = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) >
               48;
    };
    // The notice's red ink, its pale paper and their blends with the chart.
    const auto notice = [](QRgb c) {
        return (qRed(c) > qGreen(c) + 40 && qRed(c) > qBlue(c) + 40) ||
               Near(c, Rgb(SampleChartNames::kNoticePaper), 8);
    };
    int n = 0;
    const QRect r = box.intersected(page.rect().adjusted(0, 0, -1, -1));
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = page.pixel(x, y), right = page.pixel(x + 1, y), below = page.pixel(x, y + 1);
            if (notice(c) || notice(right) || notice(below)) continue;
            n += differs(c, right) || differs(c, below);
        }
    return n;
}

// The box of the pixels in which two pictures differ within `within`.
QRect Difference(const QImage& a, const QImage& b, const QRect& within)
{
    QRect box;
    const QRect r = within.intersected(a.rect()).intersected(b.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
    return box;
}

// Changed pixels in the square of half-width r about a point.
int ChangedNear(const QImage& a, const QImage& b, const QPoint& c, int r)
{
    int n = 0;
    for (int y = c.y() - r; y <= c.y() + r; ++y)
        for (int x = c.x() - r; x <= c.x() + r; ++x)
            n += a.valid(x, y) && b.valid(x, y) && a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// The lights' labels off (their fields' label switches), and back as they
// were.
std::vector<std::pair<uint8_t, uint8_t>> LightLabelsOff(CKiv2Doc& doc)
{
    std::vector<std::pair<uint8_t, uint8_t>> was;
    QemMgr* project = doc.GetQemMgr();
    QemLayer* lights = project ? project->FindLayerByTitle(SampleChartNames::kLights) : nullptr;
    QemDb* db = lights ? lights->GetElmDb(kElmPnt) : nullptr;
    EXPECT_NE(db, nullptr);
    for (int i = 0; db && i < db->GetFieldCount(); ++i)
        if (QemDbField* f = db->GetField(i)) {
            was.emplace_back(f->DispKeyF, f->DispKeyB);
            f->DispKeyF = f->DispKeyB = 0;
        }
    doc.RefreshView(1);
    return was;
}

void LightLabelsBack(CKiv2Doc& doc, const std::vector<std::pair<uint8_t, uint8_t>>& was)
{
    QemDb* db = doc.GetQemMgr()->FindLayerByTitle(SampleChartNames::kLights)->GetElmDb(kElmPnt);
    for (int i = 0; i < db->GetFieldCount() && size_t(i) < was.size(); ++i)
        if (QemDbField* f = db->GetField(i)) std::tie(f->DispKeyF, f->DispKeyB) = was[size_t(i)];
    doc.RefreshView(1);
}

}  // namespace

// F11 by night: not a pixel of the lights' day magenta is left, on the
// chart or in the legend; the magenta is dimmed as the painter's night look
// dims every colour. F11 again brings the day back.
TEST_F(JourneyTest, ByNightTheLightsAndTheirLegendSampleDimAsTheRestOfTheChart)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    ASSERT_TRUE(WaitForPaint());
    const QRgb magenta = Rgb(0x00FF00FF), dim = Rgb(QemPaint::NightLookColour(0x00FF00FF));
    const int day = Count(Picture(), magenta);
    ASSERT_GT(day, 40) << "the lights and the legend's light by day";
    ASSERT_TRUE(frame_->SendCommand(42415));  // 夜間表示 (F11)
    ASSERT_TRUE(WaitForPaint());
    ASSERT_TRUE(Doc().IsNightMode());
    const QImage night = Picture();
    EXPECT_EQ(Count(night, magenta), 0);
    EXPECT_GE(Count(night, dim), day * 8 / 10);
    ASSERT_TRUE(frame_->SendCommand(42415));
    ASSERT_TRUE(WaitForPaint());
    ASSERT_FALSE(Doc().IsNightMode());
    EXPECT_EQ(Count(Picture(), magenta), day);
}

// On screen at the whole chart, the 野島埼灯台 label stands by its light at
// the chart's south edge (it was dropped where it would have run past the
// frame), and nothing of any label runs past the frame, at three scales.
TEST_F(JourneyTest, TheSouthernmostLightIsLabelledInsideTheChartOnScreen)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    ASSERT_TRUE(WaitForPaint());
    const QImage labelled = Picture();
    const auto was = LightLabelsOff(Doc());
    ASSERT_TRUE(WaitForPaint());
    const QImage plain = Picture();
    LightLabelsBack(Doc(), was);
    Run(200);
    const QPoint light = ToScreen(kNojimaLight);
    ASSERT_TRUE(labelled.rect().contains(light));
    EXPECT_GT(ChangedNear(labelled, plain, light, 60), 40) << "no label by 野島埼灯台";
    for (int zoom = 0; zoom < 3; ++zoom) {
        const QImage picture = Picture();
        const QRect chart = ChartBox(picture);
        ASSERT_GT(chart.width(), 50) << zoom;
        // Beyond the frame line (a pixel or two outside the chart's colours)
        // below it and beside it the window shows white: no letters there
        // (above it stands the sample notice).
        int ink = 0;
        for (int y = chart.top(); y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (!chart.adjusted(-3, -3, 3, 3).contains(x, y)) ink += qGray(picture.pixel(x, y)) < 160;
        EXPECT_EQ(ink, 0) << "letters outside the chart, zoom " << zoom;
        ASSERT_TRUE(frame_->SendCommand(42401));  // zoom in
        WaitForPaint();
    }
    ASSERT_TRUE(frame_->SendCommand(42101));
}

namespace {

// A print of the view to a PDF file, fitted to the paper, read back by
// poppler at 100 dpi.
class PdfPrint {
public:
    PdfPrint(CKiv2App* app, std::function<bool(QDialog*)>& answer) : app_(app), answer_(answer)
    {
        pdf_ = dir_.filePath(QStringLiteral("chart.pdf"));
        setup_ = ZuPdfPrinterSetup(pdf_);
        app_->SelectPrinter(&setup_, &setup_);
        answer_ = [](QDialog* box) {
            auto* dialog = qobject_cast<CPrintQuickDlg*>(box);
            if (!dialog) return false;
            qobject_cast<QRadioButton*>(GetDlgItem(dialog, CPrintQuickDlg::kModeFit))->click();
            dialog->accept();
            return true;
        };
    }
    ~PdfPrint()
    {
        answer_ = nullptr;
        app_->SelectPrinter(nullptr, nullptr);
    }
    QImage Page(CKiv2Doc& doc, const QString& stem)
    {
        QFile::remove(pdf_);
        EXPECT_EQ(doc.RunCommand(57607, {}), 1);
        QProcess p;
        const QString out = dir_.filePath(stem);
        KivTesting::StartJudge(p, QStringLiteral("pdftoppm"),
                               {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                QStringLiteral("-singlefile"), pdf_, out});
        p.waitForFinished(60000);
        return QImage(out + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    }

private:
    CKiv2App* app_;
    std::function<bool(QDialog*)>& answer_;
    QTemporaryDir dir_;
    QString pdf_;
    ZuPrinterSetup setup_;
};

}  // namespace

// Printed at about 1:350,000 (the whole chart zoomed in once), the legend
// stands inside the chart where it hides nothing of what is printed: the
// same page without the legend has no coast, symbol or letter where the
// legend's box is. (It covered 城ヶ島, its light and its label.) The
// whole chart printed shows 野島埼灯台's label inside the frame.
TEST_F(JourneyTest, PrintedWholeTheLightsLabelsLieInsideTheChart)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    PdfPrint print(app_, answer_);
    {
        const QImage labelled = print.Page(Doc(), QStringLiteral("whole"));
        const auto was = LightLabelsOff(Doc());
        Run(200);
        const QImage plain = print.Page(Doc(), QStringLiteral("whole-plain"));
        LightLabelsBack(Doc(), was);
        Run(200);
        ASSERT_FALSE(labelled.isNull());
        const QRect chart = ChartBox(labelled);
        // Where the labels differ: all inside the chart, the south edge's
        // light among them (its label is the lowest).
        // (in the chart: the footer's time may differ between the two)
        const QRect labels = Difference(labelled, plain, chart.adjusted(-2, -2, 2, 2));
        ASSERT_FALSE(labels.isEmpty());
        EXPECT_GT(labels.bottom(), chart.bottom() - chart.height() / 8) << "no label by 野島埼灯台";
    }
}

TEST_F(JourneyTest, PrintedAtAbout1To350000TheLegendHidesNothingOfTheChart)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    PdfPrint print(app_, answer_);
    ASSERT_TRUE(frame_->SendCommand(42401));
    ASSERT_TRUE(WaitForPaint());
    EXPECT_GT(Scale(), 250000);
    EXPECT_LT(Scale(), 450000);
    const QImage page = print.Page(Doc(), QStringLiteral("zoomed"));
    QemMgr* project = Doc().GetQemMgr();
    QemPicture* legend = nullptr;
    for (int i = 0; i < project->GetPictureCount(); ++i)
        if (QemPicture* p = project->GetPicture(i, 1); p && p->GetTitle() == SampleChartNames::kLegendTitle)
            legend = p;
    ASSERT_NE(legend, nullptr);
    legend->Status = 0;
    const QImage bare = print.Page(Doc(), QStringLiteral("bare"));
    // And without the sample's notice, which lies over the chart's top.
    std::vector<QemBlockData*> overlays;
    project->GetScreenOverlays(overlays);
    std::vector<QemScreenOverlay*> notices;
    for (QemBlockData* block : overlays)
        if (auto* notice = dynamic_cast<QemScreenOverlay*>(block); notice && notice->GetVisible())
            notices.push_back(notice);
    ASSERT_FALSE(notices.empty());
    for (QemScreenOverlay* notice : notices) notice->SetVisible(0);
    const QImage noNotice = print.Page(Doc(), QStringLiteral("no-notice"));
    for (QemScreenOverlay* notice : notices) notice->SetVisible(1);
    legend->Status = 1;
    ASSERT_FALSE(page.isNull());
    ASSERT_FALSE(bare.isNull());
    const QRect chart = ChartBox(page);
    // (inside the frame: the footer's time below it may differ)
    const QRect box = Difference(page, bare, chart.adjusted(4, 4, -4, -4));
    ASSERT_FALSE(box.isEmpty()) << "no legend printed";
    // A legend still, not a stamp: at least 3 by 2 cm.
    EXPECT_GT(box.width(), 118);
    EXPECT_GT(box.height(), 78);
    // Under it on the bare page: nothing drawn, a millimetre in from its
    // edge (the frame line may run along a legend set in a corner).
    EXPECT_LE(Detail(bare, box.adjusted(4, 4, -4, -4)), 8) << "the legend hides part of the chart";
    // Nor does it stand against the notice: a millimetre apart at least.
    const QRect notice = Difference(bare, noNotice, chart.adjusted(-40, -80, 40, 0));
    ASSERT_FALSE(notice.isEmpty()) << "no notice printed";
    EXPECT_FALSE(box.adjusted(-4, -4, 4, 4).intersects(notice))
        << "the legend at " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height()
        << " meets the notice at " << notice.x() << "," << notice.y() << " " << notice.width() << "x"
        << notice.height();
    ASSERT_TRUE(frame_->SendCommand(42101));
}

namespace {

// What one paint drew, judged on its own record of it: how many labels and
// how many left out for want of room, pairs of labels that overlap (beyond
// a pixel's edge) and labels over a point symbol, the first of each named.
struct LabelFigures {
    int labels = 0, leftOut = 0, overlaps = 0, overSymbols = 0;
    QString first;
    QStringList texts;
};

LabelFigures Judge(const LabelSpace& space)
{
    LabelFigures f;
    std::vector<const LabelSpace::Drawn*> labels, symbols;
    for (const LabelSpace::Drawn& d : space.GetDrawn())
        (d.kind == LabelSpace::Kind::kLabel ? labels : symbols).push_back(&d);
    const auto overlap = [](const RECT& a, const RECT& b, int inset) {
        return a.left + inset < b.right - inset && b.left + inset < a.right - inset &&
               a.top + inset < b.bottom - inset && b.top + inset < a.bottom - inset;
    };
    f.labels = int(labels.size());
    f.leftOut = int(space.GetLeftOut().size());
    for (size_t i = 0; i < labels.size(); ++i) {
        f.texts << labels[i]->text;
        for (size_t j = i + 1; j < labels.size(); ++j)
            if (overlap(labels[i]->box, labels[j]->box, 1) && ++f.overlaps == 1)
                f.first = labels[i]->text + QStringLiteral(" / ") + labels[j]->text;
        for (const LabelSpace::Drawn* s : symbols)
            if (overlap(labels[i]->box, s->box, 0) && ++f.overSymbols == 1 && f.first.isEmpty())
                f.first = labels[i]->text + QStringLiteral(" over a symbol");
    }
    return f;
}

}  // namespace

// Labels stand apart and off the symbols, the chart's and the program's
// own (two man-overboard marks a boat's length apart in 浦賀水道), over the
// whole chart, at 1:100,000 and at 1:50,000 there, at the usual and at the
// largest font size, on screen and on the printed page: judged on the boxes
// the paint drew. (洲崎 and 剱崎 stood over their lights, 城ヶ島灯台 ran into
// 剱埼灯台, MOB-1 over MOB-2.)
// One font at one view (the whole chart at scale 0), on screen and on paper:
// each a step of its own, a leg's share of the journey's time.
void JourneyTest::LabelsStandApartInFont(bool largest, double scale)
{
    const QString env = QStringLiteral("SystemEnvMgr");
    const int size = ZuProfile::GetInt(env, QStringLiteral("FontSize"), 0);
    const int size2 = ZuProfile::GetInt(env, QStringLiteral("FontSize2"), 1);
    // The channel's mouth between 剱崎 and the 房総 side, and in it two
    // marks 20 m apart, as a second man lost soon after the first.
    const _FPOINT mouth(139.71, 35.17), mob1(139.735, 35.165), mob2(mob1.x + 0.0002, mob1.y + 0.0001);
    ASSERT_EQ(Doc().AddUserMark(mob1, QStringLiteral("MOB-1"), QString(), QString()), 1);
    ASSERT_EQ(Doc().AddUserMark(mob2, QStringLiteral("MOB-2"), QString(), QString()), 1);
    PdfPrint print(app_, answer_);
    struct Font {
        const char* name;
        int size, size2;
    } fonts[] = {largest ? Font{"超特大", 4, 4} : Font{"標準", size, size2}};
    struct Where {
        std::string name;
        double scale;
    } views[] = {{scale == 0 ? std::string("whole chart") : "1:" + std::to_string(int(scale)), scale}};
    for (const Font& font : fonts) {
        ZuProfile::WriteInt(env, QStringLiteral("FontSize2"), font.size2);
        Doc().ApplyFontSize(font.size);
        for (const Where& where : views) {
            const std::string at = where.name + ", " + font.name;
            if (where.scale == 0) {
                ASSERT_TRUE(frame_->SendCommand(42101));
            } else {
                View().SetScale(where.scale, 0, 0);
                View().CenterOn(mouth, 0);
            }
            const int painted = View().GetPaintCount();
            Doc().RefreshView(1);
            EXPECT_TRUE(SpinUntil([&] { return View().GetPaintCount() > painted; }, 10000)) << at;
            // The record of a paint judged, its figures logged.
            const auto judged = [&](const LabelSpace& space, const char* device) {
                const LabelFigures f = Judge(space);
                std::printf("[labels] %s %s: %d drawn, %d left out, %d overlaps, %d over symbols\n", device,
                            at.c_str(), f.labels, f.leftOut, f.overlaps, f.overSymbols);
                EXPECT_GE(f.labels, where.scale > 0 ? 3 : 10) << at << " " << device;
                EXPECT_EQ(f.overlaps + f.overSymbols, 0)
                    << at << " " << device << ": " << f.first.toStdString();
                return f;
            };
            const LabelFigures screen = judged(View().GetDrawnLabels(), "screen");
            if (where.scale > 0) {
                for (const char* mob : {"MOB-1", "MOB-2"}) {
                    EXPECT_TRUE(screen.texts.contains(QString::fromLatin1(mob)))
                        << at << ": " << mob << " unlabelled";
                }
            }

            const QImage page = print.Page(Doc(), QStringLiteral("labels"));
            ASSERT_FALSE(page.isNull()) << at;
            judged(View().GetPrintedLabels(), "paper");
        }
    }
    ZuProfile::WriteInt(env, QStringLiteral("FontSize2"), size2);
    Doc().ApplyFontSize(size);
    auto* parts = dynamic_cast<NavDocParts*>(Doc().GetNavigation());
    ASSERT_NE(parts, nullptr);
    CUserMarks& marks = parts->Data().UserMarks();
    for (int i = 0; i < marks.GetCount(); ++i) {
        UserMark& mark = marks.GetAt(i);
        for (const _FPOINT& ours : {mob1, mob2})
            if (mark.valid > 0 && mark.name.startsWith(QStringLiteral("MOB-")) &&
                std::abs(mark.x - ours.x) < 1e-7 && std::abs(mark.y - ours.y) < 1e-7)
                mark.valid = 0;
    }
    Doc().SaveUserMarks();
    ASSERT_TRUE(frame_->SendCommand(42101));
}

TEST_F(JourneyTest, LabelsStandApartAndOffTheSymbolsOverTheWholeChartInTheStandardFontOnScreenAndOnPaper)
{
    LabelsStandApartInFont(false, 0);
}

TEST_F(JourneyTest, LabelsStandApartAndOffTheSymbolsAt1To100000InTheStandardFontOnScreenAndOnPaper)
{
    LabelsStandApartInFont(false, 100000);
}

TEST_F(JourneyTest, LabelsStandApartAndOffTheSymbolsAt1To50000InTheStandardFontOnScreenAndOnPaper)
{
    LabelsStandApartInFont(false, 50000);
}

TEST_F(JourneyTest, LabelsStandApartAndOffTheSymbolsOverTheWholeChartInTheLargestFontOnScreenAndOnPaper)
{
    LabelsStandApartInFont(true, 0);
}

TEST_F(JourneyTest, LabelsStandApartAndOffTheSymbolsAt1To100000InTheLargestFontOnScreenAndOnPaper)
{
    LabelsStandApartInFont(true, 100000);
}

TEST_F(JourneyTest, LabelsStandApartAndOffTheSymbolsAt1To50000InTheLargestFontOnScreenAndOnPaper)
{
    LabelsStandApartInFont(true, 50000);
}
