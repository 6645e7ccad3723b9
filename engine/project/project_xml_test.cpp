// The project's XML form: the frame's element order and conditions as
// xmllint reads them, a binary -> XML -> binary round trip judged by the
// independent decoder of the binary form, the folder trees, the current
// display mode, the script in both forms (python's xml.etree reads the
// plain one), print layouts and background projects read back, the
// nesting limits, the refused save and damaged documents.

#include <cstring>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/base/net_connect_params.h"
#include "engine/base/qem_class_registry.h"
#include "engine/base/testing/run_tool.h"
#include "engine/db/qem_db.h"
#include "engine/project/qem_mgr_file_state.h"
#include "engine/project/qem_picture.h"
#include "engine/project/qem_print_layout.h"
#include "engine/project/qem_qshape.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_binary_codec.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

using project_testing::NewLayer;
using project_testing::Titles;

inline void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Stands in for the classes above this library (images, elevation
// projects, networks): one value, in binary and in its own element.
class StandIn : public QemBase {
public:
    explicit StandIn(const char* element) : element_(QString::fromLatin1(element)) {}
    int ReadBinary(CFile* file, int*, ZuProgress*) override
    {
        char head[4];
        if (file->Read(head, 4) != 4 || memcmp(head, "STD1", 4) != 0 || file->Read(&value, 4) != 4) return 0;
        return 1;
    }
    int WriteBinary(CFile* file, int*, ZuProgress*) override
    {
        file->Write("STD1", 4);
        file->Write(&value, 4);
        return 1;
    }
    int WriteXml(ZuXmlWriter* w, int level, ZuProgress*) override
    {
        w->Printf(level, u"<%s>", element_);
        w->Printf(level + 1, u"<Value>%d</Value>", value);
        w->Printf(level, u"</%s>", element_);
        return 1;
    }
    int ReadXmlElement(ZuXmlElement* e, QemBaseParser*) override
    {
        if (e->GetName() == u"Value") value = ZuXml::ElementInt(e);
        return 1;
    }
    int32_t value = 0;

private:
    QString element_;
};

class StandInLayout : public QemPrintLayout {
public:
    void CopyLayout(const QemPrintLayout& other) override
    {
        value = static_cast<const StandInLayout&>(other).value;
        SetTitle(other.GetTitle());
    }
    int ReadBinary(CFile* file, int*, ZuProgress*) override { return file->Read(&value, 4) == 4; }
    int WriteBinary(CFile* file, int*, ZuProgress*) override
    {
        file->Write(&value, 4);
        return 1;
    }
    int WriteXml(ZuXmlWriter* w, int level, ZuProgress*) override
    {
        w->Printf(level, u"<QemPrintInfo>");
        w->Printf(level + 1, u"<Title>%s</Title>", ZuXml::Escape(GetTitle(), true));
        w->Printf(level + 1, u"<Value>%d</Value>", value);
        w->Printf(level, u"</QemPrintInfo>");
        return 1;
    }
    int ReadXmlElement(ZuXmlElement* e, QemBaseParser*) override
    {
        if (e->GetName() == u"Value") value = ZuXml::ElementInt(e);
        if (e->GetName() == u"Title") SetTitle(ZuXml::ElementString(e));
        return 1;
    }
    int32_t value = 0;
};

// Registers the stand-ins (or makers that make nothing, which stand for
// classes not installed).
void Install(bool on)
{
    const auto reg = [on](const char* name, const char* element) {
        QemClassRegistry::Register(S(name), 1, [on, element]() -> std::unique_ptr<QemBase> {
            if (!on) return nullptr;
            return std::make_unique<StandIn>(element);
        });
    };
    reg("QemImage", "QemImage");
    reg("QemHMeshMgr", "QemHMeshProject");
    reg("QemTin", "QemTin");
    QemClassRegistry::Register(S("QemPrintInfo"), 1, [on]() -> std::unique_ptr<QemBase> {
        if (!on) return nullptr;
        return std::make_unique<StandInLayout>();
    });
}

class ProjectXmlTest : public ProjectTest {
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        Install(true);
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override
    {
        Install(false);
        ProjectTest::TearDown();
    }
    QString Path(const char* name) const { return dir_.filePath(S(name)); }
    QTemporaryDir dir_;
};

QString XPath(const QString& file, const QString& expr)
{
    return QemTesting::RunTool(S("xmllint"), {S("--xpath"), expr, file}).trimmed();
}

int Lint(const QString& file)
{
    int code = -1;
    QemTesting::RunTool(S("xmllint"), {S("--noout"), file}, &code);
    return code;
}

// The names of the project element's children in order.
QStringList ChildNames(const QString& file, const QString& parent = S("/QemProject"))
{
    QStringList out;
    const int n = XPath(file, S("count(%1/*)").arg(parent)).toInt();
    for (int i = 1; i <= n; ++i) out << XPath(file, S("name(%1/*[%2])").arg(parent).arg(i));
    return out;
}

StandIn* As(QemBase* object) { return dynamic_cast<StandIn*>(object); }

// A project of every child kind both forms hold.
std::unique_ptr<QemMgr> MakeProject()
{
    auto p = std::make_unique<QemMgr>(1);
    p->SetTitle(S("Seto & \"Inland\" <Sea>"));
    p->SetMemo(S("memo テキスト\nline two"));
    p->AddLayer(NewLayer(S("Coast")));
    auto* sea = new QemFolder<QemLayer>(0);
    sea->SetTitle(S("Sea"));
    p->GetLayerFolder()->AddFolder(sea);
    sea->Add(NewLayer(S("Depth")));
    auto* deep = new QemFolder<QemLayer>(0);
    deep->SetTitle(S("Deep"));
    sea->AddFolder(deep);
    deep->Add(NewLayer(S("Trench")));
    sea->Add(NewLayer(S("Shoal")));
    p->SetCurLayer(2, 1);

    auto* ports = new QemDb;
    ports->SetTitle(S("Ports"));
    p->GetDbFolder()->Add(ports);
    auto* harbour = new QemFolder<QemDb>(0);
    harbour->SetTitle(S("Harbour"));
    p->GetDbFolder()->AddFolder(harbour);
    auto* tide = new QemDb;
    tide->SetTitle(S("Tide"));
    harbour->Add(tide);

    auto* night = new RenderParams;
    night->SetTitle(S("Night"));
    p->AddRenderParams(night);
    p->GetDispMode()->SetTitle(S("Now"));
    for (const char* t : {"Day", "Dusk"}) {
        auto* mode = new QemDispMode;
        mode->SetTitle(S(t));
        p->AddDispMode(mode, 0);
    }
    auto image = std::make_unique<StandIn>("QemImage");
    image->value = 11;
    p->SetIndexImage(std::move(image));
    auto mesh = std::make_unique<StandIn>("QemHMeshProject");
    mesh->value = 15;
    p->SetHMeshMgr(std::move(mesh));
    auto tin = std::make_unique<StandIn>("QemTin");
    tin->value = 17;
    p->SetTin(std::move(tin));
    auto* shapes = new QemQShape;
    auto line = std::make_unique<QShapeV>();
    line->Type = 1;
    line->Points.SetAtGrow(0, _FPOINT{1, 2});
    line->Points.SetAtGrow(1, _FPOINT{3, 4});
    shapes->AddShape(std::move(line));
    p->SetQShape(shapes);
    auto* bar = new QemPicture;
    bar->Type = QemPicture::kScaleBar;
    bar->SetTitle(S("Scale"));
    p->AddPicture(bar);
    auto* area = new QemMgr(1);
    area->SetTitle(S("Index"));
    area->AddLayer(NewLayer(S("Grid")));
    p->SetAreaMap(area);
    const QString script = S("Sub OnOpen()\n  x = \"]]>\" ' 港\nEnd Sub");
    p->SetScript(&script, 0);
    if (QemFolder<QemPrintLayout>* layouts = p->GetPrintInfoFolder()) {
        auto* a4 = new StandInLayout;
        a4->SetTitle(S("A4"));
        a4->value = 4;
        layouts->Add(a4);
    }
    return p;
}

QByteArray Binary(QemMgr& p)
{
    ZuMemFile f;
    EXPECT_EQ(p._Write(&f, nullptr, nullptr, 0xFFFFFFFF), 1);
    return QByteArray(reinterpret_cast<const char*>(f.GetBuffer()), static_cast<qsizetype>(f.GetLength()));
}

// The binary decoder's lines, positions left out.
QStringList Dump(const QByteArray& bytes, const QString& path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return {S("not written")};
    out.close();
    QProcess python;
    KivTesting::StartJudge(python, S("python3"), {S(KIV_TESTDATA "/project_dump.py"), path, S("0")});
    if (!python.waitForFinished(30000)) return {S("python3 did not finish")};
    QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n');
    if (python.exitCode() != 0) lines << S("failed: ") + QString::fromUtf8(python.readAllStandardError());
    for (QString& line : lines) line.remove(QRegularExpression(S(" at -?\\d+")));
    return lines;
}

}  // namespace

TEST_F(ProjectXmlTest, ElementOrderAndContentAsXmllintReadsThem)
{
    auto p = MakeProject();
    auto* bk = new QemMgr(1);
    const QString bkPath = Path("bk.qem");
    bk->AddLayer(NewLayer(S("Land")));
    ASSERT_EQ(bk->Save(bkPath, nullptr, 0, nullptr, nullptr), 1);
    bk->SetPathName(&bkPath);
    p->AddBkProject(bk);
    const QString file = Path("all.qemex");
    int code = 0;
    ASSERT_EQ(p->Save(file, nullptr, 0, &code, nullptr), 1) << code;
    ASSERT_EQ(Lint(file), 0);
    EXPECT_EQ(ChildNames(file), (QStringList{S("QemEx"),           S("Title"),           S("Memo"),
                                             S("QemLayers"),       S("RootLayerFolder"), S("QemDbs"),
                                             S("RootDbFolder"),    S("QemRenderParams"), S("QemDispModes"),
                                             S("SystemPalette"),   S("SystemEnvParams"), S("IndexMap"),
                                             S("QemHMeshProject"), S("QemPictures"),     S("QemTin"),
                                             S("QemPrintInfos"),   S("ProjectScript"),   S("AreaMap"),
                                             S("QemQShape"),       S("BkProjects")}));
    EXPECT_EQ(XPath(file, S("string(/QemProject/Title)")), S("Seto & \"Inland\" <Sea>"));
    EXPECT_EQ(XPath(file, S("string(/QemProject/QemLayers/@CurLayerPos)")), S("2"));
    EXPECT_EQ(XPath(file, S("count(/QemProject/QemLayers/QemLayer)")), S("4"));
    // Depth-first: a folder's own layers before its sub-folders'.
    EXPECT_EQ(XPath(file, S("string(/QemProject/RootLayerFolder/LayerFolder/@Items)")), S("2"));
    EXPECT_EQ(XPath(file, S("string(/QemProject/RootLayerFolder/LayerFolder/@Childs)")), S("1"));
    EXPECT_EQ(XPath(file, S("string(/QemProject/RootLayerFolder/LayerFolder/LayerItem[2])")), S("Shoal"));
    EXPECT_EQ(XPath(file, S("string(/QemProject/RootDbFolder/DbFolder/@Title)")), S("Harbour"));
    // The current display mode first.
    EXPECT_EQ(XPath(file, S("count(/QemProject/QemDispModes/QemDispMode)")), S("3"));
    EXPECT_EQ(XPath(file, S("string(/QemProject/AreaMap/QemProject/Title)")), S("Index"));
    EXPECT_EQ(XPath(file, S("string(/QemProject/QemPrintInfos/QemPrintInfo/Title)")), S("A4"));
    EXPECT_EQ(XPath(file, S("string(/QemProject/BkProjects/BkProject/FilePath)")), bkPath);
    EXPECT_EQ(XPath(file, S("string(/QemProject/BkProjects/BkProject/Status)")), S("1"));
    EXPECT_EQ(XPath(file, S("count(/QemProject/BkProjects/BkProject/BkProjectDispModes/QemDispMode)")),
              S("1"));
    EXPECT_EQ(XPath(file, S("string(/QemProject/ProjectScript/Script/@Encode)")), S("0"));
    EXPECT_EQ(XPath(file, S("count(//QemEx)")), S("1"));

    // An empty project writes only the blocks without a condition.
    QemMgr empty(1);
    const QString bare = Path("empty.qemex");
    ASSERT_EQ(empty.SaveXmlFile(bare, nullptr, nullptr, 0), 1);
    ASSERT_EQ(Lint(bare), 0);
    EXPECT_EQ(ChildNames(bare),
              (QStringList{S("QemEx"), S("Title"), S("Memo"), S("QemLayers"), S("RootLayerFolder"),
                           S("QemDbs"), S("RootDbFolder"), S("QemRenderParams"), S("QemDispModes"),
                           S("SystemPalette"), S("SystemEnvParams")}));
    EXPECT_EQ(XPath(bare, S("string(/QemProject/QemLayers/@CurLayerPos)")), S("-1"));
}

TEST_F(ProjectXmlTest, ReadBackEveryChildAndNothingModified)
{
    auto p = MakeProject();
    auto* bk = new QemMgr(1);
    const QString bkPath = Path("bk.qem");
    bk->SetTitle(S("Land"));
    bk->AddLayer(NewLayer(S("Land")));
    auto* view = new QemDispMode;
    view->SetTitle(S("Plain"));
    bk->AddDispMode(view, 0);
    ASSERT_EQ(bk->Save(bkPath, nullptr, 0, nullptr, nullptr), 1);
    bk->SetPathName(&bkPath);
    bk->SetVisible(0);
    p->AddBkProject(bk);
    const QString file = Path("all.qemex");
    ASSERT_EQ(p->Save(file, nullptr, 0, nullptr, nullptr), 1);

    QemMgr q(1);
    ASSERT_EQ(q.Load(file, nullptr, nullptr), 1);
    EXPECT_EQ(q.GetTitle(), p->GetTitle());
    EXPECT_EQ(q.GetMemo(), p->GetMemo());
    EXPECT_EQ(Titles(q.GetLayerFolder()), (QStringList{S("Coast"), S("Depth"), S("Shoal"), S("Trench")}));
    ASSERT_EQ(q.GetLayerFolder()->GetChildCount(), 1);
    QemFolder<QemLayer>* sea = q.GetLayerFolder()->GetChildFolder(0, 1);
    EXPECT_EQ(sea->GetTitle(), S("Sea"));
    ASSERT_EQ(sea->GetChildCount(), 1);
    EXPECT_EQ(sea->GetChildFolder(0, 1)->GetTitle(), S("Deep"));
    EXPECT_EQ(sea->GetChildFolder(0, 1)->Items().size(), 1u);
    EXPECT_EQ(q.GetCurLayer()->GetTitle(), S("Shoal"));
    EXPECT_EQ(q.GetDbFolder()->GetChildFolder(0, 1)->GetTitle(), S("Harbour"));
    EXPECT_EQ(q.GetDbFolder()->GetChildFolder(0, 1)->Items().at(0)->GetTitle(), S("Tide"));
    ASSERT_EQ(q.GetRenderParamsCount(), 1);
    EXPECT_EQ(q.GetRenderParamsAt(0)->GetTitle(), S("Night"));
    // The first display mode written is the current one, not kept in the folder.
    EXPECT_EQ(q.GetDispMode()->GetTitle(), S("Now"));
    ASSERT_EQ(q.GetDispModeCount(), 2);
    EXPECT_EQ(q.GetDispModeAt(0)->GetTitle(), S("Day"));
    ASSERT_NE(As(q.GetIndexImage()), nullptr);
    EXPECT_EQ(As(q.GetIndexImage())->value, 11);
    ASSERT_NE(As(q.GetHMeshMgr()), nullptr);
    EXPECT_EQ(As(q.GetHMeshMgr())->value, 15);
    ASSERT_NE(As(q.GetTin()), nullptr);
    EXPECT_EQ(As(q.GetTin())->value, 17);
    EXPECT_EQ(q.GetQShape()->GetCount(), 1);
    ASSERT_EQ(q.GetPictureCount(), 1);
    EXPECT_EQ(q.GetPicture(0, 1)->GetTitle(), S("Scale"));
    ASSERT_NE(q.GetAreaMap(), nullptr);
    EXPECT_EQ(q.GetAreaMap()->GetTitle(), S("Index"));
    EXPECT_EQ(Titles(q.GetAreaMap()->GetLayerFolder()), QStringList{S("Grid")});
    EXPECT_EQ(q.GetScript(), p->GetScript());
    // Print layouts and background projects come back.
    ASSERT_NE(q.GetPrintInfoFolder(), nullptr);
    ASSERT_EQ(q.GetPrintInfoFolder()->GetCount(9999), 1);
    EXPECT_EQ(static_cast<StandInLayout*>(q.GetPrintInfoFolder()->GetFirst())->value, 4);
    EXPECT_EQ(q.GetPrintInfoFolder()->GetFirst()->GetTitle(), S("A4"));
    ASSERT_EQ(q.GetBkProjectCount(), 1);
    QemMgr* back = q.GetBkProject(0);
    EXPECT_EQ(back->GetPathName(), bkPath);
    EXPECT_EQ(Titles(back->GetLayerFolder()), QStringList{S("Land")});
    EXPECT_FALSE(back->IsVisible());
    EXPECT_EQ(back->GetDispModeCount(), 1);
    EXPECT_EQ(back->GetDispModeAt(0)->GetTitle(), S("Plain"));
    EXPECT_FALSE(q.IsModified());
}

TEST_F(ProjectXmlTest, BinaryThroughXmlAndBackMatchesSectionBySection)
{
    auto p = MakeProject();
    const QString file = Path("trip.qemex");
    ASSERT_EQ(p->Save(file, nullptr, 0, nullptr, nullptr), 1);
    QemMgr q(1);
    ASSERT_EQ(q.Load(file, nullptr, nullptr), 1);
    const QStringList before = Dump(Binary(*p), Path("a.qem"));
    const QStringList after = Dump(Binary(q), Path("b.qem"));
    ASSERT_GT(before.size(), 10);
    for (qsizetype i = 0; i < std::max(before.size(), after.size()); ++i)
        EXPECT_EQ(before.value(i), after.value(i)) << i;
}

TEST_F(ProjectXmlTest, WriterOptionsLeaveOutTheirBlocksOnly)
{
    auto p = MakeProject();
    struct Case {
        int flags;
        const char* missing;
    } cases[] = {{0x100, "QemRenderParams"}, {0x200, "QemDispModes"}, {0x400, "SystemPalette"}};
    const QStringList all = ChildNames([&] {
        const QString f = Path("all.qemex");
        EXPECT_EQ(p->SaveXmlFile(f, nullptr, nullptr, 0), 1);
        return f;
    }());
    for (const Case& c : cases) {
        const QString f = Path("opt.qemex");
        ASSERT_EQ(p->SaveXmlFile(f, nullptr, nullptr, c.flags), 1);
        ASSERT_EQ(Lint(f), 0);
        QStringList expected = all;
        expected.removeAll(S(c.missing));
        EXPECT_EQ(ChildNames(f), expected) << c.missing;
    }
}

TEST_F(ProjectXmlTest, ScriptInBothForms)
{
    const QString text = S("Sub OnOpen()\r\n  s = \"]]>\" & \"]]\" ' 航路\r\nEnd Sub");
    for (int encode : {0, 1}) {
        QemMgr p(1);
        p.SetScript(&text, encode);
        const QString file = Path("script.qemex");
        ASSERT_EQ(p.SaveXmlFile(file, nullptr, nullptr, 0), 1);
        ASSERT_EQ(Lint(file), 0) << encode;
        QemMgr q(1);
        ASSERT_EQ(q.Load(file, nullptr, nullptr), 1);
        EXPECT_EQ(q.GetScript(), text) << encode;
        // The flag is the project's own, not the file's.
        EXPECT_EQ(q.GetScriptScrambled(), 0);
        // An independent XML reader finds the plain script as it was; the
        // encoded one as lines of 40 letters that are not the text.
        QProcess python;
        KivTesting::StartJudge(python, S("python3"),
                               {S("-c"),
                                S("import sys, xml.etree.ElementTree as E\n"
                                  "t = E.parse(sys.argv[1]).find('ProjectScript/Script').text\n"
                                  "sys.stdout.buffer.write(t.strip('\\r\\n ').encode('utf-8'))"),
                                file});
        ASSERT_TRUE(python.waitForFinished(30000));
        const QString seen = QString::fromUtf8(python.readAllStandardOutput());
        if (encode == 0) {
            // XML readers take CR LF as LF; the writer's "\]\]" stands for "]]".
            EXPECT_EQ(QString(seen).replace(S("\\]\\]"), S("]]")), QString(text).remove(u'\r'));
        } else {
            const QStringList lines = seen.split(S("\n"), Qt::SkipEmptyParts);
            ASSERT_GE(lines.size(), 2);
            EXPECT_EQ(lines.first().trimmed().size(), 40);
            EXPECT_FALSE(seen.contains(S("OnOpen")));
            // The letters are the codec's: compressed and scrambled with the key.
            ZuBinaryCodec codec;
            codec.compress = 1;
            codec.SetKey(QemProjectIo::XmlScriptKey());
            const QByteArray bytes = codec.Decode(seen);
            EXPECT_EQ(bytes.size(), text.size() * 2);
        }
    }
}

TEST_F(ProjectXmlTest, FolderCountsShortOfTheLayersKeepTheRestInTheRoot)
{
    const QString file = Path("short.qemex");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QemProject><Title>T</Title>"
        "<QemLayers CurLayerPos=\"9\"><QemLayer><Title>A</Title></QemLayer><QemLayer><Title>B</Title>"
        "</QemLayer><QemLayer><Title>C</Title></QemLayer></QemLayers>"
        "<RootLayerFolder Title=\"R\" Items=\"0\" Childs=\"1\"><LayerFolder Title=\"S &amp; T\" Items=\"1\" "
        "Childs=\"0\"><LayerItem Index=\"0\">A</LayerItem></LayerFolder></RootLayerFolder>"
        "<QemDispModes/></QemProject>\n");
    f.close();
    QemMgr q(1);
    ASSERT_EQ(q.Load(file, nullptr, nullptr), 1);
    EXPECT_EQ(Titles(q.GetLayerFolder()), (QStringList{S("B"), S("C"), S("A")}));
    ASSERT_EQ(q.GetLayerFolder()->GetChildCount(), 1);
    EXPECT_EQ(q.GetLayerFolder()->GetChildFolder(0, 1)->GetTitle(), S("S & T"));
    EXPECT_EQ(q.GetLayerFolder()->GetChildFolder(0, 1)->Items().at(0)->GetTitle(), S("A"));
    EXPECT_EQ(q.GetLayerCount(), 3);
    EXPECT_FALSE(q.IsModified());
}

TEST_F(ProjectXmlTest, PicturesAndAreaMapsNestFiveDeep)
{
    // Seven projects, each holding the next as its area map.
    auto top = std::make_unique<QemMgr>(1);
    QemMgr* at = top.get();
    for (int i = 0; i < 7; ++i) {
        auto* inner = new QemMgr(1);
        inner->SetTitle(QString::number(i));
        at->SetAreaMap(inner);
        at = inner;
    }
    const QString file = Path("nest.qemex");
    ASSERT_EQ(top->SaveXmlFile(file, nullptr, nullptr, 0), 1);
    ASSERT_EQ(Lint(file), 0);
    EXPECT_EQ(XPath(file, S("count(//AreaMap)")), S("5"));
    EXPECT_EQ(QemProjectIo::AreaMapWriteDepth(), 0);
    EXPECT_EQ(QemProjectIo::XmlPictureWriteDepth(), 0);
    // Pictures of pictures: a block inside a picture's project inside a
    // picture, down to five open blocks.
    auto chain = std::make_unique<QemMgr>(1);
    at = chain.get();
    for (int i = 0; i < 7; ++i) {
        auto* inner = new QemMgr(1);
        auto* picture = new QemPicture;
        picture->SetBkProject(inner, QemPicture::kContent);
        at->AddPicture(picture);
        at = inner;
    }
    const QString pictures = Path("pictures.qemex");
    ASSERT_EQ(chain->SaveXmlFile(pictures, nullptr, nullptr, 0), 1);
    ASSERT_EQ(Lint(pictures), 0);
    EXPECT_EQ(XPath(pictures, S("count(//QemPictures)")), S("5"));
    QemMgr back(1);
    ASSERT_EQ(back.Load(pictures, nullptr, nullptr), 1);
    EXPECT_EQ(back.GetPictureCount(), 1);
}

TEST_F(ProjectXmlTest, CarriedElevationOrNetworkIsRefusedAndLeftOutPartsAreNamed)
{
    for (int section : {15, 17}) {
        QemMgr p(1);
        p.AddLayer(NewLayer(S("Coast")));
        QemRawSection raw;
        raw.Count = 1;
        raw.Data = QByteArray("carried");
        p.GetRawSections()[section] = raw;
        int code = 0;
        const QString file = Path("refused.qemex");
        EXPECT_EQ(p.Save(file, nullptr, 0, &code, nullptr), 0) << section;
        EXPECT_EQ(code, 103) << section;
        EXPECT_FALSE(QFile::exists(file));
        // The binary form keeps it.
        EXPECT_EQ(p.Save(Path("kept.qem"), nullptr, 0, &code, nullptr), 1);
    }
    QemMgr p(1);
    EXPECT_TRUE(p.GetXmlLeftOut().isEmpty());
    p.GetNetConnectParams(1)->serviceAddress = S("https://example.invalid/svc");
    QemRawSection raw;
    raw.Count = 1;
    raw.Data = QByteArray("x");
    p.GetRawSections()[45] = raw;
    p.GetRawSections()[39] = raw;
    EXPECT_EQ(p.GetXmlLeftOut(),
              (QStringList{S("KML drawing layers"), S("WMS layers"), S("connection parameters")}));
}

TEST_F(ProjectXmlTest, BackgroundCredentialsAreReadButNeverWritten)
{
    // An older file's encoded user and password: read into the source's
    // parameters (no transport is installed, so nothing is fetched).
    const auto encode = [](const QString& text, const QString& key) {
        QByteArray bytes(text.size() * 2, 0);
        std::memcpy(bytes.data(), text.utf16(), bytes.size());
        ZuBinaryCodec codec;
        codec.SetKey(key);
        return codec.Encode(bytes.constData(), static_cast<int>(bytes.size()), 0);
    };
    const QString user = encode(S("sailor"), QemProjectIo::XmlLoginKey10());
    const QString password =
        encode(encode(S("s3cret"), QemProjectIo::XmlLoginKey5()), QemProjectIo::XmlLoginKey10());
    const QString file = Path("old.qemex");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        (S("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QemProject><BkProjects><BkProject><Status>1</Status>"
           "<HttpConnect Url=\"https://example.invalid/svc/a.ashx\" UserName=\"%1\" Password=\"%2\" "
           "HttpOrgPath=\"maps/base.qem\" /><BkProjectDispModes/></BkProject></BkProjects></QemProject>\n")
             .arg(user, password))
            .toUtf8());
    f.close();
    QemMgr q(1);
    ASSERT_EQ(q.Load(file, nullptr, nullptr), 1);
    ASSERT_EQ(q.GetBkProjectCount(), 1);
    QemMgr* bk = q.GetBkProject(0);
    ASSERT_TRUE(bk->HasNetConnectParams());
    const NetConnectParams* source = bk->GetNetConnectParams(0);
    EXPECT_EQ(source->serviceAddress, S("https://example.invalid/svc/a.ashx"));
    EXPECT_EQ(source->user, S("sailor"));
    EXPECT_EQ(source->password, S("s3cret"));
    EXPECT_EQ(source->referencePath, S("maps/base.qem"));

    const QString again = Path("again.qemex");
    ASSERT_EQ(q.SaveXmlFile(again, nullptr, nullptr, 0), 1);
    EXPECT_EQ(XPath(again, S("string(//HttpConnect/@Url)")), S("https://example.invalid/svc/a.ashx"));
    EXPECT_EQ(XPath(again, S("string(//HttpConnect/@HttpOrgPath)")), S("maps/base.qem"));
    EXPECT_EQ(XPath(again, S("string(//HttpConnect/@UserName)")), QString());
    EXPECT_EQ(XPath(again, S("string(//HttpConnect/@Password)")), QString());
}

TEST_F(ProjectXmlTest, ElementsOfClassesNotInstalledAreSkippedNotTakenForTheProjects)
{
    Install(false);
    const QString file = Path("foreign.qemex");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QemProject><Title>T</Title>"
        "<QemHMeshProject><Title>mesh</Title><QemLayer/></QemHMeshProject>"
        "<QemTin><QemDb/></QemTin><IndexMap><QemImage/></IndexMap>"
        "<QemPrintInfos><QemPrintInfo><Title>P</Title></QemPrintInfo></QemPrintInfos>"
        "<QemLayers CurLayerPos=\"0\"></QemLayers></QemProject>\n");
    f.close();
    QemMgr q(1);
    ASSERT_EQ(q.Load(file, nullptr, nullptr), 1);
    EXPECT_EQ(q.GetTitle(), S("T"));
    EXPECT_EQ(q.GetLayerCount(), 0);
    EXPECT_EQ(q.GetDbCount(), 0);
    EXPECT_EQ(q.GetHMeshMgr(), nullptr);
    EXPECT_EQ(q.GetTin(), nullptr);
    EXPECT_EQ(q.GetIndexImage(), nullptr);
}

TEST_F(ProjectXmlTest, DamagedDocumentsNeverCrash)
{
    auto p = MakeProject();
    const QString file = Path("good.qemex");
    ASSERT_EQ(p->SaveXmlFile(file, nullptr, nullptr, 0), 1);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray good = in.readAll();
    in.close();
    const QString bad = Path("bad.qemex");
    // A cut document fails with a code and leaves nothing of it behind.
    for (int cut : {10, 200, 700, static_cast<int>(good.size()) / 2, static_cast<int>(good.size()) - 5}) {
        SCOPED_TRACE(cut);
        QFile out(bad);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(good.left(cut));
        out.close();
        QemMgr q(1);
        int code = 0;
        EXPECT_EQ(q.Load(bad, &code, nullptr), 0);
        EXPECT_NE(code, 0);
        project_testing::ExpectNothingRead(q);
    }
    // Swapped closing tags and a folder tree asking for more than there is.
    QByteArray swapped = good;
    swapped.replace("</QemLayers>", "</QemDbs>");
    swapped.replace("Items=\"2\"", "Items=\"99999\"");
    QFile out(bad);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(swapped);
    out.close();
    QemMgr q(1);
    int code = 0;
    EXPECT_EQ(q.Load(bad, &code, nullptr), 0);
    EXPECT_NE(code, 0);
    project_testing::ExpectNothingRead(q);
}
