// The binary project file as an independent reader sees it: project_dump.py
// decodes what our writer made from the layout tables alone (a project at
// a non-zero position, embedded and linked layers and databases, folder
// trees, path pairs, memo and an area map stored inline).

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/project/testing/project_fixture.h"
#include "util/core/zu_file.h"
#include "platform/core/testing/judges.h"

using project_testing::NewLayer;

namespace {

using ProjectFileLayout = ProjectTest;

QString S(const char* text) { return QString::fromUtf8(text); }

// The decoder's lines for the file, or the reason it failed.
QString Dump(const QByteArray& bytes, int start)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(S("project.qem"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return S("not written");
    out.close();
    QProcess python;
    KivTesting::StartJudge(python, S("python3"),
                           {S(KIV_TESTDATA "/project_dump.py"), path, QString::number(start)});
    if (!python.waitForFinished(30000)) return S("python3 did not finish");
    const QString text = QString::fromUtf8(python.readAllStandardOutput());
    if (python.exitCode() != 0) return text + QString::fromUtf8(python.readAllStandardError());
    return text;
}

}  // namespace

TEST_F(ProjectFileLayout, OurFileAgainstAnIndependentDecoder)
{
    QemMgr p(1);
    p.SetTitle(S("港 Harbour"));
    p.SetReadOptions(1, 1, 0);
    QemLayer* coast = NewLayer(S("Coast"));
    p.AddLayer(coast);
    coast->SetSpareValue(77);
    auto* sea = new QemFolder<QemLayer>(0);
    sea->SetTitle(S("Sea"));
    p.GetLayerFolder()->AddFolder(sea);
    QemLayer* depth = NewLayer(S("Depth"));
    depth->SetPathName(S("C:\\charts\\depth.nav"));
    depth->SetVisible(0);
    depth->SetLockModeValue(1);
    sea->Add(depth);
    p.SetCurLayer(coast->GetId(), 0);

    auto* tide = new QemDb;
    tide->SetTitle(S("Tide"));
    p.GetDbFolder()->Add(tide);
    auto* ports = new QemDb;
    ports->SetTitle(S("Ports"));
    ports->SetPathName(S("ports.ndv"));
    auto view = std::make_unique<ZuMemFile>();
    view->Write("\x01\x02\x03", 3);
    ports->SetNamedBlob(S("ViewInfo"), std::move(view));
    p.GetDbFolder()->Add(ports);

    p.SetMemo(S("memo テキスト"));
    p.GetWritePathAliases() << S("data\\a.nav") << S("/srv/a.nav");
    auto* index = new QemMgr(1);
    index->SetTitle(S("Index"));
    index->AddLayer(NewLayer(S("Grid")));
    p.SetAreaMap(index);

    constexpr int kStart = 100;
    ZuMemFile f;
    f.Write(QByteArray(kStart, 'Z').constData(), kStart);
    ASSERT_EQ(p._Write(&f, nullptr, nullptr, 0xFFFFFFFF), 1);
    const QByteArray bytes(reinterpret_cast<const char*>(f.GetBuffer()),
                           static_cast<qsizetype>(f.GetLength()));
    const QString text = Dump(bytes, kStart);

    const QString layers = p.GetLayerFolder()->GetTitle();
    const QStringList expected = {
        S("password 0"),
        S("block 1568 0x7000 lock 0 kind 0 options 1 1 0"),
        S("title 港 Harbour"),
        S("layers 2 current 0"),
        S("layer visible 1 lock 0 access 0 spare 77 embedded type 2"),
        S("layer visible 0 lock 1 access 0 spare 0 path C:\\charts\\depth.nav"),
        S("tree layers ") + layers + S("(1) .Sea(1)"),
        S("modes 1 type13"),
        S("databases 2"),
        S("database visible 1 lock 0 access 0 view  embedded type 3"),
        S("database visible 1 lock 0 access 0 view 010203 path ports.ndv"),
        S("memo memo テキスト"),
        S("path pairs data\\a.nav=/srv/a.nav"),
        S("access block 148"),
        S("area map inline at"),
        S("  title Index"),
        S("  layers 1 current 0"),
        S("  layer visible 1 lock 0 access 0 spare 0 embedded type 2"),
    };
    for (const QString& line : expected)
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();
    // Read back, each layer carries its spare value again.
    QemMgr back(1);
    f.Seek(kStart, CFile::begin);
    int code = 0;
    ASSERT_EQ(back.ReadBinary(&f, &code, nullptr), 1) << code;
    ASSERT_NE(back.FindLayerByTitle(S("Coast")), nullptr);
    EXPECT_EQ(back.FindLayerByTitle(S("Coast"))->GetSpareValue(), 77);
    // Each project's own header precedes its block (the area map's too).
    EXPECT_EQ(text.count(S("header type 1 ")), 2) << text.toStdString();
}

TEST_F(ProjectFileLayout, TheDecoderRefusesOffsetsOutsideTheFile)
{
    // The check that the decoder makes of our files must itself catch a
    // descriptor pointing past the end.
    QemMgr p(1);
    p.AddLayer(NewLayer(S("Coast")));
    ZuMemFile f;
    ASSERT_EQ(p._Write(&f, nullptr, nullptr, 0xFFFFFFFF), 1);
    QByteArray bytes(reinterpret_cast<const char*>(f.GetBuffer()), static_cast<qsizetype>(f.GetLength()));
    ASSERT_FALSE(Dump(bytes, 0).startsWith(S("bad")));
    // The block follows the header record and its 8-byte sum; descriptor 14
    // (the memo) gets an offset beyond the file.
    const int total = *reinterpret_cast<const int32_t*>(bytes.constData() + 16);
    const int memo = total + 8 + 32 + 24 * 14;
    const int32_t count = 1;
    const int64_t offset = bytes.size() + 10;
    bytes.replace(memo, 4, reinterpret_cast<const char*>(&count), 4);
    bytes.replace(memo + 16, 8, reinterpret_cast<const char*>(&offset), 8);
    EXPECT_TRUE(Dump(bytes, 0).contains(S("descriptor 14"))) << Dump(bytes, 0).toStdString();
}
