#include "util/core/zu_profile.h"

#include <cstring>
#include <map>
#include <optional>
#include <tuple>

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include "platform/core/keyring.h"
#include "platform/core/registry_store.h"
#include "util/core/testing/own_profile.h"
#include "util/core/zu_scrambler.h"
#include "util/core/zu_str_nibble.h"

namespace {

class Profile : public profile_testing::IniFileTest {};

// A value prepared outside: UTF-16 bytes scrambled under the store's key,
// as letters.
QString ScrambledLetters(const QString& secret)
{
    QByteArray bytes(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
    const QByteArray key = ZuProfile::ScrambleKey().toLatin1();
    ZuScrambleEncode(bytes.data(), bytes.size(), key.constData(), static_cast<int>(key.size()));
    QString letters;
    ZuStr::EncodeNibbles(bytes.constData(), static_cast<int>(bytes.size()), letters, 0);
    return letters;
}

}  // namespace

TEST_F(Profile, StringsAndIntegersWithoutCache)
{
    EXPECT_EQ(ZuProfile::GetFileName(), ini);
    EXPECT_EQ(ZuProfile::WriteString(u"App"_qs, u"Name"_qs, u"C:\\data\\01.kiv"_qs), 1);
    EXPECT_EQ(ZuProfile::GetString(u"app"_qs, u"NAME"_qs, u"x"_qs), u"C:\\data\\01.kiv"_qs);
    EXPECT_EQ(ZuProfile::WriteInt(u"App"_qs, u"InitInstance"_qs, -7), 1);
    EXPECT_EQ(ZuProfile::GetInt(u"App"_qs, u"InitInstance"_qs, 0), -7);
    // A hand edit is seen at the next read.
    Edit("[App]\r\nInitInstance=12abc\r\nEmpty=\r\nWord=abc\r\nBig=9000000000\r\n");
    EXPECT_EQ(ZuProfile::GetInt(u"App"_qs, u"InitInstance"_qs, 0), 12);
    EXPECT_EQ(ZuProfile::GetInt(u"App"_qs, u"Word"_qs, 5), 0);
    EXPECT_EQ(ZuProfile::GetInt64(u"App"_qs, u"Big"_qs, 0), 9000000000LL);
    // A key present with an empty value.
    EXPECT_EQ(ZuProfile::GetInt(u"App"_qs, u"Empty"_qs, 42), 42);
    EXPECT_EQ(ZuProfile::GetString(u"App"_qs, u"Empty"_qs, u"dflt"_qs), u""_qs);
    EXPECT_EQ(ZuProfile::GetText(u"App"_qs, u"Empty"_qs, false, u"dflt"_qs), u"dflt"_qs);
    EXPECT_EQ(ZuProfile::GetString(u"App"_qs, u"Missing"_qs, u"dflt"_qs), u"dflt"_qs);
    // A null key removes the section.
    EXPECT_EQ(ZuProfile::WriteInt(u"App"_qs, QString(), 0), 1);
    EXPECT_EQ(ZuProfile::GetString(u"App"_qs, u"Word"_qs, u"gone"_qs), u"gone"_qs);
    // Values are cut at 8,191 characters.
    ZuProfile::WriteString(u"Long"_qs, u"V"_qs, QString(9000, u'x'));
    EXPECT_EQ(ZuProfile::GetString(u"Long"_qs, u"V"_qs, {}).size(), 8191);
    // Another file named by the call.
    const QString other = dir.path() + u"/other.ini"_qs;
    ZuProfile::WriteString(u"S"_qs, u"K"_qs, u"v"_qs, other);
    EXPECT_EQ(ZuProfile::GetString(u"S"_qs, u"K"_qs, u"d"_qs), u"d"_qs);
    EXPECT_EQ(ZuProfile::GetString(u"S"_qs, u"K"_qs, u"d"_qs, other), u"v"_qs);
}

TEST_F(Profile, MarkerNoneStoresNothing)
{
    ZuProfile::SetFileName(u"@none"_qs);
    EXPECT_EQ(ZuProfile::WriteInt(u"App"_qs, u"X"_qs, 3), 1);
    EXPECT_EQ(ZuProfile::GetInt(u"App"_qs, u"X"_qs, 9), 9);
    EXPECT_EQ(ZuProfile::GetString(u"App"_qs, u"X"_qs, u"dflt"_qs), u""_qs);
    EXPECT_EQ(ZuProfile::GetDouble(u"App"_qs, u"X"_qs, 1.5), 1.5);
    EXPECT_EQ(ZuProfile::GetText(u"App"_qs, u"X"_qs, false, u"t"_qs), u"t"_qs);
    uint8_t b[4];
    EXPECT_EQ(ZuProfile::GetBinary(u"App"_qs, u"X"_qs, b, 4), 0);
    EXPECT_FALSE(QFile::exists(u"@none"_qs));
}

TEST_F(Profile, MarkerRegReachesTheUsersProfile)
{
    AppProfileStore store(u"KIV"_qs, u"KIV2"_qs, RegistryStore(dir.path() + u"/registry.json"_qs));
    ZuProfile::SetFileName(u"@REG"_qs);
    ZuProfile::SetAppProfile(&store);
    EXPECT_EQ(ZuProfile::WriteDouble(u"MainFrame"_qs, u"Zoom"_qs, 2.5), 1);
    EXPECT_EQ(ZuProfile::GetDouble(u"MainFrame"_qs, u"Zoom"_qs, 0), 2.5);
    EXPECT_TRUE(store.GetString(u"MainFrame"_qs, u"Zoom"_qs, {}).endsWith(u"(AAAAAAAAAAAAAEEA)"_qs));
    EXPECT_EQ(ZuProfile::WriteString(u"MainFrame"_qs, QString(), {}), 1);
    EXPECT_EQ(ZuProfile::GetDouble(u"MainFrame"_qs, u"Zoom"_qs, 7), 7);
    ZuProfile::SetAppProfile(nullptr);
}

TEST_F(Profile, DoublesKeepTheirBits)
{
    // Letters from Python: struct.pack('<d', v), two letters "A"+nibble per byte.
    ZuProfile::WriteDouble(u"D"_qs, u"One"_qs, 1.0);
    EXPECT_TRUE(Contents().contains("One=1(AAAAAAAAAAAAPADP)"));
    ZuProfile::WriteDouble(u"D"_qs, u"Tenth"_qs, 0.1);
    EXPECT_TRUE(Contents().contains("(JKJJJJJJJJJJLJDP)"));
    const double awkward = 0.1 + 0.2;
    ZuProfile::WriteDouble(u"D"_qs, u"Sum"_qs, awkward);
    EXPECT_EQ(ZuProfile::GetDouble(u"D"_qs, u"Sum"_qs, 0), awkward);

    struct Case {
        const char* stored;
        double value;
    } cases[] = {
        {"3(AAAAAAAAAAAAAEEA)", 2.5},  // the letters win
        {"0.25", 0.25},
        {"0.25(ABC)", 0.25},
        {"1.5xyz", 1.5},
        {"((2.5))", 2.5},
        {"abc", 0.0},
    };
    for (const Case& c : cases) {
        Edit(QByteArray("[D]\r\nV=") + c.stored + "\r\n");
        EXPECT_EQ(ZuProfile::GetDouble(u"D"_qs, u"V"_qs, -1), c.value) << c.stored;
    }
    Edit("[D]\r\nV=\r\n");
    EXPECT_EQ(ZuProfile::GetDouble(u"D"_qs, u"V"_qs, -1), -1);
}

TEST_F(Profile, Colours)
{
    ZuProfile::WriteColor(u"C"_qs, u"Plain"_qs, RGB(1, 2, 3));
    EXPECT_TRUE(Contents().contains("Plain=RGB(1,2,3)"));
    // An engine colour keeps its alpha through a save and load.
    ZuProfile::WriteColor(u"C"_qs, u"Alpha"_qs, RGB(10, 20, 30) | 0x80000000u);
    EXPECT_EQ(ZuProfile::GetColor(u"C"_qs, u"Alpha"_qs, 0), RGB(10, 20, 30) | 0x80000000u);

    struct Case {
        const char* stored;
        COLORREF value;
    } cases[] = {
        {"RGB(1,2,3)", RGB(1, 2, 3)},
        {"rgb(300,20,30)", RGB(44, 20, 30)},
        {"1, 2, 3", RGB(1, 2, 3)},
        {"ARGB(128,1,2,3)", RGB(1, 2, 3) | (128u << 24)},
        {"ARGB(128,1,2)", RGB(1, 2, 0) | (128u << 24)},
        {"#FF8000", RGB(255, 128, 0)},
        {"CMYK(0,100,100,0)", RGB(255, 0, 0)},
        {"CMYK(0,0,0,50)", RGB(128, 128, 128)},
        {"CMY(0,50,100)", RGB(255, 128, 0)},
        {"10,20", 0x00ABCDEFu},  // fewer than three numbers: the default
        {"", 0x00ABCDEFu},
    };
    for (const Case& c : cases) {
        Edit(QByteArray("[C]\r\nV=") + c.stored + "\r\n");
        EXPECT_EQ(ZuProfile::GetColor(u"C"_qs, u"V"_qs, 0x00ABCDEFu), c.value) << c.stored;
    }
}

TEST_F(Profile, BinaryValuesAndFonts)
{
    EXPECT_EQ(ZuProfile::WriteBinary(u"B"_qs, u"V"_qs, "abc", 3), 1);
    EXPECT_TRUE(Contents().contains("V=GBGCGD"));
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(ZuProfile::GetBinary(u"B"_qs, u"V"_qs, buf, 2), 0);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(ZuProfile::GetBinary(u"B"_qs, u"V"_qs, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(ZuProfile::GetBinary(u"B"_qs, u"Missing"_qs, buf, 3), 0);

    LOGFONTW font;
    font.lfHeight = -16;
    font.lfWeight = 700;
    const char16_t face[] = u"IPAGothic";
    std::copy(std::begin(face), std::end(face), font.lfFaceName);
    ZuProfile::WriteFont(u"B"_qs, u"Font"_qs, font);
    LOGFONTW dflt;
    dflt.lfHeight = 99;
    LOGFONTW out;
    ZuProfile::GetFont(out, u"B"_qs, u"Font"_qs, dflt);
    EXPECT_EQ(out.lfHeight, -16);
    EXPECT_EQ(out.lfWeight, 700);
    EXPECT_EQ(QString::fromUtf16(out.lfFaceName), u"IPAGothic"_qs);
    // 60 bytes are not a font.
    const QByteArray sixty(60, 'a');
    ZuProfile::WriteBinary(u"B"_qs, u"Short"_qs, sixty.constData(), 60);
    ZuProfile::GetFont(out, u"B"_qs, u"Short"_qs, dflt);
    EXPECT_EQ(out.lfHeight, 99);
}

TEST_F(Profile, LongTextsEscapedAndScrambled)
{
    Edit("[T]\r\nV=a\\nb\\tc\\\\d\\qe\\\r\n");
    EXPECT_EQ(ZuProfile::GetText(u"T"_qs, u"V"_qs, false, {}), u"a\nb c\\d\\qe\\"_qs);
    // A missing key's default goes through the escapes too.
    EXPECT_EQ(ZuProfile::GetText(u"T"_qs, u"Missing"_qs, false, u"x\\ny"_qs), u"x\ny"_qs);

    // A value prepared outside: UTF-16 bytes scrambled under the key.
    ZuProfile::WriteString(u"Proxy"_qs, u"PasswdE"_qs, ScrambledLetters(u"pa\\nss"_qs));
    EXPECT_EQ(ZuProfile::GetText(u"Proxy"_qs, u"PasswdE"_qs, true, u"plain"_qs), u"pa\nss"_qs);
    EXPECT_EQ(ZuProfile::GetText(u"Proxy"_qs, u"UserE"_qs, true, u"plain"_qs), u"plain"_qs);
    // Another key gives another text, never the secret.
    ZuProfile::SetScrambleKey(u"other-key"_qs);
    EXPECT_NE(ZuProfile::GetText(u"Proxy"_qs, u"PasswdE"_qs, true, u"plain"_qs), u"pa\nss"_qs);
    ZuProfile::SetScrambleKey(u"#QtVolumen#"_qs);
}

TEST_F(Profile, BoundObject)
{
    ZuProfile none;
    EXPECT_EQ(none.GetValue(u"k"_qs, u"d"_qs), u"d"_qs);
    EXPECT_EQ(none.GetValue(), u""_qs);
    none.SetValue(u"v"_qs);
    EXPECT_TRUE(Contents().isEmpty());

    ZuProfile dialog(u"FileDialog"_qs, u"Folder"_qs);
    dialog.SetValue(u"/home/u/charts"_qs);
    EXPECT_EQ(dialog.GetValue(), u"/home/u/charts"_qs);
    EXPECT_EQ(dialog.Value(), u"/home/u/charts"_qs);
    EXPECT_EQ(dialog.GetValue(u"Other"_qs, u"d"_qs), u"d"_qs);
    QString path;
    ZuProfile::QueryFileName(path);
    EXPECT_EQ(path, ini);
}

TEST(ProfileDefault, FileBesideTheProgram)
{
    ZuProfile::SetFileName({});
    EXPECT_TRUE(ZuProfile::GetFileName().endsWith(u"/kiv_util_core_test.ini"_qs));
    ZuProfile::SetFileName(u"@None"_qs);
}

namespace {

// A keyring of the test's own: running or not, refusing to keep or not.
class FakeKeyring : public Keyring {
public:
    bool Available() override { return running; }
    bool Store(const QString& file, const QString& section, const QString& key,
               const QString& secret) override
    {
        if (!running || refuse) return false;
        entries[{file, section, key}] = secret;
        return true;
    }
    std::optional<QString> Lookup(const QString& file, const QString& section, const QString& key) override
    {
        const auto it = entries.find({file, section, key});
        if (!running || it == entries.end()) return std::nullopt;
        return it->second;
    }
    bool Clear(const QString& file, const QString& section, const QString& key) override
    {
        if (running) entries.erase({file, section, key});
        return running;
    }
    bool running = false;
    bool refuse = false;
    std::map<std::tuple<QString, QString, QString>, QString> entries;
};

class ProfileSecrets : public profile_testing::IniFileTest {
protected:
    void SetUp() override
    {
        IniFileTest::SetUp();
        SetKeyringForTests(&keyring);
    }
    void TearDown() override
    {
        SetKeyringForTests(nullptr);
        IniFileTest::TearDown();
    }
    FakeKeyring keyring;
};

}  // namespace

// A password setting found in the file moves to a running keyring (kept
// there first, then deleted from the file) and is read from it from then
// on; without a keyring, or one that will not keep it, it stays in the
// file, which only its user may read.
TEST_F(ProfileSecrets, APasswordGoesToTheKeyringWhereOneRunsElseStaysInTheFile)
{
    const QByteArray file = "[Proxy]\r\nName=http://proxy:8080\r\nPasswd=harbour\r\n";
    struct Case {
        bool running, refuse, movesToKeyring;
    } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.running << c.refuse);
        keyring.running = c.running;
        keyring.refuse = c.refuse;
        keyring.entries.clear();
        Edit(file);
        EXPECT_EQ(ZuProfile::GetSecret(u"Proxy"_qs, u"Passwd"_qs, false, u"none"_qs), u"harbour"_qs);
        EXPECT_EQ(Contents().contains("Passwd=harbour"), !c.movesToKeyring) << Contents().constData();
        EXPECT_TRUE(Contents().contains("Name=http://proxy:8080"));
        EXPECT_EQ(keyring.entries.size(), c.movesToKeyring ? 1u : 0u);
        if (c.movesToKeyring) {
            const auto kept = keyring.Lookup(QFileInfo(ini).absoluteFilePath(), u"Proxy"_qs, u"Passwd"_qs);
            EXPECT_EQ(kept, std::optional<QString>(u"harbour"_qs));
        }
        // Read again: from where it now is.
        EXPECT_EQ(ZuProfile::GetSecret(u"Proxy"_qs, u"Passwd"_qs, false, u"none"_qs), u"harbour"_qs);
        EXPECT_EQ(ZuProfile::GetSecret(u"Proxy"_qs, u"Missing"_qs, false, u"none"_qs), u"none"_qs);
    }
    // The keyring's entry wins over a value written to the file later, and
    // the entries of another settings file are not this one's.
    Edit("[Proxy]\r\nPasswd=stale\r\n");
    EXPECT_EQ(ZuProfile::GetSecret(u"Proxy"_qs, u"Passwd"_qs, false, u"none"_qs), u"harbour"_qs);
    const QString other = dir.path() + QStringLiteral("/other.ini");
    ZuProfile::WriteString(u"Proxy"_qs, u"Passwd"_qs, u"own"_qs, other);
    EXPECT_EQ(ZuProfile::GetSecret(u"Proxy"_qs, u"Passwd"_qs, false, u"none"_qs, other), u"own"_qs);
    // "@None" keeps nothing anywhere.
    EXPECT_EQ(ZuProfile::GetSecret(u"Proxy"_qs, u"Passwd"_qs, false, u"none"_qs, u"@None"_qs), u"none"_qs);

    // The scrambled form is read as GetText reads it before it moves.
    ZuProfile::WriteString(u"Proxy"_qs, u"PasswdE"_qs, ScrambledLetters(u"sea wall"_qs));
    EXPECT_EQ(ZuProfile::GetSecret(u"Proxy"_qs, u"PasswdE"_qs, true, {}), u"sea wall"_qs);
    EXPECT_FALSE(Contents().contains("PasswdE"));
}

// libsecret's keyring without a session bus (as on a server or in CI) is
// simply not there: the answer comes at once and nothing is kept.
TEST(Keyring, WithoutASessionBusTheSecretServiceIsNotAvailable)
{
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    Keyring& keyring = TheKeyring();
    EXPECT_FALSE(keyring.Available());
    EXPECT_FALSE(keyring.Store(u"/x.ini"_qs, u"Proxy"_qs, u"Passwd"_qs, u"p"_qs));
    EXPECT_FALSE(keyring.Lookup(u"/x.ini"_qs, u"Proxy"_qs, u"Passwd"_qs).has_value());
    if (!bus.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}
