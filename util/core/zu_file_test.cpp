/*
 * Exercises ZuFile and ZuMemFile on real files, temporary files and memory blocks, together with
 * the copy and chunk helpers. Small native helpers read and write files without ZuFile, so that
 * its results are checked from outside. The save tests rest on one rule: data written through
 * CreateDefault appears under the final name only when the file is closed normally, and an
 * exception, an Abort or a killed process leaves the old contents. Other tests pin down return
 * values at the edges, such as failed seeks, empty requests and refused allocations.
 */
#include "util/core/zu_file.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "platform/core/testing/interrupted_save.h"
#include "util/core/zu_path.h"
#include "util/core/zu_progress.h"

namespace {

// A file that cannot be opened gives a marker text, so a missing file is told from an empty one.
QByteArray ReadNative(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed ASSERT leaves only this helper; the calling test goes on.
void WriteNative(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Records the sizes the growth rule asks for and refuses one of them.
class RecordingMemFile : public ZuMemFile {
public:
    // The block size to refuse; 0 lets every request of a real size through.
    uint64_t refuse = 0;
    std::vector<uint64_t> asked;

protected:
    uint8_t* Alloc(uint64_t bytes) override { return Answer(nullptr, bytes); }
    uint8_t* Realloc(uint8_t* block, uint64_t bytes) override { return Answer(block, bytes); }
    // std::realloc with a null block allocates, so one body serves both overrides. The size is
    // recorded before the refusal, so refused requests show up in `asked`, and a refused block
    // stays valid.
    uint8_t* Answer(uint8_t* block, uint64_t bytes)
    {
        asked.push_back(bytes);
        if (bytes == refuse) return nullptr;
        return static_cast<uint8_t*>(std::realloc(block, bytes));
    }
};

// Keeps every report and asks for a stop at call number stopAt. Calls are counted from 1, so the
// default 0 never stops.
class StopAfter : public ZuProgress {
public:
    int calls = 0;
    int stopAt = 0;
    std::vector<std::pair<int, int>> reports;
    int SetPos(int pos, int total) override
    {
        reports.emplace_back(pos, total);
        return ++calls == stopAt ? 1 : 0;
    }
};

}  // namespace

TEST(ZuMemFile, GrowthRule)
{
    RecordingMemFile m;
    const std::vector<uint8_t> bytes(1500, 7);
    m.Write(bytes.data(), 1000);
    EXPECT_EQ(m.Capacity(), 1000u);  // required + 2 x 0
    // Drops the request of the first write, so that the list compared below holds only the two
    // attempts of the second.
    m.asked.clear();
    m.refuse = 3500;
    m.Write(bytes.data(), 500);  // grows to 1500: asks 1500 + 2000, then 1000 + 1500 + 256
    EXPECT_EQ(m.asked, (std::vector<uint64_t>{3500, 2756}));
    EXPECT_EQ(m.Capacity(), 2756u);
    EXPECT_EQ(m.GetLength(), 1500u);

    // Both attempts refused: out of memory.
    struct Refuse : RecordingMemFile {
        uint8_t* Alloc(uint64_t) override { return nullptr; }
    } none;
    EXPECT_THROW(none.Write(bytes.data(), 5), CMemoryException);
}

TEST(ZuFile, MemoryMode)
{
    ZuFile f(1);
    ASSERT_TRUE(f.IsMemory());
    char buf[100];
    EXPECT_EQ(f.Read(buf, 100), 0u);
    f.Write("0123456789", 10);
    EXPECT_EQ(f.Seek(0, CFile::begin), 0u);
    EXPECT_EQ(f.Read(buf, 100), 10u);
    // 10 - 20 lies before the start: the seek fails and the position stays at 10.
    EXPECT_EQ(f.Seek(-20, CFile::current), CFile::kSeekFailed);
    EXPECT_EQ(f.GetPosition(), 10u);
    uint64_t size = 0;
    // The block passes to the caller, who releases it with std::free; the file is left empty.
    uint8_t* block = f.DetachBuffer(&size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(std::memcmp(block, "0123456789", 10), 0);
    EXPECT_EQ(f.GetLength(), 0u);
    std::free(block);
}

TEST(ZuFile, DiskSeekReadWrite)
{
    QTemporaryDir dir;
    const QString name = dir.path() + u"/a.bin"_qs;
    WriteNative(name, "abcdefgh");
    auto f = ZuFile::OpenReadDefault(name);
    ASSERT_TRUE(f);
    char buf[4];
    EXPECT_EQ(f->Read(buf, 3), 3u);
    EXPECT_EQ(f->Seek(0, CFile::current), 3u);
    // 3 - 5 is negative, so the seek fails and the position stays at 3. The next two give 3 - 2 =
    // 1 and, from the end, 8 - 1 = 7.
    EXPECT_EQ(f->Seek(-5, CFile::current), CFile::kSeekFailed);
    EXPECT_EQ(f->GetPosition(), 3u);
    EXPECT_EQ(f->Seek(-2, CFile::current), 1u);
    EXPECT_EQ(f->Seek(-1, CFile::end), 7u);
    EXPECT_EQ(f->GetLength(), 8u);

    // A handle opened for writing only reads nothing, and remembers why.
    ZuFile w;
    ASSERT_TRUE(w.Open(name, CFile::modeWrite));
    EXPECT_EQ(w.Read(buf, 4), 0u);
    EXPECT_TRUE(w.ReadFailed());
    // An empty write changes nothing. The length of 8 also shows that modeWrite alone does not cut
    // an existing file.
    w.Write("", 0);
    EXPECT_EQ(w.GetLength(), 8u);

    // The name comes back full.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    ZuFile rel;
    ASSERT_TRUE(rel.Open(u"a.bin"_qs, CFile::modeRead));
    // The working directory changes back before the path is asked for, so the full name must have
    // been fixed when the file was opened.
    QDir::setCurrent(cwd);
    EXPECT_EQ(rel.GetFilePath(), dir.path() + u"/a.bin"_qs);
    EXPECT_EQ(rel.GetFileName(), u"a.bin"_qs);
}

TEST(ZuFile, OpenFailuresAndWriteErrors)
{
    CFileException e;
    ZuFile f;
    EXPECT_FALSE(f.Open(u"/nonexistent/dir/x.bin"_qs, CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(e.m_strFileName, u"/nonexistent/dir/x.bin"_qs);
    EXPECT_EQ(ZuFile::OpenReadDefault(u"/nonexistent/x"_qs), nullptr);
    // The last argument decides here: with 0 the device is refused, with 2 it is opened.
    EXPECT_EQ(ZuFile::OpenReadShare(u"/dev/null"_qs, 0), nullptr);
    EXPECT_NE(ZuFile::OpenReadShare(u"/dev/null"_qs, 2), nullptr);

    ZuFile full;
    // On Linux this device opens normally and fails each write with "no space left", which reaches
    // the error path without filling a disk.
    ASSERT_TRUE(full.Open(u"/dev/full"_qs, CFile::modeWrite));
    try {
        full.Write("x", 1);
        // Without this line a write that does not throw would let the test pass.
        ADD_FAILURE() << "a write to a full disk must throw";
    } catch (const CFileException& ex) {
        EXPECT_EQ(ex.m_cause, CFileException::diskFull);
        EXPECT_EQ(ex.m_strFileName, u"/dev/full"_qs);
    }
}

TEST(ZuFile, TemporaryFiles)
{
    // Deleted when closed: a file without a name, so that a process killed
    // while it is open leaves nothing in the temporary folder.
    QString name;
    const QDir tempFolder(ZuPath::TempFolder());
    // Taken before any file is made; an equal listing while the file is open shows that it has no
    // entry in the folder.
    const QStringList before = tempFolder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const int flags :
         {ZuFile::kTempDeleteOnClose, ZuFile::kTempDeleteOnClose | ZuFile::kTempRetryPlain}) {
        auto t = ZuFile::CreateTemp(flags);
        ASSERT_FALSE(t->IsMemory());
        EXPECT_TRUE(t->TempName().isEmpty());
        t->Write("abcdef", 6);
        EXPECT_EQ(tempFolder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        // Six bytes were written, so reading from offset 2 gives the last four, "cdef".
        ASSERT_EQ(t->Seek(2, CFile::begin), 2u);
        char back[4] = {};
        EXPECT_EQ(t->Read(back, 4), 4u);
        EXPECT_EQ(QByteArray(back, 4), "cdef");
        EXPECT_EQ(t->GetLength(), 6u);
    }
    {
        ZuFile plain;
        // Without the delete flag the file has a path and outlives its object, so the test removes
        // it by hand. TempName() stays empty even so.
        plain.OpenTemp(0);
        name = plain.GetFilePath();
        EXPECT_TRUE(plain.TempName().isEmpty());
    }
    EXPECT_TRUE(QFile::exists(name));
    QFile::remove(name);

    QString made;
    auto kept = ZuFile::CreateTempFile(made);
    ASSERT_FALSE(made.isEmpty());
    kept->Write("k", 1);
    // Destroying the object closes the file, which stays on disk under the name handed out.
    kept.reset();
    EXPECT_EQ(ReadNative(made), "k");
    QFile::remove(made);

    // No temporary folder to write in: memory mode, which still works.
    ZuPath::SetTempFolder(u"/nonexistent/kiv-temp"_qs);
    auto mem = ZuFile::CreateTemp(ZuFile::kTempDeleteOnClose);
    QString unique;
    auto fallback = ZuFile::CreateUniqueTemp(u"img"_qs, u".png"_qs, unique);
    // The folder setting is shared by the whole process, so the override is dropped as soon as
    // both files are made.
    ZuPath::SetTempFolder({});
    EXPECT_TRUE(mem->IsMemory());
    mem->Write("hello", 5);
    mem->SeekToBegin();
    char buf[8];
    EXPECT_EQ(mem->Read(buf, 8), 5u);
    // The fallback has no file on disk and therefore no name to report; it is a ZuMemFile, while
    // CreateTemp gives a ZuFile in memory mode.
    EXPECT_TRUE(unique.isEmpty());
    EXPECT_NE(dynamic_cast<ZuMemFile*>(fallback.get()), nullptr);
}

TEST(ZuFile, CreateNewKeepsTheOldFileUntilTheNewOneIsComplete)
{
    QTemporaryDir dir;
    const QString name = dir.path() + u"/map.qem"_qs;
    WriteNative(name, "old contents");
    ::chmod(QFile::encodeName(name).constData(), 0640);

    // A save that fails half-way leaves the old file as it was.
    try {
        // The exception below destroys this object during unwinding, and that must discard the new
        // data, whereas leaving a scope normally completes the save.
        auto f = ZuFile::CreateDefault(name);
        ASSERT_TRUE(f);
        f->Write("half", 4);
        throw std::runtime_error("save failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ReadNative(name), "old contents");
    {
        auto f = ZuFile::CreateDefault(name);
        f->Write("junk", 4);
        // After Abort the normal end of the scope discards the data too.
        f->Abort();
    }
    EXPECT_EQ(ReadNative(name), "old contents");

    {
        auto f = ZuFile::CreateDefault(name);
        f->Write("new", 3);
        // While the file is open its data lies elsewhere: the name still shows the old contents,
        // although GetFilePath already gives the final name.
        EXPECT_EQ(ReadNative(name), "old contents");
        EXPECT_EQ(f->GetFilePath(), name);
    }
    EXPECT_EQ(ReadNative(name), "new");
    struct stat st;
    ::stat(QFile::encodeName(name).constData(), &st);
    // The new file takes over the mode set on the old one above.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary left behind";

    auto created = ZuFile::CreateNew(dir.path() + u"/fresh.bin"_qs);
    ASSERT_TRUE(created);
    created->Write("f", 1);
    created->Close();
    EXPECT_EQ(ReadNative(dir.path() + u"/fresh.bin"_qs), "f");
    EXPECT_EQ(ZuFile::CreateNew(u"/nonexistent/x.bin"_qs), nullptr);
}

// Written in 4 KB pieces, so that a kill can land between writes.
void SaveThroughZuFile(const QString& name, const QByteArray& bytes)
{
    // A failed creation is not reported here; the callers notice it from the contents of the file.
    auto f = ZuFile::CreateDefault(name);
    if (!f) return;
    for (qsizetype at = 0; at < bytes.size(); at += 4096)
        f->Write(bytes.constData() + at, unsigned(std::min<qsizetype>(4096, bytes.size() - at)));
    f->Close();
}

TEST(ZuFile, InterruptedCreateNeverLeavesAPartFileUnderTheName)
{
    QTemporaryDir dir;
    // 10 bytes times 60000 make 600000, which the 4096-byte pieces split into 146 full writes and
    // a last one of 1984 bytes.
    const QByteArray fresh = QByteArray("new block ").repeated(60000);
    for (const bool existed : {false, true}) {
        const QString name = dir.path() + (existed ? u"/old.qem"_qs : u"/first.qem"_qs);
        // The same marker that ReadNative returns for a missing file, so one comparison covers
        // both starting states.
        const QByteArray old = existed ? QByteArray("old contents") : QByteArray("<missing>");
        auto reset = [&] {
            if (existed)
                WriteNative(name, old);
            else
                QFile::remove(name);
        };
        reset();
        // Either the whole old state or the whole new file is accepted, nothing in between. The
        // state is then restored for the next kill, except for 0: the file must stay in place for
        // the check of the fresh contents after the sweep.
        auto check = [&](int k) {
            const QByteArray now = ReadNative(name);
            EXPECT_TRUE(now == old || now == fresh) << existed << " " << k << " " << now.size();
            if (k != 0) reset();
        };
        KivTesting::KillAtEveryStep([&] { SaveThroughZuFile(name, fresh); }, check);
        EXPECT_EQ(ReadNative(name), fresh);
        EXPECT_EQ(KivTesting::Temporaries(dir.path()), QStringList());
        reset();
        // Passes 1 instead of the callback's own number, so that check restores the starting state
        // after each kill.
        KivTesting::KillAtRandomMoments([&] { SaveThroughZuFile(name, fresh); }, [&](int) { check(1); }, 30,
                                        existed ? 7 : 8);
        SaveThroughZuFile(name, fresh);
        EXPECT_EQ(KivTesting::Temporaries(dir.path()), QStringList()) << "the next save removes them";
    }
}

TEST(ZuFile, DeleteFlagStack)
{
    EXPECT_EQ(ZuFile::DeleteFlags(), 0);
    // Popping an empty stack is allowed and changes nothing; the one pop too many further down
    // relies on the same rule.
    ZuFile::PopDeleteFlags();
    EXPECT_EQ(ZuFile::DeleteFlags(), 0);
    ZuFile::PushDeleteFlags(1);
    ZuFile::PushDeleteFlags(0x1000);
    EXPECT_EQ(ZuFile::DeleteFlags(), 0x1000);
    ZuFile::PopDeleteFlags();
    EXPECT_EQ(ZuFile::DeleteFlags(), 1);
    ZuFile::PopDeleteFlags();
    ZuFile::PopDeleteFlags();
    EXPECT_EQ(ZuFile::DeleteFlags(), 0);
}

TEST(ZuFile, Copies)
{
    ZuMemFile src;
    const std::vector<uint8_t> bytes(3000, 0x5A);
    src.Write(bytes.data(), 3000);
    src.SeekToBegin();
    ZuMemFile dst;
    // The result is 1 only if the requested count was copied in full, and a request for 0 bytes
    // counts as 0. With ~0ULL everything up to the end is taken: 1000 bytes and then the other
    // 2000 give the 3000 checked below.
    EXPECT_EQ(CopyFileData(src, dst, 0), 0);
    EXPECT_EQ(CopyFileData(src, dst, 1000), 1);
    EXPECT_EQ(CopyFileData(src, dst, ~0ULL), 1);
    EXPECT_EQ(dst.GetLength(), 3000u);
    EXPECT_EQ(CopyFileData(src, dst, ~0ULL), 0) << "nothing left to copy";
    src.SeekToBegin();
    EXPECT_EQ(CopyFileData(src, dst, 5000), 0) << "the source is shorter";

    ZuFile mem(1);
    // CopyFrom and CopyTo start at the current position of their source, hence the rewinds before
    // each.
    src.SeekToBegin();
    EXPECT_EQ(mem.CopyFrom(src), 3000u);
    mem.SeekToBegin();
    ZuMemFile back;
    EXPECT_EQ(mem.CopyTo(back), 3000u);

    // A read error is not mistaken for the end of the source.
    QTemporaryDir dir;
    const QString name = dir.path() + u"/w.bin"_qs;
    WriteNative(name, "data");
    ZuFile writeOnly;
    ASSERT_TRUE(writeOnly.Open(name, CFile::modeWrite));
    EXPECT_EQ(CopyFileData(writeOnly, dst, ~0ULL), 0);
}

TEST(ZuFile, ChunkedReadsAndWrites)
{
    ZuMemFile src;
    const std::vector<uint8_t> bytes(100, 1);
    src.Write(bytes.data(), 100);
    src.SeekToBegin();
    std::vector<uint8_t> out(100);
    StopAfter progress;
    EXPECT_EQ(ReadFileChunked(src, out.data(), 10, 10, &progress), 100u);
    EXPECT_EQ(progress.reports.back(), std::make_pair(100, 100));
    EXPECT_EQ(ReadFileChunked(src, out.data(), 0, 10, nullptr), 0u);
    src.SeekToBegin();
    // 10 x 20 asks for 200 bytes but the source holds 100, so the 100-byte buffer is enough.
    EXPECT_EQ(ReadFileChunked(src, out.data(), 10, 20, nullptr), 100u) << "stops at the end";

    ZuMemFile dst;
    StopAfter stop;
    // The very first report answers "stop", yet all 100 bytes are written and counted.
    stop.stopAt = 1;
    EXPECT_EQ(WriteFileChunked(dst, bytes.data(), 1, 100, &stop), 100u);
    EXPECT_EQ(dst.GetLength(), 100u);
    EXPECT_EQ(WriteFileChunked(dst, bytes.data(), 1, 0, &stop), 0u);
}
