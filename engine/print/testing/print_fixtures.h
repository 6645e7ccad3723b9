#pragma once
// Test helpers of the print blocks: the fixtures that make_fixtures.py built
// from the offset tables, blocks written to bytes and read back from them,
// and xmllint over an XML text.

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_block_data.h"
#include "engine/base/testing/run_tool.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/testing/project_fixture.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_writer.h"

namespace PrintTesting {

// A layer on a 400 x 300 mm sheet whose data units are millimetres.
inline QemLayer* PaperLayer(const QString& title)
{
    QemLayer* layer = project_testing::NewLayer(title);
    CoordInfoRecord r = layer->Rec();
    r.Type = CoordInfo::kPaper;
    r.PaperScaleDenomi = 1000;
    r.PaperSize = {400, 300};
    layer->SetRecord(r);
    return layer;
}

inline QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray BlockBytes(QemBlockData& block)
{
    ZuMemFile file;
    block.WriteBlock(&file);
    return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()),
                      static_cast<qsizetype>(file.GetLength()));
}

// A read-only memory file over bytes the caller keeps.
inline ZuMemFile Over(const QByteArray& bytes)
{
    return ZuMemFile(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.constData())),
                     static_cast<uint64_t>(bytes.size()), 0, false);
}

inline int ReadBlockFrom(QemBlockData& block, const QByteArray& bytes)
{
    ZuMemFile file = Over(bytes);
    return block.ReadBlock(&file, bytes.size());
}

// The text an XML writer produces through `write(writer)`.
template <class F>
QString XmlText(F&& write)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ZuXmlWriter writer;
    writer.SetFile(&buffer);
    writer.SetEncoding(ZuXmlWriter::kUtf8);
    writer.WriteDeclaration();
    write(writer);
    writer.Flush();
    return QString::fromUtf8(buffer.data());
}

// xmllint's verdict on a document: its exit code (0 well-formed).
inline int XmlLint(const QString& text)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.xml"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return -1;
    f.write(text.toUtf8());
    f.close();
    int code = -1;
    QemTesting::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, &code);
    return code;
}

// What xmllint's XPath gives for an expression (its text output).
inline QString XPath(const QString& text, const QString& expression)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.xml"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(text.toUtf8());
    f.close();
    return QemTesting::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, path})
        .trimmed();
}

// The root of a parsed XML text; the parser and the bytes (which its
// values may point into) must outlive it.
inline ZuXmlElement* Parse(ZuXmlParser& parser, QByteArray& bytes)
{
    return parser.ParseBuffer(bytes) ? parser.GetRoot() : nullptr;
}

}  // namespace PrintTesting
