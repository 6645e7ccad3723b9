// Project files of the previous generation: version-6 files and enciphered
// projects, written by a python3 `struct` script from the record tables
// (testdata/make_v6_projects.py; the cipher is python3-cryptography's ARC4,
// the digest hashlib's SHA-1). Their members are layers of the current form
// written by our writer, embedded and linked.

#include <array>
#include <utility>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/base/net_connect_params.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_sign.h"
#include "engine/base/qem_xml_records.h"
#include "engine/db/qem_db.h"
#include "engine/project/qem_mgr_file_state.h"
#include "engine/project/qem_picture.h"
#include "engine/project/qem_print_layout.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "engine/style/testing/style_fixtures.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_file.h"

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

const QString kPassword = QStringLiteral("chart-2026");

// An older project's layers: "Embedded" at the root, "Linked" (the current
// one) in its child folder, after a member of status type `missingType`
// that was not found.
void ExpectEmbeddedAndLinked(QemMgr& p, int32_t missingType)
{
    QemFolder<QemLayer>* root = p.GetLayerFolder();
    ASSERT_EQ(root->Items().size(), 1u);
    EXPECT_EQ(root->Items()[0]->GetTitle(), S("Embedded"));
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(project_testing::Titles(root), (QStringList{S("Embedded"), S("Linked")}));
    EXPECT_EQ(p.GetCurLayer()->GetTitle(), S("Linked"));
    ASSERT_EQ(p.GetFileStatus().size(), 2u);
    EXPECT_EQ(p.GetFileStatus()[0].type, missingType);
    EXPECT_EQ(p.GetFileStatus()[0].found, 0);
    EXPECT_EQ(p.GetFileStatus()[1].found, 1);
}

// Stand-ins for the image, elevation-project and network classes, which
// libraries above this one register: each reads a 4-byte tag and an int32,
// its older forms under their own tags, and writes the current tag only.
class StandIn : public QemBase, public QemSideImage {
public:
    StandIn(QByteArray current, QByteArray older, QByteArray v4)
        : current_(std::move(current)), older_(std::move(older)), v4_(std::move(v4))
    {
    }
    int ReadBinary(CFile* file, int* code, ZuProgress*) override
    {
        // The relief classes' own readers take their older forms here.
        return Read(file, code,
                    {current_, isImage() ? QByteArray() : older_, isImage() ? QByteArray() : v4_});
    }
    int ReadBinaryOld(CFile* file, int* code, ZuProgress*) override { return Read(file, code, {older_}); }
    int ReadBinaryV4(CFile* file, int* code, ZuProgress*) override { return Read(file, code, {v4_}); }
    int WriteBinary(CFile* file, int*, ZuProgress*) override
    {
        file->Write(current_.constData(), 4);
        file->Write(&value, 4);
        return 1;
    }
    QemBase* GetSideImageBase() override { return this; }
    QByteArray GetSideImageDib() const override { return {}; }
    int SaveSideImage(const QString&, int) override { return 0; }
    int32_t value = 0;

private:
    bool isImage() const { return current_ == "IMG1"; }
    int Read(CFile* file, int* code, const QList<QByteArray>& tags)
    {
        char tag[4];
        int32_t v = 0;
        if (file->Read(tag, 4) != 4 || !tags.contains(QByteArray(tag, 4)) || file->Read(&v, 4) != 4) {
            if (code) *code = 102;
            return 0;
        }
        value = v;
        return 1;
    }
    QByteArray current_, older_, v4_;
};

// A print layout: "PRN1" and a value, "PRN5" in its older form.
class StandInLayout : public QemPrintLayout {
public:
    // The printing library numbers its layouts; a folder holds one id once.
    StandInLayout()
    {
        static int32_t next = 1;
        SetId(next++);
    }
    void CopyLayout(const QemPrintLayout& other) override
    {
        value = static_cast<const StandInLayout&>(other).value;
        SetTitle(other.GetTitle());
    }
    int ReadBinary(CFile* file, int*, ZuProgress*) override { return Read(file, "PRN1"); }
    int ReadBinaryOld(CFile* file, int*, ZuProgress*) override { return Read(file, "PRN5"); }
    int WriteBinary(CFile* file, int*, ZuProgress*) override
    {
        file->Write("PRN1", 4);
        file->Write(&value, 4);
        return 1;
    }
    int32_t value = 0;

private:
    int Read(CFile* file, const char* tag)
    {
        char t[4];
        int32_t v = 0;
        if (file->Read(t, 4) != 4 || memcmp(t, tag, 4) != 0 || file->Read(&v, 4) != 4) return 0;
        value = v;
        return 1;
    }
};

// Registers the stand-ins for its lifetime; afterwards the classes are
// missing again, as in the rest of this binary.
struct StandInClasses {
    explicit StandInClasses(bool on = true) { Set(on); }
    ~StandInClasses() { Set(false); }
    static void Set(bool on)
    {
        const std::pair<const char*, std::array<const char*, 3>> classes[] = {
            {"QemImage", {"IMG1", "IMG5", "IMG4"}},
            {"QemHMeshMgr", {"MSH1", "MSH5", "MSH4"}},
            {"QemTin", {"TIN1", "TIN5", "TIN4"}},
        };
        for (const auto& [name, tags] : classes) {
            const std::array<const char*, 3> t = tags;
            QemClassRegistry::Register(S(name), 1, [on, t]() -> std::unique_ptr<QemBase> {
                if (!on) return nullptr;
                return std::make_unique<StandIn>(t[0], t[1], t[2]);
            });
        }
        QemClassRegistry::Register(S("QemPrintInfo"), 1, [on]() -> std::unique_ptr<QemBase> {
            if (!on) return nullptr;
            return std::make_unique<StandInLayout>();
        });
    }
};

int32_t ValueOf(QemBase* object)
{
    auto* s = dynamic_cast<StandIn*>(object);
    return s ? s->value : -1;
}

QByteArray Tagged(const char* tag, int32_t value)
{
    QByteArray b(tag, 4);
    b.append(reinterpret_cast<const char*>(&value), 4);
    return b;
}

class OldProjectFileTest : public ProjectTest {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        QemLayer embedded;
        embedded.SetTitle(S("Embedded"));
        if (!WriteMember(embedded, "layer.bin")) return;
        QemLayer linked;
        linked.SetTitle(S("Linked"));
        if (!linked.SaveAs(Path("linked.nav"), nullptr, nullptr)) return;
        for (int brushes : {3, 4}) {
            RenderParams palette;
            std::vector<PolBrush> list;
            for (int i = 0; i < brushes; ++i) list.push_back(StyleFixtures::Brush(i + 1, i + 1));
            palette.AddPolBrushes(list.data(), brushes, true);
            // A window of its own, which a version-4 read must not keep.
            PaletteWindow window;
            palette.GetPaletteWindow(window);
            window.ModePolBrush = 0;
            window.Caption = 0;
            palette.SetPaletteWindow(window);
            if (!WriteMember(palette, brushes == 3 ? "palette3.bin" : "palette4.bin")) return;
        }
        for (const char* title : {"A", "B"}) {
            QemDispMode mode;
            mode.SetTitle(S(title));
            if (!WriteMember(mode, title[0] == 'A' ? "mode_a.bin" : "mode_b.bin")) return;
        }
        QemDb db;
        db.SetTitle(S("Ports"));
        if (!WriteMember(db, "db.bin")) return;
        QemMgr bk(1);
        bk.AddLayer(project_testing::NewLayer(S("Bk layer")));
        if (!bk.SaveAs(Path("bk.qem"), nullptr, nullptr)) return;
        scriptExit_ = RunScript({S(KIV_TESTDATA "/make_v6_projects.py"), dir_->path(), Path("layer.bin"),
                                 Path("linked.nav"), Path("bk.qem")});
        if (scriptExit_ == 0)
            scriptExit_ =
                RunScript({S(KIV_TESTDATA "/make_v4_projects.py"), dir_->path(), Path("layer.bin"),
                           Path("linked.nav"), Path("mode_a.bin"), Path("palette4.bin"), Path("db.bin")});
        if (scriptExit_ == 0)
            scriptExit_ = RunScript({S(KIV_TESTDATA "/make_v5_projects.py"), dir_->path(), Path("layer.bin"),
                                     Path("linked.nav"), Path("mode_a.bin")});
    }
    static int RunScript(const QStringList& args)
    {
        QProcess python;
        python.setProcessChannelMode(QProcess::MergedChannels);
        KivTesting::StartJudge(python, S("python3"), args);
        const bool finished = python.waitForFinished(60000);
        scriptOutput_ += QString::fromUtf8(python.readAll()).toStdString();
        return finished && python.exitStatus() == QProcess::NormalExit ? python.exitCode() : -1;
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_EQ(scriptExit_, 0) << scriptOutput_;
    }
    static QString Path(const char* name) { return dir_->filePath(S(name)); }
    // An object's bytes as our writer stores them inside a project.
    static bool WriteMember(QemBase& object, const char* name)
    {
        ZuMemFile bytes;
        if (!object.WriteBinary(&bytes, nullptr, nullptr)) return false;
        QFile f(Path(name));
        if (!f.open(QIODevice::WriteOnly)) return false;
        return f.write(reinterpret_cast<const char*>(bytes.GetBuffer()),
                       static_cast<qint64>(bytes.GetLength())) == static_cast<qint64>(bytes.GetLength());
    }
    // Opened as the program opens a project file, with `password` set first.
    static int Open(QemMgr& p, const char* name, int* code, const QString& password = {})
    {
        if (!password.isEmpty()) p.SetPassword(&password, 0);
        return p.Load(Path(name), code, nullptr);
    }

    static QTemporaryDir* dir_;
    static int scriptExit_;
    static std::string scriptOutput_;
};

QTemporaryDir* OldProjectFileTest::dir_ = nullptr;
int OldProjectFileTest::scriptExit_ = -1;
std::string OldProjectFileTest::scriptOutput_;

TEST_F(OldProjectFileTest, VersionSixReadsItsSectionsAndSavesInTheCurrentForm)
{
    QemMgr p(1);
    int code = -1;
    ASSERT_EQ(Open(p, "v6_plain.qem", &code), 1) << code;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(p.GetTitle(), S("旧版の海図"));
    EXPECT_EQ(p.GetMemo(), S("メモ～"));
    ASSERT_EQ(p.GetLayerCount(), 2);
    EXPECT_EQ(p.GetLayerAt(0)->GetTitle(), S("Embedded"));
    EXPECT_EQ(p.GetLayerAt(1)->GetTitle(), S("Linked"));
    // Only the linked layer is recorded, as a type-1 entry.
    ASSERT_EQ(p.GetFileStatus().size(), 1u);
    EXPECT_EQ(p.GetFileStatus()[0].type, 1);
    EXPECT_EQ(p.GetFileStatus()[0].found, 1);
    EXPECT_EQ(p.GetFileStatus()[0].resolvedPath, Path("linked.nav"));
    // Section 32 alone still gives the data server.
    ASSERT_TRUE(p.HasNetConnectParams());
    const NetConnectParams& server = *p.GetNetConnectParams(0);
    EXPECT_EQ(server.serverHost, S("chart.example"));
    EXPECT_EQ(server.serverKey, S("seaserver"));
    EXPECT_EQ(server.referencePath, S("harbour"));
    EXPECT_EQ(server.serverPort, 8080);
    EXPECT_EQ(p.GetLockModeValue(), 3);
    EXPECT_EQ(p.GetStoredVersion(), 600);
    EXPECT_FALSE(p.IsModified());

    const QString saved = Path("resaved.qem");
    ASSERT_EQ(p.SaveAs(saved, &code, nullptr), 1) << code;
    QemMgr q(1);
    ASSERT_EQ(q.Load(saved, &code, nullptr), 1) << code;
    EXPECT_EQ(q.GetStoredVersion(), 700);
    EXPECT_EQ(q.GetTitle(), p.GetTitle());
    EXPECT_EQ(q.GetMemo(), p.GetMemo());
    EXPECT_EQ(project_testing::Titles(q.GetLayerFolder()), (QStringList{S("Embedded"), S("Linked")}));
}

TEST_F(OldProjectFileTest, VersionsAndKindsDecideWhoReads)
{
    struct Case {
        const char* file;
        int result;
        int code;
    } cases[] = {
        {"v6_6ff.qem", 1, 0},
        // A version-6 header of a version the current reader owns, and one
        // older than version 6, go on to the version-5 and version-4
        // readers, which find no id record.
        {"v6_700.qem", 0, kQemIoBadHeader},
        {"v6_5ff.qem", 0, kQemIoBadHeader},
        // Not the enciphered form: one field of its header differs.
        {"not_crypt_magic.qem", 0, kQemIoBadHeader},
        {"not_crypt_size.qem", 0, kQemIoBadHeader},
        {"v6_no_layer.qem", 0, 1010},
        {"v6_kind9.qem", 0, 0},
    };
    for (const Case& c : cases) {
        QemMgr p(1);
        int code = -1;
        EXPECT_EQ(Open(p, c.file, &code), c.result) << c.file;
        EXPECT_EQ(code, c.code) << c.file;
        if (c.result == 1) {
            EXPECT_EQ(p.GetStoredVersion(), 600) << c.file;
        }
        if (c.code == kQemIoBadHeader) {
            EXPECT_EQ(p.GetLayerCount(), 0) << c.file;
        }
    }
}

TEST_F(OldProjectFileTest, PaletteAndDisplayModesOfVersionSix)
{
    // A system palette is taken with four polygon brushes, not with three.
    // The project keeps the palette it has without one in the file.
    QemMgr none(1);
    ASSERT_EQ(Open(none, "v6_6ff.qem", nullptr), 1);
    auto brushes = [](const QemMgr& p) {
        return p.GetSystemPaletteObject() ? p.GetSystemPaletteObject()->GetPolBrushCount() : -1;
    };
    QemMgr three(1);
    ASSERT_EQ(Open(three, "v6_palette3.qem", nullptr), 1);
    EXPECT_NE(brushes(three), 3);
    EXPECT_EQ(brushes(three), brushes(none));
    QemMgr four(1);
    ASSERT_EQ(Open(four, "v6_palette4.qem", nullptr), 1);
    ASSERT_NE(four.GetSystemPaletteObject(), nullptr);
    EXPECT_EQ(four.GetSystemPaletteObject()->GetPolBrushCount(), 4);

    // Entry 0 does not read: the current display mode stays, the others
    // are added.
    QemMgr p(1);
    const QString before = p.GetDispMode()->GetTitle();
    ASSERT_EQ(Open(p, "v6_dispmodes.qem", nullptr), 1);
    EXPECT_EQ(p.GetDispMode()->GetTitle(), before);
    QStringList titles;
    for (int i = 0; i < p.GetDispModeCount(); ++i) titles << p.GetDispModeAt(i)->GetTitle();
    EXPECT_EQ(titles, (QStringList{S("A"), S("B")}));
}

TEST_F(OldProjectFileTest, ConnectionSectionsOfVersionSix)
{
    QemMgr both(1);
    ASSERT_EQ(Open(both, "v6_both_sources.qem", nullptr), 1);
    // Section 32's parameters replace section 31's.
    const NetConnectParams& server = *both.GetNetConnectParams(0);
    EXPECT_EQ(server.serverHost, S("chart.example"));
    EXPECT_TRUE(server.serviceAddress.isEmpty());
    EXPECT_TRUE(server.user.isEmpty());

    QemMgr http(1);
    ASSERT_EQ(Open(http, "v6_only31.qem", nullptr), 1);
    const NetConnectParams& source = *http.GetNetConnectParams(0);
    EXPECT_EQ(source.serviceAddress, S("https://maps.example/svc"));
    EXPECT_EQ(source.user, S("alice"));
    EXPECT_EQ(source.password, S("s3cret"));
    EXPECT_EQ(source.referencePath, S("bay"));
    EXPECT_EQ(source.flags, 0x10000);
}

TEST_F(OldProjectFileTest, BackgroundProjectRecordsOfVersionSix)
{
    QemMgr p(1);
    int code = -1;
    ASSERT_EQ(Open(p, "v6_bk.qem", &code), 1) << code;
    std::vector<QemMgr*> bks;
    p.GetBkProjectFolder()->CollectItems(bks);
    // The missing file stays as an empty placeholder; the data source that
    // gives no file leaves nothing.
    ASSERT_EQ(bks.size(), 2u);
    EXPECT_EQ(bks[0]->GetLayerCount(), 1);
    EXPECT_FALSE(bks[0]->IsVisible());
    EXPECT_EQ(bks[0]->GetBkScaleCtrl().MinDenomi, 1000);
    EXPECT_EQ(bks[0]->GetBkScaleCtrl().MaxDenomi, 50000);
    EXPECT_EQ(bks[0]->GetProject(), &p);
    EXPECT_EQ(bks[1]->GetLayerCount(), 0);
    EXPECT_EQ(bks[1]->GetPathName(), Path("gone.qem"));
    EXPECT_FALSE(p.IsModified());
    std::vector<QemFileStatus> status;
    for (const QemFileStatus& s : p.GetFileStatus())
        if (s.type == 1 && s.storedPath != Path("linked.nav")) status.push_back(s);
    ASSERT_EQ(status.size(), 3u);
    EXPECT_EQ(status[0].found, 1);
    EXPECT_EQ(status[0].resolvedPath, Path("bk.qem"));
    EXPECT_EQ(status[1].found, 0);
    EXPECT_EQ(status[1].code, kQemIoCannotRead);
    EXPECT_EQ(status[2].storedPath, S("https://maps.example/svc bay"));
    EXPECT_EQ(status[2].code, kQemIoCannotRead);
}

TEST_F(OldProjectFileTest, PasswordOfVersionSixIsCheckedExactly)
{
    struct Case {
        const char* file;
        const char* password;
        int result;
        int code;
    } cases[] = {
        {"v6_password.qem", "pass", 1, 0},
        {"v6_password.qem", "", 0, kQemIoNoPassword},
        {"v6_password.qem", "Pass", 0, kQemIoNoPassword},
        // The header's text matches, the scrambled block pair does not.
        {"v6_badpair.qem", "pass", 0, kQemIoNoPassword},
    };
    for (const Case& c : cases) {
        QemMgr p(1);
        int code = -1;
        EXPECT_EQ(Open(p, c.file, &code, S(c.password)), c.result) << c.file << " " << c.password;
        EXPECT_EQ(code, c.code) << c.file << " " << c.password;
    }
}

TEST_F(OldProjectFileTest, EncipheredProjectsInBothModes)
{
    struct Case {
        const char* file;
        QString password;
        int result;
        int code;
    } cases[] = {
        {"crypt_cipher.qem", kPassword, 1, 0},
        // Bodies over 4 MiB: in blocks of the cipher, one scrambler stream.
        {"crypt_big.qem", kPassword, 1, 0},
        {"crypt_scrambler.qem", kPassword, 1, 0},
        {"crypt_scrambler_big.qem", kPassword, 1, 0},
        // The body holds a version-6 file with a password of its own.
        {"crypt_password6.qem", kPassword, 1, 0},
        {"crypt_cipher.qem", {}, 0, kQemIoNoPassword},
        {"crypt_cipher.qem", S("wrong"), 0, kQemIoNoPassword},
        {"crypt_scrambler.qem", {}, 0, kQemIoNoPassword},
        {"crypt_scrambler.qem", S("wrong"), 0, kQemIoNoPassword},
        {"crypt_scrambler_wrong.qem", kPassword, 0, kQemIoNoPassword},
        {"crypt_wrong_check.qem", kPassword, 0, kQemIoNoPassword},
        {"crypt_empty_check.qem", kPassword, 0, kQemIoNoPassword},
        // Past the check text, the digest catches what is wrong.
        {"crypt_wrong_body_key.qem", kPassword, 0, kQemIoWrongPassword},
        {"crypt_one_stream.qem", kPassword, 0, kQemIoWrongPassword},
        {"crypt_truncated.qem", kPassword, 0, kQemIoWrongPassword},
        // A check section longer than its buffer is refused unread.
        {"crypt_long_check.qem", kPassword, 0, kQemIoBadHeader},
    };
    for (const Case& c : cases) {
        QemMgr p(1);
        int code = -1;
        EXPECT_EQ(Open(p, c.file, &code, c.password), c.result) << c.file << " " << c.password.toStdString();
        EXPECT_EQ(code, c.code) << c.file << " " << c.password.toStdString();
        if (c.result == 1) {
            EXPECT_EQ(p.GetStoredVersion(), 600) << c.file;
            EXPECT_GE(p.GetLayerCount(), 1) << c.file;
        }
    }
    QemMgr big(1);
    ASSERT_EQ(Open(big, "crypt_big.qem", nullptr, kPassword), 1);
    EXPECT_EQ(big.GetMemo().size(), 3 * 1024 * 1024);
    EXPECT_EQ(big.GetMemo().back(), u'海');
}

TEST_F(OldProjectFileTest, EditStampsComeFromTheCipherModeBlock)
{
    QemMgr p(1);
    ASSERT_EQ(Open(p, "crypt_cipher.qem", nullptr, kPassword), 1);
    ASSERT_NE(p.GetEditStamps(), nullptr);
    const std::vector<QemSign>& stamps = p.GetEditStamps()->stamps;
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_EQ(stamps[0].id1, 7);
    EXPECT_EQ(stamps[0].id2, 9);
    EXPECT_EQ(stamps[0].time, 1700000000);
    EXPECT_EQ(stamps[0].texts, (std::array<QString, 3>{S("a"), QString(), S("ccc")}));
    EXPECT_EQ(stamps[1].id1, 8);
    EXPECT_EQ(stamps[1].time, 1700000500);
    EXPECT_EQ(stamps[1].texts, (std::array<QString, 3>{S("編集者"), S("pc"), QString()}));

    // Scrambler mode has no stamp block: the list stays as the read left it.
    QemMgr s(1);
    ASSERT_EQ(Open(s, "crypt_scrambler.qem", nullptr, kPassword), 1);
    EXPECT_TRUE(!s.GetEditStamps() || s.GetEditStamps()->stamps.empty());
}

TEST_F(OldProjectFileTest, OldPictureHoldsAVersionSixProject)
{
    std::unique_ptr<CFile> file = ZuFile::OpenRead(Path("v6_held_project.pic"));
    ASSERT_TRUE(file);
    QemPicture picture;
    int code = -1;
    ASSERT_EQ(picture.ReadBinary(file.get(), &code, nullptr), 1) << code;
    auto* held = dynamic_cast<QemMgr*>(picture.GetObject());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetTitle(), S("旧版の海図"));
    EXPECT_EQ(held->GetLayerCount(), 2);
}

TEST_F(OldProjectFileTest, VersionFourReadsItsMembersIntoTheirFolders)
{
    QemMgr p(1);
    int code = -1;
    ASSERT_EQ(Open(p, "v4_plain.qem", &code), 1) << code;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(p.GetTitle(), S("旧い海図～"));
    EXPECT_EQ(p.GetLayerFolder()->GetTitle(), S("旧い海図～"));
    EXPECT_EQ(p.GetMemo(), S("メモ"));
    EXPECT_EQ(p.GetLockModeValue(), 2);
    EXPECT_EQ(p.GetStoredVersion(), 400);
    EXPECT_FALSE(p.IsModified());
    // The missing layer keeps its place: the linked one still lands in "海".
    // Position 1: past the root's own item, the first of its child folder's.
    ASSERT_NO_FATAL_FAILURE(ExpectEmbeddedAndLinked(p, 1));
    EXPECT_EQ(p.GetFileStatus()[1].resolvedPath, Path("linked.nav"));
    // Display modes: the first becomes the current one, the second is added.
    EXPECT_EQ(p.GetDispMode()->GetTitle(), S("A"));
    EXPECT_EQ(p.GetDispModeCount(), 1);
}

TEST_F(OldProjectFileTest, VersionFourDatabasesParametersAndPictures)
{
    QemMgr p(1);
    int code = -1;
    ASSERT_EQ(Open(p, "v4_members.qem", &code), 1) << code;
    // Drawing parameters carry a fresh palette window, never the file's.
    std::vector<RenderParams*> params;
    p.GetRenderParamsFolder()->CollectItems(params);
    ASSERT_EQ(params.size(), 2u);
    PaletteWindow fresh, read;
    RenderParams().GetPaletteWindow(fresh);
    params[0]->GetPaletteWindow(read);
    EXPECT_EQ(read.ModePolBrush, fresh.ModePolBrush);
    EXPECT_EQ(read.Caption, fresh.Caption);
    EXPECT_EQ(params[0]->GetPolBrushCount(), 4);
    // The inline database: hidden, untitled, its attachment under 0xF100.
    std::vector<QemDb*> dbs;
    p.GetDbFolder()->CollectItems(dbs);
    ASSERT_EQ(dbs.size(), 1u);
    EXPECT_EQ(dbs[0]->GetTitle(), S("Ports"));
    EXPECT_FALSE(dbs[0]->IsVisible());
    ASSERT_NE(dbs[0]->GetBlob(0xF100), nullptr);
    EXPECT_EQ(dbs[0]->GetBlob(0xF100)->GetLength(), 60u + 2 * 160);
    // The missing database and picture are listed, types 2 and 1.
    ASSERT_EQ(p.GetFileStatus().size(), 2u);
    EXPECT_EQ(p.GetFileStatus()[0].type, 2);
    EXPECT_EQ(p.GetFileStatus()[0].found, 0);
    EXPECT_EQ(p.GetFileStatus()[1].type, 1);
    EXPECT_EQ(p.GetFileStatus()[1].lockResult, 1);
    EXPECT_EQ(p.GetFileStatus()[1].storedPath, Path("gone.pic"));
}

// The data service in the tests: any "gone.nav" is the linked layer.
std::unique_ptr<CFile> ServeGoneLayer(const NetConnectParams&, const QString& path, int, ZuProgress*)
{
    QFile f(path.left(path.lastIndexOf(u'/') + 1) + S("linked.nav"));
    if (!path.endsWith(S("/gone.nav")) || !f.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray bytes = f.readAll();
    auto file = std::make_unique<ZuMemFile>(true);
    file->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    return file;
}

TEST_F(OldProjectFileTest, VersionFourFetchesWhatIsNotBesideItFromTheSource)
{
    NetSourceServices services;
    services.readFile = &ServeGoneLayer;
    SetNetSourceServices(services);
    QemMgr p(1);
    NetConnectParams* source = p.GetNetConnectParams(1);
    source->serviceAddress = S("https://maps.example/svc");
    source->referencePath = S("chart");
    int code = -1;
    const int ok = Open(p, "v4_plain.qem", &code);
    SetNetSourceServices({});
    ASSERT_EQ(ok, 1) << code;
    // The missing layer came from the source: listed, but not found locally.
    EXPECT_EQ(project_testing::Titles(p.GetLayerFolder()),
              (QStringList{S("Embedded"), S("Linked"), S("Linked")}));
    ASSERT_GE(p.GetFileStatus().size(), 1u);
    EXPECT_EQ(p.GetFileStatus()[0].found, 0);
    EXPECT_EQ(p.GetFileStatus()[0].code, 0);
}

TEST_F(OldProjectFileTest, VersionFourHeadsAndAbsoluteOffsets)
{
    {
        // The directory holds file positions: a project behind other bytes
        // reads from its position with them as stored.
        QFile f(Path("v4_padded.qem"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        ZuMemFile in(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
        in.Seek(7, CFile::begin);
        QemMgr p(1);
        int code = -1;
        ASSERT_EQ(p.ReadBinary(&in, &code, nullptr), 1) << code;
        EXPECT_EQ(p.GetTitle(), S("ずれ"));
        EXPECT_EQ(p.GetLayerCount(), 1);
    }
    struct Case {
        const char* file;
        int code;
    } cases[] = {
        {"v4_bad_block.qem", kQemIoDamaged},
        {"v4_layer_kind.qem", kQemIoBadVersion},
        {"v4_no_layer.qem", 1010},
    };
    for (const Case& c : cases) {
        QemMgr p(1);
        int code = -1;
        EXPECT_EQ(Open(p, c.file, &code), 0) << c.file;
        EXPECT_EQ(code, c.code) << c.file;
    }
}

TEST_F(OldProjectFileTest, VersionFiveReadsItsSectionsIntoTheProject)
{
    QemMgr p(1);
    int code = -1;
    ASSERT_EQ(Open(p, "v5_plain.qem", &code), 1) << code;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(p.GetTitle(), S("五版の海図～"));
    EXPECT_EQ(p.GetMemo(), S("備考"));
    EXPECT_EQ(p.GetStoredVersion(), 500);
    EXPECT_FALSE(p.IsModified());
    // The one-pass tree: the missing layer's place is used up in "子".
    ASSERT_NO_FATAL_FAILURE(ExpectEmbeddedAndLinked(p, 2));
    EXPECT_EQ(p.GetDispMode()->GetTitle(), S("A"));
    EXPECT_EQ(p.GetDispModeCount(), 1);
    // The old environment, converted; the script stored with its events.
    ASSERT_NE(p.GetSysEnv(), nullptr);
    EXPECT_EQ(p.GetSysEnv()->LengthDecimal, 4);
    EXPECT_EQ(p.GetSysEnv()->LengthUnitText, S("（海里）"));
    EXPECT_EQ(p.GetSysEnv()->MinTextSize, 1.5);
    EXPECT_EQ(p.GetScript(), S("Sub OnOpen()\r\nEnd Sub\r\n"));
    EXPECT_EQ(p.GetScriptValue(1), 1);
    EXPECT_EQ(p.GetScriptValue(8), 1);
    EXPECT_EQ(p.GetScriptValue(5), 0);
    ASSERT_NE(p.GetBlob(7), nullptr);
    EXPECT_EQ(p.GetBlob(7)->GetLength(), 8u);
}

TEST_F(OldProjectFileTest, VersionFiveAreaMapsNestToTheLimit)
{
    QemMgr p(1);
    int code = -1;
    ASSERT_EQ(Open(p, "v5_area_maps.qem", &code), 1) << code;
    QStringList titles;
    for (QemMgr* m = p.GetAreaMap(); m; m = m->GetAreaMap()) titles << m->GetTitle();
    EXPECT_EQ(titles, (QStringList{S("深さ1"), S("深さ2"), S("深さ3"), S("深さ4"), S("深さ5")}));
    EXPECT_EQ(QemProjectIo::AreaMapReadDepth(), 0);
}

TEST_F(OldProjectFileTest, VersionFiveBackgroundProjects)
{
    QemMgr p(1);
    int code = -1;
    ASSERT_EQ(Open(p, "v5_bk.qem", &code), 1) << code;
    std::vector<QemMgr*> bks;
    p.GetBkProjectFolder()->CollectItems(bks);
    // The file read; the missing one listed empty under its path; the data
    // source that gives nothing left out.
    ASSERT_EQ(bks.size(), 2u);
    EXPECT_EQ(bks[0]->GetTitle(), S("背景"));
    EXPECT_EQ(bks[0]->GetLayerCount(), 1);
    EXPECT_FALSE(bks[0]->IsVisible());
    EXPECT_EQ(bks[0]->GetStoredVersion(), 500);
    EXPECT_EQ(bks[1]->GetLayerCount(), 0);
    EXPECT_EQ(bks[1]->GetPathName(), Path("gone.qem"));
    EXPECT_EQ(bks[0]->GetProject(), &p);
    EXPECT_EQ(QemProjectIo::BkListFlag(), 0);
}

TEST_F(OldProjectFileTest, VersionFiveLinkToADataServer)
{
    // Both links: the HTTP service is used. No transport answers in the
    // tests, so nothing comes: 102, with the connection kept.
    QemMgr p(1);
    int code = -1;
    EXPECT_EQ(Open(p, "v5_link.qem", &code), 0);
    EXPECT_EQ(code, kQemIoReadError);
    ASSERT_TRUE(p.HasNetConnectParams());
    const NetConnectParams& params = *p.GetNetConnectParams(0);
    EXPECT_EQ(params.serviceAddress, S("https://maps.example/svc"));
    EXPECT_EQ(params.user, S("carol"));
    EXPECT_EQ(params.password, S("secret"));
    EXPECT_EQ(params.referencePath, S("chart"));
    EXPECT_TRUE(params.serverHost.isEmpty());
}

QByteArray& ServedBytes()
{
    static QByteArray bytes;
    return bytes;
}

// The data service in the tests: "chart" is the project it holds.
std::unique_ptr<CFile> ServeChart(const NetConnectParams&, const QString& path, int, ZuProgress*)
{
    if (path != S("chart") || ServedBytes().isEmpty()) return nullptr;
    auto file = std::make_unique<ZuMemFile>(true);
    file->Write(ServedBytes().constData(), static_cast<unsigned>(ServedBytes().size()));
    return file;
}

TEST_F(OldProjectFileTest, VersionFiveLinkFetchesTheProjectAndKeepsItsDisplayModes)
{
    QFile f(Path("v5_bk_member.qem"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ServedBytes() = f.readAll();
    NetSourceServices services;
    services.readFile = &ServeChart;
    SetNetSourceServices(services);
    QemMgr p(1);
    int code = -1;
    EXPECT_EQ(Open(p, "v5_link.qem", &code), 1) << code;
    SetNetSourceServices({});
    ServedBytes().clear();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(p.GetTitle(), S("背景"));
    EXPECT_EQ(p.GetLayerCount(), 1);
    // The link file's display mode replaces the fetched project's.
    EXPECT_EQ(p.GetDispMode()->GetTitle(), S("A"));
    EXPECT_TRUE(p.HasNetSource());
    EXPECT_FALSE(p.IsModified());
}

TEST_F(OldProjectFileTest, VersionFiveStartPasswordAndFallBack)
{
    {
        QFile f(Path("v5_padded.qem"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        ZuMemFile in(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
        in.Seek(11, CFile::begin);
        QemMgr p(1);
        int code = -1;
        // Directory offsets count from the id record, wherever it stands.
        ASSERT_EQ(p.ReadBinary(&in, &code, nullptr), 1) << code;
        EXPECT_EQ(p.GetTitle(), S("ずれ"));
    }
    struct Case {
        const char* file;
        int result;
        int code;
        int version;
    } cases[] = {
        {"v5_password.qem", 1, 0, 500},
        // The scrambled copy of the block does not match the stored password.
        {"v5_badpair.qem", 0, kQemIoBadHeader, 700},
        // A version-4 block behind a version-5 id record: the version-4 reader.
        {"v5_id.qem", 1, 0, 400},
    };
    for (const Case& c : cases) {
        QemMgr p(1);
        int code = -1;
        EXPECT_EQ(Open(p, c.file, &code), c.result) << c.file;
        EXPECT_EQ(code, c.code) << c.file;
        EXPECT_EQ(p.GetStoredVersion(), c.version) << c.file;
    }
}

// The index map, elevation project, network and thumbnail of both old
// versions: read by their classes' readers for those forms, then saved in
// the current form only (a reader without the classes sees the current
// tags), so the next read reads what was saved.
TEST_F(OldProjectFileTest, OldImagesMeshAndNetworkAreSavedInTheCurrentForm)
{
    struct Case {
        const char* file;
        int32_t index, mesh, tin, thumbnail;
        bool meshUntitled, tinUntitled;
        QemScaleCtrl scale;
    };
    const Case cases[] = {
        {"v5_images.qem", 11, 15, 17, 18, true, false, {1, 50000, 1000}},
        {"v4_images.qem", 7, 11, 13, 14, false, true, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        StandInClasses classes;
        QemMgr p(1);
        int code = -1;
        ASSERT_EQ(Open(p, c.file, &code), 1) << code;
        EXPECT_EQ(ValueOf(p.GetIndexImage()), c.index);
        ASSERT_NE(p.GetHMeshMgr(), nullptr);
        EXPECT_EQ(ValueOf(p.GetHMeshMgr()), c.mesh);
        EXPECT_EQ(p.GetHMeshMgr()->GetProject(), &p);
        EXPECT_EQ(p.GetHMeshMgr()->IsUntitled() != 0, c.meshUntitled);
        EXPECT_EQ(p.GetHMeshScaleControl().Ctrl, c.scale.Ctrl);
        EXPECT_EQ(p.GetHMeshScaleControl().MinDenomi, c.scale.MinDenomi);
        EXPECT_EQ(p.GetHMeshScaleControl().MaxDenomi, c.scale.MaxDenomi);
        EXPECT_EQ(ValueOf(p.GetTin()), c.tin);
        ASSERT_NE(p.GetTin(), nullptr);
        EXPECT_EQ(p.GetTin()->IsUntitled() != 0, c.tinUntitled);
        // The thumbnail is carried as bytes of the current form.
        EXPECT_EQ(p.GetRawSections()[18].Data, Tagged("IMG1", c.thumbnail));
        EXPECT_EQ(p.GetRawSections().count(11) + p.GetRawSections().count(15) + p.GetRawSections().count(17),
                  0u);
        EXPECT_FALSE(p.IsModified());

        ASSERT_TRUE(p.SaveAs(Path("images_saved.qem"), nullptr, nullptr));
        QemMgr again(1);
        ASSERT_EQ(Open(again, "images_saved.qem", &code), 1) << code;
        EXPECT_EQ(ValueOf(again.GetIndexImage()), c.index);
        EXPECT_EQ(ValueOf(again.GetHMeshMgr()), c.mesh);
        EXPECT_EQ(ValueOf(again.GetTin()), c.tin);
        EXPECT_EQ(again.GetRawSections()[18].Data, Tagged("IMG1", c.thumbnail));
        EXPECT_EQ(again.GetHMeshScaleControl().Ctrl, c.scale.Ctrl);
        EXPECT_EQ(again.GetHMeshScaleControl().MinDenomi, c.scale.MinDenomi);
        EXPECT_EQ(again.GetHMeshScaleControl().MaxDenomi, c.scale.MaxDenomi);

        // On bytes: the object record, the scale control, the object.
        StandInClasses::Set(false);
        QemMgr bytes(1);
        ASSERT_EQ(Open(bytes, "images_saved.qem", &code), 1) << code;
        EXPECT_EQ(bytes.GetRawSections()[11].Data, Tagged("IMG1", c.index));
        for (const auto& [index, tag] : {std::pair{15, "MSH1"}, std::pair{17, "TIN1"}}) {
            const QByteArray section = bytes.GetRawSections()[index].Data;
            ASSERT_GE(section.size(), 80) << index;
            const auto* b = reinterpret_cast<const uint8_t*>(section.constData());
            EXPECT_EQ(QemBytes::GetI32(b), 64) << index;
            EXPECT_EQ(QemBytes::GetI32(b + 4), 0) << index;
            const QemScaleCtrl scale = index == 15 ? c.scale : QemScaleCtrl{};
            EXPECT_EQ(QemBytes::GetI32(b + 64), scale.Ctrl) << index;
            EXPECT_EQ(QemBytes::GetI32(b + 68), scale.MinDenomi) << index;
            EXPECT_EQ(QemBytes::GetI32(b + 72), scale.MaxDenomi) << index;
            EXPECT_EQ(section.mid(76, 4), QByteArray(tag)) << index;
        }
    }
}

// Members that do not read leave nothing behind (no bytes of an older form
// kept for the current one), and the rest of the project reads on; without
// the classes the sections are left out.
TEST_F(OldProjectFileTest, OldImagesMeshAndNetworkThatDoNotReadAreLeftOut)
{
    for (bool installed : {true, false}) {
        SCOPED_TRACE(installed);
        StandInClasses classes(installed);
        for (const char* name : {"v5_images_bad.qem", "v5_images.qem", "v4_images.qem"}) {
            if (installed && strcmp(name, "v5_images_bad.qem") != 0) continue;
            SCOPED_TRACE(name);
            QemMgr p(1);
            // What the project held is replaced by what the file holds.
            p.SetIndexImage(std::make_unique<StandIn>("IMG1", "IMG5", "IMG4"));
            int code = -1;
            ASSERT_EQ(Open(p, name, &code), 1) << code;
            EXPECT_EQ(p.GetLayerFolder()->GetCount(QemFolder<QemLayer>::kWholeTree), 1);
            EXPECT_EQ(p.GetIndexImage(), nullptr);
            EXPECT_EQ(p.GetHMeshMgr(), nullptr);
            EXPECT_EQ(p.GetTin(), nullptr);
            EXPECT_EQ(p.GetRawSections().size(), 0u);
            // A head that is not a head: its scale control is not taken.
            if (strcmp(name, "v5_images_bad.qem") == 0) {
                EXPECT_EQ(p.GetHMeshScaleControl().MinDenomi, 0);
            }
        }
    }
}

// Version-5 print layouts: the first becomes the project's own, the rest go
// into the print-layout tree (one that does not read leaves no place), and
// the next save writes them in the current form.
TEST_F(OldProjectFileTest, VersionFivePrintLayoutsIntoTheirTree)
{
    const auto value = [](QemPrintLayout* layout) {
        auto* s = dynamic_cast<StandInLayout*>(layout);
        return s ? s->value : -1;
    };
    StandInClasses classes;
    for (const char* name : {"v5_print.qem", "print_saved.qem"}) {
        SCOPED_TRACE(name);
        QemMgr p(1);
        int code = -1;
        ASSERT_EQ(Open(p, name, &code), 1) << code;
        EXPECT_EQ(value(p.GetPrintInfo()), 1);
        QemFolder<QemPrintLayout>* root = p.GetPrintInfoFolder();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetTitle(), S("印刷～"));
        ASSERT_EQ(root->Items().size(), 1u);
        EXPECT_EQ(value(root->Items()[0]), 2);
        ASSERT_EQ(root->GetChildCount(), 1);
        ASSERT_EQ(root->GetChildFolder(0, 1)->Items().size(), 1u);
        EXPECT_EQ(value(root->GetChildFolder(0, 1)->Items()[0]), 3);
        EXPECT_FALSE(p.IsModified());
        if (strcmp(name, "v5_print.qem") == 0) {
            ASSERT_TRUE(p.SaveAs(Path("print_saved.qem"), nullptr, nullptr));
        }
    }
    // Without the class the layouts are left out.
    StandInClasses::Set(false);
    QemMgr bare(1);
    int code = -1;
    ASSERT_EQ(Open(bare, "v5_print.qem", &code), 1) << code;
    EXPECT_EQ(bare.GetRawSections().count(22) + bare.GetRawSections().count(23), 0u);
}

// With a data source, a version-5 network named by the file is fetched
// from it (flags 1); version-4 elevation projects and networks never are.
std::vector<std::pair<QString, int>>& ReliefRequests()
{
    static std::vector<std::pair<QString, int>> requests;
    return requests;
}

std::unique_ptr<CFile> ServeTin(const NetConnectParams&, const QString& path, int flags, ZuProgress*)
{
    ReliefRequests().emplace_back(path, flags);
    if (!path.endsWith(S("/gone.tin"))) return nullptr;
    const QByteArray bytes = Tagged("TIN5", 21);
    auto file = std::make_unique<ZuMemFile>(true);
    file->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    return file;
}

TEST_F(OldProjectFileTest, OldNetworkFromTheDataSource)
{
    StandInClasses classes;
    NetSourceServices services;
    services.readFile = &ServeTin;
    SetNetSourceServices(services);
    for (const char* name : {"v5_images_bad.qem", "v4_images.qem"}) {
        SCOPED_TRACE(name);
        ReliefRequests().clear();
        QemMgr p(1);
        NetConnectParams* source = p.GetNetConnectParams(1);
        source->serviceAddress = S("https://maps.example/svc");
        source->referencePath = S("chart");
        int code = -1;
        EXPECT_EQ(Open(p, name, &code), 1) << code;
        if (strcmp(name, "v5_images_bad.qem") == 0) {
            EXPECT_EQ(ValueOf(p.GetTin()), 21);
            ASSERT_EQ(ReliefRequests().size(), 1u);
            EXPECT_EQ(ReliefRequests()[0].second, 1);
        } else {
            EXPECT_TRUE(ReliefRequests().empty());
            EXPECT_EQ(ValueOf(p.GetHMeshMgr()), 11);
        }
    }
    SetNetSourceServices({});
}

TEST_F(OldProjectFileTest, DamagedBytesNeverCrash)
{
    // Every prefix length class and a flipped byte in each region of the
    // files: a code, never a crash, and the nesting counters back at zero.
    StandInClasses classes;
    for (const char* name : {"v6_plain.qem", "crypt_cipher.qem", "crypt_scrambler.qem", "v4_plain.qem",
                             "v5_plain.qem", "v4_images.qem", "v5_images.qem", "v5_print.qem"}) {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        for (qsizetype cut = 0; cut < bytes.size(); cut += 151) {
            for (int flip = 0; flip < 2; ++flip) {
                QByteArray damaged = flip ? bytes : bytes.left(cut);
                if (flip) damaged[cut] = static_cast<char>(damaged[cut] ^ 0x5A);
                ZuMemFile in(reinterpret_cast<uint8_t*>(damaged.data()), uint64_t(damaged.size()), 0, false);
                QemMgr p(1);
                p.SetPassword(&kPassword, 0);
                int code = 0;
                p.ReadBinary(&in, &code, nullptr);
                EXPECT_EQ(QemProjectIo::AreaMapReadDepth(), 0) << name << " " << cut;
            }
        }
    }
}

}  // namespace
