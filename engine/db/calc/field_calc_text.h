#pragma once
// The calculator's text and number routines: numbers as texts and back,
// character counting and searching (a surrogate pair counts as one
// character), widths, numerals, decimal arithmetic, bits and colours. Texts
// are worked on in place; `room` is the evaluator's text slot length L, so
// a result keeps at most L - 1 characters.
#include <cstdint>

#include <QtCore/QString>

namespace FieldCalcText {

QString NumberToText(double x);
// 16 significant digits for large and small magnitudes, 16 decimals in
// between, 0 at or below 1e-100: comparisons see 0.1 + 0.2 equal 0.3.
double NormalizeDouble(double x);
int32_t AnsiLength(const QString& text);

void Left(QString& text, int32_t n);
void Right(QString& text, int32_t n);
void Mid(QString& text, int32_t skip, int32_t n);
// Characters in the first `units` code units.
int32_t CountChars(const QString& text, qsizetype units);
// The character position of the n-th match (overlapping), -1 when fewer.
int32_t Find(const QString& text, const QString& sub, int32_t n);
// The n-th match counted from the end (n <= 1 the last), -1 when fewer.
int32_t FindReverse(const QString& text, const QString& sub, int32_t n);
int32_t CharCode(const QString& text);
void CharFromCode(QString& out, double x);

void ToFullWidth(QString& text, int32_t room);
void ToHalfWidth(QString& text, int32_t room, int hiragana);
void DigitsToFullWidth(QString& text, int32_t room);
void DigitsToHalfWidth(QString& text, int32_t room);
// 1..3999 (rounded) as full-width Roman numerals; other values leave `out`.
void ToRoman(double x, QString& out);
void Rept(QString& text, double count, int32_t room);
void Repeat(QString& text, double count, int32_t room);
void TrimLeft(QString& text);
void TrimRight(QString& text);
void UrlEncode(QString& text, int32_t room);

// Exact decimal arithmetic on two number texts; any failure empties `a`.
void DecimalAdd(QString& a, const QString& b);
void DecimalSub(QString& a, const QString& b);
void DecimalMul(QString& a, const QString& b);
void DecimalDiv(QString& a, const QString& b);

int32_t Compare(const QString& a, const QString& b);
int32_t CompareNoCase(const QString& a, const QString& b);
// 0 when the texts are equal ignoring case, width, kana type, accents and
// symbols (a Japanese collator at primary strength), else 1.
int32_t CompareLoose(const QString& a, const QString& b);

void DigitsToKanji(QString& text);
// Standard kanji numerals of v (mode 0 normal, above 0 formal digits);
// v <= 0 gives an empty text. Answers v.
double ToKansuji(int32_t mode, int64_t v, QString& out);

double BitOp(int32_t code, double a, double b);
void BitText(QString& text);
int32_t ParseRrggbb(const QString& text);

// An empty search text leaves the text as it is.
QString Replace(const QString& text, const QString& search, const QString& replacement);
QString TokenReplace(const QString& text, const QString& delimiters, const QString& separator);

// Round half away from zero to 32 bits (INT32_MIN when it does not fit).
int32_t RoundToInt(double x);
// Parses a number text as the calculator reads texts (commas ignored).
double ToDouble(const QString& text);

}  // namespace FieldCalcText
