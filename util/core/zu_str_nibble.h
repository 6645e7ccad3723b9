#pragma once
// Nibble letters: every byte block the system keeps inside text is written
// as two capital letters "A".."P" per byte, high nibble first (not hex).
// Readers skip everything that is not such a letter.

#include <cstdint>

#include <QtCore/QString>

namespace ZuStr {

// Writes the letters (CR LF after each line of lineLength letters or more,
// and after a last non-empty line; lineLength <= 0: one line) and a
// terminator; returns the characters written plus one. Without a buffer,
// writes nothing and returns the count needed with the terminator.
int EncodeNibblesBuf(const void* bytes, int length, char16_t* buffer, int lineLength);
int EncodeNibblesNarrowBuf(const void* bytes, int length, char* buffer, int lineLength);
// Sets out to the letters; returns the measured count.
int EncodeNibbles(const void* bytes, int length, QString& out, int lineLength);

// Number of bytes the letters hold; stores them when a buffer is given.
// An unpaired last letter is dropped.
int DecodeNibblesBuf(const char16_t* text, qsizetype length, uint8_t* buffer);
int DecodeNibbles(const char16_t* text, uint8_t* buffer);
int DecodeNibbles(const QString& text, uint8_t* buffer);

// The UTF-16 units of text, scrambled under the 8-bit key, as letters.
void ScrambleToLetters(QString& out, const QString& text, const char* key);
// The reverse: letters, descrambled, read as UTF-16 up to the first zero.
void UnscrambleLetters(QString& out, const QString& letters, const char* key);

}  // namespace ZuStr
