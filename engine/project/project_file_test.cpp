// The binary project file: the writer and reader together, the records on
// bytes, linked files, damaged and hostile files, files by extension and
// duplicates.

#include <cstring>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/base/net_connect_params.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_file_header.h"
#include "engine/db/qem_db.h"
#include "engine/project/qem_mgr_file_state.h"
#include "engine/project/qem_project_records.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "util/core/zu_file.h"

using project_testing::NewLayer;
using project_testing::Titles;

namespace {

using ProjectFileTest = ProjectTest;

QString S(const char* text) { return QString::fromUtf8(text); }

// Writes the project at `start` (after that many filler bytes).
QByteArray WriteAt(QemMgr& p, int start, uint32_t mask = 0xFFFFFFFF, int* code = nullptr)
{
    ZuMemFile f;
    const QByteArray filler(start, '\x5A');
    f.Write(filler.constData(), static_cast<unsigned>(start));
    EXPECT_EQ(p._Write(&f, code, nullptr, mask), 1);
    return QByteArray(reinterpret_cast<const char*>(f.GetBuffer()), static_cast<qsizetype>(f.GetLength()));
}

int ReadAt(QemMgr& p, const QByteArray& bytes, int start, int* code = nullptr, uint32_t mask = 0xFFFFFFFF,
           uint64_t* endPos = nullptr)
{
    ZuMemFile f;
    f.Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    f.Seek(start, CFile::begin);
    const int r = mask == 0xFFFFFFFF ? p.ReadBinary(&f, code, nullptr) : p._Read(&f, code, nullptr, mask);
    if (endPos) *endPos = f.GetPosition();
    return r;
}

// The project block of a file written at `start`, found behind the header.
QemProjectFile::Block BlockOf(const QByteArray& bytes, int start, int* blockAt = nullptr)
{
    ZuMemFile f;
    f.Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    f.Seek(start, CFile::begin);
    QemFileHeader header;
    EXPECT_TRUE(header.Read(&f));
    const int at = static_cast<int>(f.GetPosition());
    if (blockAt) *blockAt = at;
    QemProjectFile::Block block;
    EXPECT_TRUE(block.Load(reinterpret_cast<const uint8_t*>(bytes.constData()) + at, bytes.size() - at));
    return block;
}

// A project of two layers (one in the folder "Sea"), a database in a
// sub-folder, drawing parameters, two display modes, memo, key pairs and
// path pairs.
std::unique_ptr<QemMgr> MakeProject()
{
    auto p = std::make_unique<QemMgr>(1);
    p->SetTitle(S("Chart"));
    p->AddLayer(NewLayer(S("Coast")));
    auto* sea = new QemFolder<QemLayer>(0);
    sea->SetTitle(S("Sea"));
    p->GetLayerFolder()->AddFolder(sea);
    sea->Add(NewLayer(S("Depth")));
    p->SetCurLayer(1, 1);

    auto* db = new QemDb;
    db->SetTitle(S("Ports"));
    auto* dbFolder = new QemFolder<QemDb>(0);
    dbFolder->SetTitle(S("Harbour"));
    p->GetDbFolder()->AddFolder(dbFolder);
    dbFolder->Add(db);

    auto* params = new RenderParams;
    params->SetTitle(S("Night"));
    p->AddRenderParams(params);
    for (const char* t : {"Day", "Dusk"}) {
        auto* mode = new QemDispMode;
        mode->SetTitle(S(t));
        p->AddDispMode(mode, 0);
    }
    p->SetMemo(S("memo テキスト"));
    p->SetKeyPair(S("Region"), S("Seto"));
    p->GetWritePathAliases() << S("data\\a.nav") << S("/srv/a.nav");
    p->SetReadOptions(1, 0, 0);
    return p;
}

TEST_F(ProjectFileTest, EmbeddedProjectRoundTripsAtAnyStart)
{
    auto p = MakeProject();
    for (int start : {0, 100}) {
        const QByteArray bytes = WriteAt(*p, start);
        EXPECT_FALSE(p->IsModified());

        int blockAt = 0;
        const QemProjectFile::Block block = BlockOf(bytes, start, &blockAt);
        const auto* raw = reinterpret_cast<const uint8_t*>(bytes.constData());
        EXPECT_EQ(QemBytes::GetI32(raw + blockAt), 1568);
        EXPECT_EQ(QemBytes::GetI32(raw + blockAt + 4), 0x7000);
        EXPECT_EQ(raw[blockAt + 16], 1);  // layer read option
        EXPECT_EQ(block.head.Kind, 0);
        // Offsets count from START: the title section sits right after the
        // block, whatever precedes the project.
        EXPECT_EQ(block.desc[0].offset, blockAt + 1568 - start);
        EXPECT_EQ(block.desc[1].count, 2);
        EXPECT_EQ(block.desc[2].count, 2);
        EXPECT_EQ(block.desc[5].count, 3);  // current mode + two
        EXPECT_EQ(block.desc[20].count, 1);
        EXPECT_GT(block.desc[42].count + block.desc[42].length, 0);
        for (int unused : {10, 21, 30, 32, 48, 63})
            EXPECT_TRUE(block.desc[static_cast<size_t>(unused)].IsAbsent()) << unused;
        // The layer list head: {64, current position, count}.
        const uint8_t* head = raw + start + block.desc[1].offset;
        EXPECT_EQ(QemBytes::GetI32(head), 64);
        EXPECT_EQ(QemBytes::GetI32(head + 4), 1);
        EXPECT_EQ(QemBytes::GetI32(head + 8), 2);

        QemMgr q(1);
        int code = -1;
        uint64_t end = 0;
        ASSERT_EQ(ReadAt(q, bytes, start, &code, 0xFFFFFFFF, &end), 1);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(q.GetTitle(), S("Chart"));
        EXPECT_EQ(Titles(q.GetLayerFolder()), (QStringList{S("Coast"), S("Depth")}));
        ASSERT_EQ(q.GetLayerFolder()->GetChildCount(), 1);
        EXPECT_EQ(q.GetLayerFolder()->GetChildFolder(0, 1)->GetTitle(), S("Sea"));
        EXPECT_EQ(q.GetLayerFolder()->GetTitle(), S("Chart"));
        EXPECT_EQ(q.GetCurLayer()->GetTitle(), S("Depth"));
        ASSERT_EQ(q.GetDbCount(), 1);
        EXPECT_EQ(q.GetDbAt(0)->GetTitle(), S("Ports"));
        EXPECT_EQ(q.GetDbFolder()->GetChildFolder(0, 1)->GetTitle(), S("Harbour"));
        ASSERT_EQ(q.GetRenderParamsCount(), 1);
        EXPECT_EQ(q.GetRenderParamsAt(0)->GetTitle(), S("Night"));
        ASSERT_EQ(q.GetDispModeCount(), 2);
        EXPECT_EQ(q.GetDispModeAt(1)->GetTitle(), S("Dusk"));
        EXPECT_EQ(q.GetMemo(), S("memo テキスト"));
        EXPECT_EQ(q.GetKeyPair(S("Region")), S("Seto"));
        EXPECT_EQ(q.GetReadPathReplacements(), (QStringList{S("data\\a.nav"), S("/srv/a.nav")}));
        EXPECT_EQ(q.GetLayerReadOption(), 1);
        EXPECT_FALSE(q.IsModified());
        // Embedded objects leave no file-status record.
        EXPECT_TRUE(q.GetFileStatus().empty());
    }
}

TEST_F(ProjectFileTest, SectionMaskSelectsWhatIsReadAndWritten)
{
    auto p = MakeProject();
    // Without the layer bit nothing of the layers is written.
    const QByteArray noLayers = WriteAt(*p, 0, 0xFFFFFFFE);
    EXPECT_TRUE(BlockOf(noLayers, 0).desc[1].IsAbsent());
    EXPECT_TRUE(BlockOf(noLayers, 0).desc[2].IsAbsent());

    const QByteArray all = WriteAt(*p, 0);
    struct Case {
        uint32_t mask;
        int result, code, layers, dbs;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 1, 0, 2, 1},
        {0xFFFFFFFC, 1, 0, 0, 0},  // the system project's mask
        {0, 1, 0, 0, 0},           // title and the unmasked sections only
    };
    for (const Case& c : cases) {
        QemMgr q(1);
        int code = 0;
        EXPECT_EQ(ReadAt(q, all, 0, &code, c.mask), c.result) << std::hex << c.mask;
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(q.GetLayerCount(), c.layers);
        EXPECT_EQ(q.GetDbCount(), c.dbs);
        EXPECT_EQ(q.GetTitle(), S("Chart"));
        EXPECT_EQ(q.GetReadPathReplacements().size(), 2);
    }
    // Layers asked for but none in the file: 1010, what was read stays.
    QemMgr q(1);
    int code = 0;
    EXPECT_EQ(ReadAt(q, noLayers, 0, &code), 0);
    EXPECT_EQ(code, 1010);
    EXPECT_EQ(q.GetDbCount(), 1);
}

TEST_F(ProjectFileTest, ForeignAndDamagedHeadsGiveTheirCodes)
{
    auto p = MakeProject();
    const QByteArray good = WriteAt(*p, 0);
    int blockAt = 0;
    BlockOf(good, 0, &blockAt);
    struct Case {
        const char* name;
        int at;
        int32_t value;
        int result, code;
    };
    const Case cases[] = {
        {"block size 1567", blockAt, 1567, 0, 0},
        {"project kind 2", blockAt + 12, 2, 0, 0},
        {"server-linked, no source", blockAt + 12, 1, 0, 102},
    };
    for (const Case& c : cases) {
        QByteArray bytes = good;
        QemBytes::PutI32(reinterpret_cast<uint8_t*>(bytes.data()) + c.at, c.value);
        QemMgr q(1);
        int code = -1;
        ZuMemFile f;
        f.Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
        f.SeekToBegin();
        EXPECT_EQ(q.ReadBinary(&f, &code, nullptr), c.result) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(q.GetLayerCount(), 0) << c.name;
    }
    // The block of the wrong size seen by _Read itself: 102, back at START.
    QByteArray bytes = good;
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(bytes.data()) + blockAt, 1567);
    QemMgr q(1);
    int code = 0;
    uint64_t end = 1;
    EXPECT_EQ(ReadAt(q, bytes, 0, &code, 0x7FFFFFFF, &end), 0);
    EXPECT_EQ(code, 102);
    EXPECT_EQ(end, 0u);
    // Not a project at all: handed down the older readers, the last of
    // which (version 4) finds no id record.
    QemMgr r(1);
    EXPECT_EQ(ReadAt(r, QByteArray(4000, '\0'), 0, &code), 0);
    EXPECT_EQ(code, 1001);
}

TEST_F(ProjectFileTest, TruncatedAndCorruptedFilesNeverCrash)
{
    auto p = MakeProject();
    const QByteArray good = WriteAt(*p, 0);
    // Every cut of the file fails with a code, never reading past the end,
    // and leaves nothing of the file behind.
    for (qsizetype cut = 0; cut < good.size(); cut += std::max<qsizetype>(1, good.size() / 60)) {
        SCOPED_TRACE(cut);
        QemMgr q(1);
        int code = 0;
        EXPECT_EQ(ReadAt(q, good.left(cut), 0, &code), 0);
        EXPECT_NE(code, 0);
        project_testing::ExpectNothingRead(q);
    }
    // The descriptors, the layer list head and the first items overwritten
    // with hostile values: negative, huge and self-pointing offsets and
    // counts.
    int blockAt = 0;
    const QemProjectFile::Block block = BlockOf(good, 0, &blockAt);
    std::vector<int> places;
    for (int d : {0, 1, 2, 3, 5, 8, 9, 20, 25, 29}) {
        places.push_back(blockAt + 32 + 24 * d);       // count
        places.push_back(blockAt + 32 + 24 * d + 16);  // offset
    }
    const int head = static_cast<int>(block.desc[1].offset);
    for (int at = head; at < head + 64 + 2 * 24; at += 4) places.push_back(at);
    const int32_t values[] = {-1, 0x7FFFFFFF, INT32_MIN, 1, 64};
    for (int at : places) {
        for (int32_t v : values) {
            QByteArray bytes = good;
            QemBytes::PutI32(reinterpret_cast<uint8_t*>(bytes.data()) + at, v);
            QemMgr q(1);
            int code = 0;
            ReadAt(q, bytes, 0, &code);
        }
    }
}

TEST_F(ProjectFileTest, LinkedLayersAreFoundNumberedLockedAndRecorded)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    // depth$2.nav beside sea$2.qem is chosen for depth.nav.
    for (const char* name : {"depth$2.nav", "coast.nav"}) {
        QemLayer layer;
        layer.SetTitle(S(name));
        ASSERT_EQ(layer.SaveAs(folder + S(name), nullptr, nullptr), 1) << name;
    }
    QemMgr p(1);
    for (const char* name : {"depth.nav", "coast.nav", "gone.nav"}) {
        QemLayer* layer = NewLayer(S(name));
        const QString path = folder + S(name);
        layer->SetPathName(&path);
        p.AddLayer(layer);
    }
    // The hidden one is read as header only (layer read option set).
    p.GetLayerAt(1)->SetVisible(0);
    p.SetReadOptions(1, 0, 1);
    ASSERT_EQ(p.Save(folder + S("sea$2.qem"), nullptr, 0, nullptr, nullptr), 1);

    QemMgr q(1);
    int code = 0;
    ASSERT_EQ(q.Load(folder + S("sea$2.qem"), &code, nullptr), 1) << code;
    ASSERT_EQ(q.GetLayerCount(), 2);
    EXPECT_EQ(q.GetLayerAt(0)->GetTitle(), S("depth$2.nav"));
    EXPECT_EQ(q.GetLayerAt(1)->GetLoadState(), 1);
    EXPECT_EQ(q.GetLayerAt(0)->GetLoadState(), 0);
    const auto& status = q.GetFileStatus();
    ASSERT_EQ(status.size(), 3u);
    EXPECT_EQ(status[0].type, 2);
    EXPECT_EQ(status[0].found, 1);
    EXPECT_TRUE(status[0].storedPath.endsWith(S("depth$2.nav"))) << status[0].storedPath.toStdString();
    // Stored relative (the path option): the file can move with its data.
    EXPECT_FALSE(status[1].storedPath.startsWith(u'/')) << status[1].storedPath.toStdString();
    EXPECT_EQ(status[2].found, 0);
    EXPECT_NE(status[2].code, 0);

    // A linked path naming something that is not a regular file is not
    // opened (a pipe or device would block the read).
    QemMgr r(1);
    QemLayer* dev = NewLayer(S("dev"));
    const QString devPath = S("/dev/zero");
    dev->SetPathName(&devPath);
    r.AddLayer(dev);
    r.AddLayer(NewLayer(S("inline")));
    const QByteArray bytes = WriteAt(r, 0);
    QemMgr s(1);
    ASSERT_EQ(ReadAt(s, bytes, 0, &code), 1);
    EXPECT_EQ(s.GetLayerCount(), 1);
    ASSERT_EQ(s.GetFileStatus().size(), 1u);
    EXPECT_EQ(s.GetFileStatus()[0].found, 0);
}

TEST_F(ProjectFileTest, AreaMapsNestInlineAndStopAtFiveLinkedThroughThemselves)
{
    // Inline: three levels round-trip.
    // Every area map holds a layer: a project read without one fails.
    QemMgr p(1);
    p.AddLayer(NewLayer(S("top")));
    QemMgr* level = &p;
    for (int i = 0; i < 3; ++i) {
        auto* area = new QemMgr(1);
        area->SetTitle(QStringLiteral("area%1").arg(i));
        area->AddLayer(NewLayer(S("in area")));
        level->SetAreaMap(area);
        level = area;
    }
    QemMgr q(1);
    ASSERT_EQ(ReadAt(q, WriteAt(p, 7), 7), 1);
    int depth = 0;
    for (QemMgr* m = q.GetAreaMap(); m; m = m->GetAreaMap()) ++depth;
    EXPECT_EQ(depth, 3);

    // A file whose area map names the file itself: five levels, no more.
    QTemporaryDir dir;
    const QString path = dir.path() + S("/loop.qem");
    QemMgr loop(1);
    loop.AddLayer(NewLayer(S("l")));
    auto* self = new QemMgr(1);
    self->SetPathName(&path);
    loop.SetAreaMap(self);
    ASSERT_EQ(loop.Save(path, nullptr, 0, nullptr, nullptr), 1);
    QemMgr r(1);
    ASSERT_EQ(r.Load(path, nullptr, nullptr), 1);
    depth = 0;
    for (QemMgr* m = r.GetAreaMap(); m; m = m->GetAreaMap()) ++depth;
    EXPECT_EQ(depth, QemProjectIo::kMaxAreaMapDepth);
    EXPECT_EQ(QemProjectIo::AreaMapReadDepth(), 0);
}

TEST_F(ProjectFileTest, BackgroundProjectsInlineAndByPath)
{
    QTemporaryDir dir;
    QemMgr p(1);
    p.AddLayer(NewLayer(S("base")));
    auto* inlineBk = new QemMgr(1);
    inlineBk->SetTitle(S("inline"));
    inlineBk->AddLayer(NewLayer(S("bk layer")));
    for (const char* t : {"m1", "m2"}) {
        auto* mode = new QemDispMode;
        mode->SetTitle(S(t));
        inlineBk->AddDispMode(mode, 0);
    }
    inlineBk->SetBkScaleControl({1, 5000, 200000});
    inlineBk->SetVisible(0);
    p.AddBkProject(inlineBk);
    auto* missing = new QemMgr(1);
    const QString gone = dir.path() + S("/gone.qem");
    missing->SetPathName(&gone);
    p.AddBkProject(missing);

    QemMgr q(1);
    ASSERT_EQ(ReadAt(q, WriteAt(p, 0), 0), 1);
    ASSERT_EQ(q.GetBkProjectCount(), 2);
    QemMgr* a = q.GetBkProject(0);
    EXPECT_EQ(a->GetTitle(), S("inline"));
    EXPECT_EQ(a->GetLayerCount(), 1);
    EXPECT_EQ(a->GetDispModeCount(), 2);
    EXPECT_EQ(a->GetBkScaleCtrl().MinDenomi, 5000);
    EXPECT_FALSE(a->IsVisible());
    QemMgr* b = q.GetBkProject(1);
    EXPECT_TRUE(b->GetPathName().endsWith(S("gone.qem")));
    EXPECT_EQ(b->GetLayerCount(), 0);
    b->SetModified(true);
    EXPECT_FALSE(b->IsModified());  // a placeholder never reports changes
    EXPECT_EQ(QemProjectIo::BkListFlag(), 0);
}

TEST_F(ProjectFileTest, SectionsOfLaterOwnersAreCarriedUnchanged)
{
    auto p = MakeProject();
    QemRawSection overlays;
    overlays.IsList = true;
    overlays.Items = {{0, {}}, {1, QByteArray("overlay")}};
    QemRawSection thumb;
    thumb.Count = 1;
    thumb.Data = QByteArray("thumbnail bytes");
    QemRawSection overlay;
    overlay.Count = 1;
    {
        QemProjectFile::ObjectItem rec;
        rec.DataLength = 6;
        uint8_t b[64];
        QemWrite(QemProjectFile::kObjectItem, rec, b);
        overlay.Data = QByteArray(reinterpret_cast<const char*>(b), 64) + QByteArray("zlib!\0", 6);
    }
    p->GetRawSections()[46] = overlays;
    p->GetRawSections()[18] = thumb;
    p->GetRawSections()[38] = overlay;
    const QByteArray first = WriteAt(*p, 33);
    EXPECT_EQ(BlockOf(first, 33).desc[38].length, 0);  // read by its record

    QemMgr q(1);
    ASSERT_EQ(ReadAt(q, first, 33), 1);
    auto& raw = q.GetRawSections();
    ASSERT_EQ(raw[46].Items.size(), 2u);
    EXPECT_EQ(raw[46].Items[0].Count, 0);
    EXPECT_EQ(raw[46].Items[1].Data, QByteArray("overlay"));
    EXPECT_EQ(raw[18].Data, QByteArray("thumbnail bytes"));
    EXPECT_EQ(raw[38].Data, overlay.Data);
    // Read, then written again at another start: the same sections.
    QemMgr again(1);
    ASSERT_EQ(ReadAt(again, WriteAt(q, 0), 0), 1);
    EXPECT_EQ(again.GetRawSections()[46].Items[1].Data, QByteArray("overlay"));
    EXPECT_EQ(again.GetRawSections()[38].Data, overlay.Data);
}

TEST_F(ProjectFileTest, SaveByExtensionKeepsPasswordsOnlyInEncipheredFiles)
{
    QTemporaryDir dir;
    auto p = MakeProject();
    const QString secret = S("kaiz0ku");
    p->SetPassword(&secret, 0);
    const QString plain = dir.path() + S("/plain.qem");
    ASSERT_EQ(p->Save(plain, nullptr, 0, nullptr, nullptr), 1);
    EXPECT_EQ(p->GetPassword(), secret);
    {
        auto f = ZuFile::OpenRead(plain);
        ASSERT_TRUE(f);
        QemFileHeader header;
        ASSERT_TRUE(header.Read(f.get()));
        EXPECT_TRUE(header.texts[4].isEmpty());
    }
    // ".qems", and a ".kiv" saved with flag bit 0, are enciphered with the
    // password: a project without it cannot open them.
    for (const char* name : {"/sealed.qems", "/chart.kiv"}) {
        const QString path = dir.path() + S(name);
        const int flags = QString(S(name)).endsWith(S(".kiv")) ? 1 : 0;
        int code = 0;
        ASSERT_EQ(p->Save(path, nullptr, flags, &code, nullptr), 1) << name << code;
        QemMgr none(1);
        EXPECT_EQ(none.Load(path, &code, nullptr), 0) << name;
        QemMgr keyed(1);
        keyed.SetPassword(&secret, 0);
        ASSERT_EQ(keyed.Load(path, &code, nullptr), 1) << name << " " << code;
        EXPECT_EQ(keyed.GetLayerCount(), 2);
    }
    // A plain ".kiv" reads without one.
    const QString kiv = dir.path() + S("/01.kiv");
    ASSERT_EQ(p->Save(kiv, nullptr, 0, nullptr, nullptr), 1);
    QemMgr q(1);
    ASSERT_EQ(q.Load(kiv, nullptr, nullptr), 1);
    EXPECT_EQ(q.GetTitle(), S("Chart"));
}

TEST_F(ProjectFileTest, LoadByExtensionCmbAndPathReplacements)
{
    QTemporaryDir dir;
    QemMgr c(1);
    int code = 77;
    EXPECT_EQ(c.Load(S("C:\\maps\\Old.CMB"), &code, nullptr), 0);
    EXPECT_EQ(code, 77);
    EXPECT_EQ(c.GetPathName(), S("C:\\maps\\Old.qem"));

    // Pairs of the file are applied to the layers in list order; the
    // project's own path is never taken from the file.
    const QString layerPath = dir.path() + S("/a.nav");
    {
        QemLayer layer;
        ASSERT_EQ(layer.SaveAs(layerPath, nullptr, nullptr), 1);
    }
    QemMgr p(1);
    QemLayer* l = NewLayer(S("a"));
    l->SetPathName(&layerPath);
    p.AddLayer(l);
    const QString path = dir.path() + S("/p.qem");
    p.GetWritePathAliases() << layerPath << S("/elsewhere/b.nav") << S("/elsewhere/b.nav")
                            << S("/final/c.nav") << path << S("/tmp/evil.qem");
    ASSERT_EQ(p.Save(path, nullptr, 0, nullptr, nullptr), 1);
    QemMgr q(1);
    ASSERT_EQ(q.Load(path, nullptr, nullptr), 1);
    ASSERT_EQ(q.GetLayerCount(), 1);
    EXPECT_EQ(q.GetLayerAt(0)->GetPathName(), S("/final/c.nav"));
    EXPECT_EQ(q.GetPathName(), path);
}

TEST_F(ProjectFileTest, ServerLinkedFilesHoldOnlyTheSourceAndTitle)
{
    QTemporaryDir dir;
    auto p = MakeProject();
    // A plain HTTP source; no HTTP client is installed in this test.
    NetConnectParams* source = p->GetNetConnectParams(1);
    source->serviceAddress = S("https://maps.example.jp/data/");
    source->password = S("secret");
    const QString path = dir.path() + S("/remote.qeml");
    ASSERT_EQ(p->Save(path, nullptr, 0, nullptr, nullptr), 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QemProjectFile::Block block = BlockOf(bytes, 0);
    EXPECT_EQ(block.head.Kind, 1);
    for (int i = 0; i < 64; ++i) {
        if (i == 0 || i == 31) continue;
        EXPECT_TRUE(block.desc[static_cast<size_t>(i)].IsAbsent()) << i;
    }
    NetConnectParams stored;
    ZuMemFile section(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.constData())),
                      static_cast<uint64_t>(bytes.size()), 0, false);
    section.Seek(block.desc[31].offset, CFile::begin);
    ASSERT_EQ(stored.ReadBlock(&section, block.desc[31].length), 1);
    EXPECT_EQ(stored.serviceAddress, source->serviceAddress);
    EXPECT_EQ(stored.password, S("secret"));
    // No network source can be reached: a clear code, an empty project.
    QemMgr q(1);
    int code = 0;
    EXPECT_EQ(q.Load(path, &code, nullptr), 0);
    EXPECT_EQ(code, 102);
    EXPECT_EQ(q.GetLayerCount(), 0);

    // Without connection parameters ".qeml" is the ordinary form.
    QemMgr plain(1);
    plain.AddLayer(NewLayer(S("x")));
    ASSERT_EQ(plain.Save(path, nullptr, 0, nullptr, nullptr), 1);
    QemMgr r(1);
    EXPECT_EQ(r.Load(path, nullptr, nullptr), 1);
}

namespace {

// The source's project file, handed out by the plain HTTP client.
QByteArray& SourceBytes()
{
    static QByteArray bytes;
    return bytes;
}

std::unique_ptr<CFile> ServeSource(const NetConnectParams&, const QString& path, int, ZuProgress*)
{
    if (path != S("charts/01.kiv") || SourceBytes().isEmpty()) return nullptr;
    auto file = std::make_unique<ZuMemFile>(true);
    file->Write(SourceBytes().constData(), static_cast<unsigned>(SourceBytes().size()));
    return file;
}

}  // namespace

TEST_F(ProjectFileTest, ServerLinkedProjectsReadTheSourceAndTheirLocalOverrides)
{
    SourceBytes() = WriteAt(*MakeProject(), 0);
    NetSourceServices services;
    services.readFile = &ServeSource;
    SetNetSourceServices(services);

    for (const int32_t complete : {0, NetConnectParams::kServerComplete}) {
        SCOPED_TRACE(complete);
        QemMgr linked(1);
        NetConnectParams* source = linked.GetNetConnectParams(1);
        source->serviceAddress = S("https://maps.example.jp/data/");
        source->referencePath = S("charts/01.kiv");
        source->flags = complete;
        auto* local = new QemDispMode;
        local->SetTitle(S("Local"));
        linked.AddDispMode(local, 0);
        ZuMemFile f;
        ASSERT_EQ(linked._WriteNetLinked(&f, nullptr, nullptr, 0x8), 1);
        const QByteArray bytes(reinterpret_cast<const char*>(f.GetBuffer()),
                               static_cast<qsizetype>(f.GetLength()));

        QemMgr q(1);
        int code = -1;
        ASSERT_EQ(ReadAt(q, bytes, 0, &code), 1) << code;
        EXPECT_TRUE(q.HasNetSource());
        EXPECT_EQ(q.IsNetSourceComplete(), complete != 0);
        // The local title is read again with the overrides.
        EXPECT_EQ(q.GetTitle(), complete ? S("Chart") : linked.GetTitle());
        EXPECT_EQ(q.GetLayerCount(), 2);
        // Unless the source supplies everything, the local display modes win.
        ASSERT_GT(q.GetDispModeCount(), 0);
        EXPECT_EQ(q.GetDispModeAt(0)->GetTitle(), complete ? S("Day") : S("Local"));
        EXPECT_FALSE(q.IsModified());
    }

    // A source that delivers nothing: code 102, nothing read.
    SourceBytes().clear();
    QemMgr linked(1);
    linked.GetNetConnectParams(1)->serviceAddress = S("https://maps.example.jp/data/");
    linked.GetNetConnectParams(0)->referencePath = S("charts/01.kiv");
    ZuMemFile f;
    ASSERT_EQ(linked._WriteNetLinked(&f, nullptr, nullptr, 0), 1);
    QemMgr q(1);
    int code = 0;
    EXPECT_EQ(ReadAt(q,
                     QByteArray(reinterpret_cast<const char*>(f.GetBuffer()),
                                static_cast<qsizetype>(f.GetLength())),
                     0, &code),
              0);
    EXPECT_EQ(code, 102);
    // Asking for new parameters replaces the old ones with empty ones.
    NetConnectParams* fresh = linked.GetNetConnectParams(1);
    EXPECT_TRUE(fresh->serviceAddress.isEmpty());
    EXPECT_FALSE(linked.HasNetSource());
    SetNetSourceServices({});
}

// A stand-in for the image class, which a library above this one registers:
// its binary form is "IMG1" and a width.
class StandInImage : public QemBase {
public:
    int ReadBinary(CFile* file, int* code, ZuProgress*) override
    {
        char head[4];
        int32_t w = 0;
        if (file->Read(head, 4) != 4 || memcmp(head, "IMG1", 4) != 0 || file->Read(&w, 4) != 4) {
            if (code) *code = 102;
            return 0;
        }
        width = w;
        return 1;
    }
    int WriteBinary(CFile* file, int*, ZuProgress*) override
    {
        file->Write("IMG1", 4);
        file->Write(&width, 4);
        return 1;
    }
    int32_t width = 0;
};

QByteArray ImageBytes(int32_t width)
{
    QByteArray b("IMG1");
    b.append(reinterpret_cast<const char*>(&width), 4);
    return b;
}

void RegisterStandInImage(bool on)
{
    // The registry keeps names; a maker that makes nothing stands for none.
    QemClassRegistry::Register(S("QemImage"), 1, [on]() -> std::unique_ptr<QemBase> {
        if (!on) return nullptr;
        return std::make_unique<StandInImage>();
    });
}

TEST_F(ProjectFileTest, IndexImageIsTheImageClassOrItsBytes)
{
    RegisterStandInImage(false);
    auto p = MakeProject();
    QemRawSection section;
    section.Count = 1;
    section.Data = ImageBytes(7);
    p->GetRawSections()[11] = section;
    const QByteArray file = WriteAt(*p, 12);

    // Without the image class the section is carried as it was.
    QemMgr bytesOnly(1);
    ASSERT_EQ(ReadAt(bytesOnly, file, 12), 1);
    EXPECT_EQ(bytesOnly.GetIndexImage(), nullptr);
    EXPECT_EQ(bytesOnly.GetRawSections()[11].Data, ImageBytes(7));

    RegisterStandInImage(true);
    QemMgr q(1);
    ASSERT_EQ(ReadAt(q, file, 12), 1);
    auto* image = dynamic_cast<StandInImage*>(q.GetIndexImage());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 7);
    EXPECT_EQ(q.GetRawSections().count(11), 0u);
    EXPECT_FALSE(q.IsModified());
    // A change to the image is what the next save writes.
    image->width = 9;
    const QByteArray changed = WriteAt(q, 0);
    EXPECT_EQ(BlockOf(changed, 0).desc[11].count, 1);
    QemMgr again(1);
    ASSERT_EQ(ReadAt(again, changed, 0), 1);
    ASSERT_NE(dynamic_cast<StandInImage*>(again.GetIndexImage()), nullptr);
    EXPECT_EQ(dynamic_cast<StandInImage*>(again.GetIndexImage())->width, 9);
    // Reading another file into the project replaces its image; a file
    // without one leaves the image held.
    ASSERT_EQ(ReadAt(again, file, 12), 1);
    EXPECT_EQ(dynamic_cast<StandInImage*>(again.GetIndexImage())->width, 7);

    // A section that does not read as an image stays bytes, written back.
    auto damaged = MakeProject();
    section.Data = QByteArray("not an image");
    damaged->GetRawSections()[11] = section;
    QemMgr d(1);
    ASSERT_EQ(ReadAt(d, WriteAt(*damaged, 0), 0), 1);
    EXPECT_EQ(d.GetIndexImage(), nullptr);
    QemMgr d2(1);
    RegisterStandInImage(false);
    ASSERT_EQ(ReadAt(d2, WriteAt(d, 0), 0), 1);
    EXPECT_EQ(d2.GetRawSections()[11].Data, QByteArray("not an image"));

    // Removing the image removes the section.
    RegisterStandInImage(true);
    q.SetIndexImage(nullptr);
    EXPECT_TRUE(q.IsModified());
    EXPECT_EQ(BlockOf(WriteAt(q, 0), 0).desc[11].count, 0);
    RegisterStandInImage(false);
}

// Section 17 holds the network, made by class name like the index image.
TEST_F(ProjectFileTest, NetworkIsTheNetworkClassOrItsBytes)
{
    QemClassRegistry::Register(S("QemTin"), 1, []() -> std::unique_ptr<QemBase> { return nullptr; });
    auto p = MakeProject();
    QemRawSection section;
    section.Count = 1;
    section.Data = ImageBytes(5);
    p->GetRawSections()[17] = section;
    const QByteArray file = WriteAt(*p, 0);
    QemMgr bytesOnly(1);
    ASSERT_EQ(ReadAt(bytesOnly, file, 0), 1);
    EXPECT_EQ(bytesOnly.GetTin(), nullptr);
    EXPECT_EQ(bytesOnly.GetRawSections()[17].Data, ImageBytes(5));

    QemClassRegistry::Register(S("QemTin"), 1,
                               []() -> std::unique_ptr<QemBase> { return std::make_unique<StandInImage>(); });
    QemMgr q(1);
    ASSERT_EQ(ReadAt(q, file, 0), 1);
    auto* tin = dynamic_cast<StandInImage*>(q.GetTin());
    ASSERT_NE(tin, nullptr);
    EXPECT_EQ(tin->width, 5);
    EXPECT_EQ(tin->GetProject(), &q);
    EXPECT_EQ(q.GetRawSections().count(17), 0u);
    tin->width = 6;
    QemMgr again(1);
    ASSERT_EQ(ReadAt(again, WriteAt(q, 0), 0), 1);
    ASSERT_NE(dynamic_cast<StandInImage*>(again.GetTin()), nullptr);
    EXPECT_EQ(dynamic_cast<StandInImage*>(again.GetTin())->width, 6);
    q.SetTin(nullptr);
    EXPECT_TRUE(q.IsModified());
    EXPECT_EQ(BlockOf(WriteAt(q, 0), 0).desc[17].count, 0);
    QemClassRegistry::Register(S("QemTin"), 1, []() -> std::unique_ptr<QemBase> { return nullptr; });
}

TEST_F(ProjectFileTest, DuplicatesAndNewDocuments)
{
    auto p = MakeProject();
    p->SetModified(false);
    const QString secret = S("pw");
    p->SetPassword(&secret, 0);
    std::unique_ptr<QemMgr> copy = p->Dup(0x30, 2);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->IsModified());
    EXPECT_EQ(p->GetPassword(), secret);
    // Layers and databases outside the mask come as in-memory copies in the
    // same folders.
    EXPECT_EQ(Titles(copy->GetLayerFolder()), (QStringList{S("Coast"), S("Depth")}));
    EXPECT_NE(copy->GetLayerAt(0), p->GetLayerAt(0));
    EXPECT_EQ(copy->GetLayerFolder()->GetChildFolder(0, 1)->GetTitle(), S("Sea"));
    ASSERT_EQ(copy->GetDbCount(), 1);
    EXPECT_EQ(copy->GetDbFolder()->GetChildFolder(0, 1)->GetTitle(), S("Harbour"));
    EXPECT_EQ(copy->GetLayerAt(0)->GetProject(), copy.get());

    // A whole duplicate through the file.
    std::unique_ptr<QemMgr> whole = p->Dup(0xFFFFFFFF, 2);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->GetLayerCount(), 2);
    EXPECT_EQ(whole->GetMemo(), p->GetMemo());

    // New documents copy the system project.
    EXPECT_TRUE(QemMgr::CreateNew());
    QemMgr::SetSystemProject(p.get());
    std::unique_ptr<QemMgr> doc = QemMgr::CreateNew();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetLayerCount(), 2);
    EXPECT_EQ(doc->GetTitle(), QemMgr::DefaultTitle(doc->GetId()));
    QemMgr::SetSystemProject(nullptr);
}

}  // namespace
