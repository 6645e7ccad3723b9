/*
 * Turns byte blocks into letter text and back. On the way out Prepare deflates and scrambles as
 * configured, then the wide or narrow encoder writes the letters, and the Write calls send the
 * result to a device. Decode undoes the stages in reverse, so the compress flag and the key must
 * match those used for encoding.
 */
#include "util/core/zu_binary_codec.h"

#include <vector>

#include <QtCore/QIODevice>

#include "util/core/zu_scrambler.h"
#include "util/core/zu_str_codepage.h"
#include "util/core/zu_str_nibble.h"
#include "util/core/zu_zlib_block.h"

// An empty text leaves a null key, which Prepare and Decode test beside the flag before they touch
// the scrambler.
void ZuBinaryCodec::SetKey(const QString& text)
{
    if (text.isEmpty()) {
        key = QByteArray();
        scramble = 0;
        return;
    }
    key = ZuStr::WideToAnsi(text);
    scramble = 1;
}

QByteArray ZuBinaryCodec::Prepare(const void* bytes, int length) const
{
    if (!bytes || length <= 0) return QByteArray();
    QByteArray block =
        compress ? ZuZlib::Deflate(bytes, length) : QByteArray(static_cast<const char*>(bytes), length);
    // Scrambling comes after deflate and works in place, so the block keeps its size.
    if (scramble && !key.isNull())
        ZuScrambleEncode(block.data(), block.size(), key.constData(), static_cast<int>(key.size()));
    return block;
}

QString ZuBinaryCodec::EncodeWide(const void* bytes, int length, int lineLength) const
{
    const QByteArray block = Prepare(bytes, length);
    QString out;
    if (!block.isEmpty())
        ZuStr::EncodeNibbles(block.constData(), static_cast<int>(block.size()), out, lineLength);
    return out;
}

QByteArray ZuBinaryCodec::EncodeNarrow(const void* bytes, int length, int lineLength) const
{
    const QByteArray block = Prepare(bytes, length);
    if (block.isEmpty()) return QByteArray();
    // The call with no buffer only measures, so the output can be allocated before the letters are
    // written.
    const int n =
        ZuStr::EncodeNibblesNarrowBuf(block.constData(), static_cast<int>(block.size()), nullptr, lineLength);
    QByteArray out(n + 16, '\0');
    const int written = ZuStr::EncodeNibblesNarrowBuf(block.constData(), static_cast<int>(block.size()),
                                                      out.data(), lineLength);
    // The count includes a terminator, which is cut off here so that size() covers the letters
    // alone.
    out.truncate(written - 1);
    return out;
}

int ZuBinaryCodec::EncodeToString(const void* bytes, int length, QString& out, int lineLength) const
{
    const QString text = EncodeWide(bytes, length, lineLength);
    if (text.isEmpty()) return 0;
    out = text;
    return 1;
}

int ZuBinaryCodec::WriteNarrow(const void* bytes, int length, QIODevice* file, int lineLength) const
{
    const QByteArray text = EncodeNarrow(bytes, length, lineLength);
    if (text.isEmpty() || !file) return 0;
    return file->write(text) == text.size() ? 1 : 0;
}

int ZuBinaryCodec::WriteWide(const void* bytes, int length, QIODevice* file, int lineLength) const
{
    const QString text = EncodeWide(bytes, length, lineLength);
    if (text.isEmpty() || !file) return 0;
    QByteArray le(text.size() * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The low byte goes first whatever the host's byte order: U+0041 becomes 41 00.
        le[2 * i] = static_cast<char>(text.at(i).unicode() & 0xFF);
        le[2 * i + 1] = static_cast<char>(text.at(i).unicode() >> 8);
    }
    return file->write(le) == le.size() ? 1 : 0;
}

QByteArray ZuBinaryCodec::Decode(const QString& text) const
{
    if (text.isEmpty()) return QByteArray();
    const int n = ZuStr::DecodeNibbles(text, nullptr);
    QByteArray block(n, '\0');
    ZuStr::DecodeNibbles(text, reinterpret_cast<uint8_t*>(block.data()));
    // Unscrambling must precede inflating, because Prepare scrambled the deflated bytes.
    if (scramble && !key.isNull())
        ZuScrambleDecode(block.data(), block.size(), key.constData(), static_cast<int>(key.size()));
    if (compress) return ZuZlib::Inflate(block.constData(), block.size());
    return block;
}
