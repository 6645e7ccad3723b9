// The XML entry points of every engine object: loading through the engine's
// XML reader, writing a whole file through a temporary file beside the
// target, and the key-pair list element.

#include <QtCore/QFile>

#include "engine/base/qem_base.h"
#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_xml_records.h"
#include "platform/core/safe_save.h"
#include "util/core/zu_file.h"
#include "util/core/zu_native_path.h"
#include "util/core/zu_path.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

// Case is ignored, so an element spelled "qemkeylist" matches "QemKeyList" too.
bool Is(const QString& name, const char* word)
{
    return name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

}  // namespace

// The parser lives for this call alone and has the object, path and progress set before ParseFile
// runs, whose result is returned unchanged. A null file gives 0.
int QemBase::LoadXml(CFile* file, int64_t length, ZuProgress* progress, CFile* errorLog)
{
    if (!file) return 0;
    QemBaseParser parser(1);
    if (errorLog) parser.SetLogFile(errorLog);
    parser.PushObject(this);
    parser.SetFilePath(file->GetFilePath());
    parser.SetProgress(progress);
    return parser.ParseFile(file, length);
}

int QemBase::LoadXmlFile(const QString& path, int, ZuProgress* progress, CFile* errorLog)
{
    QemBaseParser parser(1);
    if (errorLog) parser.SetLogFile(errorLog);
    parser.PushObject(this);
    parser.SetFilePath(path);
    parser.SetProgress(progress);
    // Local files only: a document is never fetched from the network here.
    return parser.ZuXmlParserEx::ParseFile(path);
}

// Returns 1 on success and leaves *code as the caller set it, so go by the return value first. On
// 0, *code tells the step: 101 for an empty path or no temporary file, 103 for a write error, 111
// for a failed rename, and 0 when WriteXml itself returned 0.
int QemBase::SaveXmlFile(const QString& path, int* code, ZuProgress* progress, int flags)
{
    int dummy = 0;
    if (!code) code = &dummy;
    if (path.isEmpty()) {
        *code = 101;
        return 0;
    }
    // A temporary of this save's own (never shared with another save of the
    // same file) is written, flushed and renamed over the target.
    FileSystem::SafeSave save;
    std::unique_ptr<ZuFile> file;
    // If Begin fails, file stays null, so both failures leave through the same 101 exit below.
    if (save.Begin(QFile::decodeName(ZuNativeName(ZuPath::ToLongPath(path)))))
        file = ZuFile::CreateDefault(save.TemporaryPath());
    if (!file) {
        *code = 101;
        return 0;
    }
    int written = 0;
    bool failed = false;
    try {
        ZuXmlWriter writer;
        writer.SetIndentChar(u' ');
        // These three bits are independent of each other and of the encoding bits: flags 0x301
        // sets NoRenderParams and NoDispMode and writes UTF-16.
        if (flags & 0x100) writer.SetNameId(QStringLiteral("NoRenderParams"), 1);
        if (flags & 0x200) writer.SetNameId(QStringLiteral("NoDispMode"), 1);
        if (flags & 0x400) writer.SetNameId(QStringLiteral("NoSysPal"), 1);
        // Bit 2 is tested first and wins over bit 1, so flags 3 gives Shift-JIS.
        if (flags & 2) {
            writer.SetEncoding(ZuXmlWriter::kShiftJis);
        } else if (flags & 1) {
            writer.SetEncoding(ZuXmlWriter::kUtf16);
            // The little-endian UTF-16 byte order mark goes straight to the file before the writer
            // is attached, which puts it ahead of the declaration.
            static const uint8_t kMark[2] = {0xFF, 0xFE};
            file->Write(kMark, 2);
        } else {
            writer.SetEncoding(ZuXmlWriter::kUtf8);
        }
        writer.SetFile(static_cast<CFile*>(file.get()));
        writer.SetFileName(path);
        writer.SetVersion(1, 1);
        writer.WriteDeclaration();
        written = WriteXml(&writer, 0, progress);
        writer.WriteGeneratedByComment(QStringLiteral("QEM"));
        writer.Printf(0, u"");
        // Write errors collect in the writer, so they are asked for after the last output and
        // before the file is detached and closed.
        failed = writer.HasWriteError();
        // The cast picks one SetFile overload; a bare nullptr would fit the CFile and the
        // QIODevice forms equally.
        writer.SetFile(static_cast<QIODevice*>(nullptr));
        file->Close();
    } catch (const CFileException&) {
        failed = true;
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    // The target has not been touched yet, so giving up here costs just the temporary. Abort may
    // throw as well, and that must not replace the result code.
    if (failed || !written) {
        try {
            file->Abort();
        } catch (...) {
        }
        *code = failed ? 103 : 0;
        return 0;
    }
    // The file object has to be gone before Commit renames the temporary it was writing.
    file.reset();
    if (!save.Commit()) {
        *code = 111;
        return 0;
    }
    return 1;
}

int QemBase::WriteKeyListXml(ZuXmlWriter* writer, int level)
{
    if (!writer) return 0;
    writer->Printf(level, u"<QemKeyList>");
    for (const QemKeyPair& pair : keyPairs_) {
        const QString key = ZuXml::Escape(pair.Key, true);
        // A value with a line break goes into a CDATA section unescaped, while a single-line value
        // is escaped in place.
        if (!pair.Value.contains(u'\n')) {
            writer->Printf(level + 1, u"<QemKeyListKey Key=\"%s\">%s</QemKeyListKey>", key,
                           ZuXml::Escape(pair.Value, true));
        } else {
            writer->Printf(level + 1, u"<QemKeyListKey Key=\"%s\">", key);
            writer->WriteCData(level + 1, pair.Value);
            writer->Printf(level + 1, u"</QemKeyListKey>");
        }
    }
    writer->Printf(level, u"</QemKeyList>");
    return 1;
}

// Found pairs are appended to keyPairs_; earlier ones stay and duplicate keys are not merged. The
// result is 1 even if no pair was found.
int QemBase::ReadKeyListXml(const ZuXmlElement* element)
{
    if (!element || element->GetObjectType() != ZUXML_ELEMENT || element->GetName().isEmpty()) return 0;
    // Lists inside lists are read too, to a depth no document needs.
    struct Reader {
        QemKeyPairArray& pairs;
        void Read(const ZuXmlElement* e, int depth)
        {
            const QString& name = e->GetName();
            if (Is(name, "[Root]") || Is(name, "QemKeyList")) {
                // The element passed in has depth 0, so containers at depths 0 to 63 are opened
                // and one at 64 is ignored.
                if (depth >= 64) return;
                for (int i = 0; i < e->GetChildCount(); ++i) {
                    const ZuXmlNode* child = e->GetChild(i);
                    if (child->GetObjectType() == ZUXML_ELEMENT)
                        Read(static_cast<const ZuXmlElement*>(child), depth + 1);
                }
                return;
            }
            if (!Is(name, "QemKeyListKey")) return;
            QString key, value;
            // CDATA text is preferred to plain element text, and a Value attribute found in the
            // loop below replaces either. Attribute names, unlike element names, must match in
            // case.
            if (!QemXmlCDataText(e, value)) value = ZuXml::ElementString(e);
            for (int i = 0; i < e->GetAttributeCount(); ++i) {
                const ZuXmlAttribute* a = e->GetAttribute(i);
                if (a->GetName() == u"Key")
                    key = ZuXml::AttrString(a);
                else if (a->GetName() == u"Value")
                    value = ZuXml::AttrString(a);
            }
            // A pair without a key is dropped; an empty value is kept.
            if (!key.isEmpty()) pairs.push_back({key, value});
        }
    };
    Reader{keyPairs_}.Read(element, 0);
    return 1;
}
