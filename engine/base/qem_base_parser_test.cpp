/*
 * Checks the order in which parsed elements reach their target objects and which file names a
 * document may refer to. The event tests parse short texts into a recorder and compare its log
 * with the expected sequence, where a parent and its child write to the same log. The path tests
 * build a temporary folder tree with files inside and outside the permitted folders, then resolve
 * names against it. Data folders are shared beyond a single parser, so the fixture clears them
 * after each test.
 */
#include "engine/base/qem_base_parser.h"

#include <gtest/gtest.h>

#include <memory>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_base.h"
#include "engine/base/qem_document_path.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_node.h"

namespace {

std::string Join(const QStringList& list) { return list.join(QStringLiteral(" | ")).toStdString(); }

// Records every event it receives as "<tag>:<name>".
class Recorder : public QemBase {
public:
    // The log is borrowed and shared with child recorders, so it must outlive them all and shows
    // their calls interleaved in true order.
    explicit Recorder(QString tag, QStringList* log) : tag_(std::move(tag)), log_(log) {}

    // Elements with this name make a child recorder that takes their content.
    QString childAt;
    // Elements with this name stay in the tree (0 returned).
    QString keep;
    // The parser holds raw pointers to these recorders. Separate allocations keep the addresses
    // valid when the vector grows.
    std::vector<std::unique_ptr<Recorder>> children;

    // The event is logged before the push, so the parent records the beginning of the child's
    // element and the child sees only what lies inside it. The child gets keep but not childAt, so
    // it makes no children of its own.
    void OnXmlChildBegin(ZuXmlElement* e, QemBaseParser* parser) override
    {
        Add(QStringLiteral("begin"), e);
        if (!childAt.isEmpty() && e->GetName() == childAt) {
            children.push_back(std::make_unique<Recorder>(tag_ + QStringLiteral(".c"), log_));
            children.back()->keep = keep;
            parser->PushObject(children.back().get());
        }
    }
    int ReadXmlElement(ZuXmlElement* e, QemBaseParser*) override
    {
        QString kids;
        // Only element children are listed, each after a plus sign: X that still holds A is logged
        // as "read:X+A". This shows which children earlier calls left in the tree.
        for (int i = 0; i < e->GetChildCount(); ++i)
            if (e->GetChild(i)->GetObjectType() == ZUXML_ELEMENT) kids += u'+' + e->GetChild(i)->GetName();
        log_->append(tag_ + QStringLiteral(" read:") + e->GetName() + kids);
        return e->GetName() == keep ? 0 : 1;
    }
    void OnXmlChildEnd(ZuXmlElement* e, QemBaseParser*) override { Add(QStringLiteral("end"), e); }
    void OnXmlLoaded(QemBaseParser*) override { log_->append(tag_ + QStringLiteral(" loaded")); }

private:
    void Add(const QString& what, ZuXmlElement* e) { log_->append(tag_ + u' ' + what + u':' + e->GetName()); }
    QString tag_;
    QStringList* log_;
};

// The target is pushed before parsing, at depth 0, so it stays in charge until the parser's own
// [Root] element ends.
int Parse(QemBase* target, const QString& text)
{
    QemBaseParser parser(1);
    parser.PushObject(target);
    return parser.ParseText(text);
}

TEST(QemBaseParser, EventsReachTheObjectInDocumentOrder)
{
    // A is an empty element, so it is read without a begin or an end. The target is popped when
    // [Root] ends, which is why "o loaded" comes last and no end of [Root] is logged.
    struct Case {
        const char* keep;
        QStringList expected;
    } cases[] = {
        {"", {"o begin:[Root]", "o begin:X", "o read:A", "o end:X", "o read:X", "o loaded"}},
        // A kept child is offered again with its parent.
        {"A", {"o begin:[Root]", "o begin:X", "o read:A", "o end:X", "o read:X+A", "o loaded"}},
    };
    for (const Case& c : cases) {
        QStringList log;
        Recorder o(QStringLiteral("o"), &log);
        o.keep = QString::fromLatin1(c.keep);
        ASSERT_EQ(Parse(&o, QStringLiteral("<X><A/></X>")), 1);
        EXPECT_EQ(Join(log), Join(c.expected)) << c.keep;
    }
}

TEST(QemBaseParser, ChildObjectEndsWithItsElement)
{
    QStringList log;
    Recorder o(QStringLiteral("o"), &log);
    o.childAt = QStringLiteral("Layer");
    o.keep = QStringLiteral("Tail");
    // Layer covers three cases at once: nested content, a kept element, and a sibling B that must
    // go to the parent again after the child has ended.
    ASSERT_EQ(Parse(&o, QStringLiteral("<Doc><Layer><Item><Sub/></Item><Tail/></Layer><B/></Doc>")), 1);
    const QStringList expected = {"o begin:[Root]", "o begin:Doc", "o begin:Layer",
                                  // Layer is at depth 2: the end of Item at depth 3 does not end the child.
                                  "o.c begin:Item", "o.c read:Sub", "o.c end:Item", "o.c read:Item",
                                  "o.c read:Tail", "o.c loaded", "o end:Layer",
                                  // What the child left in the tree comes with the element to the parent.
                                  "o read:Layer+Tail", "o read:B", "o end:Doc", "o read:Doc", "o loaded"};
    EXPECT_EQ(Join(log), Join(expected));
}

TEST(QemBaseParser, DefaultResultWithoutTarget)
{
    // Without a target a completed element returns the default result:
    // 0 keeps it in the tree, non-zero discards it.
    for (int result : {0, 1}) {
        QemBaseParser parser(result);
        ASSERT_EQ(parser.ParseText(QStringLiteral("<X><A/><B/></X>")), 1);
        const ZuXmlElement* root = parser.GetRoot();
        // X is the only element directly under the root. Result 0 keeps it, giving one child;
        // result 1 discards it, giving none.
        EXPECT_EQ(root->GetChildCount(), result ? 0 : 1);
        EXPECT_EQ(parser.GetCurrentObject(), nullptr);
    }
}

TEST(QemBaseParser, EmptyElementNeverBeginsOrEnds)
{
    QStringList log;
    Recorder o(QStringLiteral("o"), &log);
    o.childAt = QStringLiteral("E");  // would push a child if it began
    ASSERT_EQ(Parse(&o, QStringLiteral("<Doc><E/></Doc>")), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("o begin:E")));
    EXPECT_TRUE(o.children.empty());
}

TEST(QemBaseParser, SyntaxErrorFailsTheLoad)
{
    QStringList log;
    Recorder o(QStringLiteral("o"), &log);
    // A is never closed and the last tag lacks its closing bracket, so the parse must return 0
    // even though elements have already begun.
    EXPECT_EQ(Parse(&o, QStringLiteral("<Doc><A></Doc")), 0);
}

// Lays out doc, doc/sub and data with an empty image in each, and secret.png beside them, outside
// both permitted folders. The document path is only a name here; a test that needs the file
// creates it.
class DocumentFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("doc/sub"));
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        Touch(QStringLiteral("doc/pat.png"));
        Touch(QStringLiteral("doc/sub/x.png"));
        Touch(QStringLiteral("data/shared.png"));
        Touch(QStringLiteral("secret.png"));
        document = dir.filePath(QStringLiteral("doc/chart.qmpex"));
    }
    // Without this reset, data folders set by one test would widen what the next one can resolve.
    void TearDown() override { QemDocumentPath::SetDataFolders({}); }
    void Touch(const QString& name)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QTemporaryDir dir;
    QString document;
};

TEST_F(DocumentFolder, NamesResolveOnlyUnderTheDocumentAndDataFolders)
{
    QemDocumentPath::SetDataFolders({dir.filePath(QStringLiteral("data"))});
    QemBaseParser parser(1);
    parser.SetFilePath(document);
    struct Case {
        QString name;
        QString expected;  // empty: refused
    } cases[] = {
        {"pat.png", dir.filePath("doc/pat.png")},
        {"sub\\x.png", dir.filePath("doc/sub/x.png")},
        {"sub/x.png", dir.filePath("doc/sub/x.png")},
        {"missing.png", dir.filePath("doc/missing.png")},  // not found: under the document folder
        {dir.filePath("data/shared.png"), dir.filePath("data/shared.png")},
        {"..\\secret.png", ""},
        {"../secret.png", ""},
        {dir.filePath("secret.png"), ""},
        {"/etc/passwd", ""},
        {"http://example.com/pat.png", ""},
        {"https://example.com/pat.png", ""},
        {"file:///etc/passwd", ""},
        {"", ""},
    };
    // The path and the return value are checked together: a refused name must give both an empty
    // path and 0. Backslashes count as separators, so both spellings of the parent folder step are
    // refused.
    for (const Case& c : cases) {
        QString out;
        const int ok = parser.GetFullPath(out, c.name);
        EXPECT_EQ(out, c.expected) << c.name.toStdString();
        EXPECT_EQ(ok, c.expected.isEmpty() ? 0 : 1) << c.name.toStdString();
    }
}

TEST_F(DocumentFolder, LinkOutOfTheFolderIsRefused)
{
    // The link's own name lies directly in doc and has no parent step, so only following it to its
    // target reveals that it leads outside.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("secret.png")),
                            dir.filePath(QStringLiteral("doc/link.png"))));
    QemBaseParser parser(1);
    parser.SetFilePath(document);
    QString out;
    EXPECT_EQ(parser.GetFullPath(out, QStringLiteral("link.png")), 0);
}

// pat.png exists in doc, but this parser was given no document path and no data folders are set,
// so the name has nothing to resolve against.
TEST_F(DocumentFolder, NoDocumentPathResolvesNothingOutsideDataFolders)
{
    QemBaseParser parser(1);
    QString out;
    EXPECT_EQ(parser.GetFullPath(out, QStringLiteral("pat.png")), 0);
}

TEST_F(DocumentFolder, MemoryFileTakesItsStoredPath)
{
    // LoadXml takes the document path from the file object.
    class PathProbe : public QemBase {
    public:
        QString path;
        int ReadXmlElement(ZuXmlElement*, QemBaseParser* parser) override
        {
            // The parser is reached here through the callback, so the path is resolved while the
            // document is being read and kept for the checks afterwards.
            parser->GetFullPath(path, QStringLiteral("pat.png"));
            return 1;
        }
    };
    QFile f(document);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<Doc/>");
    // Closing writes out the buffered text before LoadToMemory opens the same file.
    f.close();
    std::unique_ptr<CFile> file = ZuFile::LoadToMemory(document);
    ASSERT_TRUE(file);
    PathProbe probe;
    EXPECT_EQ(probe.LoadXml(file.get(), 0, nullptr, nullptr), 1);
    EXPECT_EQ(probe.path, dir.filePath(QStringLiteral("doc/pat.png")));

    ZuMemFile anonymous;
    anonymous.Write("<Doc/>", 6);
    // Writing leaves the position behind the six bytes, so the file is rewound for LoadXml to find
    // the element.
    anonymous.SeekToBegin();
    PathProbe none;
    EXPECT_EQ(none.LoadXml(&anonymous, 0, nullptr, nullptr), 1);
    EXPECT_EQ(none.path, QString());
    EXPECT_EQ(none.LoadXml(nullptr, 0, nullptr, nullptr), 0);
}

}  // namespace
