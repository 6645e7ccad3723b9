/*
 * Checks the attachment reader against blocks that a Python script writes, so that the expected
 * bytes do not come from the code under test. The suite makes them once in a temporary folder and
 * the tests read them by name, changing only copies in memory. Later tests follow the same blocks
 * through extraction to disk and through a database's display text. Python 3 and the `file` tool
 * have to be present.
 */
#include "engine/db/db_attachment.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/db/qem_db.h"
#include "platform/core/file_system.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_file.h"

namespace {

// Blocks written by testdata/make_attachments.py (python's struct and zlib).
class Attachments : public ::testing::Test {
protected:
    // Runs once for the suite, so the folder must be static; deleting it in TearDownTestSuite also
    // removes the files.
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        ASSERT_EQ(
            KivTesting::ExecuteJudge(QStringLiteral("python3"),
                                     {QStringLiteral(KIV_TESTDATA "/make_attachments.py"), dir_->path()}),
            0);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static QByteArray Block(const char* name)
    {
        QFile f(dir_->filePath(QString::fromLatin1(name)));
        // EXPECT, as the ASSERT macros return without a value and cannot stand in a function that
        // returns one.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    }
    static QString Path(const char* name) { return dir_->filePath(QString::fromLatin1(name)); }
    static QTemporaryDir* dir_;
};
QTemporaryDir* Attachments::dir_ = nullptr;

TEST_F(Attachments, HeadKindPayloadAndSize)
{
    const QByteArray sound = Block("sound.blk");
    const DbAttachment a(sound);
    EXPECT_TRUE(a.IsValid());
    EXPECT_EQ(a.GetKind(), DbAttachment::kSound);
    EXPECT_EQ(a.GetTotalSize(), sound.size());
    int64_t size = 0;
    EXPECT_EQ(a.GetPayload(&size), reinterpret_cast<const uint8_t*>(a.GetPayload(nullptr)));
    EXPECT_EQ(size, sound.size() - 12);
    // Not the magic; a head claiming more bytes than the blob holds.
    QByteArray wrong = sound;
    wrong[0] = 0;
    // One byte short is enough: the head's payload size plus 12 now exceeds the available bytes by
    // 1.
    QByteArray cut = sound.left(sound.size() - 1);
    for (const QByteArray* b : {&wrong, &cut}) {
        const DbAttachment bad(*b);
        EXPECT_FALSE(bad.IsValid());
        EXPECT_EQ(bad.GetKind(), 0);
        EXPECT_EQ(bad.GetTotalSize(), 0);
        EXPECT_EQ(bad.GetPayload(&size), nullptr);
        EXPECT_EQ(size, 0);
    }
    EXPECT_FALSE(DbAttachment(nullptr, -1).IsValid());
}

TEST_F(Attachments, FileListSkipsFilesWithoutData)
{
    // The block is a temporary here; the reader stays usable because this constructor keeps the
    // bytes.
    const DbAttachment a(Block("files.blk"));
    QStringList names;
    std::vector<DbAttachmentSection> data;
    ASSERT_EQ(a.ListFiles(names, data), 2);
    EXPECT_EQ(names, QStringList({"a.txt", "c.doc"}));
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[1].size, 3);
    // Other kinds list nothing.
    EXPECT_EQ(DbAttachment(Block("sound.blk")).ListFiles(names, data), 0);
    // The names from the first call are gone: ListFiles clears its outputs even when it refuses
    // the kind.
    EXPECT_TRUE(names.isEmpty());
    // A count beyond the block.
    QByteArray big = Block("files.blk");
    // Offset 12 is the low byte of the item count. A count of 100 asks for 32 + 100 * 32 = 3232
    // bytes, more than the block has.
    big[12] = char(100);
    EXPECT_EQ(DbAttachment(big).GetFileList(names, data), 0);
}

// The recording is inflated under its time-stamped name; the file is the
// WAV python wrote, as `file` recognises it. A second extraction into the
// same folder never writes over the first.
TEST_F(Attachments, SoundIsExtractedUnderItsNameAndNeverOverAFile)
{
    const DbAttachment a(Block("sound.blk"));
    SYSTEMTIME t;
    int32_t ms = 0;
    QString path;
    // With details only, time and length are filled in but no file is made, so the path stays
    // empty.
    ASSERT_EQ(a.ExtractSound(&path, &t, &ms, DbAttachment::kDetailsOnly, {}), 1);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(ms, 65432);
    EXPECT_EQ(t.wYear, 2024);
    EXPECT_EQ(t.wSecond, 9);
    QTemporaryDir out;
    ASSERT_EQ(a.ExtractSound(&path, &t, &ms, 0, out.path()), 1);
    // The name is built from the record: date, time, then the length of 65432 ms, and .wav because
    // the record's format field is 1.
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("qem20240305-070809-65432.wav"));
    QFile got(path), want(Path("sound.wav"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly) && want.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), want.readAll());
    QProcess file;
    ASSERT_TRUE(KivTesting::StartJudge(file, QStringLiteral("file"), {QStringLiteral("-b"), path}));
    file.waitForFinished();
    EXPECT_TRUE(file.readAllStandardOutput().contains("WAVE audio, Microsoft PCM, 16 bit, mono 8000 Hz"));

    QString second;
    // The same block and folder give the same name again, so the number 2 goes in before the
    // extension.
    ASSERT_EQ(a.ExtractSound(&second, &t, &ms, 0, out.path()), 1);
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("qem20240305-070809-65432-2.wav"));
    // Without a folder: a name nobody could guess in the private folder.
    QString temp;
    ASSERT_EQ(a.ExtractSound(&temp, &t, &ms, 0, {}), 1);
    EXPECT_TRUE(temp.startsWith(FileSystem::TempDirectory() + QStringLiteral("qem_snd")))
        << temp.toStdString();
    EXPECT_TRUE(temp.endsWith(QStringLiteral(".wav")));
    EXPECT_EQ(QFileInfo(temp).size(), QFileInfo(path).size());
    QFile::remove(temp);
    // Wrong kind; inflated data above the limit.
    EXPECT_EQ(DbAttachment(Block("capture.blk")).ExtractSound(&path, &t, &ms, 0, out.path()), 0);
    DbAttachment bomb(Block("bomb.blk"));
    // The same block fails at 1 MiB and succeeds at 4 MiB, which shows that the limit refused it
    // and not damaged data.
    bomb.SetInflateLimit(1 << 20);
    EXPECT_EQ(bomb.ExtractSound(&path, &t, &ms, 0, out.path()), 0);
    bomb.SetInflateLimit(4 << 20);
    EXPECT_EQ(bomb.ExtractSound(&path, &t, &ms, 0, out.path()), 1);
}

TEST_F(Attachments, Capture)
{
    const DbAttachment a(Block("capture.blk"));
    SYSTEMTIME t;
    BITMAPINFOHEADER h;
    QString path;
    QTemporaryDir out;
    ASSERT_EQ(a.ExtractCapture(&path, &t, &h, 0, out.path()), 1);
    // A capture has no length part, so its name ends with the seconds.
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("qem20231231-235901.jpg"));
    EXPECT_EQ(h.biWidth, 640);
    EXPECT_EQ(h.biHeight, 480);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("JPG"));
    // The flag 1 is kDetailsOnly: this block already fails in its record, before any data is
    // looked at.
    EXPECT_EQ(DbAttachment(Block("bad_capture.blk")).ExtractCapture(&path, &t, &h, 1, {}), 0);
}

// What the attribute window shows for BLOB and DbInDb values.
TEST_F(Attachments, DisplayTextsOfStoredValues)
{
    InstallEngineDbServices({});
    QemDb db;
    db.AddNamedField(kFieldBlob, QStringLiteral("Media"), 0, 16);
    db.AddNamedField(kFieldDbInDb, QStringLiteral("Inner"), 0, 16);
    db.SetRecordCount(5);
    const QByteArray blocks[] = {Block("sound.blk"), Block("capture.blk"), Block("files.blk"),
                                 Block("bad_capture.blk")};
    // Records count from 1 and fields from 0, so blocks[i] is shown by display(0, i + 1).
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(db.SetValue(0, i + 1, blocks[i].constData(), 0, int32_t(blocks[i].size())), 1);
    const auto display = [&](int f, int r) {
        char16_t buffer[512];
        db.GetValueTextMulti(f, r, buffer, 512, 0, nullptr);
        return QString::fromUtf16(buffer);
    };
    EXPECT_EQ(display(0, 1), QStringLiteral("2024/03/05 07:08 (65秒)"));
    EXPECT_EQ(display(0, 2), QStringLiteral("2023/12/31 23:59 (640 X 480 ピクセル秒)"));
    EXPECT_EQ(display(0, 3), QStringLiteral("FILE(2): a.txt c.doc"));
    // A capture whose details cannot be read gives an empty text, not one of the "blob" markers.
    EXPECT_EQ(display(0, 4), QString());

    // An embedded database: title, fields and stored count.
    QemDb inner;
    inner.SetTitle(QStringLiteral("Buoys"));
    inner.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 16);
    inner.AddNamedField(kFieldInteger, QStringLiteral("N"), 0, 16);
    inner.SetRecordCount(3);
    ZuMemFile file;
    int code = 0;
    ASSERT_EQ(inner.WriteBinary(&file, &code, nullptr), 1);
    QByteArray form(qsizetype(file.GetLength()), '\0');
    file.SeekToBegin();
    file.Read(form.data(), unsigned(form.size()));
    // The 12-byte head made by hand: magic at 0, kind at 4, payload size at 8. The size counts the
    // database form alone, without the head.
    QByteArray block(12, '\0');
    const uint32_t magic = DbAttachment::kMagic;
    const int32_t kind = 4, payload = int32_t(form.size());
    std::memcpy(block.data(), &magic, 4);
    std::memcpy(block.data() + 4, &kind, 4);
    std::memcpy(block.data() + 8, &payload, 4);
    block += form;
    ASSERT_EQ(db.SetValue(1, 1, block.constData(), 0, int32_t(block.size())), 1);
    const auto opened = DbAttachment(block).OpenDatabase();
    ASSERT_TRUE(opened);
    // The count is taken from the reopened database, so the text is compared with what the stored
    // form holds.
    EXPECT_EQ(display(1, 1), QStringLiteral("Buoys 2 X %1").arg(opened->GetCount(4)));
    // Damaged: "db?", and no database is left behind.
    std::vector<QemDb*> before;
    QemDb::GetAll(before);
    QByteArray damaged = block;
    // One byte of the database form is changed, and the form is cut to 300 bytes.
    damaged[12 + 200] = char(0x55);
    damaged.truncate(12 + 300);
    const int32_t shorter = 300;
    std::memcpy(damaged.data() + 8, &shorter, 4);
    EXPECT_EQ(DbAttachment(damaged).OpenDatabase(), nullptr);
    std::vector<QemDb*> after;
    QemDb::GetAll(after);
    // OpenDatabase creates its QemDb before reading; an equal count shows that the failed one was
    // destroyed and is no longer listed.
    EXPECT_EQ(after.size(), before.size());
    ASSERT_EQ(db.SetValue(1, 2, damaged.constData(), 0, int32_t(damaged.size())), 1);
    EXPECT_EQ(display(1, 2), QStringLiteral("db?"));
    // A valid block of the wrong kind: a sound in a DbInDb field.
    ASSERT_EQ(db.SetValue(1, 3, blocks[0].constData(), 0, int32_t(blocks[0].size())), 1);
    EXPECT_EQ(display(1, 3), QStringLiteral("db??"));
}

}  // namespace
