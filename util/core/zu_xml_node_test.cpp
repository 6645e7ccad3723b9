#include "util/core/zu_xml_node.h"

#include <gtest/gtest.h>

#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_stream_decoder.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const ZuXmlElement* Child(const ZuXmlElement* e, int i)
{
    return static_cast<const ZuXmlElement*>(e->GetChild(i));
}

}  // namespace

// Texts are held as Latin-1 where they fit and as UTF-16 where not; both
// read back exactly, on either side of the sixteen-unit steps.
TEST(ZuXmlNodeTest, TextsAndValuesReadBackWhateverTheirForm)
{
    const QString run(37, u'x');
    const QString cases[] = {
        QStringLiteral("plain"),          QStringLiteral("café ÿ"),           QStringLiteral("\u0100"),
        QStringLiteral("灯台 & 航路"),    QStringLiteral("\U00020BB7"),       run + QStringLiteral("é") + run,
        run + QStringLiteral("あ") + run, run + QStringLiteral("\r\n") + run,
    };
    for (const QString& text : cases) {
        QString escaped = text;
        escaped.replace(u'&', QStringLiteral("&amp;"));
        ZuXmlParser parser;
        ASSERT_EQ(parser.ParseText(QStringLiteral("<e a=\"%1\">%1</e>").arg(escaped)), 1)
            << text.toStdString();
        const ZuXmlElement* e = Child(parser.GetRoot(), 0);
        QString expected = text;
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(e->GetChild(0)->GetName(), expected);
        EXPECT_EQ(e->GetAttribute(0)->GetStringValue(),
                  QString(expected).replace(u'&', QStringLiteral("&amp;")));
    }
    ZuXmlParser parser;
    ASSERT_EQ(parser.ParseText(QStringLiteral("<e a=\"\"><f>x</f></e>")), 1);
    EXPECT_TRUE(Child(parser.GetRoot(), 0)->GetAttribute(0)->GetStringValue().isEmpty());
    EXPECT_EQ(Child(parser.GetRoot(), 0)->GetAttribute(0)->GetType(), ZuXmlAttribute::kString);
}

namespace {

// Changes the elements it is given, as a reader may, then keeps <Keep> and
// takes <Take>; while a <Take> is read, it also changes the <Keep> before it.
class ChangingParser : public ZuXmlParser {
public:
    bool OnElement(ZuXmlElement* e, int depth) override
    {
        if (depth != 2) return false;
        e->AddChild(new ZuXmlNode(ZUXML_COMMENT, QStringLiteral("added to ") + e->GetName()));
        e->AddAttribute(new ZuXmlAttribute(QStringLiteral("extra")));
        e->GetAttribute(0)->SetStringValue(QStringLiteral("値 changed"));
        e->GetChild(0)->SetName(QStringLiteral("text changed"));
        auto* inner = new ZuXmlElement(QStringLiteral("Inner"));
        inner->AddChild(new ZuXmlNode(ZUXML_TEXT, QStringLiteral("deep")));
        e->AddChild(inner);
        if (e->GetName() != u"Take") return false;
        auto* keep = static_cast<ZuXmlElement*>(e->GetParent()->GetChild(0));
        keep->AddChild(new ZuXmlNode(ZUXML_TEXT, QStringLiteral("during a take")));
        keep->GetChild(0)->SetName(QStringLiteral("text changed again"));
        return true;
    }
};

}  // namespace

// What a reader adds or changes is kept with the tree and goes with it,
// also when the element is taken (the sanitizer build sees every leak).
TEST(ZuXmlNodeTest, ChangesFromOutsideStayAndGoWithTheirElements)
{
    ChangingParser parser;
    ASSERT_EQ(parser.ParseText(QStringLiteral("<R><Keep a=\"1\">t</Keep><Take a=\"2\">u</Take>"
                                              "<Take a=\"3\">v</Take></R>")),
              1);
    const ZuXmlElement* r = Child(parser.GetRoot(), 0);
    ASSERT_EQ(r->GetChildCount(), 1);
    const ZuXmlElement* keep = Child(r, 0);
    ASSERT_EQ(keep->GetChildCount(), 5);
    EXPECT_EQ(keep->GetChild(0)->GetName(), QStringLiteral("text changed again"));
    EXPECT_EQ(keep->GetChild(1)->GetName(), QStringLiteral("added to Keep"));
    EXPECT_EQ(Child(keep, 2)->GetName(), QStringLiteral("Inner"));
    EXPECT_EQ(Child(keep, 2)->GetChild(0)->GetName(), QStringLiteral("deep"));
    EXPECT_EQ(keep->GetChild(3)->GetName(), QStringLiteral("during a take"));
    EXPECT_EQ(keep->GetChild(4)->GetName(), QStringLiteral("during a take"));
    EXPECT_EQ(keep->GetAttribute(0)->GetStringValue(), QStringLiteral("値 changed"));
    EXPECT_EQ(keep->FindAttribute(u"EXTRA", Qt::CaseInsensitive), keep->GetAttribute(1));
    // A new parse forgets all of it.
    ASSERT_EQ(parser.ParseText(QStringLiteral("<R/>")), 1);
    EXPECT_EQ(Child(parser.GetRoot(), 0)->GetChildCount(), 0);
}

namespace {

class TakingParser : public ZuXmlParser {
public:
    bool take = true;
    int taken = 0;
    bool OnElement(ZuXmlElement* e, int) override
    {
        if (!take || e->GetName() != u"Arc") return false;
        ++taken;
        return true;
    }
    size_t StoreBytes() const { return GetStore().BlockBytes(); }
};

}  // namespace

TEST(ZuXmlNodeTest, TakenElementsGiveTheirRoomBack)
{
    QString doc = QStringLiteral("<Layer>");
    for (int i = 0; i < 20000; ++i)
        doc += QStringLiteral("<Arc ID=\"%1\"><Name>灯台 %1</Name>139.7,35.6 139.8,35.7</Arc>").arg(i);
    doc += QStringLiteral("</Layer>");
    TakingParser taking;
    ASSERT_EQ(taking.ParseText(doc), 1);
    EXPECT_EQ(taking.taken, 20000);
    EXPECT_LE(taking.StoreBytes(), size_t(64 * 1024));
    TakingParser keeping;
    keeping.take = false;
    ASSERT_EQ(keeping.ParseText(doc), 1);
    EXPECT_GT(keeping.StoreBytes(), size_t(2 * 1024 * 1024));
    EXPECT_EQ(Child(keeping.GetRoot(), 0)->GetChildCount(), 20000);
}

// Elements made with new own what they are given, as before the store.
TEST(ZuXmlNodeTest, ElementsOfTheirOwn)
{
    ZuXmlElement e(QStringLiteral("Own"));
    e.AddChild(new ZuXmlNode(ZUXML_CDATA, QStringLiteral("a\r\nb 灯")));
    auto* sub = new ZuXmlElement(QStringLiteral("Sub"));
    sub->AddAttribute(new ZuXmlAttribute(QStringLiteral("n")));
    sub->GetAttribute(0)->SetIntValue(-12);
    e.AddChild(sub);
    EXPECT_EQ(e.GetChild(0)->GetName(), QStringLiteral("a\r\nb 灯"));
    EXPECT_EQ(e.GetChild(1)->GetParent(), &e);
    EXPECT_EQ(sub->GetAttribute(0)->GetStringValue(), QStringLiteral("-12"));
    EXPECT_EQ(e.GetChild(2), nullptr);
    EXPECT_EQ(e.GetChild(-1), nullptr);
    e.SetName(QStringLiteral("Renamed"));
    EXPECT_EQ(e.GetName(), QStringLiteral("Renamed"));
    e.DeleteContents();
    EXPECT_EQ(e.GetChildCount(), 0);
    e.AddChild(new ZuXmlNode(ZUXML_TEXT, QString()));
    EXPECT_TRUE(e.GetChild(0)->GetName().isEmpty());
}

// The window decoder against Qt's own: well-formed text at every offset
// from the sixteen-byte steps, and every kind of malformed sequence.
TEST(ZuXmlNodeTest, Utf8DecoderMatchesQt)
{
    QList<QByteArray> cases = {
        "",
        "plain ascii that runs past sixteen bytes",
        "\xC0\x80",
        "\xE0\x80\x80 overlong",
        "\xED\xA0\x80 surrogate",
        "\xF4\x90\x80\x80 beyond",
        "\xF0\x9F\x98 cut",
        "\xE3\x81",
        "\x80 lone",
        "a\xFF"
        "b\xFE",
        "\xC3\xA9\xE3\x81\x82\xF0\xA0\xAE\xB7",
    };
    for (int offset = 0; offset < 18; ++offset)
        cases << QByteArray(offset, 'x') + "\xE7\x81\xAF\xF0\xA0\xAE\xB7\xC3\xA9" + QByteArray(20, 'y');
    for (const QByteArray& bytes : cases) {
        std::vector<char16_t> out(static_cast<size_t>(bytes.size()) + 1);
        const qsizetype units = ZuXml::DecodeUtf8(bytes, out.data());
        EXPECT_EQ(QString::fromUtf16(out.data(), units), QString::fromUtf8(bytes))
            << bytes.toHex().constData();
    }
}

// Names past the shared table's size go with their nodes, so that taking
// elements keeps memory small however many new names a document brings.
TEST(ZuXmlNodeTest, EverNewNamesDoNotFillTheStore)
{
    const int count = static_cast<int>(ZuXmlStore::kSharedNames) + 5000;
    QString doc = QStringLiteral("<Layer>");
    for (int i = 0; i < count; ++i) doc += QStringLiteral("<Arc a%1=\"v\"><N%1>t</N%1></Arc>").arg(i);
    doc += QStringLiteral("</Layer>");
    TakingParser taking;
    ASSERT_EQ(taking.ParseText(doc), 1);
    EXPECT_EQ(taking.taken, count);
    EXPECT_LE(taking.StoreBytes(), size_t(64 * 1024));

    TakingParser keeping;
    keeping.take = false;
    ASSERT_EQ(keeping.ParseText(doc), 1);
    const ZuXmlElement* layer = Child(keeping.GetRoot(), 0);
    ASSERT_EQ(layer->GetChildCount(), count);
    const ZuXmlElement* last = Child(layer, count - 1);
    EXPECT_EQ(last->GetAttribute(0)->GetName(), QStringLiteral("a%1").arg(count - 1));
    EXPECT_EQ(Child(last, 0)->GetName(), QStringLiteral("N%1").arg(count - 1));
    // Renamed from outside past the table: a name of its own.
    auto* first = static_cast<ZuXmlElement*>(layer->GetChild(0));
    first->SetName(QStringLiteral("NeverSeenBefore"));
    EXPECT_EQ(first->GetName(), QStringLiteral("NeverSeenBefore"));
    first->SetName(QStringLiteral("Arc"));
    EXPECT_EQ(first->GetName(), QStringLiteral("Arc"));
    // An end tag of another case still closes its element.
    TakingParser mixed;
    ASSERT_EQ(mixed.ParseText(doc.left(doc.size() - 8) + QStringLiteral("</LAYER>")), 1);
}

// A value may turn from string to number and back, whether it was read into
// the store, kept in the document's bytes or made apart.
TEST(ZuXmlNodeTest, ValuesChangeForm)
{
    QByteArray doc("<e a=\"kept\r\nhere\" b=\"値\"/>");
    ZuXmlParser held;
    ASSERT_EQ(held.ParseBuffer(doc), 1);
    ZuXmlParser copied;
    ASSERT_EQ(copied.ParseText(QString::fromUtf8(doc)), 1);
    ZuXmlAttribute own(QStringLiteral("c"));
    own.SetStringValue(QStringLiteral("own"));
    std::vector<ZuXmlAttribute*> attributes{Child(held.GetRoot(), 0)->GetAttribute(0),
                                            Child(held.GetRoot(), 0)->GetAttribute(1),
                                            Child(copied.GetRoot(), 0)->GetAttribute(0), &own};
    EXPECT_EQ(attributes[0]->GetStringValue(), QStringLiteral("kept\nhere"));
    EXPECT_EQ(attributes[2]->GetStringValue(), QStringLiteral("kept\nhere"));
    for (ZuXmlAttribute* a : attributes) {
        a->SetIntValue(-42);
        EXPECT_EQ(a->GetType(), ZuXmlAttribute::kInteger);
        EXPECT_EQ(a->GetStringValue(), QStringLiteral("-42"));
        EXPECT_EQ(a->GetIntValue(), -42);
        a->SetStringValue(QStringLiteral("灯台\r\nと港"));
        EXPECT_EQ(a->GetType(), ZuXmlAttribute::kString);
        EXPECT_EQ(a->GetIntValue(), 0);
        EXPECT_EQ(a->GetStringValue(), QStringLiteral("灯台\r\nと港"));
        a->SetStringValue(QStringLiteral("plain"));
        a->SetIntValue(7);
        EXPECT_EQ(a->GetStringValue(), QStringLiteral("7"));
    }
}

// Attributes added from outside, to parsed elements and ones of their own,
// past every size their lists grow at, also after the contents went.
TEST(ZuXmlNodeTest, AttributesAddedFromOutside)
{
    ZuXmlParser parser;
    ASSERT_EQ(parser.ParseText(QStringLiteral("<e a=\"1\" b=\"2\" c=\"3\"/>")), 1);
    auto* parsed = static_cast<ZuXmlElement*>(parser.GetRoot()->GetChild(0));
    ZuXmlElement own(QStringLiteral("own"));
    for (ZuXmlElement* e : {parsed, &own}) {
        for (int round = 0; round < 2; ++round) {
            const int before = e->GetAttributeCount();
            for (int i = 0; i < 18; ++i) {
                auto* a = new ZuXmlAttribute(QStringLiteral("x%1").arg(i));
                a->SetIntValue(i);
                e->AddAttribute(a);
            }
            ASSERT_EQ(e->GetAttributeCount(), before + 18);
            for (int i = 0; i < 18; ++i) EXPECT_EQ(e->GetAttribute(before + i)->GetIntValue(), i);
            EXPECT_EQ(e->FindAttribute(u"x17")->GetIntValue(), 17);
            EXPECT_EQ(e->GetAttribute(e->GetAttributeCount()), nullptr);
            e->DeleteContents();
            EXPECT_EQ(e->GetAttributeCount(), 0);
        }
    }
}
