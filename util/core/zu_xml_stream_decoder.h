#pragma once
// Decodes a byte stream of XML text chunk by chunk into UTF-16 without ever
// splitting a multibyte character: bytes of an incomplete character at the
// end of a chunk are carried to the next one.

#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include "util/core/zu_xml_parser.h"

namespace ZuXml {

// Where units and bytes of decoded UTF-8 stand together: after every
// character other than ASCII, so that the offset of an ASCII character in
// the bytes follows from the last mark before it. Bytes -1: unknown from
// there on (malformed input).
struct Utf8Mark {
    qsizetype units;
    qsizetype bytes;
};

// Decodes UTF-8 into out (room for one unit per byte) and gives the number
// of units written. Runs of ASCII go sixteen bytes a step; malformed bytes
// are replaced as QString::fromUtf8 replaces them. With marks, appends the
// marks of the text (offsets from the start of the bytes and of out).
qsizetype DecodeUtf8(QByteArrayView bytes, char16_t* out, std::vector<Utf8Mark>* marks = nullptr);
// The length of the longest start of the bytes that ends between
// characters (a sequence is at most four bytes long).
qsizetype WholeUtf8(QByteArrayView bytes);

}  // namespace ZuXml

class ZuXmlStreamDecoder {
public:
    // A `ZuXmlEncoding` code (unknown is read as UTF-8); big-endian UTF-16
    // when asked.
    void SetEncoding(int encoding, bool bigEndian = false)
    {
        encoding_ = encoding;
        bigEndian_ = bigEndian;
        carry_.clear();
    }
    // The characters the bytes complete; with `last`, also what remains.
    QString Decode(QByteArrayView bytes, bool last);

private:
    int encoding_ = ZUXML_ENC_UTF8;
    bool bigEndian_ = false;
    QByteArray carry_;
};
