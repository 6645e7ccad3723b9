#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include "engine/base/net_connect_params.h"

#include "engine/project/qem_mgr.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/style/qem_sys_env.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_str_number.h"

namespace {

using ProjectValues = ProjectTest;

// Expected texts from Python's decimal module: testdata/make_value_texts.py.
TEST(FormatUnitValue, AgainstPythonDecimal)
{
    struct Case {
        double value;
        int decimals, rounding, flags;
        const char16_t* unit;
        const char16_t* text;
    };
    const Case cases[] = {
        {1234.5678, 2, 0, 3, u"(m)", u"1,234.57(m)"},
        {1234.5678, 2, 1, 3, u"(m)", u"1,234.56(m)"},
        {1234.5678, 2, 2, 3, u"(m)", u"1,234.57(m)"},
        {0.001, 2, 2, 0, u"(m)", u"0.01"},
        {0.001, 2, 0, 0, u"(m)", u"0.00"},
        {1234.5, 2, 0, 0, u"(m)", u"1234.50"},
        {1.10, 2, 2, 0, u"(m)", u"1.10"},
        {0.29, 2, 1, 0, u"(m)", u"0.29"},
        {-0.29, 2, 1, 1, u"(m)", u"-0.29(m)"},
        {-1.234, 1, 2, 1, u"(km)", u"-1.2(km)"},
        {9876543.21, 0, 1, 2, u"(m)", u"9,876,543"},
        {2.5, 3, 0, 1, u"%n%s", u"2.500%n%s"},
        {1234567.891, 3, 2, 3, u"(m2)", u"1,234,567.891(m2)"},
    };
    for (const Case& c : cases) {
        QString out;
        const QString unit = QString::fromUtf16(c.unit);
        FormatUnitValue(out, c.value, c.decimals, c.rounding, c.flags, &unit);
        EXPECT_EQ(out, QString::fromUtf16(c.text)) << c.value << " " << c.rounding;
    }
    QString out;
    EXPECT_EQ(FormatUnitValue(out, 1.5, 1, 0, 1, nullptr), QStringLiteral("1.5"));
    // Decimals beyond what a double holds are cut to 15.
    EXPECT_EQ(FormatUnitValue(out, 0.5, 40, 2, 0, nullptr).size(), 17);
    EXPECT_EQ(FormatUnitValue(out, 0.5, -3, 0, 0, nullptr), QStringLiteral("0"));
}

TEST_F(ProjectValues, LengthsAreasAndZInTheProjectsUnits)
{
    QemMgr p(0);
    QString out;
    EXPECT_EQ(p.FormatLength(out, 1234.5678, 3), QStringLiteral("1,234.57(m)"));
    EXPECT_EQ(p.FormatArea(out, 1234.5, 1), QStringLiteral("1234.50(m2)"));
    EXPECT_EQ(p.FormatZ(out, 12.3456, 1), QStringLiteral("12.346(m)"));
    QemSysEnv env;
    env.LengthUnit = 0.001;
    env.LengthUnitText = QStringLiteral("(km)");
    env.LengthRound = 1;
    env.AreaDecimal = 0;
    env.ZRound = 2;
    env.ZDecimal = 1;
    p.SetSysEnv(env);
    EXPECT_EQ(p.FormatLength(out, 1299, 1), QStringLiteral("1.29(km)"));
    EXPECT_EQ(p.FormatArea(out, 2.5, 0), QStringLiteral("2"));
    EXPECT_EQ(p.FormatZ(out, 0.01, 0), QStringLiteral("0.1"));
}

TEST_F(ProjectValues, CoordinatePairs)
{
    QemMgr p(0);
    QString out;
    const double plane[2] = {100.0, 200.0};
    EXPECT_EQ(p.FormatCoordPair(out, plane, 1, 0, 1, 0), QStringLiteral("200.00(m) 100.00(m)"));
    EXPECT_EQ(p.FormatCoordPair(out, plane, 4, 0, 1, 0), QStringLiteral("100.00(m) 200.00(m)"));
    EXPECT_EQ(p.FormatCoordPair(out, plane, 4, 0, 0, 0), QStringLiteral("100.00 200.00"));
    const double far[2] = {-12345.678, 98765.4321};
    EXPECT_EQ(p.FormatCoordPair(out, far, 1, 0, 1, 1), QStringLiteral("98,765.43(m) -12,345.68(m)"));
    const double paper[2] = {12.5, 3.2};
    EXPECT_EQ(p.FormatCoordPair(out, paper, 3, 2, 0, 0), QStringLiteral("12.50 3.20"));
    EXPECT_EQ(p.FormatCoordPair(out, paper, 3, 1, 1, 1), QStringLiteral("12.5(mm) 3.2(mm)"));
    // Degrees are written as the position text is.
    const double lonLat[2] = {139.5, 35.25};
    EXPECT_EQ(p.FormatCoordPair(out, lonLat, 2, 0, 0, 0),
              QString::fromUtf16(ZuStr::FormatLatLon(139.5, 35.25, 0)));

    // A unit text from a file is text, never a format.
    QemSysEnv env;
    env.LengthUnitText = QStringLiteral("%n%s%s");
    env.LengthDecimal = 99;
    p.SetSysEnv(env);
    p.FormatCoordPair(out, plane, 4, 0, 1, 0);
    EXPECT_TRUE(out.startsWith(QStringLiteral("100.000000000000000%n%s%s "))) << out.toStdString();
}

std::unique_ptr<CFile> ServeKvd(const NetConnectParams&, const QString& path, int, ZuProgress*)
{
    if (path != QStringLiteral("data\\a.kvd")) return nullptr;
    auto file = std::make_unique<ZuMemFile>(true);
    file->Write("kvd bytes", 9);
    return file;
}

TEST_F(ProjectValues, NetworkSourceAndItsFiles)
{
    QemMgr p(0);
    EXPECT_EQ(p.GetNetConnectParams(0), nullptr);
    EXPECT_FALSE(p.HasNetSource());
    EXPECT_FALSE(p.IsNetSourceComplete());
    EXPECT_EQ(p.OpenNetFile(nullptr, 0, nullptr), nullptr);
    QString path = QStringLiteral("stale");
    EXPECT_EQ(p.DownloadNetFile(QStringLiteral("data\\a.kvd"), path, 0, nullptr), 0);
    EXPECT_TRUE(path.isEmpty());

    NetSourceServices services;
    services.readFile = &ServeKvd;
    SetNetSourceServices(services);
    NetConnectParams* source = p.GetNetConnectParams(1);
    EXPECT_FALSE(p.HasNetSource()) << "empty parameters name no source";
    source->serviceAddress = QStringLiteral("https://maps.example.jp/data/");
    source->flags = NetConnectParams::kServerComplete;
    EXPECT_TRUE(p.HasNetSource());
    EXPECT_TRUE(p.IsNetSourceComplete());

    // Two copies: the second never takes the place of the first.
    QString first, second;
    EXPECT_EQ(p.DownloadNetFile(QStringLiteral("data\\a.kvd"), first, 0, nullptr), 9);
    EXPECT_EQ(p.DownloadNetFile(QStringLiteral("data\\a.kvd"), second, 0, nullptr), 9);
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("a.kvd"));
    EXPECT_TRUE(first.startsWith(ZuPath::TempFolder()));
    EXPECT_NE(second, first);
    EXPECT_TRUE(second.endsWith(QStringLiteral(".kvd")));
    for (const QString& copy : {first, second}) {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("kvd bytes"));
        f.close();
        ZuPath::DeleteFile(copy, 0);
    }
    EXPECT_EQ(p.DownloadNetFile(QStringLiteral("data\\missing.kvd"), path, 0, nullptr), 0);
    EXPECT_TRUE(path.isEmpty());
    SetNetSourceServices({});
}

}  // namespace
