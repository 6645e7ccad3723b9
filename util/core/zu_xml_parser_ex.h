#pragma once
// Streaming form of the XML parser: reads a file in windows of bytes,
// decodes them into windows of characters and feeds the tokenizer, so that a
// large document is never held as one text. Subclasses take elements in
// `OnElement` as soon as they are complete and keep memory low.
//
// UTF-8 (also when the declaration names no encoding we know), Shift_JIS
// (code page 932), EUC-JP and UTF-16 in either byte order are decoded; a
// multibyte sequence is never split between windows.

#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_stream_decoder.h"

class QIODevice;

class ZuXmlParserEx : public ZuXmlParser {
public:
    ZuXmlParserEx() : ZuXmlParserEx(65536) {}
    ~ZuXmlParserEx() override;

    // A local file; 1 when the document parsed, 0 when it cannot be opened or
    // the parse fails. Addresses of the network are not fetched here.
    int ParseFile(const QString& path);
    using ZuXmlParser::ParseFile;

protected:
    // Window sizes in bytes and characters (small ones let tests cross borders).
    explicit ZuXmlParserEx(int windowSize);

    // Opens the source and sets the parse up; ParseFile is this, the content
    // loop and CloseSource.
    bool OpenSource(const QString& path);
    void CloseSource();

    bool FillWindow() override;
    void ReportProgress() override {}

    int encoding_ = ZUXML_ENC_UNKNOWN;
    bool bigEndian_ = false;
    bool streaming_ = false;

private:
    // The next decoded characters of the source; empty at its end.
    QString DecodeNext();
    bool FillUtf8Window();
    bool ReadBytes();

    const int windowSize_;
    std::unique_ptr<QIODevice> source_;
    int64_t sourceLength_ = 0;
    QByteArray bytes_;  // the bytes of the last read
    ZuXmlStreamDecoder decoder_;
    QString window_;  // the character window the tokenizer reads
    bool endOfSource_ = false;
};
