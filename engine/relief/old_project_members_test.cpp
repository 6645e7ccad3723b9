// A version-5 project (written by the project library's python writer)
// holding an index map, a thumbnail and an elevation project inline in
// their own older forms (the image and mesh fixtures of their libraries):
// the real classes read them, and the next save stores the current forms.
// The current form and the XML form keep the scale controls of the
// elevation project and the network, and the current form still reads the
// sections of our earlier files.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_sections.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_project_records.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/raster_services.h"
#include "engine/relief/qem_hmesh_mgr.h"
#include "engine/relief/qem_tin.h"
#include "engine/relief/relief_services.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_file.h"

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

TEST(OldProjectMembersTest, ImagesAndElevationProjectOfVersionFive)
{
    InstallEngineRasterServices();
    InstallEngineReliefServices();
    QemBase::SetProjectLookup(&QemMgrProjectLookup);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QemLayer layer;
    ZuMemFile bytes;
    ASSERT_TRUE(layer.WriteBinary(&bytes, nullptr, nullptr));
    QFile out(dir.filePath(S("layer.bin")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(reinterpret_cast<const char*>(bytes.GetBuffer()), static_cast<qint64>(bytes.GetLength()));
    out.close();
    const QString path = dir.filePath(S("members.qem"));
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    KivTesting::StartJudge(
        python, S("python3"),
        {S(KIV_TESTDATA "/../../project/testdata/make_v5_projects.py"), S("--members"), path,
         dir.filePath(S("layer.bin")), S(KIV_TESTDATA "/../../raster/testdata/image_v500.rez"),
         S(KIV_TESTDATA "/hmesh_project_v5.bin")});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAll().toStdString();

    for (const char* name : {"members.qem", "saved.qem"}) {
        SCOPED_TRACE(name);
        QemMgr p(1);
        int code = -1;
        ASSERT_EQ(p.Load(dir.filePath(S(name)), &code, nullptr), 1) << code;
        auto* image = dynamic_cast<QemImage*>(p.GetIndexImage());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetTitle(), S("old500"));
        EXPECT_GT(image->GetWidth(), 0);
        auto* mesh = dynamic_cast<QemHMeshMgr*>(p.GetHMeshMgr());
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetTitle(), S("相模湾"));
        EXPECT_EQ(mesh->GetMeshCount(), 2);
        const bool old = QString::fromUtf8(name) == S("members.qem");
        // The current form keeps the scale control the older one carried.
        EXPECT_EQ(p.GetHMeshScaleControl().MinDenomi, 200000);
        // The thumbnail travels as the image's current form.
        QByteArray thumb = p.GetRawSections()[18].Data;
        ZuMemFile in(reinterpret_cast<uint8_t*>(thumb.data()), uint64_t(thumb.size()), 0, false);
        QemImage back;
        ASSERT_EQ(back.ReadBinary(&in, &code, nullptr), 1) << code;
        EXPECT_EQ(back.GetTitle(), S("old500"));
        EXPECT_NE(back.GetVersion(), 500);
        if (old) {
            ASSERT_TRUE(p.SaveAs(dir.filePath(S("saved.qem")), nullptr, nullptr));
        }
    }
    QemBase::SetProjectLookup(nullptr);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes of section `index` of a project file: from its offset (after
// the header) for its stored length.
QByteArray SectionBytes(const QByteArray& file, int index)
{
    ZuMemFile in;
    in.Write(file.constData(), static_cast<unsigned>(file.size()));
    in.SeekToBegin();
    QemFileHeader header;
    if (!header.Read(&in)) return {};
    const auto start = static_cast<qsizetype>(in.GetPosition());
    QemProjectFile::Block block;
    if (!block.Load(reinterpret_cast<const uint8_t*>(file.constData()) + start, file.size() - start))
        return {};
    const QemSectionDesc& d = block.desc[static_cast<size_t>(index)];
    return file.mid(static_cast<qsizetype>(d.offset), static_cast<qsizetype>(d.length));
}

std::unique_ptr<QemHMeshMgr> SmallElevationProject()
{
    auto mgr = std::make_unique<QemHMeshMgr>();
    mgr->SetTitle(S("浦賀水道"));
    auto mesh = std::make_unique<QemHMesh>();
    mesh->Width = 2;
    mesh->Height = 2;
    mesh->Heights = {-1200, -35, 4, HeightWater};
    mesh->UPP = 10;
    mesh->Rect = FRect(0, 0, 20, 20);
    mesh->CalcMinMax();
    mgr->AddMesh(mesh);
    mgr->UpdateFrame();
    return mgr;
}

TEST(ProjectMembersTest, ScaleControlsOfTheElevationProjectAndNetworkSurviveSaves)
{
    InstallEngineReliefServices();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QemScaleCtrl mesh{1, 200000, 5000}, network{1, 75000, 0};
    {
        QemMgr p(1);
        p.AddLayer(new QemLayer);  // a project reads whole with a layer
        p.SetHMeshMgr(SmallElevationProject());
        auto tin = std::make_unique<QemTin>();
        tin->SetTitle(S("水深点"));
        tin->AddPoint(0, 0, -3);
        tin->AddPoint(10, 0, -4);
        tin->AddPoint(0, 10, -5);
        p.SetTin(std::move(tin));
        p.GetHMeshScaleControl() = mesh;
        p.GetTinScaleControl() = network;
        ASSERT_EQ(p.Save(dir.filePath(S("a.qem")), nullptr, 0, nullptr, nullptr), 1);
    }
    const QByteArray first = ReadAll(dir.filePath(S("a.qem")));
    // On bytes: the object record, the scale control, then the object.
    for (const auto& [index, scale] : {std::pair{15, mesh}, std::pair{17, network}}) {
        SCOPED_TRACE(index);
        const QByteArray section = SectionBytes(first, index);
        ASSERT_GT(section.size(), 76);
        const auto* b = reinterpret_cast<const uint8_t*>(section.constData());
        EXPECT_EQ(QemBytes::GetI32(b), 64);
        EXPECT_EQ(QemBytes::GetI32(b + 4), 0) << "embedded";
        EXPECT_EQ(QemBytes::GetI32(b + 64), scale.Ctrl);
        EXPECT_EQ(QemBytes::GetI32(b + 68), scale.MinDenomi);
        EXPECT_EQ(QemBytes::GetI32(b + 72), scale.MaxDenomi);
        EXPECT_EQ(QemBytes::GetI32(b + 76), QemFileHeader::kHeadSize) << "the object's own form follows";
    }
    // Save, load, save: the second file holds what the first did.
    QemMgr q(1);
    int code = -1;
    ASSERT_EQ(q.Load(dir.filePath(S("a.qem")), &code, nullptr), 1) << code;
    EXPECT_EQ(q.GetHMeshScaleControl().MinDenomi, mesh.MinDenomi);
    EXPECT_EQ(q.GetHMeshScaleControl().MaxDenomi, mesh.MaxDenomi);
    EXPECT_EQ(q.GetTinScaleControl().MinDenomi, network.MinDenomi);
    auto* read = dynamic_cast<QemHMeshMgr*>(q.GetHMeshMgr());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetMeshCount(), 1);
    EXPECT_EQ(read->GetMesh(0)->Heights, (std::vector<int32_t>{-1200, -35, 4, HeightWater}));
    ASSERT_EQ(q.Save(dir.filePath(S("b.qem")), nullptr, 0, nullptr, nullptr), 1);
    const QByteArray second = ReadAll(dir.filePath(S("b.qem")));
    // The elevation project's record and scale control are the same; its
    // objects' headers carry the second of each save (and their sums), so a
    // second save in another second differs there alone.
    {
        const QByteArray again = SectionBytes(second, 15), was = SectionBytes(first, 15);
        ASSERT_EQ(again.size(), was.size());
        EXPECT_EQ(again.left(76), was.left(76));
        int differing = 0;
        for (qsizetype i = 0; i < was.size(); ++i) differing += again[i] != was[i];
        EXPECT_LE(differing, 16) << "more than the save times differ";
    }
    // The network's own record carries its object id of the session; its
    // record and scale control are the same, and so are its points.
    EXPECT_EQ(SectionBytes(second, 17).left(76), SectionBytes(first, 17).left(76));
    EXPECT_EQ(SectionBytes(second, 17).size(), SectionBytes(first, 17).size());
    auto* tin = dynamic_cast<QemTin*>(q.GetTin());
    ASSERT_NE(tin, nullptr);
    ASSERT_EQ(tin->PointCount, 3);
    EXPECT_EQ(tin->Points[3].z, -5);

    // The XML form keeps them too.
    ASSERT_EQ(q.Save(dir.filePath(S("c.qemex")), nullptr, 0, &code, nullptr), 1) << code;
    QemMgr x(1);
    ASSERT_EQ(x.Load(dir.filePath(S("c.qemex")), &code, nullptr), 1) << code;
    ASSERT_NE(x.GetHMeshMgr(), nullptr);
    ASSERT_NE(x.GetTin(), nullptr);
    EXPECT_EQ(x.GetHMeshScaleControl().Ctrl, mesh.Ctrl);
    EXPECT_EQ(x.GetHMeshScaleControl().MinDenomi, mesh.MinDenomi);
    EXPECT_EQ(x.GetHMeshScaleControl().MaxDenomi, mesh.MaxDenomi);
    EXPECT_EQ(x.GetTinScaleControl().Ctrl, network.Ctrl);
    EXPECT_EQ(x.GetTinScaleControl().MinDenomi, network.MinDenomi);

    // A section of our earlier files: the elevation project's bytes alone.
    ZuMemFile bare;
    ASSERT_EQ(SmallElevationProject()->WriteBinary(&bare, nullptr, nullptr), 1);
    {
        QemMgr p(1);
        p.AddLayer(new QemLayer);
        QemRawSection raw;
        raw.Count = 1;
        raw.Data = QByteArray(reinterpret_cast<const char*>(bare.GetBuffer()),
                              static_cast<qsizetype>(bare.GetLength()));
        p.GetRawSections()[15] = raw;
        ASSERT_EQ(p.Save(dir.filePath(S("earlier.qem")), nullptr, 0, nullptr, nullptr), 1);
    }
    QemMgr e(1);
    ASSERT_EQ(e.Load(dir.filePath(S("earlier.qem")), &code, nullptr), 1) << code;
    auto* earlier = dynamic_cast<QemHMeshMgr*>(e.GetHMeshMgr());
    ASSERT_NE(earlier, nullptr);
    EXPECT_EQ(earlier->GetTitle(), S("浦賀水道"));
    EXPECT_EQ(e.GetHMeshScaleControl().MinDenomi, 0);

    // A linked one: the record names its file (beside the project), the
    // scale control follows; the next save embeds it with its scale.
    ASSERT_EQ(SmallElevationProject()->SaveAs(dir.filePath(S("bay.hmp")), nullptr, nullptr), 1);
    {
        ZuMemFile section;
        uint8_t head[76] = {};
        QemBytes::PutI32(head, 64);
        QemBytes::PutI32(head + 4, 7);
        QemBytes::PutI32(head + 64, mesh.Ctrl);
        QemBytes::PutI32(head + 68, mesh.MinDenomi);
        QemBytes::PutI32(head + 72, mesh.MaxDenomi);
        section.Write(head, sizeof head);
        WriteStringData(&section, S("bay.hmp"), 0);
        QemMgr p(1);
        p.AddLayer(new QemLayer);
        QemRawSection raw;
        raw.Count = 1;
        raw.Data = QByteArray(reinterpret_cast<const char*>(section.GetBuffer()),
                              static_cast<qsizetype>(section.GetLength()));
        p.GetRawSections()[15] = raw;
        ASSERT_EQ(p.Save(dir.filePath(S("linked.qem")), nullptr, 0, nullptr, nullptr), 1);
    }
    QemMgr l(1);
    ASSERT_EQ(l.Load(dir.filePath(S("linked.qem")), &code, nullptr), 1) << code;
    auto* linked = dynamic_cast<QemHMeshMgr*>(l.GetHMeshMgr());
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->GetTitle(), S("浦賀水道"));
    EXPECT_EQ(l.GetHMeshScaleControl().MinDenomi, mesh.MinDenomi);
    ASSERT_EQ(l.Save(dir.filePath(S("embedded.qem")), nullptr, 0, nullptr, nullptr), 1);
    EXPECT_EQ(SectionBytes(ReadAll(dir.filePath(S("embedded.qem"))), 15).left(76),
              SectionBytes(first, 15).left(76));
}

}  // namespace
