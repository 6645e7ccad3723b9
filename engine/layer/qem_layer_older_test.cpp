// The older layer forms (versions 6, 5 and 4) against files written by an
// independent encoder (testdata/make_old_layers.py): every version reads to
// the same elements, plain and compressed list areas alike; the chain of
// hand-overs and its codes; the keep-title rule; malformed files.

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/layer/layer_services.h"
#include "engine/layer/qem_layer.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_file.h"

namespace {

// Reads layer files of versions 6, 5 and 4 from memory and compares the elements with one fixed
// set of expected values. A script writes the files once per suite into a shared temporary
// directory; a test loads one by name, wraps its bytes in a memory file and passes that to a
// reader. SetUp must install the older reader first, because the current reader reaches the older
// forms only through that service. ExpectElements holds the shared expectations, so a difference
// between versions shows up as a difference from the same numbers.
class OlderLayers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        // A nonzero exit from the script, for instance because python3 is missing, ends the suite
        // setup here.
        ASSERT_EQ(
            KivTesting::ExecuteJudge(QStringLiteral("python3"),
                                     {QStringLiteral(KIV_TESTDATA "/make_old_layers.py"), dir_->path()}),
            0);
    }
    static void TearDownTestSuite()
    {
        // Deleting the object also removes the directory and the generated files, so this has to
        // wait until the last test has read them.
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        // Both service sets are replaced before each test, so a test that installs its own, as the
        // one without the older reader does, can't affect the next.
        InstallEngineDbServices({});
        QemLayerServices services;
        services.olderReader = &QemLayer::ReadOlderForms;
        InstallEngineLayerServices(services);
    }
    void TearDown() override { InstallEngineLayerServices({}); }

    static QByteArray Bytes(const char* name)
    {
        QFile f(dir_->filePath(QString::fromLatin1(name)));
        // ASSERT can't be used in a function that returns a value. After a failed open the test
        // goes on with an empty array, and the file name in this message tells why the later
        // checks fail.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    }
    static std::unique_ptr<ZuMemFile> File(const QByteArray& bytes, uint64_t at = 0)
    {
        auto file = std::make_unique<ZuMemFile>();
        file->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
        // Writing leaves the position behind the last byte, so the file must be moved back to
        // where the layer begins before a reader gets it.
        file->Seek(static_cast<int64_t>(at), CFile::begin);
        return file;
    }
    // Through the current reader, which hands the file down the chain.
    static int Read(QemLayer& layer, const char* name, int* code, uint64_t at = 0)
    {
        // Must come before the read: the checks address elements by their stored numbers,
        // including dead ones such as node 3 and arc 2.
        layer.SetCompactOnLoad(0);
        auto file = File(Bytes(name), at);
        return layer.ReadBinary(file.get(), code, nullptr, -1);
    }
    static QTemporaryDir* dir_;
};
QTemporaryDir* OlderLayers::dir_ = nullptr;

std::vector<int32_t> List(const int32_t* list, int32_t count)
{
    // A null list becomes an empty vector whatever the count, so an element without a list can be
    // compared without touching the pointer.
    return list ? std::vector<int32_t>(list, list + count) : std::vector<int32_t>{};
}

// The elements every fixture holds, converted from the grid (origin (100,
// 200), resolution 10, heights z * 2 + 5).
void ExpectElements(QemLayer& layer, bool labelPoint)
{
    EXPECT_EQ(layer.GetUsedCount(kElmNode), 3);
    // A failing ASSERT leaves only this helper, not the calling test, which carries on with its
    // own checks.
    ASSERT_TRUE(layer.GetNode(2));
    EXPECT_EQ(layer.GetNode(2)->P.x, 110);
    EXPECT_EQ(layer.GetNode(2)->P.y, 200);
    EXPECT_EQ(layer.GetNode(2)->P.z, 5);
    // The sign tells which end of the arc meets the node: arc 1 runs from node 1 to node 2, so
    // node 1 lists 1 and node 2 lists -1.
    EXPECT_EQ(List(layer.GetNode(1)->A, layer.GetNode(1)->Count), (std::vector<int32_t>{1}));
    EXPECT_EQ(List(layer.GetNode(2)->A, layer.GetNode(2)->Count), (std::vector<int32_t>{-1}));
    // The second argument 1 makes dead elements reachable too; arc 2 below is fetched the same
    // way.
    EXPECT_EQ(layer.GetNode(3, 1)->Count, 0) << "a dead node takes no list";

    EXPECT_EQ(layer.GetUsedCount(kElmArc), 2);
    const LayerArc* arc = layer.GetArc(1);
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->N1, 1);
    EXPECT_EQ(arc->N2, 2);
    EXPECT_EQ(arc->RA, 1);
    // Has to stop on a wrong count, since AP[1] and AP[2] are indexed next.
    ASSERT_EQ(arc->Count, 3);
    EXPECT_EQ(arc->AP[1].x, 105);
    EXPECT_EQ(arc->AP[1].y, 205);
    // Grid height 3 gives 3 * 2 + 5 = 11.
    EXPECT_EQ(arc->AP[1].z, 11);
    EXPECT_EQ(arc->AP[2].x, 110);
    EXPECT_EQ(arc->Extent.x0, 100);
    // The top edge comes from the middle point at y 205; node 2, at the arc's end, lies at 200. An
    // extent built from the end nodes alone would fail here.
    EXPECT_EQ(arc->Extent.y1, 205);
    // Only the version 6 test passes true. For the older forms the arc's label point must stay
    // unset, with z 0 and not the offset 5 that a converted grid 0 would give.
    if (labelPoint) {
        EXPECT_EQ(arc->CP.x, 105);
        EXPECT_EQ(arc->CP.y, 202.5);
        EXPECT_EQ(arc->CP.z, 7);
    } else {
        EXPECT_EQ(arc->CP.z, 0);
    }
    EXPECT_EQ(layer.GetArc(2, 1)->Count, 0);

    // Polygon 0 is the parent entry: its child list names polygon 1, whose boundary is arc 1.
    EXPECT_EQ(List(layer.GetPol(0, 1)->PCH, layer.GetPol(0, 1)->ChildCount), (std::vector<int32_t>{1}));
    const LayerPol* pol = layer.GetPol(1);
    ASSERT_TRUE(pol);
    EXPECT_EQ(pol->Flag, 0x10u);
    EXPECT_EQ(List(pol->PBA, pol->BoundaryCount), (std::vector<int32_t>{1}));
    EXPECT_EQ(pol->CP.x, 0) << "a stored label point with grid z 0 is not set";

    // The count includes the dead point 1, which the plain getter on the next line refuses to
    // return.
    EXPECT_EQ(layer.GetUsedCount(kElmPnt), 2);
    EXPECT_FALSE(layer.GetPnt(1));
    ASSERT_TRUE(layer.GetPnt(2));
    EXPECT_EQ(layer.GetPnt(2)->P.x, 103);
    EXPECT_EQ(layer.GetPnt(2)->P.y, 204);
    EXPECT_EQ(layer.GetPnt(2)->P.z, 15);
    EXPECT_EQ(layer.GetPnt(2)->Flag, 1u);

    const LayerNrmPnt* cp = layer.GetNrmPnt(1);
    ASSERT_TRUE(cp);
    EXPECT_EQ(cp->kind, 1);
    EXPECT_EQ(cp->P.x, 101);
    EXPECT_EQ(cp->P.z, 11);
    EXPECT_EQ(cp->R.z, 6);
    EXPECT_EQ(cp->W, 0.5);

    // The union of a point and an arc is a point union of the point alone;
    // the union without members is dropped.
    EXPECT_EQ(layer.GetUsedCount(kElmPntUnion), 1);
    EXPECT_EQ(layer.GetUsedCount(kElmArcUnion), 0);
    const LayerUnion* u = layer.GetUnion(kElmPnt, 1);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->Pilot, 1);
    EXPECT_EQ(u->TM, 77);
    EXPECT_EQ(List(u->Members, u->Count), (std::vector<int32_t>{2}));
    EXPECT_EQ(*layer.GetRenderTitle(kElmArc), QStringLiteral("道路"));
    // Filling the layer from a file must not mark it as changed.
    EXPECT_FALSE(layer.IsModified());
}

}  // namespace

TEST_F(OlderLayers, VersionSixReadsWhole)
{
    QemLayer layer;
    // Starts at a value no reader is expected to report, so the check for 0 proves that the code
    // was really set.
    int code = -1;
    ASSERT_EQ(Read(layer, "v6.lay", &code), 1) << code;
    EXPECT_EQ(code, 0);
    // The layer reports the form it was read from, as the version times 100, and not the current
    // form.
    EXPECT_EQ(layer.GetFormatVersion(), 600);
    EXPECT_EQ(layer.GetTitle(), QStringLiteral("旧レイヤー6"));
    EXPECT_EQ(layer.GetSortKey(), 9);
    EXPECT_EQ(layer.PolType, 2);
    EXPECT_EQ(layer.PolCPosType, 3);
    EXPECT_EQ(layer.PolFillLevel, 7);
    EXPECT_EQ(layer.NoTextAlign, 1);
    EXPECT_EQ(layer.NoAttrInq, 1);
    EXPECT_EQ(layer.GetNoQDisp(0), 0);
    EXPECT_EQ(layer.GetNoQDisp(1), 1);
    ExpectElements(layer, true);
    // The database in its version-6 form, through the database's chain.
    ASSERT_TRUE(layer.GetElmDb(kElmArc));
    EXPECT_EQ(layer.GetElmDb(kElmArc)->GetTitle(), QStringLiteral("旧6"));
    EXPECT_EQ(layer.IsDbTitleKept(kElmArc), 1);
    EXPECT_EQ(layer.GetLayerDisp(kElmNode, 0)->LDShape[0], 5);
    EXPECT_EQ(layer.GetLayerDisp(kElmNode, 0)->FontColor, 0x112233u);
    EXPECT_EQ(layer.GetMemo(), QStringLiteral("メモ"));
    EXPECT_EQ(layer.GetScaleCtrl().MaxDenomi, 50000);
}

TEST_F(OlderLayers, VersionFiveReadsWholeBehindOtherData)
{
    for (const char* name : {"v5.lay", "v5z.lay"}) {
        SCOPED_TRACE(name);
        QemLayer layer;
        int code = -1;
        // The layer begins 64 bytes into the file. Every reader in the chain has to start again
        // from that position, and not from byte 0, when the file is handed down.
        ASSERT_EQ(Read(layer, name, &code, 64), 1) << code;
        EXPECT_EQ(layer.GetFormatVersion(), 500);
        EXPECT_EQ(layer.GetTitle(), QStringLiteral("旧レイヤー5"));
        EXPECT_EQ(layer.PolCPosType, 3);
        EXPECT_EQ(layer.NoTextAlign, 1);
        EXPECT_EQ(layer.GetNoQDisp(1), 0);
        ExpectElements(layer, false);
        ASSERT_TRUE(layer.GetElmDb(kElmArc));
        EXPECT_EQ(layer.GetElmDb(kElmArc)->GetTitle(), QStringLiteral("港湾"));
        EXPECT_EQ(layer.IsDbTitleKept(kElmArc), 1);
        // The arc's BK 1 record, its font decoded from code page 932.
        const LayerDisp* disp = layer.GetLayerDisp(kElmArc, 1);
        EXPECT_EQ(disp->LDShape[0], 3);
        EXPECT_EQ(disp->Horzontal, 1);
        EXPECT_EQ(disp->FontColor, 0x0000FFu);
        // The face name is read up to its terminating zero, so this also checks that the decoded
        // name is terminated.
        EXPECT_EQ(QString::fromUtf16(disp->Font.lfFaceName), QStringLiteral("ＭＳ ゴシック"));
        EXPECT_EQ(layer.GetMemo(), QStringLiteral("メモ"));
        EXPECT_EQ(layer.GetScaleCtrl().MinDenomi, 1000);
    }
}

TEST_F(OlderLayers, VersionFourReadsWholeAndStopsAtItsEnd)
{
    for (const char* name : {"v4.lay", "v4z.lay"}) {
        SCOPED_TRACE(name);
        QemLayer layer;
        layer.SetCompactOnLoad(0);
        const QByteArray bytes = Bytes(name);
        // The file is kept here instead of going through Read, because its position is examined
        // after the layer has been read.
        auto file = File(bytes);
        int code = -1;
        ASSERT_EQ(layer.ReadBinary(file.get(), &code, nullptr, -1), 1) << code;
        EXPECT_EQ(layer.GetFormatVersion(), 400);
        EXPECT_EQ(layer.GetTitle(), QStringLiteral("旧レイヤー4"));
        EXPECT_EQ(layer.PolType, 2);
        EXPECT_EQ(layer.PolFillLevel, 7);
        ExpectElements(layer, false);
        char next[4] = {};
        // Whatever follows a layer in the same file is read from this position, so the reader must
        // stop exactly behind its own data, in the compressed file too.
        ASSERT_EQ(file->Read(next, 4), 4u) << "positioned at the stored end";
        EXPECT_EQ(QByteArray(next, 4), QByteArray("NEXT"));
    }
}

TEST_F(OlderLayers, KeepTitleRuleOfVersionFourTakesBothLanguagesWords)
{
    QemLayer before;
    int code = -1;
    ASSERT_EQ(Read(before, "v4.lay", &code), 1) << code;
    // A default title such as DB-1 marks the database as kept, while an ordinary title like Roads
    // does not.
    EXPECT_EQ(before.GetElmDb(kElmNode)->GetTitle(), QStringLiteral("DB-1"));
    EXPECT_EQ(before.IsDbTitleKept(kElmNode), 1);
    EXPECT_EQ(before.IsDbTitleKept(kElmArc), 1);
    EXPECT_EQ(before.IsDbTitleKept(kElmPol), 0) << "Roads is no default title";
    EXPECT_EQ(before.IsDbTitleKept(kElmPnt), 1);
    QemLayer later;
    ASSERT_EQ(Read(later, "v4b4512.lay", &code), 1) << code;
    // In this file none of the four databases is marked, although v4.lay marks three of them.
    for (int kind : {kElmNode, kElmArc, kElmPol, kElmPnt}) EXPECT_EQ(later.IsDbTitleKept(kind), 0) << kind;
}

TEST_F(OlderLayers, ChainCodes)
{
    struct Case {
        const char* name;
        int code;
    };
    // A version-5 record saying version 4 reaches the version 4 reader,
    // which finds no header of its own; the version 5 reader reports 1002
    // for any failure below it.
    for (const Case& c : {Case{"v6type3.lay", 1002}, Case{"v5as4.lay", 1002}, Case{"v5kind2.lay", 1002},
                          Case{"v4short.lay", 1002}, Case{"v4badarc.lay", 1002}}) {
        SCOPED_TRACE(c.name);
        QemLayer layer;
        int code = -1;
        EXPECT_EQ(Read(layer, c.name, &code), 0);
        EXPECT_EQ(code, c.code);
    }
    // Straight into the version 4 reader its own code stays: lists past the
    // area and a wrong arc table are malformed.
    for (const char* name : {"v5as4.lay", "v4short.lay", "v4badarc.lay"}) {
        QemLayer layer;
        auto file = File(Bytes(name));
        int code = -1;
        // Two of these files, v4short.lay and v4badarc.lay, fail in the same reader as above, but
        // without the version 5 reader on the way back the 1003 isn't replaced by 1002.
        EXPECT_EQ(layer.ReadBinaryV4(file.get(), &code, nullptr, -1), 0) << name;
        EXPECT_EQ(code, 1003) << name;
    }
}

TEST_F(OlderLayers, WithoutTheOlderReaderTheChainStopsAt1002)
{
    // Overrides what SetUp installed. The other tests read v4.lay successfully, so the failure
    // here comes from the absent reader alone.
    InstallEngineLayerServices({});
    QemLayer layer;
    int code = -1;
    EXPECT_EQ(Read(layer, "v4.lay", &code), 0);
    EXPECT_EQ(code, 1002);
}

TEST_F(OlderLayers, OldProjectEntryAndRewriteInTheCurrentForm)
{
    QemLayer layer;
    layer.SetCompactOnLoad(0);
    auto file = File(Bytes("v4.lay"));
    int code = -1;
    // A second entry to the same old form, called directly instead of through ReadBinary.
    ASSERT_EQ(layer.ReadBinaryOld(file.get(), &code, nullptr, -1), 1) << code;
    EXPECT_EQ(layer.GetFormatVersion(), 400);
    ZuMemFile out;
    ASSERT_EQ(layer.WriteBinary(&out, nullptr, nullptr, -1), 1);
    // Writing left the position at the end, so without this the second read would find nothing.
    out.SeekToBegin();
    QemLayer again;
    again.SetCompactOnLoad(0);
    ASSERT_EQ(again.ReadBinary(&out, &code, nullptr, -1), 1) << code;
    // The rewritten copy is in the current form, 700, while the elements must equal those of the
    // version 4 source, dead ones and the unset arc label point included.
    EXPECT_EQ(again.GetFormatVersion(), 700);
    ExpectElements(again, false);
    EXPECT_EQ(again.GetElmDb(kElmPnt)->GetTitle(), QStringLiteral("属性データベース1"));
}

TEST_F(OlderLayers, TruncatedFilesFailCleanly)
{
    for (const char* name : {"v6.lay", "v5.lay", "v4.lay", "v4z.lay"}) {
        const QByteArray whole = Bytes(name);
        // The casts give the list a single element type, which the loop needs. A cut beyond the
        // end of a short file leaves it whole, since left() returns everything then.
        for (qsizetype cut :
             {qsizetype(100), qsizetype(600), qsizetype(3000), whole.size() / 2, whole.size() - 40}) {
            QemLayer layer;
            layer.SetCompactOnLoad(0);
            auto file = File(whole.left(cut));
            int code = -1;
            // Success is allowed, because a cut may leave enough to read. A failure must come with
            // one of the three known codes; a code still at -1 fails the test.
            if (!layer.ReadBinary(file.get(), &code, nullptr, -1)) {
                EXPECT_TRUE(code == 102 || code == 1002 || code == 1003) << name << " " << cut << " " << code;
            }
        }
    }
}
