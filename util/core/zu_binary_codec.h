#pragma once
// Byte blocks kept in text: optional deflate, optional scrambling under a
// key text, then nibble letters. Decoding reverses the steps; a codec only
// decodes what a codec with the same compress flag and key encoded.

#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>

class QIODevice;

class ZuBinaryCodec {
public:
    int compress = 0;  // 1: deflate before the letters, inflate after them
    int scramble = 0;  // 1 when a key is set

    // A null or empty key turns scrambling off; any other key is kept as
    // its code page 932 bytes.
    void SetKey(const QString& key);
    const QByteArray& Key() const { return key; }

    QString EncodeWide(const void* bytes, int length, int lineLength) const;
    QString Encode(const void* bytes, int length, int lineLength) const
    {
        return EncodeWide(bytes, length, lineLength);
    }
    QByteArray EncodeNarrow(const void* bytes, int length, int lineLength) const;
    // Assigns a non-empty result to out and returns 1; else 0, out unchanged.
    int EncodeToString(const void* bytes, int length, QString& out, int lineLength) const;
    // Writes the letters (no terminator) with one write; 1, or 0 when the
    // result is empty or the write fails.
    int WriteNarrow(const void* bytes, int length, QIODevice* file, int lineLength) const;
    // The same as UTF-16LE units.
    int WriteWide(const void* bytes, int length, QIODevice* file, int lineLength) const;

    // The block the text holds; empty when there is none. A compressed block
    // that does not inflate gives the bytes inflated before the fault.
    QByteArray Decode(const QString& text) const;
    QByteArray DecodeText(const QString& text) const { return Decode(text); }

private:
    QByteArray Prepare(const void* bytes, int length) const;

    QByteArray key;  // null when no key is set
};
