#include "util/core/zu_xml_parser_ex.h"

#include <QtCore/QFile>

#include "util/core/zu_progress.h"

ZuXmlParserEx::ZuXmlParserEx(int windowSize) : m_windowSize(std::max(windowSize, 16)) {}

ZuXmlParserEx::~ZuXmlParserEx() = default;

int ZuXmlParserEx::ParseFile(const QString& path)
{
    if (!OpenSource(path)) return 0;
    const int result = ParseChildren(GetRoot(), 0);
    CloseSource();
    return result;
}

bool ZuXmlParserEx::OpenSource(const QString& path)
{
    if (path.isEmpty() || path.contains(QStringLiteral("://"))) return false;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) return false;

    QByteArray head = file->read(1024);
    const QByteArray original = head;
    m_encoding = ZuXml::DetectEncoding(head.data(), head.size());
    // The sniffer turns big-endian text around in place; the stream must too.
    m_bigEndian = m_encoding == ZUXML_ENC_UTF16LE && head != original;
    if (m_encoding == ZUXML_ENC_UNKNOWN) m_encoding = ZUXML_ENC_UTF8;
    if (m_encoding == ZUXML_ENC_UNSUPPORTED) {
        RefuseEncoding(ZuXml::DeclaredEncoding(head.constData(), head.size()));
        return false;
    }

    Clear();
    file->seek(0);
    m_source = std::move(file);
    m_sourceLength = m_source->size();
    m_bytes.clear();
    m_decoder.SetEncoding(m_encoding, m_bigEndian);
    m_window.clear();
    m_text = nullptr;
    m_len = 0;
    m_pos = 0;
    m_endOfSource = false;
    m_inMemory = false;
    m_streaming = true;
    if (m_encoding == ZUXML_ENC_OTHER) {
        // Encodings other than the usual ones are rare: decoded whole.
        const QByteArray all = m_source->readAll();
        m_window = ZuXml::DecodeDocument(all.constData(), all.size(), m_encoding);
        m_text = reinterpret_cast<const char16_t*>(m_window.utf16());
        m_len = m_window.size();
        m_streaming = false;
    }
    BeginParse(m_sourceLength);

    // A byte-order mark is not text.
    if (PeekChar() == 0xFEFF) {
        ++m_pos;
    }
    return true;
}

void ZuXmlParserEx::CloseSource()
{
    m_source.reset();
    m_bytes.clear();
}

bool ZuXmlParserEx::ReadBytes()
{
    if (m_endOfSource || !m_source) return false;
    const qsizetype before = m_bytes.size();
    m_bytes.resize(before + m_windowSize);
    const qint64 got = m_source->read(m_bytes.data() + before, m_windowSize);
    m_bytes.resize(before + std::max<qint64>(got, 0));
    if (got <= 0) {
        m_endOfSource = true;
        return false;
    }
    if (m_progress && m_sourceLength > 0)
        m_progress->SetFraction(static_cast<double>(m_source->pos()) / static_cast<double>(m_sourceLength));
    return true;
}

QString ZuXmlParserEx::DecodeNext()
{
    for (;;) {
        const qsizetype before = m_bytes.size();
        const bool more = ReadBytes();
        const QString text = m_decoder.Decode(QByteArrayView(m_bytes).sliced(before), !more);
        m_bytes.clear();
        if (!text.isEmpty() || !more) return text;
    }
}

bool ZuXmlParserEx::FillWindow()
{
    if (!m_streaming) return ZuXmlParser::FillWindow();
    const QString next = DecodeNext();
    if (next.isEmpty()) return false;
    AppendToWindow(m_window, next);
    return true;
}
