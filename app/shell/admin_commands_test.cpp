// The administrator's file tools over small files made by the engine's own
// writers, with the file choices answered by a test double and the boxes
// by the test; what they write is read back by the engine's readers.
#include "app/shell/admin_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <cstring>

#include "engine/base/qem_file_header.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/qem_image.h"
#include "engine/style/render_params.h"
#include "engine/web/web_services.h"
#include "util/core/testing/own_profile.h"
#include "util/core/zu_file.h"

namespace {

::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();

// The boxes shown, each answered with `press` (a box never waits for
// long: an unanswered one is closed, which the tools read as No).
struct BoxAnswers {
    // A modal box runs its own event loop inside the tool's call, so the test's next line is not
    // reached until the box is gone. The timer fires within that loop and presses the button from
    // there.
    explicit BoxAnswers(QMessageBox::StandardButton press)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, press] {
            // Null while no box is up, or when the modal widget is of another kind; the next tick
            // looks again.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            texts << box->text();
            // A box without the wanted button is rejected, so a wrong expectation fails the test
            // and does not hang it.
            if (QAbstractButton* b = box->button(press))
                b->click();
            else
                box->reject();
        });
        timer.start();
    }
    // The connection lasts as long as this timer, so no tick can reach the object after it is
    // gone.
    QTimer timer;
    QStringList texts;
};

// The chooser of the tools, answering from lists and noting each question.
struct Chooser {
    // Both functions hold this object's address and read the answers when they are called, so a
    // test may change `one` or `many` between two commands.
    Chooser()
    {
        SetAdminFileChooser({[this](BOOL open, const QString& ext, const QString& filter, DWORD flags) {
                                 // BOOL prints as a number, so an open question for a project is
                                 // noted as "1 qem qem-atlas|*.qem|| 4", with the flags last.
                                 asked << QStringLiteral("%1 %2 %3 %4").arg(open).arg(ext, filter).arg(flags);
                                 return one;
                             },
                             [this](const QString& ext, const QString& filter, DWORD flags) {
                                 asked << QStringLiteral("many %1 %2 %3").arg(ext, filter).arg(flags);
                                 return many;
                             }});
    }
    // Needed before the object goes, since the installed functions would otherwise point to a dead
    // one.
    ~Chooser() { SetAdminFileChooser({}); }
    QString one;
    QStringList many;
    QStringList asked;
};

// Tells a file that was replaced from one rewritten in place, which its bytes cannot show. A path
// that cannot be examined gives 0.
ino_t Inode(const QString& path)
{
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// A missing file and an empty one look alike here, so existence is checked separately where it
// matters.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A short write counts as a failure, so a test does not go on with half a file.
bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Names that an unfinished rewrite could leave behind, among them the ".nav-" of the layer tools.
QStringList Leftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.nav-"), QStringLiteral("*.tmp*"), QStringLiteral("*~")},
                                  QDir::Files);
}

class AdminToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallEngineWebServices();
        QemBase::SetProjectLookup(&QemMgrProjectLookup);
        QemMgr::SetSystemProject(nullptr);
        ASSERT_TRUE(dir_.isValid());
        // Ends in a slash, so the tests can append a bare file name.
        folder_ = dir_.path() + u'/';
        // The program's name in engine headers, as at its start-up.
        savedAppName_ = QemFileHeader::AppIdentifier();
        QemFileHeader::SetAppIdentifier(QStringLiteral("KIV2"));
    }
    void TearDown() override
    {
        QemFileHeader::SetAppIdentifier(savedAppName_);
        QemBase::SetProjectLookup(nullptr);
    }

    // A project with one layer and drawing parameters of that title.
    bool WriteProject(const QString& path, const char* params, const char* layerTitle)
    {
        // Each project of a test gets its own number: 100 for the first, 101 for the second.
        QemMgr project(int32_t(100 + projects_++));
        // The layer, like the parameters below, is handed to the project and not deleted here.
        auto* layer = new QemLayer;
        layer->SetTitle(QString::fromUtf8(layerTitle));
        project.AttachLayer(layer);
        auto* p = new RenderParams;
        p->SetTitle(QString::fromLatin1(params));
        project.AddRenderParams(p);
        return project.Save(path, nullptr, 0, nullptr, nullptr) != 0;
    }
    // A layer file with a title (the engine's binary form).
    bool WriteLayer(const QString& path, const QString& title)
    {
        QemLayer layer;
        layer.SetTitle(title);
        // A second value besides the title, to be found again after a rewrite.
        layer.SetSortKey(42);
        std::unique_ptr<ZuFile> file = ZuFile::CreateDefault(path);
        // On failure the function returns without Close, which is called only after a complete
        // write.
        if (!file || !layer.WriteBinary(file.get(), nullptr, nullptr)) return false;
        file->Close();
        return true;
    }
    static std::unique_ptr<QemLayer> ReadLayer(const QString& path)
    {
        // Goes through memory as the tools themselves do. A missing file and a malformed one both
        // give null.
        std::unique_ptr<CFile> memory = ZuFile::LoadToMemory(path);
        auto layer = std::make_unique<QemLayer>();
        if (!memory || !layer->ReadBinary(memory.get(), nullptr, nullptr)) return nullptr;
        return layer;
    }

    QTemporaryDir dir_;
    QString folder_;
    int projects_ = 0;
    QString savedAppName_;
};

TEST_F(AdminToolsTest, AProjectIsSavedAsKivWithItsTemplatesLook)
{
    // The two projects differ in the title of their parameters, so the result shows whose look it
    // has, while the layer has the same title in both.
    ASSERT_TRUE(WriteProject(folder_ + QStringLiteral("chart.qem"), "own", "道路"));
    ASSERT_TRUE(WriteProject(folder_ + QStringLiteral("chart_templ.qem"), "shipped", "道路"));
    Chooser chooser;
    chooser.one = folder_ + QStringLiteral("chart.qem");
    AdminConvertProjects();
    EXPECT_EQ(chooser.asked, QStringList{QStringLiteral("1 qem qem-atlas|*.qem|| 4")});
    std::unique_ptr<QemMgr> back = QemMgr::CreateNew();
    ASSERT_TRUE(back->Load(folder_ + QStringLiteral("chart.kiv"), nullptr, nullptr));
    // One set, not two: the template's parameters take the place of the project's own and are not
    // added to them.
    ASSERT_EQ(back->GetRenderParamsCount(), 1);
    EXPECT_EQ(back->GetRenderParamsAt(0)->GetTitle(), QStringLiteral("shipped"));
    EXPECT_NE(back->FindLayerByTitle(QStringLiteral("道路")), nullptr);
    EXPECT_EQ(back->GetCurLayer()->GetTitle(), QStringLiteral("Dummy"));
}

TEST_F(AdminToolsTest, WithoutATemplateItAsksAndOnNoWritesNothing)
{
    ASSERT_TRUE(WriteProject(folder_ + QStringLiteral("alone.qem"), "own", "道路"));
    Chooser chooser;
    chooser.one = folder_ + QStringLiteral("alone.qem");
    {
        // The block ends this answerer before the next one starts. Two at once would race to press
        // No and Yes on the same box.
        BoxAnswers boxes(QMessageBox::No);
        AdminConvertProjects();
        EXPECT_EQ(
            boxes.texts,
            QStringList{QStringLiteral("テンプレートプロジェクトがありません、このまま強行しますか？")});
    }
    EXPECT_FALSE(QFile::exists(folder_ + QStringLiteral("alone.kiv")));
    {
        BoxAnswers boxes(QMessageBox::Yes);
        AdminConvertProjects();
    }
    std::unique_ptr<QemMgr> back = QemMgr::CreateNew();
    ASSERT_TRUE(back->Load(folder_ + QStringLiteral("alone.kiv"), nullptr, nullptr));
    // With no template applied the project keeps its own parameters.
    EXPECT_EQ(back->GetRenderParamsAt(0)->GetTitle(), QStringLiteral("own"));
    // An unreadable project is named; nothing chosen, nothing asked.
    ASSERT_TRUE(WriteBytes(folder_ + QStringLiteral("bad.qem"), "not a project"));
    chooser.one = folder_ + QStringLiteral("bad.qem");
    {
        BoxAnswers boxes(QMessageBox::Ok);
        AdminConvertProjects();
        EXPECT_EQ(boxes.texts, QStringList{folder_ + QStringLiteral("bad.qem を読み出せません")});
    }
    EXPECT_FALSE(QFile::exists(folder_ + QStringLiteral("bad.kiv")));
    // An empty answer means that the user cancelled, and the command must return before it loads
    // or asks anything.
    chooser.one.clear();
    BoxAnswers none(QMessageBox::Ok);
    AdminConvertProjects();
    EXPECT_TRUE(none.texts.isEmpty());
}

TEST_F(AdminToolsTest, DrawingParametersAndRastersGetTheirShippedNames)
{
    // Drawing parameters: a good file and a damaged one, skipped silently.
    RenderParams params;
    params.SetTitle(QStringLiteral("海図"));
    ASSERT_TRUE(params.SaveAs(folder_ + QStringLiteral("style.qmp"), nullptr, nullptr));
    ASSERT_TRUE(WriteBytes(folder_ + QStringLiteral("broken.qmp"), "garbage"));
    Chooser chooser;
    chooser.many = {folder_ + QStringLiteral("style.qmp"), folder_ + QStringLiteral("broken.qmp")};
    // Serves both halves of the test. It would close any box that came up, and the last line
    // checks that none did.
    BoxAnswers boxes(QMessageBox::Ok);
    AdminConvertDrawingParams();
    // The default extension is that of the output, the pattern that of the input.
    EXPECT_EQ(chooser.asked.value(0), QStringLiteral("many kvd qmp|*.qmp|| 4"));
    RenderParams back;
    ASSERT_TRUE(back.Load(folder_ + QStringLiteral("style.kvd"), nullptr, nullptr));
    EXPECT_EQ(back.GetTitle(), QStringLiteral("海図"));
    EXPECT_FALSE(QFile::exists(folder_ + QStringLiteral("broken.kvd")));

    // Rasters: the image's binary form in, the same image out.
    QemImage image;
    // Five pixels of 8 bits take 5 bytes, and DIB rows are padded to a multiple of 4, so each row
    // has 8 bytes and three rows have 24.
    ASSERT_TRUE(image.Create(5, 3, 8, 256, nullptr, 0));
    // The pixels are the last 24 bytes of the block, so counting back from its end skips the
    // header and the palette whatever their size.
    uint8_t* pixels = reinterpret_cast<uint8_t*>(image.GetDib()) + image.GetDibSize() - 8 * 3;
    // The largest value is 23 * 7 = 161, which fits in a byte, so all 24 bytes differ and a
    // shifted or swapped row would show.
    for (int i = 0; i < 8 * 3; ++i) pixels[i] = uint8_t(i * 7);
    {
        std::unique_ptr<ZuFile> f = ZuFile::CreateDefault(folder_ + QStringLiteral("sheet.rez"));
        ASSERT_TRUE(f && image.WriteBinary(f.get(), nullptr, nullptr));
        f->Close();
    }
    // Four bytes only: the file loads into memory, but no raster can be read from it.
    ASSERT_TRUE(WriteBytes(folder_ + QStringLiteral("torn.rez"), "RIFF"));
    // Drops the question about the drawing parameters, so entry 0 is the one about the rasters.
    chooser.asked.clear();
    chooser.many = {folder_ + QStringLiteral("torn.rez"), folder_ + QStringLiteral("sheet.rez")};
    AdminConvertRasters();
    EXPECT_EQ(chooser.asked.value(0), QStringLiteral("many kvi rez|*.rez|| 4"));
    std::unique_ptr<CFile> memory = ZuFile::LoadToMemory(folder_ + QStringLiteral("sheet.kvi"));
    ASSERT_NE(memory, nullptr);
    QemImage read;
    ASSERT_TRUE(read.ReadBinary(memory.get(), nullptr, nullptr));
    // The sizes are compared first, because the memcmp below reads that many bytes from both
    // blocks.
    ASSERT_EQ(read.GetDibSize(), image.GetDibSize());
    EXPECT_EQ(std::memcmp(read.GetDib(), image.GetDib(), size_t(image.GetDibSize())), 0);
    EXPECT_FALSE(QFile::exists(folder_ + QStringLiteral("torn.kvi")));
    EXPECT_TRUE(boxes.texts.isEmpty());
}

// The tool works from the end of the list: c is rewritten, b stops the run and a is not reached.
// Each of the two commands goes through the same course.
TEST_F(AdminToolsTest, LayersAreRewrittenFromTheLastChosenAndStopAtAnUnreadableOne)
{
    const QString a = folder_ + QStringLiteral("a.nav"), b = folder_ + QStringLiteral("b.nav"),
                  c = folder_ + QStringLiteral("c.nav");
    ASSERT_TRUE(WriteLayer(a, QStringLiteral("一")));
    ASSERT_TRUE(WriteBytes(b, "NAV but not a layer"));
    ASSERT_TRUE(WriteLayer(c, QStringLiteral("三")));
    // Taken once, ahead of both rounds, since neither may touch this file.
    const QByteArray aBytes = Bytes(a);
    const ino_t aInode = Inode(a);
    for (bool engine : {false, true}) {
        Chooser chooser;
        chooser.many = {a, b, c};
        BoxAnswers boxes(QMessageBox::Ok);
        // Taken anew in each round, because the round before has already replaced the file. The
        // temporary exists beside the old file while it is written, so the two cannot share a
        // number.
        const ino_t before = Inode(c);
        if (engine)
            AdminRewriteLayersForEngine();
        else
            AdminRewriteLayers();
        EXPECT_EQ(chooser.asked, QStringList{QStringLiteral("many nav nav|*.nav|| 4")});
        // Exactly one box, naming the file that stopped the run.
        EXPECT_EQ(boxes.texts, QStringList{b + QStringLiteral(" を読み出せません")}) << engine;
        // The third was replaced by a new file that reads back the same.
        EXPECT_NE(Inode(c), before) << engine;
        std::unique_ptr<QemLayer> third = ReadLayer(c);
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(third->GetTitle(), QStringLiteral("三"));
        EXPECT_EQ(third->GetSortKey(), 42);
        // The first was never reached, the second left as it was.
        EXPECT_EQ(Inode(a), aInode);
        EXPECT_EQ(Bytes(a), aBytes);
        EXPECT_EQ(Bytes(b), QByteArray("NAV but not a layer"));
        EXPECT_TRUE(Leftovers(dir_.path()).isEmpty()) << Leftovers(dir_.path()).join(u' ').toStdString();
        // The program's name is back in the headers written after it.
        EXPECT_EQ(QemFileHeader::AppIdentifier(), QStringLiteral("KIV2")) << engine;
    }
}

TEST_F(AdminToolsTest, ASavedCopyLeavesTheProjectBoundToItsOwnFile)
{
    QemMgr project(150);
    // Only the name is set. No file exists under it, which is enough since the test is about the
    // binding.
    project.SetPathName(folder_ + QStringLiteral("own.qem"));
    Chooser chooser;
    chooser.one = folder_ + QStringLiteral("copy.qem");
    AdminSaveProjectAs(&project);
    EXPECT_TRUE(QFile::exists(folder_ + QStringLiteral("copy.qem")));
    // Holds although the save has just written to the other path.
    EXPECT_EQ(project.GetPathName(), folder_ + QStringLiteral("own.qem"));
    EXPECT_EQ(chooser.asked, QStringList{QStringLiteral("1 qem qem-atlas|*.qem|| 4")});
}

TEST(AdminOutputStem, FolderAndNameWithoutTheExtension)
{
    // Covers a plain name, a name with two dots, a dot in the folder, a relative folder and a bare
    // name. The last must not gain a "./" in front.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/data/chart.qem", "/data/chart"},
        {"/data/a.b.nav", "/data/a.b"},
        {"/data.d/noext", "/data.d/noext"},
        {"rel/x.rez", "rel/x"},
        {"x.qmp", "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdminOutputStem(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

}  // namespace
