/*
 * Turns an XML file into a sequence of nodes by driving libxml2's pull reader over a QFile. Read
 * steps to the next node, the getters describe that node, and Parse loops over Read and passes
 * nodes to the On... handlers. The XML declaration, which libxml2's reader doesn't report as a
 * node, is cut from the file's head and served first. Shift_JIS and EUC-JP input is converted to
 * UTF-8 on its way in. LoadLibrary must come before OpenFile, and again after Close.
 */
#include "util/core/zu_xml_reader.h"

#include <cstring>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include "platform/core/crt_parse.h"
#include "util/core/zu_xml_parser.h"

// Context for both libxml2 callbacks, which hold a raw pointer to it. It must therefore stay at
// one address and outlive the reader.
struct ZuXmlReader::Source {
    QFile file;
    bool transcode = false;
    bool endOfFile = false;
    ZuXmlStreamDecoder decoder;
    QByteArray pending;  // UTF-8 not yet handed to libxml2
    // Set by a fatal error and never cleared, so Read fails from then on even if libxml2 still
    // delivers a node.
    bool fatal = false;
    QString firstError;
};

namespace {

xmlTextReaderPtr R(void* p) { return static_cast<xmlTextReaderPtr>(p); }

// Copies the text, because strings from the xmlTextReaderConst... calls belong to the reader. Null
// becomes a null QString.
QString FromXml(const xmlChar* s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString();
}

// Input callback: returns the number of bytes supplied, with 0 meaning end of input.
int ReadSource(void* context, char* buffer, int len)
{
    auto* src = static_cast<ZuXmlReader::Source*>(context);
    if (!src->transcode) return static_cast<int>(src->file.read(buffer, len));
    // One decoder serves all chunks, since a multibyte character can straddle a chunk boundary.
    // With len 4000, a first chunk of 65536 ASCII bytes fills pending, 4000 go out and 61536 wait
    // for the next call.
    while (src->pending.size() < len && !src->endOfFile) {
        const QByteArray raw = src->file.read(65536);
        if (raw.isEmpty()) {
            src->endOfFile = true;
            src->pending += src->decoder.Decode({}, true).toUtf8();
        } else {
            src->pending += src->decoder.Decode(raw, false).toUtf8();
        }
    }
    const int n = static_cast<int>(std::min<qsizetype>(len, src->pending.size()));
    std::memcpy(buffer, src->pending.constData(), static_cast<size_t>(n));
    src->pending.remove(0, n);
    return n;
}

// Nothing to close here: the file belongs to Source and closes with it.
int CloseSource(void*) { return 0; }

void OnError(void* context, xmlErrorPtr error)
{
    auto* src = static_cast<ZuXmlReader::Source*>(context);
    // Warnings are dropped. Recoverable errors, such as an undeclared namespace prefix, are
    // recorded below but don't stop reading.
    if (!error || error->level < XML_ERR_ERROR) return;
    if (error->level == XML_ERR_FATAL) src->fatal = true;
    // The first message wins, as later ones are often consequences of it. It may come from a
    // recoverable error that preceded the fatal one.
    if (src->firstError.isEmpty())
        src->firstError = QStringLiteral("line %1: %2")
                              .arg(error->line)
                              .arg(QString::fromUtf8(error->message ? error->message : "error").trimmed());
}

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The XML declaration at the start of the head bytes, as text, or empty.
QString DeclarationOf(const QByteArray& head)
{
    QString text;
    const auto* b = reinterpret_cast<const uint8_t*>(head.constData());
    const qsizetype n = head.size();
    // UTF-16 is recognised by its byte order mark or by a zero byte beside the opening '<'. For FF
    // FE 3C 00 the loop starts at 2 and yields 0x3C, the '<'.
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == '<' && b[1] == 0))) {
        for (qsizetype i = (b[0] == 0xFF ? 2 : 0); i + 1 < n; i += 2)
            text += QChar(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
    } else if (n >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0 && b[1] == '<'))) {
        for (qsizetype i = (b[0] == 0xFE ? 2 : 0); i + 1 < n; i += 2)
            text += QChar(static_cast<char16_t>((b[i] << 8) | b[i + 1]));
    } else {
        const qsizetype start = n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
        // Latin-1 maps each byte to one character, so this works for any ASCII-compatible encoding
        // before the real one is known.
        text = QString::fromLatin1(head.constData() + start, n - start);
    }
    // The blank after "<?xml" is required so that "<?xml-stylesheet" isn't taken for a
    // declaration.
    if (!text.startsWith(QLatin1String("<?xml")) || text.size() < 6 || !IsSpace(text[5].toLatin1()))
        return QString();
    const qsizetype end = text.indexOf(QLatin1String("?>"));
    // For <?xml version="1.0"?> end is 19, so the 13 characters version="1.0" are returned. A null
    // result tells OpenFile that there is no declaration to serve.
    return end < 0 ? QString() : text.mid(6, end - 6);
}

}  // namespace

ZuXmlReader::ZuXmlReader() = default;

ZuXmlReader::~ZuXmlReader() { Close(); }

bool ZuXmlReader::LoadLibrary(bool /*randomAccess*/, void* /*resolver*/)
{
    if (!loaded_) {
        xmlInitParser();
        loaded_ = true;
    }
    return true;
}

// Returns a Windows code page number, or 0 when the file can't be opened or its head settles
// nothing. OpenFile acts on the Japanese pages alone and leaves the rest to libxml2's own
// detection.
int ZuXmlReader::DetectCodePage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    QByteArray head = file.read(4096);
    if (head.size() <= 1 || head[0] == 0) return 0;
    // The last two bytes of the 4,096-byte buffer never count.
    if (head.size() > 4094) head.truncate(4094);
    const auto* b = reinterpret_cast<const uint8_t*>(head.constData());
    if (b[0] == 0xFF && b[1] == 0xFE) return 1200;
    if (b[0] == 0xFE && b[1] == 0xFF) return 1201;
    if (head.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return 65001;
    // The start decides, as for the other readers: "<?xml" in UTF-16 further
    // in is damage, not a hint.
    if (ZuXml::Utf16DeclarationAtStart(head.constData(), head.size()) == 1) return 1200;
    // Only the XML declaration names the encoding: a text or attribute that
    // happens to hold "encoding=" must not decide how the file is read.
    switch (ZuXml::EncodingOfName(ZuXml::DeclaredEncoding(head.constData(), head.size()))) {
        case ZUXML_ENC_UTF8:
            return 65001;
        case ZUXML_ENC_EUCJP:
            return 20932;
        case ZUXML_ENC_SHIFT_JIS:
            return 932;
        default:
            break;
    }
    return 0;
}

bool ZuXmlReader::OpenFile(const QString& path, int codePage)
{
    if (!loaded_ || path.isEmpty()) return false;
    auto source = std::make_unique<Source>();
    source->file.setFileName(path);
    if (!source->file.open(QIODevice::ReadOnly)) return false;
    path_ = path;
    if (codePage == -1) codePage = DetectCodePage(path);
    // peek leaves the file position at 0, so libxml2 still sees the declaration bytes.
    declaration_ = DeclarationOf(source->file.peek(4096));
    declarationPending_ = !declaration_.isNull();

    int options = XML_PARSE_NONET;
    const char* encoding = nullptr;
    // Matches 932 and also 20932, since 20932 % 1000 is 932. Anything matching other than 932
    // itself is decoded as EUC-JP.
    if (codePage % 1000 == 932) {
        source->transcode = true;
        source->decoder.SetEncoding(codePage == 932 ? ZUXML_ENC_SHIFT_JIS : ZUXML_ENC_EUCJP);
        encoding = "UTF-8";
        // The bytes are already UTF-8 but the declaration still names the old encoding; without
        // this flag libxml2 could decode them a second time.
        options |= XML_PARSE_IGNORE_ENC;
    }
    const QByteArray url = path.toUtf8();
    xmlTextReaderPtr reader =
        xmlReaderForIO(ReadSource, CloseSource, source.get(), url.constData(), encoding, options);
    if (!reader) return false;
    xmlTextReaderSetStructuredErrorHandler(reader, OnError, source.get());
    // The previous reader goes before the assignment to source_ below destroys the Source it
    // points to. Moving the unique_ptr leaves the new Source at the address given to libxml2.
    if (reader_) xmlFreeTextReader(R(reader_));
    reader_ = reader;
    source_ = std::move(source);
    nodeType_ = kNone;
    nodeCount_ = 0;
    result_ = 0;
    errorText_.clear();
    return true;
}

// Returns 0 for a node, 1 at the end of the document and -1 on error, with the same code kept in
// result_.
int ZuXmlReader::Read()
{
    if (!reader_) return -1;
    onDeclaration_ = false;
    // The declaration is served without advancing libxml2, whose first node follows on the next
    // call.
    if (declarationPending_) {
        declarationPending_ = false;
        onDeclaration_ = true;
        nodeType_ = kXmlDeclaration;
        result_ = 0;
        return 0;
    }
    const int r = xmlTextReaderRead(R(reader_));
    if (r == 1 && !source_->fatal) {
        // libxml2's type number is stored unchanged, so the k... constants must equal libxml2's
        // values.
        nodeType_ = xmlTextReaderNodeType(R(reader_));
        result_ = 0;
        return 0;
    }
    nodeType_ = kNone;
    if (r == 0 && !source_->fatal) {
        result_ = 1;
        return 1;
    }
    result_ = -1;
    errorText_ = source_->firstError.isEmpty() ? QStringLiteral("The XML document could not be read.")
                                               : source_->firstError;
    return -1;
}

// Returns 1 at the end of the document, 0 on a read error or without a reader, and -1 when a
// handler returns a negative value.
int ZuXmlReader::Parse()
{
    if (!reader_) return 0;
    for (;;) {
        const int r = Read();
        // The final, nodeless Read counts too: <a>x</a> gives 4, for start, text, end tag and end
        // of document. Nodes read inside a handler aren't counted.
        ++nodeCount_;
        if (r == 1) return 1;
        if (r != 0) return 0;
        int h = 0;
        switch (nodeType_) {
            case kElement:
                h = OnElement();
                break;
            case kText:
                h = OnText();
                break;
            case kCData:
                h = OnCData();
                break;
            case kProcessingInstruction:
                h = OnProcessingInstruction();
                break;
            case kComment:
                h = OnComment();
                break;
            case kXmlDeclaration:
                h = OnXmlDeclaration();
                break;
            default:
                break;
        }
        if (h < 0) return -1;
    }
}

// Returns 1 on a start tag, 2 on an end tag and -1 for both end of document and error; result_
// tells those apart. <a/> gives 1 with no matching 2, so callers tracking nesting need
// IsEmptyElement.
int ZuXmlReader::NextElement()
{
    for (;;) {
        if (Read() != 0) return -1;
        if (nodeType_ == kElement) return 1;
        if (nodeType_ == kEndElement) return 2;
    }
}

// Matches the qualified name, prefix included; a null name means "idref". When nothing matches,
// out keeps its old value.
bool ZuXmlReader::GetAttribute(const char16_t* name, QString& out)
{
    const QString wanted = name ? QString::fromUtf16(name) : QStringLiteral("idref");
    if (onDeclaration_) {
        // The backreference demands the same quote at both ends, so a value may contain the other
        // kind. version="1.0" captures version as group 1 and 1.0 as group 3.
        static const QRegularExpression kPseudo(
            QStringLiteral("([A-Za-z_:][\\w.:-]*)\\s*=\\s*(['\"])(.*?)\\2"));
        for (auto it = kPseudo.globalMatch(declaration_); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(1) == wanted) {
                out = m.captured(3);
                return true;
            }
        }
        return false;
    }
    if (!reader_) return false;
    const QByteArray key = wanted.toUtf8();
    for (int r = xmlTextReaderMoveToFirstAttribute(R(reader_)); r == 1;
         r = xmlTextReaderMoveToNextAttribute(R(reader_))) {
        const xmlChar* attrName = xmlTextReaderConstName(R(reader_));
        if (attrName && std::strcmp(reinterpret_cast<const char*>(attrName), key.constData()) == 0) {
            const xmlChar* value = xmlTextReaderConstValue(R(reader_));
            if (value) out = FromXml(value);
            // Back on the element, so that its depth, name and emptiness
            // are the element's again.
            xmlTextReaderMoveToElement(R(reader_));
            return value != nullptr;
        }
    }
    xmlTextReaderMoveToElement(R(reader_));
    return false;
}

// Nodes without a value, such as elements, give false and leave out untouched.
bool ZuXmlReader::GetValue(QString& out) const
{
    if (onDeclaration_) {
        out = declaration_;
        return true;
    }
    if (!reader_) return false;
    const xmlChar* value = xmlTextReaderConstValue(R(reader_));
    if (!value) return false;
    out = FromXml(value);
    return true;
}

QString ZuXmlReader::GetLocalName() const
{
    if (onDeclaration_) return QStringLiteral("xml");
    return reader_ ? FromXml(xmlTextReaderConstLocalName(R(reader_))) : QString();
}

QString ZuXmlReader::GetQualifiedName() const
{
    if (onDeclaration_) return QStringLiteral("xml");
    return reader_ ? FromXml(xmlTextReaderConstName(R(reader_))) : QString();
}

QString ZuXmlReader::GetNamespaceUri() const
{
    if (onDeclaration_) return QString();
    return reader_ ? FromXml(xmlTextReaderConstNamespaceUri(R(reader_))) : QString();
}

QString ZuXmlReader::GetPrefix() const
{
    if (onDeclaration_) return QString();
    return reader_ ? FromXml(xmlTextReaderConstPrefix(R(reader_))) : QString();
}

int ZuXmlReader::GetDepth() const { return reader_ && !onDeclaration_ ? xmlTextReaderDepth(R(reader_)) : 0; }

bool ZuXmlReader::IsEmptyElement() const
{
    // Compared with 1 because libxml2 returns -1 on failure, which would otherwise count as true.
    return reader_ && !onDeclaration_ && xmlTextReaderIsEmptyElement(R(reader_)) == 1;
}

// Advances the reader even when it fails: on <a></a> it returns false and stands on the end tag.
// CDATA isn't accepted as text.
bool ZuXmlReader::ReadValue(QString& out)
{
    if (Read() != 0 || nodeType_ != kText) return false;
    return GetValue(out);
}

// True means a text node was found, not that it held a valid number.
bool ZuXmlReader::ReadInt(int& out)
{
    QString text;
    if (!ReadValue(text)) return false;
    out = CrtParse::ToLong(QStringView(text), nullptr, 10);
    return true;
}

bool ZuXmlReader::ReadDouble(double& out)
{
    QString text;
    if (!ReadValue(text)) return false;
    out = CrtParse::ToDouble(QStringView(text));
    return true;
}

// Counts raw file bytes, so it is comparable with GetStreamSize even when transcoding. Buffering
// puts it ahead of the current node, which makes it suitable for rough progress only.
int64_t ZuXmlReader::GetStreamPosition() const { return source_ ? source_->file.pos() : 0; }

int64_t ZuXmlReader::GetStreamSize() const { return source_ ? source_->file.size() : 0; }

void ZuXmlReader::Close()
{
    // The reader is freed before source_, which its callbacks point to. The temporary file goes
    // last, because Windows can refuse to delete a file that is still open.
    if (reader_) {
        xmlFreeTextReader(R(reader_));
        reader_ = nullptr;
    }
    source_.reset();
    if (!temporaryFile_.isEmpty()) {
        QFile::remove(temporaryFile_);
        temporaryFile_.clear();
    }
    declarationPending_ = false;
    onDeclaration_ = false;
    nodeType_ = kNone;
    loaded_ = false;
}
