// Degree ticks and north marks: labels against GeographicLib's GeoConvert,
// the solver along rows and columns, the ticks of a template over a plane
// frame, and the magnetic and true-north marks.
#include "engine/print/degree_ticks.h"

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>

#include "engine/base/testing/run_tool.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/testing/project_fixture.h"
#include "util/core/zu_str_width.h"

namespace {

// GeoConvert's degrees, minutes and seconds of a latitude at a precision.
bool GeoDms(double lat, int precision, int& d, int& m, double& s)
{
    const QString line = QemTesting::RunTool(
        QStringLiteral("GeoConvert"),
        {QStringLiteral("-d"), QStringLiteral("-p"), QString::number(precision),
         QStringLiteral("--input-string"), QStringLiteral("%1 139").arg(lat, 0, 'f', 10)});
    const QRegularExpressionMatch hit =
        QRegularExpression(QStringLiteral("^(\\d+)d(\\d+)'([\\d.]+)\"")).match(line.trimmed());
    if (!hit.hasMatch()) return false;
    d = hit.captured(1).toInt();
    m = hit.captured(2).toInt();
    s = hit.captured(3).toDouble();
    return true;
}

}  // namespace

TEST(DegreeTickLabels, AgreeWithGeoConvertIncludingTheCarry)
{
    for (const double lat : {35.6666666667, 35.99999999, 35.1234, 34.0002777778, 35.5}) {
        SCOPED_TRACE(lat);
        int d = 0, m = 0;
        double s = 0;
        ASSERT_TRUE(GeoDms(lat, -1, d, m, s)) << "GeoConvert";
        const QString seconds = QString::asprintf("%02d", static_cast<int>(s));
        EXPECT_EQ(
            DegreeTicks::FormatLabel(lat, 0, 0),
            ZuStr::ToFullWidth(QStringLiteral("%1°%2′%3″").arg(d).arg(m, 2, 10, QChar(u'0')).arg(seconds)));
        ASSERT_TRUE(GeoDms(lat, 0, d, m, s));
        EXPECT_EQ(DegreeTicks::FormatLabel(lat, 1, 0),
                  ZuStr::ToFullWidth(QStringLiteral("%1°%2′%3″")
                                         .arg(d)
                                         .arg(m, 2, 10, QChar(u'0'))
                                         .arg(QString::asprintf("%04.1f", s))));
    }
    // Degrees and minutes after a blank; everything in full-width forms.
    const QString minutes = DegreeTicks::FormatLabel(35.6666666667, 0, DegreeTicks::kMinutesOnly);
    EXPECT_EQ(minutes, ZuStr::ToFullWidth(QStringLiteral(" 35°40′")));
    EXPECT_EQ(minutes[1], QChar(0xFF13));  // "３"
    EXPECT_EQ(DegreeTicks::FormatLabel(-0.5, 0, DegreeTicks::kMinutesOnly),
              ZuStr::ToFullWidth(QStringLiteral(" -0°30′")));
}

TEST(DegreeTickSolver, FindsTheMeridianAlongARowAndRefusesOutside)
{
    QemLayer plane;
    project_testing::SetPlaneFrame(plane, 9, -20000, -20000, 20000, 20000);
    _FPOINT a, b;
    plane.DataToDeg(_FPOINT(-10000, 5000, 0), a);
    plane.DataToDeg(_FPOINT(10000, 5000, 0), b);
    const double lon = (2 * a.x + b.x) / 3;
    double x = 0;
    ASSERT_EQ(DegreeTicks::SolveOnRow(plane, -10000, 10000, 5000, lon, x), 1);
    _FPOINT at;
    plane.DataToDeg(_FPOINT(x, 5000, 0), at);
    EXPECT_NEAR(at.x, lon, 1e-10);
    EXPECT_EQ(DegreeTicks::SolveOnRow(plane, -10000, 10000, 5000, b.x + 0.01, x), 0);
    EXPECT_EQ(DegreeTicks::SolveOnRow(plane, 100, 100, 5000, a.x, x), 0);  // no span to step along
    double y = 0;
    plane.DataToDeg(_FPOINT(0, -3000, 0), a);
    ASSERT_EQ(DegreeTicks::SolveOnColumn(plane, -10000, 10000, 0, a.y, y), 1);
    EXPECT_NEAR(y, -3000, 1e-4);
}

namespace {

class TickTemplateTest : public ProjectTest {
protected:
    // The printed project on plane zone 9 round Tokyo's origin, the template
    // with the tick layer (a point database of text, alignment and angle).
    void SetUp() override
    {
        ProjectTest::SetUp();
        QemLayer* chart = project_testing::NewLayer(QStringLiteral("chart"));
        project_testing::SetPlaneFrame(*chart, 9, -20000, -20000, 20000, 20000);
        printed_.AttachLayer(chart);
        printed_.SetCurLayer(chart->GetId(), 0);
        ticks_ = project_testing::NewLayer(QStringLiteral("@DegTick"));
        project_testing::SetPlaneFrame(*ticks_, 9, 0, 0, 300, 200);
        QemDb* db = ticks_->GetElmDb(4);
        db->AddField(kFieldString, 0, 32);
        db->AddField(kFieldInteger, 0, 0);
        db->AddField(kFieldInteger, 0, 0);
        templ_.AttachLayer(ticks_);
        templ_.SetCurLayer(ticks_->GetId(), 0);
    }
    QemMgr printed_{1};
    QemMgr templ_{1};
    QemLayer* ticks_ = nullptr;
};

}  // namespace

TEST_F(TickTemplateTest, TicksEveryMinuteWithLabelsAtTheEnds)
{
    templ_.SetKeyPairInt(QStringLiteral("DegTick"), 60);
    ZuRotRect view;
    view.Set(0, 0, 10000, 8000);  // about 6.5 by 4.3 minutes of arc
    ASSERT_EQ(DegreeTicks::Build(templ_, &printed_, view), 1);
    const int32_t points = ticks_->GetLivePntCount();
    EXPECT_EQ(points, 8);  // first and last of each side
    QemDb* db = ticks_->GetElmDb(4);
    int labelled = 0;
    for (int32_t p = 1; p <= points; ++p) {
        const QString text = db->GetValueText(0, p, 0);
        EXPECT_TRUE(text.startsWith(QChar(0x3000))) << text.toStdString();  // the full-width blank
        EXPECT_TRUE(text.endsWith(QChar(0x2032)) || text.endsWith(ZuStr::ToFullWidth(QStringLiteral("′"))))
            << text.toStdString();
        EXPECT_EQ(db->GetValueInt(1, p) & ~2, 4);
        ++labelled;
    }
    EXPECT_EQ(labelled, 8);
    // An interval of 0 is taken as one second, never an endless loop.
    QemMgr other(1);
    QemLayer* layer = project_testing::NewLayer(QStringLiteral("@DegTick"));
    project_testing::SetPlaneFrame(*layer, 9, 0, 0, 300, 200);
    layer->SetKeyPairInt(QStringLiteral("DegTick"), 0);
    other.AttachLayer(layer);
    view.Set(0, 0, 200, 200);
    EXPECT_EQ(DegreeTicks::Build(other, &printed_, view), 1);
    EXPECT_GT(layer->GetLivePntCount(), 0);
}

TEST_F(TickTemplateTest, NorthMarksFollowTheDeclinationAndTheSwitch)
{
    QemLayer* marks = project_testing::NewLayer(QStringLiteral("@MDeg"));
    project_testing::SetPlaneFrame(*marks, 9, 0, 0, 100, 100);
    templ_.AttachLayer(marks);
    // Nothing asked for: the layer is hidden.
    ASSERT_EQ(NorthMarks::Build(templ_, &printed_), 1);
    EXPECT_FALSE(marks->IsVisible());
    // "真北" of 0.9 truncates to 0.
    marks->SetVisible(1);
    printed_.SetKeyPair(QStringLiteral("真北"), QStringLiteral("0.9"));
    NorthMarks::Build(templ_, &printed_);
    EXPECT_FALSE(marks->IsVisible());

    marks->SetVisible(1);
    printed_.SetKeyPair(QStringLiteral("地磁気偏角"), QStringLiteral("7"));
    printed_.SetKeyPair(QStringLiteral("真北"), QStringLiteral("1"));
    ASSERT_EQ(NorthMarks::Build(templ_, &printed_), 1);
    EXPECT_TRUE(marks->IsVisible());
    FRect arrow;
    ASSERT_GT(marks->GetExtent(1, 0, 0, arrow), 0);
    // A westerly turn: the arrow leans to smaller x than the base point.
    EXPECT_LT(arrow.x0, 50);
    std::vector<_FPOINT> star;
    NorthMarks::MakeStar(star, 2, 1);
    ASSERT_EQ(star.size(), 11u);
    EXPECT_NEAR(star[0].y, 2, 1e-12);
    EXPECT_NEAR(star[0].x, 0, 1e-12);
    EXPECT_NEAR(std::hypot(star[1].x, star[1].y), 1, 1e-12);
    EXPECT_EQ(star[10].x, star[0].x);
}
