/*
 * Runs one fixture blob through QemDocState::Read and ReadSavedViewPane and compares fields from
 * the levels of the tree. The first test takes the blob as it is, the second overwrites a few
 * bytes or cuts it short and checks which branches survive, and the third hands it to a project.
 * The byte positions in the damage cases are tied to the fixture's layout, so a changed
 * view_state.bin needs them and the expected values checked again.
 */
#include "app/tools/view_state.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include "engine/base/qem_base.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_base.h"

namespace {

// EXPECT rather than ASSERT, because ASSERT can only return from a void function. When the file
// does not open, the result is an empty array.
QByteArray Fixture()
{
    QFile file(QStringLiteral(KIV_TESTDATA "/view_state.bin"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Writes little-endian whatever the host's byte order. The position is not checked, so at + 4 must
// lie within the array.
void PutI32(QByteArray& b, int at, int32_t v) { qToLittleEndian(v, b.data() + at); }
void PutU64(QByteArray& b, int at, uint64_t v) { qToLittleEndian(v, b.data() + at); }

bool ReadBlob(QByteArray bytes, QemDocState& state)
{
    // The parameter owns the bytes until Read has returned, so the pointer given to the file stays
    // valid throughout.
    CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint64_t>(bytes.size()));
    return state.Read(&file);
}

TEST(ViewState, ReadsTheTreeAndDropsBadRecords)
{
    QemDocState s;
    ASSERT_TRUE(ReadBlob(Fixture(), s));
    EXPECT_EQ(s.valid, 1);
    EXPECT_EQ(s.header, 0x1234);
    EXPECT_EQ(s.placement.length, 44u);
    EXPECT_EQ(s.placement.rcNormalPosition.bottom, 40);
    EXPECT_EQ(s.windowRect.right, 900);
    EXPECT_EQ(s.maximized, 1);
    EXPECT_EQ(s.text, "abc");

    // The 2 x 3 view is dropped; the others stay in order.
    ASSERT_EQ(s.views.size(), 2u);
    const QemViewState& first = s.views[0];
    EXPECT_EQ(first.rows * first.cols, 1);
    EXPECT_EQ(first.tail, 99);
    EXPECT_EQ(first.extraA[15], 15);
    EXPECT_EQ(first.rect.left, 5);
    // The pane at 1000 listed by the view at 600 with offset 400.
    const ViewPaneState& pane = first.panes[0];
    // The expected doubles are sums of powers of two (139.75, 35.5, 0.25, 0.125), so they can be
    // compared exactly.
    EXPECT_EQ(pane.viewPos.cx, 139.75);
    EXPECT_EQ(pane.viewPos.cy, 35.5);
    EXPECT_EQ(pane.viewPos.width, 0.25);
    EXPECT_EQ(pane.viewPos.height, 0.125);
    EXPECT_EQ(pane.clientRect.x1, 800);
    EXPECT_EQ(pane.rotation, 30);
    EXPECT_EQ(pane.flagA + pane.flagB + pane.flagC + pane.flagD + pane.flagE, 15);
    EXPECT_EQ(pane.valuesB[3], 8);
    EXPECT_EQ(s.views[1].panes[1].viewPos.cx, 141);

    // The second window has the wrong size: the database keeps the first.
    ASSERT_EQ(s.databases.size(), 1u);
    EXPECT_EQ(s.databases[0].values[3], 4);
    EXPECT_EQ(s.databases[0].valueF, 5);
    EXPECT_EQ(s.databases[0].valueE, 6);
    ASSERT_EQ(s.databases[0].windows.size(), 1u);
    EXPECT_EQ(s.databases[0].windows[0].valueA, 77);
}

TEST(ViewState, DamagedBlobs)
{
    // Counts and text are compared only where read is true. In the pane case 600 + 248 is the
    // first pane offset of the view at 600, because the offsets follow its 248-byte record; 1u <<
    // 30 lies past the end, so one view of two is left. In the same way 272 is the first view
    // offset, right after the document record.
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
        bool read;
        size_t views, databases;
        bool text;
    } cases[] = {
        {"no databases when M is 0", [](QByteArray& b) { PutI32(b, 148, 0); }, true, 2, 1 - 1, true},
        {"text pointer with value 0", [](QByteArray& b) { PutI32(b, 160, 0), PutI32(b, 164, 5); }, true, 2, 1,
         false},
        {"a pane beyond the blob fails its view", [](QByteArray& b) { PutU64(b, 600 + 248, 1u << 30); }, true,
         1, 1, true},
        {"a view count beyond the blob", [](QByteArray& b) { PutI32(b, 128, 0x7fffffff); }, false, 0, 0,
         false},
        {"a negative view count", [](QByteArray& b) { PutI32(b, 128, -1); }, false, 0, 0, false},
        {"a database count beyond the blob", [](QByteArray& b) { PutI32(b, 148, 100000); }, true, 2, 0, true},
        {"a window count beyond the blob", [](QByteArray& b) { PutI32(b, 2636, 1 << 28); }, true, 2, 0, true},
        {"an offset that wraps", [](QByteArray& b) { PutU64(b, 272, ~0ull); }, true, 1, 1, true},
        {"wrong document size", [](QByteArray& b) { PutI32(b, 0, 271); }, false, 0, 0, false},
        {"cut inside the record", [](QByteArray& b) { b.truncate(200); }, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        // A new copy for each case, so that one damage does not carry over into the next.
        QByteArray bytes = Fixture();
        c.damage(bytes);
        QemDocState s;
        EXPECT_EQ(ReadBlob(bytes, s), c.read) << c.what;
        // A failed read must also leave valid at 0, as a caller may look at the record afterwards.
        EXPECT_EQ(s.valid, c.read ? 1 : 0) << c.what;
        if (!c.read) continue;
        EXPECT_EQ(s.views.size(), c.views) << c.what;
        EXPECT_EQ(s.databases.size(), c.databases) << c.what;
        EXPECT_EQ(!s.text.isEmpty(), c.text) << c.what;
    }
    QemDocState s;
    EXPECT_FALSE(s.Read(nullptr));
}

TEST(ViewState, SavedPaneOfAProject)
{
    QemBase project;
    ViewPaneState pane;
    // The project holds no blob yet, which must give false.
    EXPECT_FALSE(ReadSavedViewPane(project, pane));
    auto blob = std::make_unique<ZuMemFile>(true);
    const QByteArray bytes = Fixture();
    blob->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    project.SetBlob(QemDocState::kBlobId, std::move(blob));
    ASSERT_TRUE(ReadSavedViewPane(project, pane));
    EXPECT_EQ(pane.viewPos.cx, 139.75);
    EXPECT_EQ(pane.rotation, 30);
}

}  // namespace
