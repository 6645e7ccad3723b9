#pragma once
// Tokenizers that cut a wide text in place, case-insensitive search and
// match, the locale-style comparison, bounded copies and a byte search.
//
// The tokenizers write terminators into the caller's text and return
// pointers into it. A call with a text starts over; a call with null goes
// on from the kept position. TokenizeSet and NextWord share one static
// position; Tokenize and NextCsvField keep theirs in the caller's holder
// (or a static one of their own). Not re-entrant: user-interface thread.
// A surrogate pair is never split.

#include <cstdint>

#include <QtCore/QString>

namespace ZuStr {

bool IsSurrogate(char16_t c);

// Next token between delimiters (runs of delimiters give no empty tokens);
// a token opening with a double quote runs to its closing quote, doubled
// quotes reduced, and sets *quoted to 1. Null at the end.
char16_t* TokenizeSet(char16_t* text, const char16_t* delimiters, int* quoted = nullptr);
char16_t* Tokenize(char16_t* text, const char16_t* delimiters, char16_t** position, int* quoted = nullptr);
// Next comma-separated field of one line; empty fields come back empty,
// null at the end of the line (a CR or LF ends it).
char16_t* NextWord(char16_t* text);
char16_t* NextCsvField(char16_t* text, char16_t** position);
// Every pair of double quotes becomes one, in place.
char16_t* UndoubleQuotes(char16_t* text);

const char16_t* FindNoCase(const char16_t* text, const char16_t* pattern);
const char16_t* Match(const char16_t* text, const char16_t* pattern, int whole, int caseSensitive);
bool IsDash(char16_t c);

// Option bits of Compare.
enum CompareOption : int {
    kIgnoreCase = 0x1,
    kIgnoreNonSpace = 0x2,
    kIgnoreSymbols = 0x4,
    kIgnoreKanaType = 0x8,
    kIgnoreWidth = 0x10,
    kStringSort = 0x20,
    kOrdinal = 0x8000,
};
// -1, 0 or 1. Without kOrdinal the texts compare as the Japanese locale
// sorts them (after skipping one leading dash present in both).
int Compare(const char16_t* a, const char16_t* b, int options);
int Compare(const QString& a, const QString& b, int options);

// 1 when the destination changed.
int CopyN(char16_t* destination, const char16_t* source, int size);
// size <= 0: the source length plus one.
char16_t* CopyWide(const char16_t* source, char16_t* destination, int size);

// Offset of the first occurrence or -1 (Boyer-Moore). patternLength <= 0:
// up to the pattern's terminator; an empty pattern is found at 0.
int64_t FindBytes(const void* block, int64_t length, const void* pattern, int patternLength);

}  // namespace ZuStr
