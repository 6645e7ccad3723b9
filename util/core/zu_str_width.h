#pragma once
// Half-width and full-width forms of Japanese text: ASCII and the JIS X 0201
// katakana against their JIS X 0208 twins, as code page 932 pairs them, with
// the voiced (゛) and semi-voiced (゜) marks that half-width katakana write
// as a separate character.

#include <QtCore/QString>

namespace ZuStr {

// Half-width here: ASCII and the C1 controls, Latin-1, and the Unicode
// narrow and half-width classes (JIS X 0201 katakana, U+FFE8..U+FFEE...).
bool IsFullWidth(char16_t c);
bool IsHalfWidth(char16_t c);

char16_t ToFullWidthChar(char16_t c);
// hiragana: also turn hiragana into half-width katakana.
char16_t ToHalfWidthCode(char16_t c, int hiragana);
// Writes 1 or 2 characters (kana plus ﾞ or ﾟ); returns the count.
int ToHalfWidthChar(char16_t c, int hiragana, char16_t* out);

// Destinations are the caller's, with room for the result and a terminator:
// the source length for ToFullWidth and the digit forms, twice that for
// ToHalfWidth. Null or empty sources give an empty text.
char16_t* ToFullWidth(const char16_t* source, char16_t* destination);
char16_t* ToHalfWidth(const char16_t* source, char16_t* destination, int hiragana);
char16_t* DigitsToFullWidth(const char16_t* source, char16_t* destination);
char16_t* DigitsToHalfWidth(const char16_t* source, char16_t* destination);
QString ToFullWidth(const QString& source);
QString ToHalfWidth(const QString& source, int hiragana);

// Length in bytes in code page 932.
int AnsiLength(const char16_t* text);

}  // namespace ZuStr
