/*
 * Checks a picture as a holder of other objects: images, metafiles, legends, tables and background
 * projects that it owns, links to or loads from a path when asked. The tests cover which side's
 * title, frame and modified flag count while an object is held, and what stays with the picture
 * when it is released. They then send pictures through the binary block, the XML form, a whole
 * project file and files opened by extension, and compare what comes back. Outside tools, a Python
 * decoder and xmllint, check the written forms independently of the program's own readers. The
 * class registry is process-wide, so the image test leaves a maker that returns null behind.
 */
#include "engine/project/qem_picture.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_class_registry.h"
#include "engine/base/testing/run_tool.h"
#include "engine/base/qem_xml_records.h"
#include "engine/db/qem_db.h"
#include "engine/project/qem_metafile.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/project/testing/small_emf.h"
#include "engine/style/render_params.h"
#include "platform/gfx/testing/emf_writer.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_writer.h"

namespace {

// UTF-8 decoding matters for the Japanese titles and names below.
QString S(const char* text) { return QString::fromUtf8(text); }

// An image class of this test: frame, rotation, transparency and a DIB
// header, as the raster library's image offers them.
class StandInImage : public QemBase, public CoordInfo, public QemSideImage {
public:
    // Has to match the name under which the class is registered, as pictures ask for images by it.
    QString GetRuntimeClass() const override { return S("QemImage"); }
    QemBase* GetSideImageBase() override { return this; }
    QByteArray GetSideImageDib() const override { return {}; }
    int SaveSideImage(const QString&, int) override { return 0; }
    bool GetSideImageHeader(BITMAPINFOHEADER& out) const override
    {
        // Gives a size but no pixels, which is enough for the picture's cached header. The other
        // fields of the header stay zero.
        out = {};
        out.biSize = 40;
        out.biWidth = 64;
        out.biHeight = 32;
        return true;
    }
    double GetSideImageRotation() const override { return rotation; }
    void SetSideImageRotation(double radians) override { rotation = radians; }
    int GetSideImageTransparent(COLORREF* colour) const override
    {
        if (colour) *colour = 0x00FF00;
        return 1;
    }
    int Load(const QString& path, int*, ZuProgress*) override
    {
        // Checks that the file exists and reads nothing from it, so an empty file serves as a
        // chart. The path is taken over on success alone.
        if (!QFile::exists(path)) return 0;
        SetPathName(&path);
        return 1;
    }
    int32_t GetDrawFlag() const override { return drawFlag; }
    // The start value differs from the 0.5 and 1.5 used in the test, so it shows which side's
    // rotation was copied to the other.
    double rotation = 0.25;
    int32_t drawFlag = 1;
};

}  // namespace

class PictureTest : public ProjectTest {};

TEST_F(PictureTest, ANewPictureAndItsRegistry)
{
    QemPicture p;
    EXPECT_EQ(p.GetStatus(), 1);
    EXPECT_EQ(p.GetLevel(), 0);
    EXPECT_EQ(p.GetPictureType(), 0);
    EXPECT_EQ(p.LegendOptions, 3);
    EXPECT_EQ(p.FillColor, 0x80FFFFFFu);
    EXPECT_FLOAT_EQ(p.FrameWidth, 0.5f);
    EXPECT_EQ(p.GetAlpha(), 128);
    // The default title ends in the picture's id and depends on the language, so either wording
    // passes.
    EXPECT_TRUE(p.GetTitle() == S("BkPicture-%1").arg(p.GetId()) ||
                p.GetTitle() == S("背景ピクチャー-%1").arg(p.GetId()));
    EXPECT_FALSE(p.IsModified());
    EXPECT_EQ(QemPicture::FromId(p.GetId()), &p);
    const int32_t old = p.GetId();
    // A new id moves the picture's entry in the registry: the new one finds it and the old one no
    // longer leads to it.
    p.SetId(old + 1000);
    EXPECT_EQ(QemPicture::FromId(old + 1000), &p);
    EXPECT_EQ(QemPicture::FromId(old), nullptr);

    // A default record equals the one a new picture has. Setting an equal record must not mark the
    // picture as changed, or merely confirming a dialog would ask for a save.
    ScaleDispControl scale;
    p.SetScaleDisp(scale);
    EXPECT_FALSE(p.IsModified());  // the same record
    scale.Ctrl = 1;
    p.SetScaleDisp(scale);
    EXPECT_TRUE(p.IsModified());
}

TEST_F(PictureTest, WhichPicturesStayUpright)
{
    // The two palette types stay upright even with the flag at 0, and the scale bar does not even
    // with it at 1. For images and the compass the flag decides.
    struct Case {
        int32_t type;
        int32_t suspend;
        int expected;
    } cases[] = {
        {QemPicture::kPalette, 0, 1}, {QemPicture::kPaletteSlave, 0, 1}, {QemPicture::kScaleBar, 1, 0},
        {QemPicture::kImage, 1, 1},   {QemPicture::kImage, 0, 0},        {QemPicture::kCompass, 1, 1},
    };
    for (const Case& c : cases) {
        QemPicture p;
        p.Type = c.type;
        p.SetSuspendRotation(c.suspend);
        EXPECT_EQ(p.IsSuspendRotation(), c.expected) << c.type;
    }
}

TEST_F(PictureTest, AMetafilePictureDelegatesToItsMetafile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(S("plan.emf"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SmallEmf());
    }
    auto* metafile = new QemMetafile;
    // Loading gives the metafile its path, which the picture reports as its own further down.
    ASSERT_EQ(metafile->Load(path, nullptr, nullptr), 1);
    const QString title = S("Plan");
    metafile->SetTitle(&title);
    CoordInfoRecord frame = metafile->Rec();
    frame.Type = 3;
    frame.PaperScaleDenomi = 2500;
    metafile->SetRecord(frame);
    // Clears what the title and frame changes may have set, so that the checks below start from an
    // unmodified metafile.
    metafile->SetModified(false);

    QemPicture p;
    // The picture takes title, frame and path from the metafile from here on. The test does not
    // delete the metafile, which the picture releases later.
    p.SetMetafile(metafile, QemPicture::kContent);
    EXPECT_EQ(p.GetPictureType(), QemPicture::kMetafile);
    EXPECT_EQ(p.GetTitle(), S("Plan"));
    EXPECT_DOUBLE_EQ(p.Rec().PaperScaleDenomi, 2500);
    EXPECT_EQ(p.GetPathName(), path);
    // The picture's own flag no longer counts: the metafile's does.
    p.QemBase::SetModified(true);
    EXPECT_FALSE(p.IsModified());
    metafile->SetModified(true);
    EXPECT_TRUE(p.IsModified());
    p.SetModified(false);
    EXPECT_FALSE(metafile->IsModified());
    const QString renamed = S("Plan 2");
    p.SetTitle(&renamed);
    EXPECT_EQ(metafile->GetTitle(), renamed);

    // Released, it comes back from its path with the picture's settings.
    p.MemFixMode = 1;
    const QString own = S("Own title");
    p.QemBase::SetTitle(&own);
    p.QemBase::SetPathName(&path);
    // `metafile` must not be used after this line; the reload below gives another pointer.
    p.ReleaseObject();
    EXPECT_EQ(p.GetObject(), nullptr);
    EXPECT_EQ(p.GetPathName(), path);
    // Asking for the metafile loads it from the path. It then carries the picture's title, not the
    // "Plan 2" it had before the release.
    QemMetafile* back = p.GetMetafile();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetEnhMetafileBytes(), SmallEmf());
    EXPECT_EQ(p.GetTitle(), own);
    EXPECT_EQ(p.GetImage(), nullptr);  // another type

    // A path that no longer leads anywhere: no object, the picture stays.
    p.DeleteObject();
    QFile::remove(path);
    EXPECT_EQ(p.GetMetafile(), nullptr);
    // A failed load leaves the type, so the picture still knows what it should show if the file
    // comes back.
    EXPECT_EQ(p.GetPictureType(), QemPicture::kMetafile);
    EXPECT_EQ(p.EnsureObject(), 0);
    p.DetachObject(QemPicture::kScaleBar);
    EXPECT_TRUE(p.IsUntitled());
}

TEST_F(PictureTest, AnImageThroughTheClassRegistry)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(S("chart.png"));
    // Creates an empty file, which is closed again when the temporary goes at the end of the
    // statement.
    QFile(path).open(QIODevice::WriteOnly);
    QemClassRegistry::Register(S("QemImage"), 0xFFFF,
                               [] { return std::unique_ptr<QemBase>(new StandInImage); });
    QemPicture p;
    p.Type = QemPicture::kImage;
    p.QemBase::SetPathName(&path);
    // Set before the image exists: the picture hands rotation and frame to the image it loads, so
    // 0.5 replaces the image's own 0.25.
    p.ImageParam = 0.5;
    CoordInfoRecord frame = p.Rec();
    frame.Type = 3;
    frame.PaperScaleDenomi = 9000;
    p.SetRecord(frame);
    auto* image = dynamic_cast<StandInImage*>(p.GetImage());
    // A null here would mean the registry's maker was not used or the load by path failed.
    ASSERT_NE(image, nullptr);
    EXPECT_DOUBLE_EQ(image->rotation, 0.5);
    EXPECT_DOUBLE_EQ(image->Rec().PaperScaleDenomi, 9000);
    EXPECT_EQ(p.BitmapInfoCache.biWidth, 64);
    EXPECT_EQ(p.GetImageDrawFlag(), 1);  // taken from the image each time it is fetched

    // As content, the image gives the picture its frame, rotation and
    // transparent colour.
    QemPicture q;
    auto* own = new StandInImage;
    own->rotation = 1.5;
    q.SetImage(own, QemPicture::kContent);
    EXPECT_EQ(q.GetPictureType(), QemPicture::kImage);
    EXPECT_DOUBLE_EQ(q.GetImageParam(), 1.5);
    EXPECT_EQ(q.GetTransparent(), 1);
    EXPECT_EQ(q.GetTpColor(), 0x00FF00u);
    // A maker that makes nothing stands for no image class.
    QemClassRegistry::Register(S("QemImage"), 1, []() -> std::unique_ptr<QemBase> { return nullptr; });
}

TEST_F(PictureTest, ABackgroundProjectShowsItsWholeExtentUnlessAViewIsSet)
{
    // All four combinations are tried, since the view must be chosen in the same way for a project
    // given as content and for one merely attached.
    for (int mode : {QemPicture::kContent, QemPicture::kAttach}) {
        for (bool viewSet : {false, true}) {
            auto* bk = new QemMgr(1);
            QemLayer* layer = project_testing::NewLayer(S("L"));
            project_testing::SetPlaneFrame(*layer, 9, 0, 0, 1000, 500);
            bk->AddLayer(layer);
            QemPicture p;
            p.Type = QemPicture::kProject;
            // Has to come before SetBkProject, which fills an unset view from the project's extent
            // at that moment.
            if (viewSet) p.ViewRect.Set(10, 20, 30, 40);
            p.SetBkProject(bk, mode);
            double extent[5] = {};
            // The extent has its centre x at index 0 and its width at index 2, the two values
            // compared with the view.
            QemMgr::GetFullExtent(bk, extent);
            EXPECT_DOUBLE_EQ(p.ViewRect.width, viewSet ? 30 : extent[2]) << mode;
            EXPECT_DOUBLE_EQ(p.ViewRect.cx, viewSet ? 10 : extent[0]) << mode;
            EXPECT_EQ(p.GetBkProject(), bk);
        }
    }
}

TEST_F(PictureTest, LinkedLegendsAndTablesAreFoundAgain)
{
    QemMgr chart(1);
    chart.SetTitle(S("Chart"));
    auto* sea = new QemFolder<RenderParams>(0);
    // The titles of project, folder and object form the link path, here \\Chart\Sea\Depth with the
    // backslashes unescaped.
    sea->SetTitle(S("Sea"));
    chart.GetRenderParamsFolder()->AddFolder(sea);
    auto* depth = new RenderParams;
    depth->SetTitle(S("Depth"));
    ASSERT_EQ(sea->Add(depth), 1);

    QemPicture legend;
    legend.Type = QemPicture::kPaletteSlave;
    legend.PaletteLinkPath = S("\\\\Chart\\Sea\\Depth");
    // The dead id forces the search by path. When that succeeds the id is renewed, so the next
    // call can go by id.
    legend.PaletteLinkId = 0x7FFFFFF0;  // no longer live
    EXPECT_EQ(legend.ResolvePaletteLink(), depth);
    EXPECT_EQ(legend.PaletteLinkId, uint32_t(depth->GetId()));
    // With a live id the path follows the object.
    depth->SetTitle(S("Contours"));
    EXPECT_EQ(legend.ResolvePaletteLink(), depth);
    EXPECT_EQ(legend.PaletteLinkPath, S("\\\\Chart\\Sea\\Contours"));
    // With neither id nor path leading anywhere the answer is null and the stored path stays as it
    // was, so the link is not lost while its project is closed.
    legend.PaletteLinkId = 0;
    legend.PaletteLinkPath = S("\\\\Other\\Sea\\Contours");
    EXPECT_EQ(legend.ResolvePaletteLink(), nullptr);
    EXPECT_EQ(legend.PaletteLinkPath, S("\\\\Other\\Sea\\Contours"));

    auto* ports = new QemDb;
    ports->SetTitle(S("Ports"));
    chart.GetDbFolder()->Add(ports);
    QemPicture table;
    table.Type = QemPicture::kDb2;
    // A bare title without project or folder. It is found both before the picture has a project
    // and after.
    table.DbLinkPath = S("Ports");
    EXPECT_EQ(table.ResolveDbLink(), ports);  // by title among all tables
    table.SetProject(&chart);
    EXPECT_EQ(table.ResolveDbLink(), ports);  // through the project
    table.DbLinkPath = S("Harbours");
    EXPECT_EQ(table.ResolveDbLink(), nullptr);
    EXPECT_EQ(legend.GetMetafile(), nullptr);
}

namespace {

QByteArray WrittenAt(QemPicture& p, int at)
{
    // Starts empty and grows as needed. The padding puts the block in the middle of a file, as in
    // a project, and stays in the returned bytes, so readers have to be given the same `at`.
    ZuMemFile file(nullptr, 0, 1024, true);
    const QByteArray pad(at, 'p');
    if (at) file.Write(pad.constData(), unsigned(at));
    int code = -1;
    EXPECT_EQ(p.WriteBinary(&file, &code, nullptr), 1);
    EXPECT_EQ(code, 0);
    return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()), qsizetype(file.GetLength()));
}

// Takes the bytes by value because the file needs a writable buffer that lives as long as the
// read. `base` is the path beside which a stored file is looked for.
int ReadBackAt(QemPicture& p, QByteArray bytes, int at, const QString& base = {})
{
    ZuMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
    file.Seek(at, CFile::begin);
    int code = -1;
    return p.ReadBody(&file, &code, nullptr, base);
}

}  // namespace

TEST_F(PictureTest, BinaryBlockAgainstAnIndependentDecoder)
{
    QemPicture p;
    // Every field that is set gets a value other than the default, where a lost field would
    // otherwise go unnoticed.
    const QString title = S("Compass rose");
    p.SetTitle(&title);
    p.Type = QemPicture::kCompass;
    p.Level = 2;
    p.SetDrawOrder(7);
    p.Transparent = 1;
    p.ImageParam = 0.75;
    p.SetBitMask(5);
    p.NoGDIPlus = 1;
    p.LegendOptions = 1;
    p.TransparentEx = 44;
    ScaleDispControl scale;
    scale.Ctrl = 1;
    scale.MaxDenomi = 50000;
    p.SetScaleDisp(scale);
    CoordInfoRecord frame = p.Rec();
    frame.Type = 3;
    p.SetRecord(frame);
    // 100 bytes of padding make offsets counted from the start of the file differ from those
    // counted from the head.
    const QByteArray bytes = WrittenAt(p, 100);
    QTemporaryDir dir;
    const QString path = dir.filePath(S("picture.bin"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    int exit = -1;
    // The decoder gets the offset of the head as its last argument and knows the layout by itself,
    // so an error made alike in writer and reader still shows.
    const QString out =
        QemTesting::RunTool(S("python3"), {S(KIV_TESTDATA "/picture_header.py"), path, S("100")}, &exit);
    EXPECT_EQ(exit, 0) << qPrintable(out);
    for (const char* line : {"size=1268", "Type=12", "Level=2", "DrawOrder=7", "Status=1", "Transparent=1",
                             "ImageParam=0.75", "BitMask=5", "NoGDIPlus=1 MemFixMode=0 LegendOptions=1 pad=0",
                             "FrameType=3", "TransparentEx=44", "tail_zero=True", "title=Compass rose"})
        EXPECT_TRUE(out.contains(S(line) + u'\n')) << line << "\n" << qPrintable(out);
    // The title (12 characters) right after the head, then the bit-mask
    // block and the scale record: offsets count from the head, not from
    // the file's start.
    for (const char* line : {"d0=12,28,1268", "d6=1,180,1296", "d8=1,12,1476"})
        EXPECT_TRUE(out.contains(S(line) + u'\n')) << line << "\n" << qPrintable(out);

    QemPicture back;
    ASSERT_EQ(ReadBackAt(back, bytes, 100), 1);
    EXPECT_EQ(back.GetPictureType(), QemPicture::kCompass);
    EXPECT_EQ(back.GetTitle(), title);
    EXPECT_EQ(back.GetDrawOrder(), 7);
    EXPECT_EQ(back.GetLevel(), 2);
    EXPECT_DOUBLE_EQ(back.GetImageParam(), 0.75);
    EXPECT_EQ(back.GetBitMask(), 5);
    EXPECT_EQ(back.LegendOptions, 1);
    EXPECT_EQ(back.TransparentEx, 44);
    EXPECT_EQ(back.ScaleDisp.Ctrl, 1);
    EXPECT_FLOAT_EQ(back.ScaleDisp.MaxDenomi, 50000);
    EXPECT_EQ(back.Rec().Type, 3);
    // Filling the fields while reading must not leave the picture marked as changed.
    EXPECT_FALSE(back.IsModified());
}

TEST_F(PictureTest, BinaryBlocksOfTheHeldKinds)
{
    QTemporaryDir dir;
    const QString emfPath = dir.filePath(S("plan.emf"));
    {
        QFile f(emfPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SmallEmf());
    }
    // A metafile loaded from a file: written as its path only; the path
    // read back is found beside the base path and loads on demand.
    {
        QemPicture p;
        auto* m = new QemMetafile;
        ASSERT_EQ(m->Load(emfPath, nullptr, nullptr), 1);
        // The change is made on purpose, to show that writing the path alone also clears the flag.
        m->SetModified(true);
        p.SetMetafile(m, QemPicture::kContent);
        const QByteArray bytes = WrittenAt(p, 0);
        EXPECT_FALSE(m->IsModified());  // cleared, not saved
        QemPicture back;
        // The base file does not have to exist; its folder alone is used to find the metafile.
        ASSERT_EQ(ReadBackAt(back, bytes, 0, dir.filePath(S("project.qem"))), 1);
        // Reading restores the path and loads nothing. The metafile appears with the first
        // GetMetafile below.
        EXPECT_EQ(back.GetObject(), nullptr);
        EXPECT_EQ(back.GetPathName(), emfPath);
        ASSERT_NE(back.GetMetafile(), nullptr);
        EXPECT_EQ(back.GetMetafile()->GetEnhMetafileBytes(), SmallEmf());
    }
    // An untitled metafile is embedded and reads back with the picture.
    {
        QemPicture p;
        auto* m = new QemMetafile;
        // A metafile made from bytes has no path, so its data has to travel in the block. It is
        // therefore there straight after reading, with no load.
        m->SetHandle(SetEnhMetaFileBits(SmallEmf()));
        p.SetMetafile(m, QemPicture::kContent);
        const QByteArray bytes = WrittenAt(p, 0);
        QemPicture back;
        ASSERT_EQ(ReadBackAt(back, bytes, 0), 1);
        ASSERT_NE(back.GetObject(), nullptr);
        EXPECT_EQ(back.GetMetafile()->GetEnhMetafileBytes(), SmallEmf());
    }
    // A table picture's style, a view area's data, a link that makes a legend.
    {
        QemPicture p;
        p.Type = QemPicture::kDb2;
        p.DbLinkPath = S("Ports");
        p.FrameWidth = 1.25f;
        p.FillColor = 0x40102030;
        p.FieldName = 1;
        const QByteArray bytes = WrittenAt(p, 0);
        QemPicture back;
        ASSERT_EQ(ReadBackAt(back, bytes, 0), 1);
        EXPECT_EQ(back.DbLinkPath, S("Ports"));
        EXPECT_FLOAT_EQ(back.FrameWidth, 1.25f);
        EXPECT_EQ(back.FillColor, 0x40102030u);
        EXPECT_EQ(back.FieldName, 1);
        // Face names are stored as UTF-16 units; as strings they are compared up to the
        // terminator, not over the whole array.
        EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(back.Font.lfFaceName)),
                  QString::fromUtf16(reinterpret_cast<const char16_t*>(p.Font.lfFaceName)));
        EXPECT_EQ(back.Font.lfHeight, p.Font.lfHeight);
    }
    {
        QemPicture p;
        p.Type = QemPicture::kViewArea;
        p.ViewAreaName = S("相模湾");
        p.ViewAreaMode = 3;
        p.ViewAreaRect.Set(1, 2, 3, 4);
        p.ViewAreaScale = 25000;
        const QByteArray bytes = WrittenAt(p, 0);
        QemPicture back;
        ASSERT_EQ(ReadBackAt(back, bytes, 0), 1);
        EXPECT_EQ(back.ViewAreaName, S("相模湾"));
        EXPECT_EQ(back.ViewAreaMode, 3);
        EXPECT_DOUBLE_EQ(back.ViewAreaRect.height, 4);
        EXPECT_DOUBLE_EQ(back.ViewAreaScale, 25000);
    }
    {
        QemPicture p;
        p.Type = QemPicture::kPaletteSlave;
        p.PaletteLinkPath = S("\\\\Chart\\Depth");
        QByteArray bytes = WrittenAt(p, 0);
        // Whatever type the head holds, a link path makes a legend.
        QemBytes::PutI32(reinterpret_cast<uint8_t*>(bytes.data() + 4), QemPicture::kImage);
        QemPicture back;
        ASSERT_EQ(ReadBackAt(back, bytes, 0), 1);
        EXPECT_EQ(back.GetPictureType(), QemPicture::kPaletteSlave);
        EXPECT_EQ(back.PaletteLinkPath, S("\\\\Chart\\Depth"));
    }
    // Another head size is another form; a picture that holds nothing it
    // could show fails, with the code of the current form.
    QemPicture p;
    QByteArray other = WrittenAt(p, 0);
    // The head starts with its own size. Putting 1140 in place of 1268 makes the reader take
    // another form, which it refuses here with code 1002.
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(other.data()), 1140);
    QemPicture back;
    ZuMemFile file(reinterpret_cast<uint8_t*>(other.data()), uint64_t(other.size()), 0, false);
    int code = 0;
    EXPECT_EQ(back.ReadBody(&file, &code, nullptr, {}), 0);
    EXPECT_EQ(code, 1002);
    file.Seek(0, CFile::begin);
    QemPicture image;
    image.Type = QemPicture::kImage;
    // An image picture with neither path nor object writes without trouble but is refused when
    // read as a body.
    EXPECT_EQ(ReadBackAt(back, WrittenAt(image, 0), 0), 0);
    EXPECT_EQ(back.ReadInfo(&file), 0);
    file.Seek(0, CFile::begin);
    QByteArray good = WrittenAt(image, 0);
    ZuMemFile infoFile(reinterpret_cast<uint8_t*>(good.data()), uint64_t(good.size()), 0, false);
    QemPicture info;
    // The same kind of block passes ReadInfo, which does not need anything to show, and the
    // picture is marked by the "@ReadInfo" key.
    EXPECT_EQ(info.ReadInfo(&infoFile), 1);
    EXPECT_EQ(info.GetKeyPairInt(S("@ReadInfo"), 0), 1);
}

TEST_F(PictureTest, AProjectKeepsItsPicturesInItsFileAndFolderTree)
{
    QTemporaryDir dir;
    QemMgr p(1);
    // Gives the project some content besides its pictures.
    p.AddLayer(project_testing::NewLayer(S("L")));
    auto* compass = new QemPicture;
    compass->Type = QemPicture::kCompass;
    const QString rose = S("Rose");
    compass->SetTitle(&rose);
    auto* plan = new QemPicture;
    auto* m = new QemMetafile;
    // No path, so the project file itself has to carry the metafile.
    m->SetHandle(SetEnhMetaFileBits(SmallEmf()));
    plan->SetMetafile(m, QemPicture::kContent);
    plan->SetLevel(2);
    ASSERT_EQ(p.AddPicture(compass), 1);
    auto* marks = new QemFolder<QemPicture>(0);
    marks->SetTitle(S("Marks"));
    // The folder is in the tree before the picture is added to it, and the count below includes
    // pictures in child folders.
    p.GetPictureFolder()->AddFolder(marks);
    ASSERT_EQ(marks->Add(plan), 1);
    // A null picture is refused with 0 and leaves the count as it was.
    EXPECT_EQ(p.AddPicture(nullptr), 0);
    EXPECT_EQ(p.GetPictureCount(), 2);
    EXPECT_EQ(compass->GetProject(), &p);
    EXPECT_TRUE(p.IsModified());

    const QString path = dir.filePath(S("chart.qem"));
    ASSERT_EQ(p.SaveAs(path, nullptr, nullptr), 1);
    QemMgr back(1);
    ASSERT_EQ(back.Load(path, nullptr, nullptr), 1);
    ASSERT_EQ(back.GetPictureCount(), 2);
    QemPicture* first = back.GetPicture(0, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPictureType(), QemPicture::kCompass);
    EXPECT_EQ(first->GetTitle(), S("Rose"));
    // The folder is looked up by title, which shows that the tree was saved and not just a flat
    // list of pictures.
    auto* folder = back.GetPictureFolder()->FindChildFolder(S("Marks"), 0);
    ASSERT_NE(folder, nullptr);
    QemPicture* second = folder->GetItem(0, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetLevel(), 2);
    ASSERT_NE(second->GetMetafile(), nullptr);
    EXPECT_EQ(second->GetMetafile()->GetEnhMetafileBytes(), SmallEmf());
    // Pictures read from a file must belong to the project that read them, including those in
    // folders.
    EXPECT_EQ(second->GetProject(), &back);
    EXPECT_FALSE(back.IsModified());
}

TEST_F(PictureTest, TheCacheKeepsFewHeldPicturesAndNeverDropsUnsavedOnes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(S("plan.emf"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SmallEmf());
    }
    QemMgr p(1);
    ASSERT_EQ(p.GetPictureCacheLimit(), 8);
    std::vector<QemPicture*> pictures;
    // All ten share one file, but each picture loads a metafile of its own, so releasing one does
    // not affect the others.
    for (int i = 0; i < 10; ++i) {
        auto* picture = new QemPicture;
        picture->Type = QemPicture::kMetafile;
        picture->MemFixMode = 1;
        picture->QemBase::SetPathName(&path);
        p.AddPicture(picture);
        pictures.push_back(picture);
    }
    EXPECT_EQ(QemMgr::PictureCacheWeight(pictures[0]), 1);
    // Fills the cache up to its limit of 8 without pushing anything out. Picture 0 is then the
    // oldest.
    for (int i = 0; i < 8; ++i) ASSERT_NE(p.CachePicture(pictures[size_t(i)]), 0);
    EXPECT_EQ(p.GetPictureCacheList().size(), 8u);
    // The oldest was changed and not saved: it keeps its metafile when
    // its entry goes.
    pictures[0]->GetMetafile()->SetModified(true);
    // The ninth picture pushes out the entry of picture 0, and the list stays at 8. Releasing the
    // metafile with it would lose the unsaved change.
    ASSERT_NE(p.CachePicture(pictures[8]), 0);
    EXPECT_EQ(p.GetPictureCacheList().size(), 8u);
    EXPECT_NE(pictures[0]->GetObject(), nullptr);
    // Now picture 1 is the oldest. It is unchanged and has a path to load from, so its metafile is
    // released along with the entry.
    ASSERT_NE(p.CachePicture(pictures[9]), 0);
    EXPECT_EQ(pictures[1]->GetObject(), nullptr);  // released, reloads on demand
    EXPECT_EQ(p.GetPictureCacheList().back(), pictures[9]->GetId());
    // A picture used again moves to the recent end.
    ASSERT_NE(p.CachePicture(pictures[2]), 0);
    EXPECT_EQ(p.GetPictureCacheList().back(), pictures[2]->GetId());
    // Pictures the cache does not manage are only made available.
    QemPicture fixed;
    fixed.Type = QemPicture::kScaleBar;
    EXPECT_EQ(p.CachePicture(&fixed), 0);
    EXPECT_EQ(p.CachePicture(nullptr), 0);
    EXPECT_EQ(QemMgr::PictureCacheWeight(&fixed), 4);
}

namespace {

// A picture written as a document of its own and read back.
bool XmlRoundTrip(QemPicture& p, QemPicture& back, const QString& path)
{
    // False means the file could not be opened, the picture was not written or the reading failed.
    // A document that xmllint rejects fails the test without stopping it.
    ZuFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite)) return false;
    ZuXmlWriter writer;
    writer.SetFile(&file);
    writer.SetFileName(path);
    writer.SetEncoding(ZuXmlWriter::kUtf8);
    writer.WriteDeclaration();
    if (!p.WriteXml(&writer, 0, nullptr)) return false;
    // The writer has to hand over what it still holds before the file closes, or the end of the
    // document would be missing.
    writer.Flush();
    file.Close();
    int exit = -1;
    QemTesting::RunTool(S("xmllint"), {S("--noout"), path}, &exit);
    EXPECT_EQ(exit, 0);
    return back.LoadXmlFile(path, 0, nullptr, nullptr) != 0;
}

}  // namespace

TEST_F(PictureTest, TypeNames)
{
    struct Case {
        int32_t type;
        const char* name;
        int32_t readBack;
    } cases[] = {
        {1, "Image", 1},     {2, "Metafile", 2},    {3, "Palette", 3}, {11, "ScaleBar", 11},
        {12, "Compass", 12}, {101, "Project", 101}, {102, "DB", 102},  {103, "DB2", 103},
        {13, "", 0},         {201, "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QemPicture::TypeToName(c.type), S(c.name)) << c.type;
        EXPECT_EQ(QemPicture::NameToType(S(c.name)), c.readBack) << c.type;
    }
    // Type 13 is understood when read although it is not written. An unknown name gives 0 and not
    // an error.
    EXPECT_EQ(QemPicture::NameToType(S("paletteslave")), 13);
    EXPECT_EQ(QemPicture::NameToType(S("Legend")), 0);
}

TEST_F(PictureTest, XmlFormOfTablesAndScaleBars)
{
    QTemporaryDir dir;
    QemPicture table;
    auto* db = new QemDb;
    db->SetTitle(S("Ports"));
    // The picture has no title of its own here; "Ports" comes from the table and still has to
    // reach the file.
    table.SetDb(db, QemPicture::kContent);
    table.Font.lfHeight = -16;
    table.FillColor = 0x40FF8000;
    table.FrameWidth = 0.75f;
    table.Frame = 1;
    table.MemFixMode = 1;
    // Shown only between 1:20,000 and 1:500,000, as a chart's legend.
    ScaleDispControl scales;
    scales.Ctrl = 1;
    scales.MinDenomi = 500000;
    scales.MaxDenomi = 20000;
    table.SetScaleDisp(scales);
    QemPicture back;
    ASSERT_TRUE(XmlRoundTrip(table, back, dir.filePath(S("table.xml"))));
    EXPECT_EQ(back.ScaleDisp.Ctrl, 1);
    EXPECT_EQ(back.ScaleDisp.MinDenomi, 500000);
    EXPECT_EQ(back.ScaleDisp.MaxDenomi, 20000);
    EXPECT_EQ(back.GetPictureType(), QemPicture::kDb);
    EXPECT_EQ(back.Font.lfHeight, -16);
    EXPECT_EQ(back.FillColor, 0x40FF8000u);
    EXPECT_FLOAT_EQ(back.FrameWidth, 0.75f);
    EXPECT_EQ(back.Frame, 1);
    EXPECT_EQ(back.MemFixMode, 1);
    EXPECT_EQ(back.GetTitle(), S("Ports"));
    EXPECT_EQ(QemTesting::RunTool(S("xmllint"), {S("--xpath"), S("string(//Options/@FontHeight)"),
                                                 dir.filePath(S("table.xml"))})
                  .trimmed(),
              S("12.0"));

    // Without the alpha flag an image comes back opaque, 255, whatever alpha it held. A legend
    // linked to another object has no type name to write, so it comes back as kNone.
    struct Case {
        int32_t alphaFlag, alpha, type;
        int32_t backType, backAlpha, backFlag;
    } cases[] = {
        {1, 128, QemPicture::kImage, QemPicture::kImage, 128, 1},
        {0, 128, QemPicture::kImage, QemPicture::kImage, 255, 0},
        {0, 128, QemPicture::kPaletteSlave, QemPicture::kNone, 128, 0},
        {0, 128, QemPicture::kScaleBar, QemPicture::kScaleBar, 128, 0},
    };
    for (const Case& c : cases) {
        QemPicture p;
        p.Type = c.type;
        p.AlphaFlag = c.alphaFlag;
        p.Alpha = c.alpha;
        p.SetBitMask(0x1F);
        QemPicture q;
        // Preset so that an alpha the reader does not touch shows as 128. The 255 of the second
        // case must then have been set by the reader.
        q.Alpha = 128;
        ASSERT_TRUE(XmlRoundTrip(p, q, dir.filePath(S("p.xml")))) << c.type;
        EXPECT_EQ(q.GetPictureType(), c.backType) << c.type;
        EXPECT_EQ(q.GetAlpha(), c.backAlpha) << c.type;
        EXPECT_EQ(q.GetAlphaFlag(), c.backFlag) << c.type;
        // The mask is set on all the pictures but compared for images alone.
        if (c.type == QemPicture::kImage) {
            EXPECT_EQ(q.GetBitMask(), 0x1F);
        }
    }
    // A picture without a type has nothing to write and says so with 0; the writer has no file
    // attached.
    QemPicture none;
    ZuXmlWriter writer;
    EXPECT_EQ(none.WriteXml(&writer, 0, nullptr), 0);
}

TEST_F(PictureTest, FilesOpenByTheirExtension)
{
    QTemporaryDir dir;
    RenderParams legend;
    const QString legendTitle = S("Depth legend");
    legend.SetTitle(&legendTitle);
    // The upper-case extension must be recognised like a lower-case one.
    const QString qmp = dir.filePath(S("Legend.QMP"));
    ASSERT_EQ(legend.SaveAs(qmp, nullptr, nullptr), 1);
    const QString emf = dir.filePath(S("plan.emf"));
    {
        QFile f(emf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SmallEmf());
    }
    QemPicture p;
    ASSERT_EQ(p.Load(qmp, nullptr, nullptr), 1);
    EXPECT_EQ(p.GetPictureType(), QemPicture::kPalette);
    EXPECT_EQ(p.GetTitle(), legendTitle);
    // The second load goes into the same picture and replaces the legend, type included.
    ASSERT_EQ(p.Load(emf, nullptr, nullptr), 1);
    EXPECT_EQ(p.GetPictureType(), QemPicture::kMetafile);
    const QString copy = dir.filePath(S("copy.emf"));
    ASSERT_EQ(p.SaveAs(copy, nullptr, nullptr), 1);
    QFile saved(copy);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Saving gives back the metafile's bytes unchanged.
    EXPECT_EQ(saved.readAll(), SmallEmf());

    // A ".qmp" that does not read goes on to the image steps (and, without
    // an image class here, fails); the picture keeps what it held.
    const QString broken = dir.filePath(S("broken.qmp"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not drawing parameters");
    }
    // The new object has to be read completely before the old one is let go, otherwise the failure
    // would leave the picture empty.
    EXPECT_EQ(p.Load(broken, nullptr, nullptr), 0);
    EXPECT_EQ(p.GetPictureType(), QemPicture::kMetafile);
    EXPECT_NE(p.GetObject(), nullptr);
    // The name's one dot is its first character, and no such file exists; the load fails with 0.
    EXPECT_EQ(p.Load(dir.filePath(S(".hidden")), nullptr, nullptr), 0);
    QemPicture empty;
    EXPECT_EQ(empty.SaveAs(copy, nullptr, nullptr), 0);
}
