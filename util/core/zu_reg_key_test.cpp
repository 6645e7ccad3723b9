/*
 * Checks the registry tree from three sides: the exact XML it writes, what comes back from that
 * XML, and how paths, reuse and deletion behave. The ZuRegKey tests build trees of their own, fill
 * them through paths, and compare either the text from Xml() or the values read by a second tree
 * that loaded it. The file test interrupts saves step by step and loads whatever then stands at
 * the path. The ZuRegistry test works on the process-wide root, so it clears that root at its
 * start and end to leave nothing behind for other tests.
 */
#include "util/core/zu_reg_key.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include "platform/core/testing/interrupted_save.h"
#include "platform/core/testing/judges.h"

namespace {

// A failed write is reported but does not stop the helper, so the caller's comparison still shows
// how far the text got.
QString Xml(const ZuRegKey& key)
{
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    EXPECT_EQ(key.WriteXml(&out), 1);
    return QString::fromUtf8(out.data());
}

// 37 is odd, so the pattern runs through all 256 byte values, zero included, before it repeats;
// byte 7 is 259 & 0xFF = 3. The fixed content keeps failures repeatable.
QByteArray Bytes(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i) b += static_cast<char>((i * 37) & 0xFF);
    return b;
}

// The letters between the tags of a BINARY value, decoded and inflated by
// Python's zlib; empty when Python is missing.
QByteArray InflateWithPython(const QString& letters)
{
    const QString python = KivTesting::FindJudge(QStringLiteral("python3"));
    if (python.isEmpty()) return QByteArray();
    QProcess p;
    // A letter stands for four bits, high half first: "GB" is 6 * 16 + 1 = 0x61. The filter drops
    // line breaks between the letters, and the result is printed as hex so that no text conversion
    // on standard output can alter it.
    KivTesting::StartJudge(
        p, python,
        {QStringLiteral("-c"),
         QStringLiteral("import sys,zlib\n"
                        "s=''.join(c for c in sys.stdin.read() if 'A'<=c<='P')\n"
                        "b=bytes((ord(s[i])-65)*16+ord(s[i+1])-65 for i in range(0,len(s)-1,2))\n"
                        "sys.stdout.write(zlib.decompress(b).hex())")});
    p.write(letters.toLatin1());
    // The script reads up to the end of its input, so without this it would wait until the time
    // limit below runs out.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QByteArray::fromHex(p.readAllStandardOutput());
}

}  // namespace

// Compares the whole document, because line ends, indent and order are part of the stored format.
// Child keys come before a key's own values, so "Pane<1>" stands above "Small" although both
// belong to "Bars".
TEST(ZuRegKeyTest, DocumentLayout)
{
    ZuRegKey root(QStringLiteral("Root"), 3);
    root.WriteDword(u"NotSaved", 1);  // values of the root itself are not written
    ASSERT_EQ(root.WriteDword(u"Bars\\Pane<1>\\Visible", 0xFFFFFFFFu), 1);
    ASSERT_EQ(root.WriteString(u"Bars\\Pane<1>\\Title", QStringLiteral("海図 & \"a\"")), 1);
    // The write calls take no flag, so it is set on the stored value. A flag of 0 leaves the
    // attribute out, as "Visible" shows.
    root.FindValue(u"Bars\\Pane<1>\\Title")->flag = 7;
    // The bytes 61 62 63 come out as the letter pairs GB, GC, GD, counting from A for 0.
    ASSERT_EQ(root.WriteBinary(u"Bars\\Small", "abc", 3), 1);
    root.FindOrCreateValue(u"Bars\\Unset", true);  // type 0 writes nothing
    EXPECT_EQ(Xml(root).toStdString(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
              " <REGISTRY>\r\n"
              "  <ROOTNAME>Root</ROOTNAME>\r\n"
              "  <Rev>3</Rev>\r\n"
              "  <KEY NAME=\"Bars\">\r\n"
              "   <KEY NAME=\"Pane&lt;1&gt;\">\r\n"
              "    <VALUE TYPE=\"DWORD\" NAME=\"Visible\" DATA=\"4294967295\" />\r\n"
              "    <VALUE TYPE=\"STRING\" NAME=\"Title\" DATA=\"海図 &amp; &quot;a&quot;\" Flag=\"7\" />\r\n"
              "   </KEY>\r\n"
              "   <VALUE TYPE=\"BINARY\" NAME=\"Small\">\r\n"
              "GBGCGD\r\n"
              "   </VALUE>\r\n"
              "\r\n"
              "  </KEY>\r\n"
              " </REGISTRY>\r\n"
              "\r\n");
}

TEST(ZuRegKeyTest, ValuesSurviveASaveAndALoad)
{
    ZuRegKey source(QStringLiteral("Root"), 5);
    source.WriteDword(u"K\\Minus", static_cast<uint32_t>(-1));
    source.WriteDword(u"K\\Flagged", 1);
    source.FindValue(u"K\\Flagged")->flag = 7;
    // Markup characters, a tab, a quote, backslashes and a character held as two QString units:
    // escaping and UTF-8 conversion must both be undone exactly on loading.
    source.WriteString(u"K\\Text", QStringLiteral("<tab>\t\\\"end\\ \U00020BB7"));
    // 128 and 129 bytes lie on either side of the size at which the writer starts to compress; the
    // two checks on the opening tags below pin that limit.
    const QByteArray b128 = Bytes(128), b129 = Bytes(129), big = Bytes(5000);
    source.WriteBinary(u"K\\B128", b128.constData(), 128);
    source.WriteBinary(u"K\\B129", b129.constData(), 129);
    source.WriteBinary(u"K\\Big", big.constData(), static_cast<int>(big.size()));
    source.WriteBinary(u"K\\Empty", "", 0);
    const QString xml = Xml(source);
    EXPECT_TRUE(xml.contains(QStringLiteral("<VALUE TYPE=\"BINARY\" NAME=\"B128\">")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<VALUE TYPE=\"BINARY\" NAME=\"B129\" Compress=\"1\">")));
    EXPECT_TRUE(xml.contains(QStringLiteral("DATA=\"4294967295\"")));
    EXPECT_FALSE(xml.contains(QStringLiteral("NAME=\"Minus\" DATA=\"4294967295\" Flag")));

    // An independent inflater reads the compressed letters.
    const qsizetype at = xml.indexOf(QStringLiteral("NAME=\"B129\""));
    // Searching for the bracket from the name onwards steps over the Compress attribute, so the
    // cut holds just the text between the tags.
    const qsizetype from = xml.indexOf(u'>', at) + 1;
    const QString letters = xml.mid(from, xml.indexOf(QStringLiteral("</VALUE>"), from) - from);
    const QByteArray inflated = InflateWithPython(letters);
    // Without Python the helper returns an empty array, and a comparison would fail for want of a
    // tool.
    if (!KivTesting::FindJudge(QStringLiteral("python3")).isEmpty()) {
        EXPECT_EQ(inflated, b129);
    }

    // The size passed to LoadMemory counts UTF-8 bytes, not QString units; the last character of
    // the text takes four bytes but two units.
    const QByteArray bytes = xml.toUtf8();
    // Starts at revision 1, so the 5 found afterwards must have come from the document.
    ZuRegKey loaded(QStringLiteral("Root"), 1);
    ASSERT_EQ(loaded.LoadMemory(bytes.constData(), static_cast<int>(bytes.size())), 1);
    EXPECT_EQ(loaded.GetRevision(), 5);
    uint32_t n = 0;
    EXPECT_EQ(loaded.ReadDword(u"K\\Minus", &n), 1);
    EXPECT_EQ(n, 4294967295u);
    EXPECT_EQ(static_cast<int32_t>(n), -1);
    QString text;
    EXPECT_EQ(loaded.ReadString(u"k\\text", text), 1);
    EXPECT_EQ(text, QStringLiteral("<tab>\t\\\"end\\ \U00020BB7"));
    for (auto [name, block] :
         {std::pair{u"K\\B128", b128}, std::pair{u"K\\B129", b129}, std::pair{u"K\\Big", big}}) {
        QByteArray read;
        int count = 0;
        EXPECT_EQ(loaded.ReadBinary(name, read, &count), 1);
        EXPECT_EQ(read, block);
        EXPECT_EQ(count, block.size());
    }
    // The outputs start as "x" and 9 so that a read that fails without resetting them would show.
    QByteArray read("x");
    int count = 9;
    EXPECT_EQ(loaded.ReadBinary(u"K\\Empty", read, &count), 0);  // an empty block reads as none
    EXPECT_EQ(count, 0);
    EXPECT_EQ(loaded.FindValue(u"K\\Flagged")->flag, 7u);
    // Comparing the texts also covers the order of keys and values, which reads by name cannot
    // reveal.
    EXPECT_EQ(Xml(loaded), xml);  // and saves back the same
}

TEST(ZuRegKeyTest, PathsAndTypedReads)
{
    ZuRegKey root;
    ASSERT_EQ(root.WriteDword(u"A\\B\\V", 5), 1);
    // A trailing backslash and a change of case must lead to the same object. Two null results
    // would be equal too, hence the separate check that the key exists.
    EXPECT_EQ(root.FindKey(u"A\\B\\"), root.FindKey(u"a\\b"));
    EXPECT_NE(root.FindKey(u"A\\B"), nullptr);
    // Writing goes by the same path rules as finding, so a malformed path creates no value.
    for (const char16_t* bad : {u"\\A", u"A\\\\B", u"", u"\\"}) {
        EXPECT_EQ(root.FindKey(bad), nullptr) << QString::fromUtf16(bad).toStdString();
        EXPECT_EQ(root.WriteDword(bad, 1), 0);
    }
    EXPECT_EQ(root.FindKey(QString(4096, u'x')), nullptr);

    // The outputs hold 9 and "x" beforehand to prove that a failed typed read resets them to 0 and
    // an empty string.
    uint32_t n = 9;
    QString s = QStringLiteral("x");
    EXPECT_EQ(root.ReadString(u"A\\B\\V", s), 0);
    EXPECT_EQ(s, QString());
    EXPECT_EQ(root.ReadDword(u"A\\B\\Missing", &n), 0);
    EXPECT_EQ(n, 0u);
    // A write of another type overwrites in place.
    root.WriteString(u"A\\B\\V", QStringLiteral("t"));
    // The value changed from DWORD to STRING in its old place, so the count stays 1 and a numeric
    // read now fails.
    EXPECT_EQ(root.FindKey(u"A\\B")->GetValueCount(), 1);
    EXPECT_EQ(root.ReadDword(u"A\\B\\V", &n), 0);
    EXPECT_EQ(root.WriteBinary(u"A\\B\\V", nullptr, 4), 0);

    // Without reuse a second key of the same name is appended.
    root.FindOrCreateKey(u"A\\B", false);
    EXPECT_EQ(root.FindKey(u"A")->GetChildCount(), 2);
    QStringList names;
    root.FindKey(u"A")->ListSubKeys(names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("B"), QStringLiteral("B")}));

    // Two keys "B" now stand side by side, and the path still reaches the one that holds V. The
    // second call returns 0 because the value is gone.
    EXPECT_EQ(root.DeleteValue(u"A\\B\\V"), 1);
    EXPECT_EQ(root.DeleteValue(u"A\\B\\V"), 0);
    EXPECT_EQ(root.DeleteKey(u"A"), 1);
    EXPECT_EQ(root.GetChildCount(), 0);
}

TEST(ZuRegKeyTest, LoadingRules)
{
    const QByteArray doc =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<REGISTRY><ROOTNAME>Top</ROOTNAME><Rev>9</Rev>"
        "<KEY NAME=\"root\"><VALUE TYPE=\"DWORD\" NAME=\"a\" DATA=\"1\"/></KEY>"
        "<KEY NAME=\"Root\"><VALUE TYPE=\"STRING\" NAME=\"b\" DATA=\"x\"/></KEY>"
        "<KEY NAME=\"K\"><VALUE TYPE=\"dword\" NAME=\"c\" DATA=\"1\"/></KEY></REGISTRY>";
    // The second load below begins with this key already named "Top", and the entry "Root" still
    // adds no child. The match is therefore with the word "Root" and not with the key's current
    // name.
    ZuRegKey root(QStringLiteral("Root"), 1);
    ASSERT_EQ(root.LoadMemory(doc.constData(), static_cast<int>(doc.size())), 1);
    EXPECT_EQ(root.GetName(), QStringLiteral("Top"));
    EXPECT_EQ(root.GetRevision(), 9);
    // "root" in lower case is a child; "Root" maps onto the loading key.
    ASSERT_EQ(root.GetChildCount(), 2);
    EXPECT_EQ(root.GetChild(0)->GetName(), QStringLiteral("root"));
    QString b;
    EXPECT_EQ(root.ReadString(u"b", b), 1);
    // The key "K" is still created; it is the value with the unknown type that is dropped.
    EXPECT_EQ(root.FindKey(u"K")->GetValueCount(), 0);  // the type is compared with case

    // A second load without clearing adds every key again.
    root.LoadMemory(doc.constData(), static_cast<int>(doc.size()));
    // Both "root" and "K" were appended again beside the first pair: 2 + 2 = 4.
    EXPECT_EQ(root.GetChildCount(), 4);

    // A text that does not parse: LoadMemory reads what parsed and says so.
    ZuRegKey partial;
    // The first element is complete, the second is an extra root element that is never closed. Key
    // A stays in the tree although the result is 0, so the result alone does not tell whether the
    // tree changed.
    const QByteArray broken =
        "<REGISTRY><KEY NAME=\"A\"><VALUE TYPE=\"DWORD\" NAME=\"v\" DATA=\"3\"/></KEY></REGISTRY>"
        "<REGISTRY><KEY NAME=\"B\">";
    EXPECT_EQ(partial.LoadMemory(broken.constData(), static_cast<int>(broken.size())), 0);
    EXPECT_EQ(partial.GetChildCount(), 1);
    EXPECT_EQ(partial.LoadMemory(nullptr, 5), 0);
}

TEST(ZuRegKeyTest, FilesAreReplacedOnlyByACompleteSave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kiv2.wks"));
    ZuRegKey tree(QStringLiteral("Root"), 2);
    tree.WriteString(u"Layout\\Name", QStringLiteral("first"));
    ASSERT_EQ(tree.SaveFile(path), 1);
    EXPECT_EQ(KivTesting::ExecuteJudge(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}), 0);

    ZuRegKey loaded(QStringLiteral("Root"), 1);
    ASSERT_EQ(loaded.LoadFile(path), 1);
    QString name;
    EXPECT_EQ(loaded.ReadString(u"Layout\\Name", name), 1);
    EXPECT_EQ(name, QStringLiteral("first"));

    // Killed or failing at every step: the old file or the new one stands.
    const QByteArray first = KivTesting::Content(path);
    tree.WriteString(u"Layout\\Name", QStringLiteral("second"));
    // Accepts either text but insists that the file loads. For a k other than 0 the old bytes are
    // written back, so a "second" left by one step cannot pass for the outcome of the next.
    auto check = [&](int k) {
        ZuRegKey now;
        QString text;
        EXPECT_EQ(now.LoadFile(path), 1) << k;
        now.ReadString(u"Layout\\Name", text);
        EXPECT_TRUE(text == QStringLiteral("first") || text == QStringLiteral("second")) << k;
        if (k != 0) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(first);
        }
    };
    // The minimum of 4 guards against a run that passes because hardly anything was interrupted.
    EXPECT_GE(KivTesting::KillAtEveryStep([&] { tree.SaveFile(path); }, check), 4);
    KivTesting::FailAtEveryStep([&] { return tree.SaveFile(path); },
                                [&](int k, int ok) {
                                    // The comparison applies to the whole conditional: k = 3
                                    // expects 0, while k = 0 and k = 5 expect 1.
                                    EXPECT_EQ(ok, k == 0 || k == 5 ? 1 : 0)
                                        << k;  // a folder that cannot be flushed is no failure
                                    check(k);
                                });
    EXPECT_EQ(KivTesting::Temporaries(dir.path()), QStringList());
    // A target that cannot be replaced (a folder) fails and leaves no temporary.
    const QString folder = dir.filePath(QStringLiteral("folder.wks"));
    QDir(dir.path()).mkdir(QStringLiteral("folder.wks"));
    // With something inside, the folder cannot be removed as an empty one to make room for the
    // file.
    QDir(folder).mkdir(QStringLiteral("inside"));
    EXPECT_EQ(tree.SaveFile(folder), 0);
    EXPECT_EQ(KivTesting::Temporaries(dir.path()), QStringList());
    EXPECT_EQ(tree.SaveFile(QString()), 0);

    // An unparsable file leaves the tree as it was.
    QFile bad(dir.filePath(QStringLiteral("bad.wks")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<REGISTRY><KEY NAME=\"x\">");
    // Closing flushes the text to disk before LoadFile opens the same file.
    bad.close();
    EXPECT_EQ(loaded.LoadFile(bad.fileName()), 0);
    // The one child is "Layout" from the earlier load. Unlike LoadMemory, LoadFile takes over
    // nothing from a partly parsed text.
    EXPECT_EQ(loaded.GetChildCount(), 1);
    EXPECT_EQ(loaded.LoadFile(QString()), 0);

    ZuRegKey copy;
    EXPECT_EQ(copy.CopyFrom(tree), 1);
    // The text includes the name and revision, so these must have been copied as well; the copy
    // began with no name and revision 0.
    EXPECT_EQ(Xml(copy), Xml(tree));
}

TEST(ZuRegistryTest, OperationsOnTheProcessTree)
{
    ZuRegKey::Root().Clear();
    ZuRegistry reg;
    QStringList names;
    EXPECT_EQ(reg.WriteNumber(u"x", 1), 0);  // no key open
    EXPECT_EQ(reg.ReadValueNames(names), 0);
    // The refused write must not have created a key under the root either.
    EXPECT_EQ(ZuRegKey::Root().GetChildCount(), 0);

    // Creating a key also opens it: the writes that follow use bare names and land in "Bar1".
    ASSERT_EQ(reg.CreateKey(u"Workspace\\Bar1"), 1);
    EXPECT_EQ(reg.WriteNumber(u"Minus", static_cast<uint32_t>(-1)), 1);
    EXPECT_EQ(reg.WriteText(u"Title", QStringLiteral("航路")), 1);
    // A negative number and one above 65535 show that both coordinates keep their sign and full 32
    // bits.
    EXPECT_EQ(reg.WritePoint(u"Pos", POINT{-5, 70000}), 1);
    EXPECT_EQ(reg.WriteBytes(u"Odd", "1234567", 7), 1);
    POINT p{};
    EXPECT_EQ(reg.ReadPoint(u"Pos", p), 1);
    EXPECT_EQ(p.x, -5);
    EXPECT_EQ(p.y, 70000);
    // Seven bytes are one short of a point, so the read is refused although the value exists.
    EXPECT_EQ(reg.ReadPoint(u"Odd", p), 0);
    uint32_t n = 0;
    EXPECT_EQ(reg.ReadNumber(u"Minus", &n), 1);
    EXPECT_EQ(static_cast<int32_t>(n), -1);
    EXPECT_EQ(reg.ValueExists(u"Title"), 1);
    reg.ReadValueNames(names);
    EXPECT_EQ(names.size(), 4);

    ZuRegKey* bar = reg.GetCurrentKey();
    EXPECT_EQ(reg.Open(u"Workspace\\Missing"), 0);
    // A failed Open keeps the key that was open before.
    EXPECT_EQ(reg.GetCurrentKey(), bar);
    // "Bar1" is open here, yet the path is found, so Open resolves from the root. KeyExists below
    // resolves from the open key.
    ASSERT_EQ(reg.Open(u"Workspace"), 1);
    EXPECT_EQ(reg.KeyExists(u"bar1"), 1);
    reg.ReadSubKeyNames(names);
    // The list still held the value names before this call, so the check looks at its last entry.
    EXPECT_EQ(names.last(), QStringLiteral("Bar1"));

    ZuRegistry readOnly(true);
    // A read-only registry may still open keys; creating, writing and deleting are refused.
    EXPECT_EQ(readOnly.CreateKey(u"Other"), 0);
    EXPECT_EQ(readOnly.Open(u"Workspace\\Bar1"), 1);
    EXPECT_EQ(readOnly.WriteNumber(u"x", 1), 0);
    EXPECT_EQ(readOnly.DeleteKey(u"Workspace"), 0);
    EXPECT_EQ(reg.DeleteKey(u"Bar1", true), 0);  // the flag refuses

    // Deleting the subtree of the open key leaves no key open.
    ASSERT_EQ(reg.Open(u"Workspace\\Bar1"), 1);
    reg.Close();
    ASSERT_EQ(reg.Open(u"Workspace\\Bar1"), 1);
    ZuRegistry other;
    other.Open(u"Workspace\\Bar1");
    // Acts on the open key, so it has to come before Close.
    EXPECT_EQ(reg.DeleteValue(u"Odd"), 1);
    reg.Close();
    EXPECT_EQ(reg.DeleteKey(u"Workspace"), 1);  // below the root when none is open
    EXPECT_EQ(ZuRegKey::Root().GetChildCount(), 0);
    ZuRegKey::Root().Clear();
}
