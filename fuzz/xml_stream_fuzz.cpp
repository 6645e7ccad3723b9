// The streaming XML reader and the in-memory one agree on every input: the
// same bytes give the same result, the same tree and the same error lines,
// whatever the encoding, the damage, or where the streaming reader's
// windows cut the text.

#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include <QtCore/QBuffer>

#include "fuzz/fuzz_support.h"
#include "util/core/zu_xml_parser_ex.h"

namespace {

class WindowParser : public ZuXmlParserEx {
public:
    explicit WindowParser(int window) : ZuXmlParserEx(window) {}
};

// Kind, name, attributes with their types, children, one line each.
void Dump(const ZuXmlNode* node, int depth, QString& out)
{
    out += QString(depth, u' ') + QString::number(node->GetObjectType()) + u':' + node->GetName();
    if (node->GetObjectType() != ZUXML_ELEMENT) {
        out += u'\n';
        return;
    }
    const auto* e = static_cast<const ZuXmlElement*>(node);
    for (int i = 0; i < e->GetAttributeCount(); ++i) {
        const ZuXmlAttribute* a = e->GetAttribute(i);
        out += u' ' + a->GetName() + u'=' + a->GetStringValue() + u'(' + QString::number(a->GetType()) + u')';
    }
    out += u'\n';
    for (int i = 0; i < e->GetChildCount(); ++i) Dump(e->GetChild(i), depth + 1, out);
}

QString Tree(ZuXmlParser& parser)
{
    QString out;
    Dump(parser.GetRoot(), 0, out);
    return out;
}

[[noreturn]] void Differ(const char* what, const QString& a, const QString& b)
{
    std::fprintf(stderr, "%s differ:\n--- in memory\n%s\n--- streamed\n%s\n", what, a.toUtf8().constData(),
                 b.toUtf8().constData());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const QString path = fuzz::WriteScratch(QStringLiteral("doc.xml"), data, size);
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ZuXmlParser buffered;
    QBuffer log;
    log.open(QIODevice::ReadWrite);
    buffered.SetLogFile(&log);
    const int expected = buffered.ParseBuffer(bytes);
    const QString tree = Tree(buffered);
    // The default windows, and small ones that cut characters everywhere.
    for (int window : {65536, 61}) {
        WindowParser streamed(window);
        QBuffer streamedLog;
        streamedLog.open(QIODevice::ReadWrite);
        streamed.SetLogFile(&streamedLog);
        const int result = streamed.ParseFile(path);
        if (streamedLog.data() != log.data())
            Differ("logs",
                   QString::fromUtf16(reinterpret_cast<const char16_t*>(log.data().constData()),
                                      log.data().size() / 2),
                   QString::fromUtf16(reinterpret_cast<const char16_t*>(streamedLog.data().constData()),
                                      streamedLog.data().size() / 2));
        const QString streamedTree = Tree(streamed);
        if (result != expected)
            Differ(window == 61 ? "results (small windows)" : "results", QString::number(expected),
                   QString::number(result));
        if (streamedTree != tree)
            Differ(window == 61 ? "trees (small windows)" : "trees", tree, streamedTree);
    }
    return 0;
}
