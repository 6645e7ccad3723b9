// The elevation project's current binary form and its XML element: round
// trips, the block's bytes, the settings' validity bytes, damaged counts and
// slots, and xmllint on the element.

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/relief/qem_hmesh_mgr.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_xml_writer.h"

namespace {

// The six cells hold four real heights, one water cell and one no-data cell, so a round trip also
// covers the special values. The rectangle stays 30 by 20 whatever upp is given; upp only changes
// the UPP field, which decides a mesh's place in the project's order. CalcMinMax comes last
// because it works from Heights.
std::unique_ptr<QemHMesh> Mesh(int32_t value, int32_t type = 1, double upp = 10)
{
    auto m = std::make_unique<QemHMesh>();
    m->Width = 3;
    m->Height = 2;
    m->Heights = {value, value + 1, HeightWater, HeightNoData, value + 4, value + 5};
    m->UPP = upp;
    m->Rect = FRect(0, 0, 30, 20);
    m->CoordType = type;
    m->KEI = 9;
    m->CalcMinMax();
    return m;
}

// Sizes the array from the file's length first, then rewinds, since the file stands at its end
// after writing and a read from there would find nothing.
QByteArray BytesOf(CMemFile& file)
{
    QByteArray out(static_cast<qsizetype>(file.GetLength()), '\0');
    file.SeekToBegin();
    file.Read(out.data(), static_cast<unsigned>(out.size()));
    return out;
}

// Copies the bytes into a memory file and rewinds it before ReadBinary runs. The result is the
// reader's own answer, 1 for success and 0 for failure, and code may be null when a test does not
// look at it.
int ReadBytes(const QByteArray& bytes, QemHMeshMgr& p, int* code)
{
    CMemFile in(1024);
    in.Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    in.SeekToBegin();
    return p.ReadBinary(&in, code, nullptr);
}

// Where the 656-byte block starts: after the common header.
int64_t BlockAt(const QByteArray& bytes)
{
    CMemFile in(1024);
    in.Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    in.SeekToBegin();
    QemFileHeader h;
    // The position after a real header read is the block's start, so no header length is written
    // into the tests. A header that does not read gives -1, which no valid offset can equal.
    return h.Read(&in, nullptr) ? static_cast<int64_t>(in.GetPosition()) : -1;
}

// Writes a project and hands back its bytes. The code starts at -1, so the 0 expected afterwards
// must have been set by the writer. EXPECT is used because gtest's ASSERT macros return without a
// value and so do not compile in a function that returns one.
QByteArray Write(QemHMeshMgr& p, int raw = 0)
{
    CMemFile out(1024);
    int code = -1;
    EXPECT_EQ(p.WriteBinaryEx(&out, &code, nullptr, raw), 1);
    EXPECT_EQ(code, 0);
    return BytesOf(out);
}

class HMeshMgrFileTest : public ::testing::Test {
protected:
    // The copy lies in the fixture's temporary directory, which lives as long as the test, so a
    // path stored in a project still opens when the project is read back. An ASSERT that fails
    // here keeps the test body from running.
    void SetUp() override
    {
        // A tiled mesh file beside the project.
        QFile src(QStringLiteral(KIV_TESTDATA "/hwmesh_tiles.bin"));
        ASSERT_TRUE(src.open(QIODevice::ReadOnly));
        tiledPath_ = dir_.filePath(QStringLiteral("bay.hwm"));
        // Both files are local, so they close at the end of SetUp and the copied bytes are on disk
        // before a test opens the path.
        QFile dst(tiledPath_);
        ASSERT_TRUE(dst.open(QIODevice::WriteOnly));
        dst.write(src.readAll());
    }
    QTemporaryDir dir_;
    QString tiledPath_;
};

TEST_F(HMeshMgrFileTest, RoundTripOfEverythingTheBinaryFormCarries)
{
    QemHMeshMgr p;
    p.SetTitle(QStringLiteral("湾の標高"));
    auto a = Mesh(100);
    // UPP 5 makes this the finer mesh. Meshes are ordered coarse first, so it is expected at index
    // 1 after reading, behind the mesh with UPP 10.
    auto b = Mesh(-7, 1, 5);
    p.AddMesh(a);
    p.AddMesh(b);
    // The merged mesh is set after both AddMesh calls, because adding a mesh drops a merged one.
    p.SetMergedMesh(Mesh(55));
    auto tiled = std::make_unique<QemHWMesh>();
    ASSERT_EQ(tiled->Open(tiledPath_), 1);
    p.AddTiledMesh(std::move(tiled));
    p.GetColorScale(4)->ScaleMode = 1;
    // A new project has view settings in slot 0 only, so slot 5 must be filled before
    // GetViewParams(5) can be dereferenced.
    p.SetViewParams(5, std::make_unique<H3DParams>());
    p.GetViewParams(5)->Text1 = QStringLiteral("east");
    p.Display = 0;
    p.Alpha = 77;
    p.TranslucencyMode = 2;
    p.TransparencySwitch = 1;
    p.TransparentColor = 0x123456;
    // Derives the frame from the meshes before writing; the block's frame entry and the coordinate
    // type read back below depend on it.
    p.UpdateFrame();
    const QByteArray bytes = Write(p);
    // A successful write clears the modified mark that AddMesh had set.
    EXPECT_FALSE(p.IsModified());

    // The block's own bytes.
    const int64_t at = BlockAt(bytes);
    ASSERT_GT(at, 0);
    const auto* blk = reinterpret_cast<const uint8_t*>(bytes.constData()) + at;
    EXPECT_EQ(QemBytes::GetI32(blk), 656);
    // Two plain meshes, then one tiled mesh at offset 8. The merged mesh is not part of the first
    // count.
    EXPECT_EQ(QemBytes::GetI32(blk + 4), 2);
    EXPECT_EQ(QemBytes::GetI32(blk + 8), 1);
    // Display is stored as 0, and the byte after it says that the value is valid. Bytes 24 and 25
    // pair the translucency mode with its valid byte in the same way.
    EXPECT_EQ(blk[12], 0);
    EXPECT_EQ(blk[13], 1);
    EXPECT_EQ(blk[14], 1);
    EXPECT_EQ(QemBytes::GetI32(blk + 16), 77);
    EXPECT_EQ(QemBytes::GetU32(blk + 20), 0x123456u);
    EXPECT_EQ(blk[24], 2);
    EXPECT_EQ(blk[25], 1);
    // From offset 272 the block holds entries of 24 bytes, with a count at 0, a byte length at 8
    // and a file position at 16. Entry 4 therefore starts at 272 + 96 = 368, and its length is
    // read at 376.
    EXPECT_EQ(QemBytes::GetI32(blk + 272 + 4 * 24), 1);  // the frame: count 1, 692 bytes
    EXPECT_EQ(QemBytes::GetI64(blk + 272 + 4 * 24 + 8), 692);
    EXPECT_EQ(QemBytes::GetI32(blk + 272 + 2 * 24), 2);  // scales 0 and 4
    EXPECT_EQ(QemBytes::GetI32(blk + 272 + 3 * 24), 2);  // views 0 and 5

    // A fresh project has other values for Display and the title, so what matches below came from
    // the bytes.
    QemHMeshMgr q;
    int code = -1;
    ASSERT_EQ(ReadBytes(bytes, q, &code), 1);
    EXPECT_EQ(code, 0);
    // Reading fills the project without leaving it marked as modified.
    EXPECT_FALSE(q.IsModified());
    EXPECT_EQ(q.GetTitle(), u"湾の標高");
    ASSERT_EQ(q.GetMeshCount(), 2);
    EXPECT_EQ(q.GetMesh(0)->Heights, p.GetMesh(0)->Heights);
    EXPECT_EQ(q.GetMesh(1)->UPP, 5);
    ASSERT_NE(q.GetMergedMesh(), nullptr);
    EXPECT_EQ(q.GetMergedMesh()->Heights[0], 55);
    ASSERT_EQ(q.GetTiledMeshCount(), 1);
    EXPECT_EQ(q.GetTiledMesh(0)->MeshWidth, 300);
    EXPECT_EQ(q.GetColorScale(4)->ScaleMode, 1);
    ASSERT_NE(q.GetViewParams(5), nullptr);
    // Text1 shows that the slot's contents came back, where the null check above shows only that
    // the slot exists.
    EXPECT_EQ(q.GetViewParams(5)->Text1, u"east");
    EXPECT_EQ(q.Display, 0);
    EXPECT_EQ(q.Alpha, 77);
    EXPECT_EQ(q.TranslucencyMode, 2);
    EXPECT_EQ(q.TransparencySwitch, 1);
    EXPECT_EQ(q.TransparentColor, 0x123456u);
    EXPECT_TRUE(q.IsCoordType(CoordInfo::kPlane));
}

TEST_F(HMeshMgrFileTest, CompressionSwitchAndPassword)
{
    QemHMeshMgr p;
    auto a = Mesh(3);
    p.AddMesh(a);
    // The raw argument of Write stays 0 below, so the uncompressed record checked at the end comes
    // from this switch alone.
    p.Compression = 0;
    const QString secret = QStringLiteral("s3cret");
    p.SetPassword(&secret, 1);
    const QByteArray bytes = Write(p, 0);
    CMemFile in(1024);
    in.Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    in.SeekToBegin();
    QemFileHeader h;
    ASSERT_TRUE(h.Read(&in, nullptr));
    EXPECT_EQ(h.type, 5);
    EXPECT_EQ(h.version, 0x700);
    EXPECT_EQ(h.texts[4], secret);  // the common header's own form
    // The mesh table's entry names the mesh record; its packed length is 0 (raw).
    const int64_t at = BlockAt(bytes);
    const auto* base = reinterpret_cast<const uint8_t*>(bytes.constData());
    // The mesh table follows the 656-byte block directly. Its first entry starts with a 1 for a
    // mesh that is present and holds the record's position at offset 16, counted from the start of
    // the file and not from the block.
    const auto* entry = base + at + 656;
    EXPECT_EQ(QemBytes::GetI32(entry), 1);
    const int64_t meshAt = QemBytes::GetI64(entry + 16);
    // A mesh record starts with its own size, 212, and has the packed length at offset 24.
    EXPECT_EQ(QemBytes::GetI32(base + meshAt), 212);
    EXPECT_EQ(QemBytes::GetI64(base + meshAt + 24), 0);
}

TEST_F(HMeshMgrFileTest, SettingsValidityBytesAndDamage)
{
    QemHMeshMgr p;
    auto a = Mesh(3);
    p.AddMesh(a);
    p.Alpha = 128;
    // Stored as 0 so that it differs from the 1 set in the reading project; otherwise a kept value
    // and a read value would look the same.
    p.Display = 0;
    QByteArray bytes = Write(p);
    const int64_t at = BlockAt(bytes);
    bytes[static_cast<qsizetype>(at + 25)] = 0;  // translucency byte not valid, alpha 128: mode 1
    bytes[static_cast<qsizetype>(at + 13)] = 0;  // display byte not valid: kept
    QemHMeshMgr q;
    q.Display = 1;
    ASSERT_EQ(ReadBytes(bytes, q, nullptr), 1);
    EXPECT_EQ(q.TranslucencyMode, 1);
    EXPECT_EQ(q.Display, 1);

    // Takes the array by value, so each case damages its own copy. The value goes in low byte
    // first: 655 is 0x28F and becomes 8F 02 00 00.
    const auto put32 = [](QByteArray b, int64_t where, int32_t v) {
        for (int k = 0; k < 4; ++k) b[static_cast<qsizetype>(where + k)] = static_cast<char>(v >> (8 * k));
        return b;
    };
    // The starting bytes have just been read with success, so each failure comes from the one
    // change in its row. A count larger than the file can hold answers 102, like a file cut short,
    // while a negative count, a wrong block size or a table whose only entry is marked absent
    // answers 1003.
    struct {
        const char* what;
        QByteArray bytes;
        int code;
    } cases[] = {
        {"another header", put32(bytes, 8, 0x500), 1002},
        {"block size", put32(bytes, at, 655), 1003},
        {"mesh count beyond the file", put32(bytes, at + 4, 0x7FFFFFF), 102},
        {"negative mesh count", put32(bytes, at + 4, -1), 1003},
        {"no mesh left", put32(bytes, at + 656, 0), 1003},
        {"short block", bytes.left(static_cast<qsizetype>(at + 100)), 102},
    };
    for (const auto& c : cases) {
        QemHMeshMgr r;
        // Starts at 0 so that the expected code must come from the reader.
        int code = 0;
        EXPECT_EQ(ReadBytes(c.bytes, r, &code), 0) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
    }
}

// An entry for a slot outside 0..255 is read and set aside: the entries
// after it still read from their own place.
TEST_F(HMeshMgrFileTest, OutOfRangeSlotsAreSkippedWhole)
{
    QemHMeshMgr p;
    auto a = Mesh(3);
    p.AddMesh(a);
    // Mode 0 differs from the 3 a new project has in slot 0. Were the altered entry still put into
    // slot 0, the last check would see 0.
    p.GetColorScale(0)->ScaleMode = 0;
    // Asking for slot 9 creates it, so the file holds two entries and there is one left to read
    // after the altered one.
    p.GetColorScale(9)->ScaleMode = 2;
    QByteArray bytes = Write(p);
    const int64_t at = BlockAt(bytes);
    const auto* blk = reinterpret_cast<const uint8_t*>(bytes.constData()) + at;
    // The scales are entry 2, so their position is read at 272 + 48 + 16 = 336 in the block. The
    // first four bytes there are the first scale's slot number.
    const int64_t scalesAt = QemBytes::GetI64(blk + 272 + 2 * 24 + 16);
    for (int k = 0; k < 4; ++k)
        bytes[static_cast<qsizetype>(scalesAt + k)] = static_cast<char>(300 >> (8 * k));  // slot 0 -> 300
    QemHMeshMgr q;
    ASSERT_EQ(ReadBytes(bytes, q, nullptr), 1);
    // An entry lost or read from the wrong place would leave slot 9 to be made as a copy of slot
    // 0, with mode 3 and not 2.
    EXPECT_EQ(q.GetColorScale(9)->ScaleMode, 2);
    EXPECT_EQ(q.GetColorScale(0)->ScaleMode, 3);  // slot 0 kept its own
}

TEST_F(HMeshMgrFileTest, MeshesOfAnotherFrameTypeAndTiledOnlyProjects)
{
    QemHMeshMgr p;
    auto a = Mesh(3, 1);
    auto b = Mesh(4, 2);
    // AppendMesh takes a mesh without the type check by which AddMesh refuses a degree mesh in a
    // plane project. That puts the mixed file together, and the reader has to leave the second
    // mesh out.
    p.AppendMesh(std::move(a));
    p.AppendMesh(std::move(b));  // a degree mesh after a plane one
    QemHMeshMgr q;
    ASSERT_EQ(ReadBytes(Write(p), q, nullptr), 1);
    EXPECT_EQ(q.GetMeshCount(), 1);

    QemHMeshMgr t;
    auto tiled = std::make_unique<QemHWMesh>();
    ASSERT_EQ(tiled->Open(tiledPath_), 1);
    t.AddTiledMesh(std::move(tiled));
    auto missing = std::make_unique<QemHWMesh>();
    // Only the path is set and nothing is opened, so the project can be written with a tiled mesh
    // whose file does not exist.
    missing->SetPathName(dir_.filePath(QStringLiteral("gone.hwm")));
    t.AddTiledMesh(std::move(missing));
    QemHMeshMgr u;
    // A project without plain meshes still reads with success as long as a tiled mesh opens.
    ASSERT_EQ(ReadBytes(Write(t), u, nullptr), 1);
    EXPECT_EQ(u.GetMeshCount(), 0);
    EXPECT_EQ(u.GetTiledMeshCount(), 1);  // the path that does not open is left out
}

TEST_F(HMeshMgrFileTest, XmlElementCarriesTheMeshesOnly)
{
    QemHMeshMgr p;
    // The less-than sign has to be escaped in the element, so the title also tests that the writer
    // and the reader agree on it.
    p.SetTitle(QStringLiteral("A<B"));
    auto a = Mesh(3);
    auto b = Mesh(8);
    p.AddMesh(a);
    p.AddMesh(b);
    // Were the merged mesh written too, the count of mesh elements below would be 3.
    p.SetMergedMesh(Mesh(1));
    p.UpdateFrame();
    const QString path = dir_.filePath(QStringLiteral("project.xml"));
    {
        // The inner scope closes the file before xmllint and the second open read it. The writer
        // is declared after the file and so is destroyed before it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ZuXmlWriter w;
        w.SetFile(&f);
        w.SetEncoding(ZuXmlWriter::kUtf8);
        ASSERT_EQ(p.WriteXml(&w, 0, nullptr), 1);
        // Pushes out what the writer still holds while the file is open.
        w.Flush();
    }
    QProcess lint;
    ASSERT_TRUE(KivTesting::StartJudge(
        lint, QStringLiteral("xmllint"),
        {QStringLiteral("--xpath"), QStringLiteral("string(count(//QemHMesh))"), path}));
    // Waits up to 30 seconds; the exit code and the output are complete only once the process has
    // ended.
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    EXPECT_EQ(lint.readAllStandardOutput().trimmed(), "2");

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    CMemFile in(1024);
    in.Write(text.constData(), static_cast<unsigned>(text.size()));
    in.SeekToBegin();
    QemHMeshMgr q;
    q.LoadXml(&in, text.size(), nullptr, nullptr);
    EXPECT_EQ(q.GetTitle(), u"A<B");
    ASSERT_EQ(q.GetMeshCount(), 2);
    // Both meshes have UPP 10, and equal meshes keep the order in which they were added, so index
    // 1 is the same mesh on both sides.
    EXPECT_EQ(q.GetMesh(1)->Heights, p.GetMesh(1)->Heights);
    EXPECT_EQ(q.GetMergedMesh(), nullptr);
    EXPECT_FALSE(q.IsModified());
    EXPECT_TRUE(q.IsCoordType(CoordInfo::kPlane));
}

}  // namespace

namespace {

// Gives an empty array when the file does not open; tests that need the bytes assert that they are
// not empty, so a missing fixture does not pass for a damaged one.
QByteArray OlderFixture(const char* name)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(HMeshMgrOlderFormsTest, VersionSixProjectThroughTheCurrentReader)
{
    const QByteArray bytes = OlderFixture("hmesh_project_v6.bin");
    ASSERT_FALSE(bytes.isEmpty());
    QemHMeshMgr p;
    // 5 is neither the default nor a value the file supplies, so finding it again shows that the
    // reader left Display alone.
    p.Display = 5;
    int code = -1;
    ASSERT_EQ(ReadBytes(bytes, p, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(p.GetTitle(), QStringLiteral("旧形式6"));
    // The degree mesh differs from the first mesh's frame type and is left out.
    ASSERT_EQ(p.GetMeshCount(), 2);
    std::vector<QString> titles;
    for (int i = 0; i < 2; ++i) titles.push_back(p.GetMesh(i)->Title);
    // Sorting makes the check independent of the order the meshes were read in. QString compares
    // code units, and U+6771 comes before U+897F, which gives the order expected here.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("東"), QStringLiteral("西")}));
    for (int i = 0; i < 2; ++i) {
        const QemHMesh* m = p.GetMesh(i);
        // The meshes are told apart by title, again because their index is not relied on.
        if (m->Title == QStringLiteral("東")) {
            EXPECT_EQ(m->Heights, (std::vector<int32_t>{1, 2, 3, HeightNoData, HeightWater, -40}));
            EXPECT_EQ(m->UtmZone, 54);
        } else {
            EXPECT_EQ(m->Heights, (std::vector<int32_t>{10, 20, 30, 40}));
            EXPECT_EQ(m->KEI, 9);
            EXPECT_EQ(m->UtmZone, 0);
        }
        EXPECT_EQ(m->HeightFactor, 0.01);
    }
    EXPECT_EQ(p.Compression, 0);
    EXPECT_EQ(p.Display, 5);  // its valid byte is 0
    EXPECT_EQ(p.TransparencySwitch, 1);
    EXPECT_EQ(p.Alpha, 77);
    EXPECT_EQ(p.TransparentColor, 0x123456u);
    HMeshColorScale* scale = p.GetColorScale(1);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->GetStopCount(), 2);
    EXPECT_EQ(scale->GetLightAzimuth(), 300);
    ASSERT_NE(p.GetViewParams(0), nullptr);
    EXPECT_EQ(p.GetViewParams(0)->I48, 640);
    EXPECT_EQ(p.GetViewParams(0)->D132, 7.5);
}

TEST(HMeshMgrOlderFormsTest, VersionFiveProjectWithCodePageTexts)
{
    const QByteArray bytes = OlderFixture("hmesh_project_v5.bin");
    ASSERT_FALSE(bytes.isEmpty());
    // The first pass lets ReadBinary find the form from the header, the second calls the version
    // five reader directly. Both must give the same project.
    for (bool direct : {false, true}) {
        QemHMeshMgr p;
        p.Display = 5;
        int code = -1;
        // ReadBytes calls only ReadBinary, so the stream is built here for both passes.
        CMemFile in(1024);
        in.Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
        in.SeekToBegin();
        ASSERT_EQ(direct ? p.ReadBinary5(&in, &code, nullptr) : p.ReadBinary(&in, &code, nullptr), 1)
            << direct;
        EXPECT_EQ(code, 0);
        EXPECT_EQ(p.GetTitle(), QStringLiteral("相模湾"));
        ASSERT_EQ(p.GetMeshCount(), 2);
        // If neither mesh has this title, a becomes the second mesh and the title check below
        // fails, so a wrong pairing does not go unnoticed.
        const QemHMesh* a = p.GetMesh(0)->Title == QStringLiteral("海底") ? p.GetMesh(0) : p.GetMesh(1);
        const QemHMesh* b = a == p.GetMesh(0) ? p.GetMesh(1) : p.GetMesh(0);
        EXPECT_EQ(a->Title, QStringLiteral("海底"));
        EXPECT_EQ(a->Heights, (std::vector<int32_t>{1, 2, 3, 4}));
        EXPECT_EQ(a->KEI, 9);  // KEI and UtmZone 0 in the record
        EXPECT_EQ(b->Heights, (std::vector<int32_t>{-5, 6, 7, 9}));
        // Unlike the version six file, this one supplies Display, so the 5 set above is replaced.
        EXPECT_EQ(p.Display, 0);
        EXPECT_EQ(p.Compression, 1);
        ASSERT_NE(p.GetColorScale(2), nullptr);
        EXPECT_EQ(p.GetColorScale(2)->GetStopCount(), 256);
        EXPECT_EQ(p.GetColorScale(2)->GetLightAzimuth(), 90);
        const H3DParams* v = p.GetViewParams(3);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->I16, 5);
        EXPECT_EQ(v->I28, 8);
        EXPECT_EQ(v->D56, 3.5);
        EXPECT_EQ(v->P96.x, 0.25);
        EXPECT_EQ(v->P96.z, 80);
        EXPECT_EQ(v->D132, 12.5);
        EXPECT_EQ(v->Text1, QStringLiteral("視点"));
        EXPECT_EQ(v->Text2, QStringLiteral("光"));
    }
}

TEST(HMeshMgrOlderFormsTest, DamagedOlderFilesAnswerTheirCodes)
{
    const QByteArray v6 = OlderFixture("hmesh_project_v6.bin"), v5 = OlderFixture("hmesh_project_v5.bin");
    ASSERT_FALSE(v6.isEmpty());
    ASSERT_FALSE(v5.isEmpty());
    // 96 + 512 + 8 = 616, the offset of the block in the version six file. It starts with its
    // size, and a count follows at offset 4.
    const qsizetype block6 = 96 + 32 * 16 + 8;
    QByteArray wrongSize = v6;
    // Changing the low byte alone is enough to make the stored size wrong.
    wrongSize[block6] = 0x11;
    QByteArray noTable = v5;
    // Clears the 32-bit value at 496 + 256 + 12 = 764; the reader must answer with damage and not
    // with an empty project.
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(noTable.data()) + 496 + 256 + 12, 0);
    QByteArray hugeCount = v6;
    // The largest 32-bit count is answered as a read error, like a file that ends too early.
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(hugeCount.data()) + block6 + 4, 0x7FFFFFFF);
    QByteArray otherKind = v5;
    otherKind[4] = 3;
    // Only the first row names std::pair, and the braced rows after it take its type. The two cut
    // files end 100 bytes into the version six block and at byte 696 of the version five file.
    for (const auto& [bytes, expected] : {std::pair{v6.left(block6 + 100), kQemIoReadError},
                                          {wrongSize, kQemIoDamaged},
                                          {noTable, kQemIoDamaged},
                                          {hugeCount, kQemIoReadError},
                                          {otherKind, kQemIoBadVersion},
                                          {v5.left(496 + 200), kQemIoReadError}}) {
        QemHMeshMgr p;
        int code = 0;
        EXPECT_EQ(ReadBytes(bytes, p, &code), 0);
        EXPECT_EQ(code, expected);
    }
}

}  // namespace

namespace {

// The project's own file goes through the engine's loader (plain, and an
// older form found by its header).
TEST(HMeshMgrOlderFormsTest, ProjectFilesLoadByPath)
{
    QTemporaryDir dir;
    QemHMeshMgr p;
    p.SetTitle(QStringLiteral("湾"));
    auto mesh = Mesh(40);
    p.AddMesh(mesh);
    const QString current = dir.filePath(QStringLiteral("bay.hmp"));
    {
        // The inner scopes close each file, which flushes it, before Load opens the same path.
        QFile f(current);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Write(p));
    }
    // The older project gets the same suffix as the current one, so only its contents can tell the
    // loader which form it is.
    const QString older = dir.filePath(QStringLiteral("old.hmp"));
    {
        QFile f(older);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(OlderFixture("hmesh_project_v5.bin"));
    }
    for (const auto& [path, title, meshes] :
         {std::tuple{current, QStringLiteral("湾"), 1}, {older, QStringLiteral("相模湾"), 2}}) {
        QemHMeshMgr back;
        int code = -1;
        ASSERT_EQ(back.Load(path, &code, nullptr), 1) << path.toStdString();
        EXPECT_EQ(code, 0);
        EXPECT_EQ(back.GetTitle(), title);
        EXPECT_EQ(back.GetMeshCount(), meshes);
    }
    QemHMeshMgr none;
    int code = 0;
    // A path that does not exist answers 0.
    EXPECT_EQ(none.Load(dir.filePath(QStringLiteral("missing.hmp")), &code, nullptr), 0);
}

}  // namespace
