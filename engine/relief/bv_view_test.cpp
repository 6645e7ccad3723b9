// The bird's-eye view: the matrix, projected points and shading against
// NumPy, normals, and the 348-byte settings block against a python3 struct
// fixture (testdata/make_hmesh_fixtures.py).

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include <QtCore/QFile>

#include "engine/relief/bv_view.h"
#include "util/core/zu_file_base.h"

namespace {

// The data file is read in order and carries state: a v line sets the view, and the t and s lines
// after it are checked against that view.
TEST(BvView, MatrixPointsAndShadeAgreeWithNumpy)
{
    std::ifstream in(KIV_TESTDATA "/bv_view_numpy.txt");
    ASSERT_TRUE(in);
    BvView view;
    std::string line;
    int views = 0, points = 0, shades = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "v") {
            double D = 0, e = 0, d = 0, f = 0;
            _FPOINT p;
            s >> D >> e >> d >> p.x >> p.y >> p.z >> f;
            view.SetView(D, e, d, p, 0.1, 0.1, f, 1.0);
            view.SetLight(M_PI / 4, M_PI / 4, 0.8, 1, 1, 0.2);
            // Holds while each positive D in the data is larger than the cosine of e, since
            // BuildMatrix subtracts 1 from their quotient.
            EXPECT_EQ(view.IsPerspective(), D > 0);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    double m = 0;
                    s >> m;
                    EXPECT_NEAR(view.Matrix()[i][j], m, 1e-12) << line.substr(0, 40) << " " << i << j;
                }
            ++views;
        } else if (tag == "t") {
            _FPOINT p, want, got;
            s >> p.x >> p.y >> p.z >> want.x >> want.y >> want.z;
            view.Transform(p, got);
            // The tolerance grows with the value: about 1e-9 near 0 and about 1e-6 at 1000.
            EXPECT_NEAR(got.x, want.x, 1e-9 * (1 + std::fabs(want.x))) << line;
            EXPECT_NEAR(got.y, want.y, 1e-9 * (1 + std::fabs(want.y))) << line;
            EXPECT_NEAR(got.z, want.z, 1e-9 * (1 + std::fabs(want.z))) << line;
            ++points;
        } else if (tag == "s") {
            _FPOINT n;
            double l = 0, got = -1;
            int brightness = 0;
            s >> n.x >> n.y >> n.z >> l >> brightness;
            // On a rounding edge (l = 0.5 gives 229.5) the last bit of l decides.
            const double exact = (1 - 0.2 * (1 - l)) * 255;
            // For 229.5 the difference is 229.5 - 229 - 0.5 = 0, so the shade may be off by one
            // there; elsewhere it must match exactly.
            const bool edge = std::fabs(exact - std::floor(exact) - 0.5) < 1e-9;
            const int shade = view.Shade(n, &got);
            if (edge)
                EXPECT_NEAR(shade, brightness, 1) << line;
            else
                EXPECT_EQ(shade, brightness) << line;
            EXPECT_NEAR(got, l, 1e-12) << line;
            ++shades;
        }
    }
    // The counts keep an empty or cut-off data file from passing without any comparison.
    EXPECT_EQ(views, 3);
    EXPECT_EQ(points, 12);
    EXPECT_EQ(shades, 15);
}

TEST(BvView, ConstructorViewFromSettingsDefaultsAndItsShade)
{
    BvView view;  // no BvParams keys: 45 degrees up, from 180
    double l = 0;
    // The light lies above, so its direct share is 0. The reflected vector (0.5, -0.5, -0.7071)
    // meets the view vector (0, -0.7071, -0.7071) at 0.8536, and times the weight 0.7071 that
    // gives l = 0.6036. The shade is (1 - 0.2 * 0.3964) * 255 = 234.8, rounded to 235.
    EXPECT_EQ(view.Shade(_FPOINT(0, 0, -1), &l), 235);
    EXPECT_NEAR(l, 0.6036, 1e-4);
    EXPECT_FALSE(view.IsPerspective());
    // Without perspective the transform is affine: midpoints stay midpoints.
    _FPOINT a, b, m;
    view.Transform(_FPOINT(10, 20, 30), a);
    view.Transform(_FPOINT(-50, 70, 2), b);
    // The midpoint of the two points above: (10 - 50) / 2 = -20, (20 + 70) / 2 = 45, (30 + 2) / 2
    // = 16.
    view.Transform(_FPOINT(-20, 45, 16), m);
    EXPECT_NEAR(m.x, (a.x + b.x) / 2, 1e-9);
    EXPECT_NEAR(m.z, (a.z + b.z) / 2, 1e-9);
    // Ambient 0.8: every brightness between 204 and 255.
    for (const _FPOINT n : {_FPOINT(1, 0, 0), _FPOINT(0, 1, 0), _FPOINT(0, 0, 1), _FPOINT(0.6, -0.8, 0)}) {
        // A light share of 0 gives 0.8 * 255 = 204 and a share of 1 gives 255.
        const int s = view.Shade(n);
        EXPECT_GE(s, 204);
        EXPECT_LE(s, 255);
    }
}

TEST(BvView, NormalsOfTriangles)
{
    BvView view;
    view.SetView(0, 0.5, 1, _FPOINT(0, 0), 0.1, 0.1, 3, 7);  // any f and g
    _FPOINT n;
    // The edges (10, 0, 0) and (0, 10, 0) have the cross product (0, 0, 100). With x and y at 0
    // the factor changes nothing, so exact comparison works.
    ASSERT_EQ(view.TriangleNormal(0, 0, 5, 10, 0, 5, 10, 10, 5, n), 1);
    EXPECT_EQ(n.x, 0);
    EXPECT_EQ(n.y, 0);
    EXPECT_EQ(n.z, 1);
    ASSERT_EQ(view.TriangleNormal(0, 0, 5, 10, 10, 5, 10, 0, 5, n), 1);
    EXPECT_EQ(n.z, -1);  // the other corner order
    // A slope: x and y scaled by f x g before the length is taken.
    ASSERT_EQ(view.TriangleNormal(0, 0, 0, 1, 0, 1, 1, 1, 1, n), 1);
    // The product of the factors 3 and 7 passed to SetView above; it has to change with them.
    const double k = 21;  // raw (-1, 0, 1) -> (-21, 0, 1)
    EXPECT_NEAR(n.x, -k / std::sqrt(k * k + 1), 1e-12);
    EXPECT_NEAR(n.z, 1 / std::sqrt(k * k + 1), 1e-12);
    // Corners on one line have no normal.
    n = _FPOINT(9, 9, 9);
    // The 9s mark the output, so a failing call that wrote to it would show up.
    EXPECT_EQ(view.TriangleNormal(0, 0, 0, 1, 1, 1, 2, 2, 2, n), 0);
    EXPECT_EQ(n.x, 9);
}

TEST(H3DParams, BlockAgainstTheIndependentRecord)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/h3d_params_block.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray fixture = f.readAll();
    H3DParams p;
    p.Text1 = QStringLiteral("視点A");
    p.Text2 = QStringLiteral("light");
    CMemFile out(1024);
    ASSERT_EQ(p.WriteBlock(&out), 1);
    QByteArray written(static_cast<qsizetype>(out.GetLength()), '\0');
    out.SeekToBegin();
    out.Read(written.data(), static_cast<unsigned>(written.size()));
    // Compared as hex text so that a mismatch prints readable bytes. Every byte counts, including
    // those that no field covers.
    EXPECT_EQ(written.toHex().toStdString(), fixture.toHex().toStdString());

    CMemFile in(1024);
    in.Write(fixture.constData(), static_cast<unsigned>(fixture.size()));
    in.SeekToBegin();
    H3DParams q;
    // Set away from the defaults, so the checks below pass only if the read really fills these
    // members.
    q.D132 = 0;
    q.I48 = 0;
    ASSERT_EQ(q.ReadBlock(&in, 0), 1);
    EXPECT_EQ(q.D132, 50.0);  // the unaligned double
    EXPECT_EQ(q.I48, 600);
    EXPECT_EQ(q.P96.z, 100.0);
    EXPECT_EQ(q.Text1, u"視点A");
    EXPECT_EQ(q.Text2, u"light");

    // A new block round trips with every default and empty texts.
    H3DParams d;
    CMemFile file(1024);
    ASSERT_EQ(d.WriteBlock(&file), 1);
    // Empty texts add no bytes behind the record.
    EXPECT_EQ(file.GetLength(), 348u);
    file.SeekToBegin();
    H3DParams e;
    // Stale values must be replaced, and an empty text in the file must clear the old one.
    e.Text1 = QStringLiteral("old");
    e.D88 = 1;
    ASSERT_EQ(e.ReadBlock(&file, 0), 1);
    EXPECT_EQ(e.D88, 6370.0);
    EXPECT_EQ(e.I24, 1);
    EXPECT_TRUE(e.Text1.isEmpty());

    QByteArray bad = fixture;
    // The size 348 is 0x015C, stored low byte first, so changing 5C to 5D makes it 349 and the
    // size check refuses the block.
    bad[0] = 0x5D;  // 349
    CMemFile badFile(1024);
    badFile.Write(bad.constData(), static_cast<unsigned>(bad.size()));
    badFile.SeekToBegin();
    EXPECT_EQ(e.ReadBlock(&badFile, 0), 0);
    CMemFile shortFile(1024);
    // One byte less than the record, so the read comes back short although the size field itself
    // is right.
    shortFile.Write(fixture.constData(), 347);
    shortFile.SeekToBegin();
    EXPECT_EQ(e.ReadBlock(&shortFile, 0), 0);
}

}  // namespace
