/*
 * Checks the tree by round trips: a ZuXmlObject is saved to memory, its text is compared or handed
 * to xmllint, then it is loaded again and compared through a dump of its nodes. Save, Dump and
 * WellFormed are shared helpers that keep no state, and the tests build their own trees. The last
 * test takes the same path through CMemFile, drives ZuXmlParser directly and adds a save and load
 * of ZuRegKey.
 */
#include "util/core/zu_xml_object.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "util/core/zu_file_base.h"
#include "util/core/zu_reg_key.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_writer.h"
#include "platform/core/testing/judges.h"

namespace {

QByteArray Save(const ZuXmlObject& o, int encoding = 0)
{
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    EXPECT_EQ(o.SaveFile(&out, encoding), 1);
    return out.data();
}

// Gives one line per node, indented by depth, as [name|data|comment] followed by the attributes.
// Two trees count as equal when their dumps are the same text; the parent pointer has no part in
// it.
QString Dump(const ZuXmlObject& o, int depth = 0)
{
    QString s =
        QString(depth, u' ') + QStringLiteral("[%1|%2|%3]").arg(o.GetName(), o.GetData(), o.GetComment());
    for (int i = 0; i < o.GetAttrCount(); ++i)
        s += QStringLiteral(" %1=%2").arg(o.GetAttrName(i), o.GetAttrData(i));
    s += u'\n';
    for (int i = 0; i < o.GetChildCount(); ++i) s += Dump(*o.GetChild(i), depth + 1);
    return s;
}

bool WellFormed(const QByteArray& doc)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("d.xml")));
    f.open(QIODevice::WriteOnly);
    f.write(doc);
    // The judge is another process and sees only what has reached the disk, so the file must be
    // closed, and with that flushed, before it runs.
    f.close();
    return KivTesting::ExecuteJudge(QStringLiteral("xmllint"), {QStringLiteral("--noout"), f.fileName()}) ==
           0;
}

}  // namespace

TEST(ZuXmlObjectTest, SavesTheKeyAttrFormAndLoadsItBack)
{
    ZuXmlObject root(QStringLiteral("Project"), QStringLiteral("v<1> & \"q\""));
    root.AddAttr({QStringLiteral("Owner"), QStringLiteral("港湾\\\"局")});
    // XML 1.0 cannot hold U+0001. The save leaves it out, so this value is written, and later
    // loaded, as az.
    root.AddAttr({QStringLiteral("Ctl"), QStringLiteral("a\x01z")});
    auto* layers = new ZuXmlObject(QStringLiteral("Layers"));
    layers->AddChild(new ZuXmlObject(QStringLiteral("L1"), QStringLiteral("1")));
    auto* note = new ZuXmlObject;
    note->SetComment(QStringLiteral("a note"));
    layers->AddChild(note);
    EXPECT_EQ(root.AddChild(layers), 1);
    root.AddChild(new ZuXmlObject(QStringLiteral("Empty")));

    const QByteArray saved = Save(root);
    const QString text = QString::fromUtf8(saved);
    // The comparison ends where the trailing comment begins; what follows its first words is not
    // checked. Layers shows that empty data writes no DATA attribute, and Empty that a node
    // without content still gets its own end tag.
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                       "<KEY NAME=\"Project\" DATA=\"v&lt;1&gt; &amp; &quot;q&quot;\">\r\n"
                                       " <ATTR NAME=\"Owner\" DATA=\"港湾\\&quot;局\"/>\r\n"
                                       " <ATTR NAME=\"Ctl\" DATA=\"az\"/>\r\n"
                                       " <KEY NAME=\"Layers\">\r\n"
                                       "  <KEY NAME=\"L1\" DATA=\"1\">\r\n"
                                       "  </KEY>\r\n"
                                       "  <KEY COMMENT=\"a note\"/>\r\n"
                                       " </KEY>\r\n"
                                       " <KEY NAME=\"Empty\">\r\n"
                                       " </KEY>\r\n"
                                       "</KEY>\r\n"
                                       "<!-- Generated on ")))
        << text.toStdString();
    EXPECT_TRUE(WellFormed(saved));

    ZuXmlObject loaded;
    ASSERT_EQ(loaded.LoadFile(saved.constData(), saved.size()), 1);
    EXPECT_EQ(Dump(loaded).toStdString(),
              "[Project|v<1> & \"q\"|] Owner=港湾\\\"局 Ctl=az\n"
              " [Layers||]\n"
              "  [L1|1|]\n"
              "  [||a note]\n"
              " [Empty||]\n");

    // The same tree from a UTF-16 and a Shift_JIS save.
    for (int enc : {1, 3}) {
        QByteArray other = Save(root, enc);
        ZuXmlObject again;
        ASSERT_EQ(again.LoadFile(other.constData(), other.size()), 1) << enc;
        // Compared with the loaded tree and not with root, because root still holds the control
        // character in Ctl that no save writes.
        EXPECT_EQ(Dump(again), Dump(loaded)) << enc;
    }
}

TEST(ZuXmlObjectTest, UnnamedNodesKeepTheirContent)
{
    ZuXmlObject nothing;
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    ZuXmlWriter* none = nullptr;
    EXPECT_EQ(nothing.WriteXml(none, 0), 0);

    // A bare unnamed node writes nothing; one with content keeps it.
    ZuXmlObject root(QStringLiteral("R"));
    root.AddChild(new ZuXmlObject);
    auto* holder = new ZuXmlObject;
    holder->AddAttr({QStringLiteral("a"), QStringLiteral("1")});
    holder->AddChild(new ZuXmlObject(QStringLiteral("kid")));
    root.AddChild(holder);
    auto* comment = new ZuXmlObject;
    comment->SetComment(QStringLiteral("c"));
    comment->AddChild(new ZuXmlObject(QStringLiteral("under comment")));
    root.AddChild(comment);
    const QByteArray saved = Save(root);
    EXPECT_TRUE(WellFormed(saved));
    ZuXmlObject loaded;
    ASSERT_EQ(loaded.LoadFile(saved.constData(), saved.size()), 1);
    // R was given three children and two come back: the bare node left nothing behind, the holder
    // kept its attribute and kid without a name, and the comment node kept the child below it.
    EXPECT_EQ(Dump(loaded).toStdString(), "[R||]\n [||] a=1\n  [kid||]\n [||c]\n  [under comment||]\n");
}

TEST(ZuXmlObjectTest, ReadingRules)
{
    // Mixes the cases on purpose: element and attribute names in other letter case, an ATTR
    // without a NAME, a character reference for A, a KEY inside a foreign element, which is
    // skipped with it, and an integer value without quotes.
    const QByteArray doc =
        "<key name=\"A\" Comment=\"late comment\"><ATTR DATA=\"no name\"/><ATTR NAME=\"x\" DATA=\"&#x41;\"/>"
        "<Other><KEY NAME=\"skipped\"/></Other><KEY NAME=\"n\" DATA=5/></key>";
    // The old name and attribute are there to show that a successful load replaces what the node
    // held.
    ZuXmlObject o(QStringLiteral("old"));
    o.AddAttr({QStringLiteral("old"), QString()});
    ASSERT_EQ(o.LoadFile(doc.constData(), doc.size()), 1);
    // COMMENT after NAME makes a comment node; ATTR without NAME adds nothing.
    EXPECT_EQ(Dump(o).toStdString(), "[||late comment] x=A\n [n|5|]\n");

    QString log;
    ZuXmlObject keep(QStringLiteral("kept"));
    // Both elements are left open. The inner one reaches the end of the input first and reports
    // 107; the outer one then fails without a report of its own.
    const QByteArray bad = "<KEY NAME=\"a\"><KEY>";
    EXPECT_EQ(keep.LoadFile(bad.constData(), bad.size(), &log), 0);
    EXPECT_EQ(keep.GetName(), QStringLiteral("kept"));
    EXPECT_TRUE(log.startsWith(QStringLiteral("XMLParser: Error (107)"))) << log.toStdString();
    // The casts choose between the two SaveFile overloads, since a plain nullptr would fit both.
    EXPECT_EQ(keep.SaveFile(static_cast<QIODevice*>(nullptr)), 0);
    EXPECT_EQ(keep.SaveFile(static_cast<CFile*>(nullptr)), 0);
}

TEST(ZuXmlObjectTest, TheSystemsFileClassesServeAsFiles)
{
    // Save into a memory file and parse from it, with the log in another one.
    ZuXmlObject root(QStringLiteral("Top"), QStringLiteral("1"));
    root.AddChild(new ZuXmlObject(QStringLiteral("Kid")));
    CMemFile file;
    ASSERT_EQ(root.SaveFile(&file, 3), 1);
    const uint64_t length = file.GetLength();
    ASSERT_GT(length, 0u);
    // Saving moved the position to the end of the file, and the parser reads from where the
    // position stands.
    file.SeekToBegin();
    ZuXmlParser parser;
    CMemFile log;
    parser.SetLogFile(&log);
    ASSERT_EQ(parser.ParseFile(&file), 1);
    ZuXmlObject back;
    ASSERT_EQ(back.ReadXml(parser.GetRoot()), 1);
    EXPECT_EQ(Dump(back), Dump(root));
    EXPECT_EQ(log.GetLength(), 0u);

    CMemFile broken;
    broken.Write("<a>", 3);
    broken.SeekToBegin();
    // The same parser is used again. Its earlier tree is cleared by this call, which back does not
    // notice because it already holds its own copy.
    EXPECT_EQ(parser.ParseFile(&broken), 0);
    EXPECT_GT(log.GetLength(), 0u);  // the report line, as UTF-16

    ZuRegKey tree;
    tree.WriteDword(u"K\\V", 7);
    CMemFile reg;
    EXPECT_EQ(tree.WriteXml(&reg), 1);
    QByteArray bytes(static_cast<qsizetype>(reg.GetLength()), '\0');
    reg.SeekToBegin();
    ASSERT_EQ(reg.Read(bytes.data(), static_cast<unsigned>(bytes.size())), bytes.size());
    ZuRegKey loaded;
    EXPECT_EQ(loaded.LoadMemory(bytes.constData(), static_cast<int>(bytes.size())), 1);
    uint32_t v = 0;
    EXPECT_EQ(loaded.ReadDword(u"K\\V", &v), 1);
    EXPECT_EQ(v, 7u);
}
