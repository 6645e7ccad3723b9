/*
 * Checks the profile file functions from the outside: a test lays down exact bytes, calls
 * ProfileFile, and compares either the returned text or the bytes left on disk. The fixture's put
 * and bytes go through QFile directly, so a mistake in the code under test cannot hide itself by
 * reading back its own output. Later tests turn to file modes, reuse of a parsed copy, encodings,
 * two writers at once and writes cut off midway. Within a test the steps build on one another,
 * since they share the same file.
 */
#include "platform/core/profile_file.h"

#include <sys/stat.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <gtest/gtest.h>

#include "platform/core/code_page.h"
#include "platform/core/testing/interrupted_save.h"

namespace {

// gtest builds a new fixture object for each test, so a test starts with an empty folder of its
// own, and QTemporaryDir removes the folder with its files when the object goes.
class ProfileFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name = "test.ini") const { return dir.filePath(QLatin1String(name)); }
    // Opening with WriteOnly truncates a file that exists and writes it in place, so it keeps its
    // inode and mode, unlike a write through ProfileFile. The function returns void because
    // ASSERT_TRUE needs that; a failed assertion leaves this helper, not the calling test. The
    // bytes reach the disk when f is destroyed.
    void put(const QByteArray& bytes, const char* name = "test.ini") const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened gives the same empty array as an empty file, so the callers
    // compare with content that is not empty.
    QByteArray bytes(const char* name = "test.ini") const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(ProfileFileTest, LookupRules)
{
    // The text holds a key before the first header, a key repeated in another case, and a second
    // header that differs from the first in case and inner blanks.
    put("; comment\r\n"
        "top=ignored\r\n"
        "[App]\r\n"
        "  Name  =  Kiv 2  \r\n"
        "Quoted=\"  spaced  \"\r\n"
        "Single='x'\r\n"
        "Half=\"open\r\n"
        "Empty=\r\n"
        "Path=C:\\data\\01.kiv\r\n"
        "Color=RGB(1,2,3)\r\n"
        "List=10,20\r\n"
        "name=second\r\n"
        "[ app ]\r\n"
        "Other=1\r\n");
    QString f = path();
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // The default "dflt" occurs nowhere in the file, so a row that expects it shows that nothing
    // was found.
    const Case cases[] = {
        {"app", "NAME", "Kiv 2"},         // case-insensitive, blanks trimmed
        {"App", "Quoted", "  spaced  "},  // one pair of quotes dropped
        {"App", "Single", "x"},
        {"App", "Half", "\"open"},  // unmatched quote stays
        {"App", "Path", "C:\\data\\01.kiv"},
        {"App", "Color", "RGB(1,2,3)"},
        {"App", "List", "10,20"},
        {"App", "Other", "dflt"},  // the second [app] is never reached
        {"Nope", "top", "dflt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            ProfileFile::GetString(QLatin1String(c.section), QLatin1String(c.key), QStringLiteral("dflt"), f),
            QLatin1String(c.value))
            << c.key;
    // HasKey and GetString must agree that "Empty=" is an existing key: the read gives the empty
    // text, not the default "d".
    EXPECT_TRUE(ProfileFile::HasKey(QStringLiteral("App"), QStringLiteral("Empty"), f));
    // QString compares a null and an empty string as equal, so this does not tell which of the two
    // comes back.
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral("App"), QStringLiteral("Empty"), QStringLiteral("d"), f),
              QString());
    // A missing key gives the default with its trailing blanks removed.
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral("App"), QStringLiteral("x"), QStringLiteral(" d  "), f),
              QStringLiteral(" d"));
    // Missing file reads as empty.
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral("App"), QStringLiteral("Name"), QStringLiteral("d"),
                                     path("none.ini")),
              QStringLiteral("d"));
}

TEST_F(ProfileFileTest, CallerBufferCutsTheValueAndListsNames)
{
    // [B] has no keys but must still appear among the section names. The lines end in a bare LF.
    put("[A]\nk1=abcdef\nk2=x\n[B]\n");
    QString f = path();
    char16_t buf[16];
    // A size of 4 leaves room for three characters and the terminator, so "abcdef" becomes "abc"
    // and the result is 3.
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral("A"), QStringLiteral("k1"), QString(), buf, 4, f), 3);
    EXPECT_EQ(std::u16string(buf), u"abc");
    // The capacity counts the terminator too, so 4 again yields three characters.
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral("A"), QStringLiteral("k1"), QString(), f, 4),
              QStringLiteral("abc"));

    // Key null: "k1\0k2\0\0", 5 characters.
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral("A"), QString(), QString(), buf, 16, f), 6);
    // The length is given because the text has zeros inside, where a plain pointer would stop. The
    // result 6 is two names of two characters with one terminator apiece; the seventh unit is the
    // closing terminator, which is not counted.
    EXPECT_EQ(std::u16string(buf, 7), std::u16string(u"k1\0k2\0\0", 7));
    // Section null, and a list that does not fit: size - 2.
    EXPECT_EQ(ProfileFile::GetString(QString(), QString(), QString(), buf, 16, f), 4);
    // "A" and "B" with their terminators make 4, and the fifth unit closes the list.
    EXPECT_EQ(std::u16string(buf, 5), std::u16string(u"A\0B\0\0", 5));
    // The full list needs 7 units. With 5, three are kept ("k1" and its terminator), so the result
    // is 5 - 2 = 3.
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral("A"), QString(), QString(), buf, 5, f), 3);
    EXPECT_EQ(std::u16string(buf, 5),
              std::u16string(u"k1\0\0\0", 5));  // size - 2 units, then two terminators
    // Names come back in file order, and the section is found although it is asked for as "a".
    EXPECT_EQ(ProfileFile::KeyNames(QStringLiteral("a"), f),
              (QStringList{QStringLiteral("k1"), QStringLiteral("k2")}));
}

TEST_F(ProfileFileTest, IntegersAsTheProfileFunctionReadsThem)
{
    put("[N]\na=12abc\nb=-5\nc=0x1F\nd=abc\ne=\nf= 7\n");
    QString f = path();
    struct Case {
        const char* key;
        int32_t value;
    };
    // "12abc" stops at the letter and gives 12, and 0x1F is 31. The keys d and e exist without
    // digits, so they give 0; the default 99 is left for the key that is missing.
    const Case cases[] = {{"a", 12}, {"b", -5}, {"c", 31}, {"d", 0}, {"e", 0}, {"f", 7}, {"missing", 99}};
    // GetInt returns an unsigned value, so -5 arrives as 4294967291 and the cast turns it back.
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int32_t>(ProfileFile::GetInt(QStringLiteral("N"), QLatin1String(c.key), 99, f)),
                  c.value)
            << c.key;
}

TEST_F(ProfileFileTest, WritesCreateReplaceAndDelete)
{
    QString f = path();
    ASSERT_FALSE(QFile::exists(f));
    EXPECT_TRUE(ProfileFile::WriteString(QStringLiteral("App"), QStringLiteral("A"), QStringLiteral("1"), f));
    EXPECT_TRUE(
        ProfileFile::WriteString(QStringLiteral("App"), QStringLiteral("B"), QStringLiteral("C:\\x\\y"), f));
    EXPECT_TRUE(
        ProfileFile::WriteString(QStringLiteral("Other"), QStringLiteral("K"), QStringLiteral("v"), f));
    // This must change the line A=1 instead of adding one. The header keeps its spelling [App],
    // while the key line takes the new spelling and becomes "a=2".
    EXPECT_TRUE(ProfileFile::WriteString(QStringLiteral("app"), QStringLiteral("a"), QStringLiteral("2"), f));
    EXPECT_TRUE(
        ProfileFile::WriteString(QStringLiteral("App"), QStringLiteral("C"), QStringLiteral("new"), f));
    // C was written after [Other] existed, yet it stands at the end of [App], and no blank line is
    // put between the sections.
    EXPECT_EQ(bytes(), QByteArray("[App]\r\na=2\r\nB=C:\\x\\y\r\nC=new\r\n[Other]\r\nK=v\r\n"));

    EXPECT_TRUE(ProfileFile::WriteString(QStringLiteral("App"), QStringLiteral("B"), QString(), f));
    // The null key removes the header of [Other] along with its line, found here as "OTHER".
    EXPECT_TRUE(ProfileFile::WriteString(QStringLiteral("OTHER"), QString(), QString(), f));
    EXPECT_EQ(bytes(), QByteArray("[App]\r\na=2\r\nC=new\r\n"));
    // Deleting what is not there succeeds and changes nothing.
    EXPECT_TRUE(ProfileFile::WriteString(QStringLiteral("Gone"), QString(), QString(), f));
    EXPECT_TRUE(ProfileFile::WriteString(QStringLiteral("App"), QStringLiteral("zz"), QString(), f));
    EXPECT_EQ(bytes(), QByteArray("[App]\r\na=2\r\nC=new\r\n"));
    // No folder, a null section, or a value that would break the line.
    EXPECT_FALSE(ProfileFile::WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"),
                                          dir.filePath(QStringLiteral("no/such/dir.ini"))));
    EXPECT_FALSE(ProfileFile::WriteString(QString(), QStringLiteral("k"), QStringLiteral("v"), f));
    // Written as it stands, this value would add a line "[Evil]" that later reads take for a
    // section header.
    EXPECT_FALSE(ProfileFile::WriteString(QStringLiteral("App"), QStringLiteral("k"),
                                          QStringLiteral("v\r\n[Evil]"), f));
    // The refused writes must leave the bytes as they were.
    EXPECT_EQ(bytes(), QByteArray("[App]\r\na=2\r\nC=new\r\n"));
}

// A settings file holds passwords: whether made by a write or found
// readable by others (0644, as a copy or an older version left it), after a
// write it is the user's alone. Its folder's other files are left as they are.
TEST_F(ProfileFileTest, ASettingsFileIsWrittenForItsUserOnly)
{
    // Gives just the permission bits, or -1 when stat fails, so a missing file cannot pass for one
    // with the expected mode.
    auto mode = [](const QString& file) {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    // Under 022 a file created with the usual 0666 would end up as 0644, so 0600 below has to come
    // from the writer itself. The umask belongs to the whole process, hence the saved value.
    const mode_t saved = ::umask(022);
    EXPECT_TRUE(ProfileFile::WriteString(QStringLiteral("App"), QStringLiteral("DataSetPassword"),
                                         QStringLiteral("secret"), path("new.ini")));
    EXPECT_EQ(mode(path("new.ini")), 0600);

    put("[App]\r\nDataSetPassword=old\r\n", "old.ini");
    // This neighbour is the control: its mode must still be 0644 after the writes to old.ini.
    put("other", "other.txt");
    ASSERT_EQ(::chmod(QFile::encodeName(path("old.ini")).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("other.txt")).constData(), 0644), 0);
    EXPECT_TRUE(ProfileFile::WriteString(QStringLiteral("App"), QStringLiteral("DataSetPassword"),
                                         QStringLiteral("new"), path("old.ini")));
    EXPECT_EQ(mode(path("old.ini")), 0600);
    EXPECT_EQ(bytes("old.ini"), QByteArray("[App]\r\nDataSetPassword=new\r\n"));
    // A deletion rewrites the file too.
    ASSERT_EQ(::chmod(QFile::encodeName(path("old.ini")).constData(), 0644), 0);
    EXPECT_TRUE(ProfileFile::WriteString(QStringLiteral("App"), QString(), QString(), path("old.ini")));
    EXPECT_EQ(mode(path("old.ini")), 0600);
    EXPECT_EQ(mode(path("other.txt")), 0644);
    ::umask(saved);
}

TEST_F(ProfileFileTest, EditsBetweenCallsAreSeenAndCommentsKept)
{
    QString f = path();
    put("; keep me\n[S]\n; and me\nk=1\n\n[T]\nx=y\n");
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral("S"), QStringLiteral("k"), QString(), f),
              QStringLiteral("1"));
    // This follows the read at once, so a parse kept from the first content would show up as "1".
    put("[S]\nk=2\n");
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral("S"), QStringLiteral("k"), QString(), f),
              QStringLiteral("2"));
    put("; keep me\n[S]\n; and me\nk=1\n\n[T]\nx=y\n");
    EXPECT_TRUE(ProfileFile::WriteString(QStringLiteral("S"), QStringLiteral("new"), QStringLiteral("n"), f));
    // LF files stay LF; the new key goes after the section's last line, before the blank.
    EXPECT_EQ(bytes(), QByteArray("; keep me\n[S]\n; and me\nk=1\nnew=n\n\n[T]\nx=y\n"));
}

// A settled file is parsed once and reused; an edit in place of the same
// size (new time stamps) is still seen at the next read.
TEST_F(ProfileFileTest, ReusedParseNeverHidesAnEdit)
{
    put("[S]\nk=1\n");
    QString f = path();
    // Three seconds is longer than the two for which a freshly touched file is not reused, so the
    // reads below may share one parse.
    QThread::sleep(3);
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral("S"), QStringLiteral("k"), QString(), f),
              QStringLiteral("1"));
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral("S"), QStringLiteral("k"), QString(), f),
              QStringLiteral("1"));
    {
        // ReadWrite does not truncate, so inode and size stay the same and the time stamps alone
        // reveal the edit.
        QFile w(f);
        ASSERT_TRUE(w.open(QIODevice::ReadWrite));
        // "[S]\n" takes 4 bytes and "k=" 2 more, so offset 6 is the digit.
        w.seek(6);
        w.write("2");
    }
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral("S"), QStringLiteral("k"), QString(), f),
              QStringLiteral("2"));
    // A kept parse must not outlive its file: after the removal the read has to fall back to the
    // default.
    QFile::remove(f);
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("gone"), f),
              QStringLiteral("gone"));
}

TEST_F(ProfileFileTest, Encodings)
{
    // UTF-16LE with a mark: read, and written back as UTF-16LE.
    QString text = QStringLiteral(u"[設定]\r\n名前=海図\r\n");
    put("\xFF\xFE" + CodePage::Encode(CodePage::kUtf16Le, text), "u16.ini");
    QString f16 = path("u16.ini");
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral(u"設定"), QStringLiteral(u"名前"), QString(), f16),
              QStringLiteral(u"海図"));
    EXPECT_TRUE(
        ProfileFile::WriteString(QStringLiteral(u"設定"), QStringLiteral("k"), QStringLiteral(u"値"), f16));
    // The whole file is compared: the mark stands once at the front, and the added line has the
    // same encoding and CRLF as the rest.
    EXPECT_EQ(bytes("u16.ini"),
              "\xFF\xFE" + CodePage::Encode(CodePage::kUtf16Le, text + QStringLiteral(u"k=値\r\n")));

    // CP932 without a mark (not valid UTF-8): read as CP932, kept CP932.
    put(CodePage::Encode(932, QStringLiteral(u"[色]\r\n赤=RGB(255,0,0)\r\n")), "sjis.ini");
    // The steps below work on this one file in turn: it gains a key as CP932 first, then a
    // character that forces it to UTF-8.
    QString fs = path("sjis.ini");
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral(u"色"), QStringLiteral(u"赤"), QString(), fs),
              QStringLiteral("RGB(255,0,0)"));
    EXPECT_TRUE(
        ProfileFile::WriteString(QStringLiteral(u"色"), QStringLiteral(u"青"), QStringLiteral("1"), fs));
    EXPECT_EQ(bytes("sjis.ini"),
              CodePage::Encode(932, QStringLiteral(u"[色]\r\n赤=RGB(255,0,0)\r\n青=1\r\n")));
    // A character CP932 cannot hold turns the file into UTF-8 rather than losing it.
    EXPECT_TRUE(
        ProfileFile::WriteString(QStringLiteral(u"色"), QStringLiteral("e"), QStringLiteral(u"é"), fs));
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral(u"色"), QStringLiteral("e"), QString(), fs),
              QStringLiteral(u"é"));
    // The older key must still be found after the change of encoding, which shows that the whole
    // text was converted and not just the new line.
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral(u"色"), QStringLiteral(u"赤"), QString(), fs),
              QStringLiteral("RGB(255,0,0)"));

    // UTF-8 with a mark.
    put("\xEF\xBB\xBF[a]\nb=\xE6\xB5\xB7\n", "bom.ini");
    // If the mark were taken as part of the first line, "[a]" would not be seen as a header and
    // the read would come back empty.
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral("a"), QStringLiteral("b"), QString(), path("bom.ini")),
              QStringLiteral(u"海"));
}

TEST_F(ProfileFileTest, TwoProgramsWritingAtOnceLoseNothing)
{
    const QString f = path();
    put("[Shared]\r\nkeep=1\r\n");
    constexpr int kWrites = 200;
    // A write rewrites the whole file, so a writer that read the old text before the other one's
    // rename would drop the other's key. The two runs use separate sections, P0 and P1, with
    // distinct key names, so a lost update shows as a missing key.
    ASSERT_TRUE(KivTesting::RunConcurrently(2, [&](int p) {
        for (int i = 0; i < kWrites; ++i)
            if (!ProfileFile::WriteString(QStringLiteral("P%1").arg(p), QStringLiteral("k%1").arg(i),
                                          QString::number(i), f))
                return false;
        return true;
    }));
    // 200 names are expected in both sections; a smaller count means that updates were lost.
    for (int p = 0; p < 2; ++p)
        EXPECT_EQ(ProfileFile::KeyNames(QStringLiteral("P%1").arg(p), f).size(), kWrites) << p;
    EXPECT_EQ(ProfileFile::GetString(QStringLiteral("Shared"), QStringLiteral("keep"), QString(), f),
              QStringLiteral("1"));
}

TEST_F(ProfileFileTest, InterruptedWriteKeepsOldOrNewFile)
{
    const QString f = path();
    const QByteArray old = "[App]\r\nName=old\r\n";
    const QByteArray changed = "[App]\r\nName=old\r\nZoom=3\r\n";
    put(old);
    KivTesting::KillAtEveryStep(
        [&] {
            ProfileFile::WriteString(QStringLiteral("App"), QStringLiteral("Zoom"), QStringLiteral("3"), f);
        },
        [&](int k) {
            // A write cut off at step k must leave one of the two complete texts; an empty or
            // partly written file matches neither.
            const QByteArray now = bytes();
            EXPECT_TRUE(now == old || now == changed) << k << now.constData();
            // The old text is put back for the next round except when k is zero, so the last
            // write's result stays for the check below, which expects the changed bytes.
            if (k) put(old);
        });
    EXPECT_EQ(bytes(), changed);
    // No temporary file of an interrupted write may be left in the folder at the end.
    EXPECT_EQ(KivTesting::Temporaries(dir.path()), QStringList());
}

}  // namespace
