/*
 * Checks that a bookmark tree is written as the exact bytes of a stored fixture, is read back from
 * them, and is read as far as possible when they are damaged. BuildFixtureTree makes the fixture's
 * tree in memory; WriteRoot and ReadRoot pass a root list through an in-memory file, and the
 * descriptor filled by the one is what the other needs to find the tree. The display mode test
 * also goes through the process-wide class registry, so it has to undo its registrations before it
 * ends.
 */
#include "engine/base/qem_bookmark.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <QtCore/QFile>

#include "engine/base/qem_base.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_sections.h"
#include "util/core/zu_file.h"

using namespace QemBytes;

namespace {

QByteArray Fixture()
{
    QFile f(QStringLiteral(KIV_TESTDATA "/bookmark_tree.bin"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

std::unique_ptr<QemBookMark> Mark(const QString& title, double date)
{
    auto b = std::make_unique<QemBookMark>();
    b->title = title;
    b->date = date;
    return b;
}

// The tree bookmark_tree.py writes.
void BuildFixtureTree(QemBookMarkList& root)
{
    root.title = QStringLiteral("Root");
    auto first = Mark(QStringLiteral("港"), 45000.5);
    first->value1 = 1;
    first->value2 = 2;
    first->value3 = 3;
    first->value4 = -7;
    // Each byte holds its own index, so a shifted or shortened copy of the position record shows
    // up.
    for (int i = 0; i < 40; ++i) first->viewPos[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    first->text1 = QStringLiteral("a");
    first->text2 = QStringLiteral("second");
    root.bookmarks.push_back(std::move(first));
    auto sub = std::make_unique<QemBookMarkList>();
    sub->title = QStringLiteral("Sub");
    sub->bookmarks.push_back(Mark(QStringLiteral("b1"), 1.0));
    sub->bookmarks.push_back(Mark(QStringLiteral("b2"), 2.0));
    root.lists.push_back(std::move(sub));
}

QByteArray WriteRoot(QemBookMarkList& root, QemSectionDesc& desc)
{
    ZuMemFile memory;
    // Eight bytes in front keep the tree away from position 0, so a correct descriptor has offset
    // 8 and can't be confused with an absent one, which is all zeros.
    memory.Write("PADDING!", 8);
    root.WriteBinary(&memory, desc, 0);
    return QByteArray(reinterpret_cast<const char*>(memory.GetBuffer()),
                      static_cast<qsizetype>(memory.GetLength()));
}

// The array is taken by value because the stream needs a mutable pointer; data() detaches the copy
// and the caller's bytes stay as they are.
int ReadRoot(QemBookMarkList& root, QByteArray bytes, const QemSectionDesc& desc)
{
    ZuMemFile memory(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint64_t>(bytes.size()), 0, false);
    return root.ReadBinary(&memory, desc, 0);
}

TEST(QemBookMark, WritesTheFixtureBytes)
{
    QemBookMarkList root;
    BuildFixtureTree(root);
    QemSectionDesc desc;
    const QByteArray bytes = WriteRoot(root, desc);
    EXPECT_EQ(bytes, Fixture());
    EXPECT_EQ(desc.count, 2);  // one bookmark and one sub-list
    EXPECT_EQ(desc.offset, 8);
    // The length covers the whole tree, with the sub-list and its bookmarks, not just the root's
    // own header.
    EXPECT_EQ(desc.length, bytes.size() - 8);
    // Bookmark offsets point at their 128-byte headers, from the list start.
    const uint8_t* sub =
        reinterpret_cast<const uint8_t*>(bytes.constData()) +
        QemSectionDesc16::Load(reinterpret_cast<const uint8_t*>(bytes.constData()) + 8 + 100).offset;
    // A list begins with its own header size. The bookmark offsets follow at 96, four bytes each,
    // so with two bookmarks and no sub-lists the first bookmark starts at 96 + 8 = 104.
    EXPECT_EQ(GetI32(sub), 96);
    EXPECT_EQ(GetI32(sub + 96), 96 + 8);
    EXPECT_EQ(GetI32(sub + GetI32(sub + 96)), 128);
    EXPECT_EQ(GetI32(sub + GetI32(sub + 100)), 128);
}

TEST(QemBookMark, ReadsTheFixture)
{
    QemSectionDesc desc;
    // Filled by hand with the values the writing test expects, so that reading is checked without
    // depending on the writer.
    desc.count = 2;
    desc.length = Fixture().size() - 8;
    desc.offset = 8;
    QemBookMarkList root;
    ASSERT_EQ(ReadRoot(root, Fixture(), desc), 1);
    EXPECT_EQ(root.title, QStringLiteral("Root"));
    ASSERT_EQ(root.bookmarks.size(), 1u);
    const QemBookMark& b = *root.bookmarks[0];
    EXPECT_EQ(b.title, QStringLiteral("港"));
    EXPECT_EQ(b.value1, 1);
    EXPECT_EQ(b.value3, 3);
    EXPECT_EQ(b.value4, -7);
    // The last of the 40 bytes; it is right only if the whole record was copied.
    EXPECT_EQ(b.viewPos[39], 39);
    // An exact comparison works here because 45000.5 has an exact binary form.
    EXPECT_EQ(b.date, 45000.5);
    EXPECT_EQ(b.text1, QStringLiteral("a"));
    EXPECT_EQ(b.text2, QStringLiteral("second"));
    EXPECT_TRUE(b.dispMode.IsEmpty());
    EXPECT_TRUE(b.printInfo.IsEmpty());
    ASSERT_EQ(root.lists.size(), 1u);
    EXPECT_EQ(root.lists[0]->title, QStringLiteral("Sub"));
    ASSERT_EQ(root.lists[0]->bookmarks.size(), 2u);
    EXPECT_EQ(root.lists[0]->bookmarks[1]->title, QStringLiteral("b2"));
    EXPECT_EQ(root.GetCount(false), 1);
    // One bookmark in the root and two in "Sub"; the sub-list itself is not counted.
    EXPECT_EQ(root.GetCount(true), 3);
    EXPECT_NE(root.lists[0]->id, root.id);  // new ids on reading
}

TEST(QemBookMark, EmptyTreesAndTitles)
{
    // No bookmark anywhere: nothing written, the descriptor stays zero.
    QemBookMarkList root;
    // A sub-list without bookmarks doesn't count as content, so only the eight padding bytes come
    // out.
    root.lists.push_back(std::make_unique<QemBookMarkList>());
    QemSectionDesc desc;
    EXPECT_EQ(WriteRoot(root, desc).size(), 8);
    EXPECT_TRUE(desc.IsAbsent());
    QemBookMarkList back;
    // An absent descriptor reads as 0 and leaves the list empty.
    EXPECT_EQ(ReadRoot(back, QByteArray("PADDING!"), desc), 0);
    EXPECT_EQ(back.GetCount(true), 0);

    // Only a sub-list holds bookmarks; an empty title has a zero descriptor.
    QemBookMarkList outer;
    auto inner = std::make_unique<QemBookMarkList>();
    inner->bookmarks.push_back(Mark(QString(), 3.0));
    inner->bookmarks.push_back(Mark(QStringLiteral("x"), 4.0));
    outer.lists.push_back(std::move(inner));
    const QByteArray bytes = WriteRoot(outer, desc);
    // The descriptor counts direct entries only: the one sub-list, not the two bookmarks inside
    // it.
    EXPECT_EQ(desc.count, 1);
    // The title's 16-byte descriptor lies at byte 32 of the list header, after the 8 padding
    // bytes.
    EXPECT_EQ(bytes.mid(8 + 32, 16), QByteArray(16, '\0'));
    QemBookMarkList read;
    ASSERT_EQ(ReadRoot(read, bytes, desc), 1);
    ASSERT_EQ(read.lists.size(), 1u);
    ASSERT_EQ(read.lists[0]->bookmarks.size(), 2u);
    EXPECT_TRUE(read.lists[0]->bookmarks[0]->title.isEmpty());
    EXPECT_EQ(read.lists[0]->bookmarks[1]->date, 4.0);
}

// A stand-in display mode: its binary form is "MODE" and a number.
class FakeMode : public QemBase {
public:
    int32_t number = 0;
    int WriteBinary(CFile* file, int*, ZuProgress*) override
    {
        uint8_t b[8] = {'M', 'O', 'D', 'E'};
        PutI32(b + 4, number);
        file->Write(b, 8);
        return 1;
    }
    int ReadBinary(CFile* file, int*, ZuProgress*) override
    {
        uint8_t b[8];
        // A short read or a wrong tag gives 0 and leaves number unchanged; the test below uses
        // this to get an object that fails to read.
        if (file->Read(b, 8) != 8 || std::memcmp(b, "MODE", 4) != 0) return 0;
        number = GetI32(b + 4);
        return 1;
    }
};

TEST(QemBookMark, DisplayModeAndPrintLayout)
{
    QemBookMarkList root;
    auto b = Mark(QStringLiteral("with mode"), 5.0);
    auto mode = std::make_unique<FakeMode>();
    mode->number = 99;
    b->dispMode.object = std::move(mode);
    b->printInfo.bytes = QByteArray("PRINTLAYOUT");  // a class nobody registered
    root.bookmarks.push_back(std::move(b));
    QemSectionDesc desc;
    const QByteArray bytes = WriteRoot(root, desc);
    // With one bookmark and no sub-lists the root takes 96 + 4 = 100 bytes before its bookmark
    // header. In that header the display mode's descriptor is at 80 and the print layout's at 112.
    const uint8_t* mark = reinterpret_cast<const uint8_t*>(bytes.constData()) + 8 + 100;
    // 8 is the tag plus the number as FakeMode writes them; 11 is the length of "PRINTLAYOUT",
    // stored without a terminator.
    EXPECT_EQ(QemSectionDesc16::Load(mark + 80).length, 8);
    EXPECT_EQ(QemSectionDesc16::Load(mark + 112).length, 11);

    // Without the classes the objects are carried as their bytes.
    QemBookMarkList carried;
    ASSERT_EQ(ReadRoot(carried, bytes, desc), 1);
    ASSERT_EQ(carried.bookmarks.size(), 1u);
    // 99 is 0x63, stored low byte first. The explicit length is needed because the value contains
    // zero bytes.
    EXPECT_EQ(carried.bookmarks[0]->dispMode.bytes, QByteArray("MODE\x63\0\0\0", 8));
    EXPECT_EQ(carried.bookmarks[0]->printInfo.bytes, QByteArray("PRINTLAYOUT"));
    QemSectionDesc again;
    // Carried bytes must go back unchanged, so that saving a project loses nothing when the
    // classes are not registered.
    EXPECT_EQ(WriteRoot(carried, again), bytes);

    // With the class registered the object is made and read; one that does
    // not read is dropped and the bookmark stays.
    QemClassRegistry::Register(QStringLiteral("QemDispMode"), 1, [] { return std::make_unique<FakeMode>(); });
    // The print layout gets the same maker on purpose: its stored bytes begin with "PRIN", not
    // "MODE", so the read fails and the object is dropped.
    QemClassRegistry::Register(QStringLiteral("QemPrintInfo"), 1,
                               [] { return std::make_unique<FakeMode>(); });
    QemBookMarkList made;
    ASSERT_EQ(ReadRoot(made, bytes, desc), 1);
    ASSERT_EQ(made.bookmarks.size(), 1u);
    auto* readMode = dynamic_cast<FakeMode*>(made.bookmarks[0]->dispMode.object.get());
    ASSERT_NE(readMode, nullptr);
    EXPECT_EQ(readMode->number, 99);
    EXPECT_TRUE(made.bookmarks[0]->printInfo.IsEmpty());
    // The registry has no removal and outlives the test. Replacing the makers with ones that
    // return null keeps later tests in this process from getting a FakeMode.
    QemClassRegistry::Register(QStringLiteral("QemDispMode"), 1, [] { return nullptr; });
    QemClassRegistry::Register(QStringLiteral("QemPrintInfo"), 1, [] { return nullptr; });
}

TEST(QemBookMark, DamagedTreesAreReadAsFarAsTheyGo)
{
    const QByteArray good = Fixture();
    // Shared by all the cases and never damaged; for the truncated one it still claims the full
    // length, more than the file has.
    QemSectionDesc desc;
    desc.count = 2;
    desc.length = good.size() - 8;
    desc.offset = 8;
    auto at = [](QByteArray& b, int offset) { return reinterpret_cast<uint8_t*>(b.data()) + offset; };
    // The entry follows the 8 padding bytes, the 96-byte header and one 4-byte bookmark offset,
    // which makes 108. Its 64-bit offset field is at byte 8 of the entry.
    const int subEntry = 8 + 96 + 4;  // the root's one sub-list descriptor

    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
        int result;
        int count;  // bookmarks read, recursively
    };
    // Damage to the root's header or counts fails the whole read with 0. Damage below it costs
    // only the part concerned: without the root's bookmark the two in "Sub" remain, and without
    // "Sub" the root's one remains. A sub-list that points back at its parent is refused as well,
    // or the reading would go round in circles.
    const Case cases[] = {
        {"wrong list header", [&](QByteArray& b) { PutI32(at(b, 8), 95); }, 0, 0},
        {"huge bookmark count", [&](QByteArray& b) { PutI32(at(b, 12), 0x7FFFFFFF); }, 0, 0},
        {"negative sub-list count", [&](QByteArray& b) { PutI32(at(b, 16), -1); }, 0, 0},
        {"bookmark header size", [&](QByteArray& b) { PutI32(at(b, 8 + GetI32(at(b, 8 + 96))), 127); }, 1, 2},
        {"bookmark offset outside", [&](QByteArray& b) { PutI32(at(b, 8 + 96), 1 << 30); }, 1, 2},
        {"sub-list pointing at its parent", [&](QByteArray& b) { PutI64(at(b, subEntry + 8), 8); }, 1, 1},
        {"sub-list offset negative", [&](QByteArray& b) { PutI64(at(b, subEntry + 8), -100); }, 1, 1},
        {"sub-list shorter than its header", [&](QByteArray& b) { PutI32(at(b, subEntry), 10); }, 1, 1},
        {"truncated", [&](QByteArray& b) { b.truncate(300); }, 1, 1},
    };
    for (const Case& c : cases) {
        // Every case starts from an intact copy, so the damage doesn't add up.
        QByteArray bytes = good;
        c.damage(bytes);
        QemBookMarkList root;
        EXPECT_EQ(ReadRoot(root, bytes, desc), c.result) << c.name;
        EXPECT_EQ(root.GetCount(true), c.count) << c.name;
    }
}

TEST(QemBookMark, NestingBeyondTheCapIsNotRead)
{
    // A chain of lists deeper than the cap, each holding one bookmark.
    QemBookMarkList root;
    QemBookMarkList* level = &root;
    // With a cap of 64 this makes 69 lists, each with one bookmark, and an innermost 70th that is
    // filled after the loop. An empty innermost list would not be written.
    for (int i = 0; i < QemBookMarkList::kMaxDepth + 5; ++i) {
        level->bookmarks.push_back(Mark(QString(), 1.0));
        level->lists.push_back(std::make_unique<QemBookMarkList>());
        level = level->lists.back().get();
    }
    level->bookmarks.push_back(Mark(QString(), 1.0));
    QemSectionDesc desc;
    const QByteArray bytes = WriteRoot(root, desc);
    QemBookMarkList back;
    ASSERT_EQ(ReadRoot(back, bytes, desc), 1);
    // The root is not counted as nesting, so it and 64 levels below it are read: 65 bookmarks of
    // the 70.
    EXPECT_EQ(back.GetCount(true), QemBookMarkList::kMaxDepth + 1);
}

}  // namespace
