// A version-5 project (written by the project library's python writer)
// holding an index map, a thumbnail and an elevation project inline in
// their own older forms (the image and mesh fixtures of their libraries):
// the real classes read them, and the next save stores the current forms.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/layer/qem_layer.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/raster_services.h"
#include "engine/relief/qem_hmesh_mgr.h"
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
        // The current form's section does not carry the scale control yet.
        if (old) {
            EXPECT_EQ(p.GetHMeshScaleControl().MinDenomi, 200000);
        }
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

}  // namespace
