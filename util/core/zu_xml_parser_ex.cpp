#include "util/core/zu_xml_parser_ex.h"

#include <QtCore/QFile>

#include "platform/core/code_page.h"
#include "util/core/zu_progress.h"

namespace {

// Number of leading bytes that hold only whole characters.
qsizetype WholeUtf8(const QByteArray& b)
{
    const qsizetype n = b.size();
    // A sequence is at most four bytes: look back for its lead byte.
    for (qsizetype back = 1; back <= 4 && back <= n; ++back) {
        const auto c = static_cast<uint8_t>(b[n - back]);
        if ((c & 0xC0) == 0x80)
            continue;  // continuation byte
        const int need = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        return need > back ? n - back : n;
    }
    return n;
}

qsizetype WholeShiftJis(const QByteArray& b)
{
    qsizetype i = 0;
    while (i < b.size()) {
        const int len = CodePage::IsLeadByte(CodePage::kShiftJis, static_cast<uint8_t>(b[i])) ? 2 : 1;
        if (i + len > b.size())
            return i;
        i += len;
    }
    return i;
}

qsizetype WholeEucJp(const QByteArray& b)
{
    qsizetype i = 0;
    while (i < b.size()) {
        const auto c = static_cast<uint8_t>(b[i]);
        const int len = c < 0x80 ? 1 : c == 0x8F ? 3 : 2;
        if (i + len > b.size())
            return i;
        i += len;
    }
    return i;
}

}  // namespace

ZuXmlParserEx::ZuXmlParserEx(int windowSize) : m_windowSize(std::max(windowSize, 16)) {}

ZuXmlParserEx::~ZuXmlParserEx() = default;

int ZuXmlParserEx::ParseFile(const QString& path)
{
    if (!OpenSource(path))
        return 0;
    const int result = ParseChildren(GetRoot(), 0);
    CloseSource();
    return result;
}

bool ZuXmlParserEx::OpenSource(const QString& path)
{
    if (path.isEmpty() || path.contains(QStringLiteral("://")))
        return false;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return false;

    QByteArray head = file->read(1024);
    const QByteArray original = head;
    m_encoding = ZuXml::DetectEncoding(head.data(), head.size());
    // The sniffer turns big-endian text around in place; the stream must too.
    m_bigEndian = m_encoding == ZUXML_ENC_UTF16LE && head != original;
    if (m_encoding == ZUXML_ENC_UNKNOWN)
        m_encoding = ZUXML_ENC_UTF8;

    Clear();
    file->seek(0);
    m_source = std::move(file);
    m_sourceLength = m_source->size();
    m_bytes.clear();
    m_window.clear();
    m_text = nullptr;
    m_len = 0;
    m_pos = 0;
    m_endOfSource = false;
    m_inMemory = false;
    m_streaming = true;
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
    if (m_endOfSource || !m_source)
        return false;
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
        const bool more = ReadBytes();
        qsizetype whole = m_bytes.size();
        if (more) {
            switch (m_encoding) {
            case ZUXML_ENC_UTF16LE: whole &= ~qsizetype(1); break;
            case ZUXML_ENC_SHIFT_JIS: whole = WholeShiftJis(m_bytes); break;
            case ZUXML_ENC_EUCJP: whole = WholeEucJp(m_bytes); break;
            default: whole = WholeUtf8(m_bytes); break;
            }
        }
        if (whole == 0) {
            if (!more)
                return QString();
            continue;
        }
        const QByteArrayView chunk(m_bytes.constData(), whole);
        QString text;
        switch (m_encoding) {
        case ZUXML_ENC_UTF16LE: {
            text.resize(whole / 2);
            for (qsizetype i = 0; i < text.size(); ++i) {
                const auto a = static_cast<uint8_t>(chunk[2 * i]);
                const auto b = static_cast<uint8_t>(chunk[2 * i + 1]);
                text[i] = QChar(static_cast<char16_t>(m_bigEndian ? (a << 8) | b : (b << 8) | a));
            }
            break;
        }
        case ZUXML_ENC_SHIFT_JIS: text = CodePage::Decode(CodePage::kAcp, chunk); break;
        case ZUXML_ENC_EUCJP: text = CodePage::Decode(CodePage::kEucJp, chunk); break;
        default: text = QString::fromUtf8(chunk); break;
        }
        m_bytes.remove(0, whole);
        if (!text.isEmpty() || !more)
            return text;
    }
}

bool ZuXmlParserEx::FillWindow()
{
    if (!m_streaming)
        return false;
    const QString next = DecodeNext();
    if (next.isEmpty())
        return false;
    // Keep up to ten characters before the position for StepBack.
    const int64_t keepFrom = std::max<int64_t>(0, m_pos - 10);
    if (keepFrom > 0)
        m_window.remove(0, static_cast<qsizetype>(keepFrom));
    m_window += next;
    m_pos -= keepFrom;
    m_text = reinterpret_cast<const char16_t*>(m_window.utf16());
    m_len = m_window.size();
    return true;
}
