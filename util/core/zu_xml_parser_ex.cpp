/*
 * Feeds the in-memory parser's tokenizer from a local file, one read of windowSize_ bytes at a
 * time. ParseFile opens the source, parses from the root and closes it; when more characters are
 * needed, FillWindow picks the refill by streaming_ and encoding_. UTF-8 is decoded from bytes_
 * straight into the window, other streamed encodings go through decoder_, and a document decoded
 * whole falls back to the base class. OpenSource must come first, as it resets the state the
 * refills share.
 */
#include "util/core/zu_xml_parser_ex.h"

#include <QtCore/QFile>

#include "util/core/zu_progress.h"

ZuXmlParserEx::ZuXmlParserEx(int windowSize) : windowSize_(std::max(windowSize, 16)) {}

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

    // The bytes the in-memory reader sniffs, so that both read a file alike.
    QByteArray head = file->read(ZuXml::kSniffLength);
    // The copy shares its data with head until head.data() detaches, so it keeps the bytes as
    // read, and a difference afterwards shows that they were swapped.
    const QByteArray original = head;
    encoding_ = ZuXml::DetectEncoding(head.data(), head.size());
    // The sniffer turns big-endian text around in place; the stream must too.
    bigEndian_ = encoding_ == ZUXML_ENC_UTF16LE && head != original;
    if (encoding_ == ZUXML_ENC_UNKNOWN) encoding_ = ZUXML_ENC_UTF8;
    if (encoding_ == ZUXML_ENC_UNSUPPORTED) {
        RefuseEncoding(ZuXml::DeclaredEncoding(head.constData(), head.size()));
        return false;
    }

    Clear();
    file->seek(0);
    source_ = std::move(file);
    sourceLength_ = source_->size();
    bytes_.clear();
    decoder_.SetEncoding(encoding_, bigEndian_);
    window_.clear();
    text_ = nullptr;
    len_ = 0;
    pos_ = 0;
    endOfSource_ = false;
    inMemory_ = false;
    streaming_ = true;
    if (encoding_ == ZUXML_ENC_OTHER) {
        // Encodings other than the usual ones are rare: decoded whole.
        const QByteArray all = source_->readAll();
        window_ = ZuXml::DecodeDocument(all.constData(), all.size(), encoding_);
        text_ = reinterpret_cast<const char16_t*>(window_.utf16());
        len_ = window_.size();
        streaming_ = false;
    }
    BeginParse(sourceLength_);

    // A byte-order mark is not text.
    if (PeekChar() == 0xFEFF) {
        ++pos_;
    }
    return true;
}

void ZuXmlParserEx::CloseSource()
{
    source_.reset();
    bytes_.clear();
}

bool ZuXmlParserEx::ReadBytes()
{
    if (endOfSource_ || !source_) return false;
    const qsizetype before = bytes_.size();
    // Reads behind a tail left by the last refill: with 2 bytes waiting and a window of 97 the
    // array grows to 99, then shrinks to 2 plus what was read. A failed read gives -1 and ends the
    // source like an empty one.
    bytes_.resize(before + windowSize_);
    const qint64 got = source_->read(bytes_.data() + before, windowSize_);
    bytes_.resize(before + std::max<qint64>(got, 0));
    if (got <= 0) {
        endOfSource_ = true;
        return false;
    }
    if (progress_ && sourceLength_ > 0)
        progress_->SetFraction(static_cast<double>(source_->pos()) / static_cast<double>(sourceLength_));
    return true;
}

QString ZuXmlParserEx::DecodeNext()
{
    for (;;) {
        const qsizetype before = bytes_.size();
        const bool more = ReadBytes();
        const QString text = decoder_.Decode(QByteArrayView(bytes_).sliced(before), !more);
        bytes_.clear();
        // A block may hold just part of a character and decode to nothing; returning that early
        // would look like the end of the source to FillWindow.
        if (!text.isEmpty() || !more) return text;
    }
}

bool ZuXmlParserEx::FillUtf8Window()
{
    // UTF-8 goes from the bytes read straight into the window; the bytes of
    // a character cut by the read wait for the next one.
    for (;;) {
        const bool more = ReadBytes();
        if (bytes_.isEmpty()) return false;
        // At the end of the source nothing can complete a cut character, so the tail is decoded as
        // it stands instead of waiting.
        const qsizetype whole = more ? ZuXml::WholeUtf8(bytes_) : bytes_.size();
        if (whole == 0) continue;
        const int64_t ahead = len_ - pos_;
        DecodeIntoWindow(window_, QByteArrayView(bytes_).first(whole));
        bytes_.remove(0, whole);
        if (len_ - pos_ > ahead) return true;
        if (!more) return false;
    }
}

bool ZuXmlParserEx::FillWindow()
{
    if (!streaming_) return ZuXmlParser::FillWindow();
    if (encoding_ == ZUXML_ENC_UTF8) return FillUtf8Window();
    const QString next = DecodeNext();
    if (next.isEmpty()) return false;
    AppendToWindow(window_, next);
    return true;
}
