#pragma once
// Private profile (.ini) files with the semantics of the Windows profile
// functions, which the settings store and several readers rely on:
//
//  - sections and keys are found without regard to case; the first of
//    duplicates wins;
//  - blanks around keys and values are dropped, then one pair of matching
//    enclosing quotes ('...' or "...") is dropped from the value;
//  - every call looks at the file, so hand edits are seen at once (a parsed
//    copy is reused only while the file's inode, size and time stamps are
//    unchanged and it has not been touched for two seconds);
//  - a null key deletes the whole section, a null value deletes the key;
//    the file is created on the first write (its folder is not);
//  - values are never reinterpreted (backslashes, commas and brackets stay
//    as written; QSettings would not keep them).
//
// Encodings: a file is read as UTF-16 (LE or BE) when it starts with a
// byte-order mark, as UTF-8 when it starts with one or is valid UTF-8, and
// as CP932 otherwise. A write keeps the file's encoding and line ends; a
// CP932 file that gains a character CP932 cannot hold becomes UTF-8. New
// files are UTF-8 without a mark, with CRLF line ends. Every write replaces
// the file atomically (temporary file in the same folder, then rename).
//
// Null QStrings stand for the null pointers of the Windows calls.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace ProfileFile {

// GetPrivateProfileStringW into a caller's buffer of `size` characters:
//  - section and key given: the value (or the default, trailing blanks
//    removed), cut to size - 1 characters and terminated; returns its length;
//  - key null: the section's key names, section null: all section names,
//    each terminated, with one more terminator at the end; when they do not
//    fit, the last is cut and the result is size - 2.
// A missing file reads as empty. size 0 or a null buffer gives 0.
int GetString(const QString& section, const QString& key, const QString& defaultValue, char16_t* buffer,
              int size, const QString& file);

// The same value as a QString, cut to capacity - 1 characters (default: no cut).
QString GetString(const QString& section, const QString& key, const QString& defaultValue,
                  const QString& file, int capacity = 0);

// Whether the key exists (an empty value counts as existing).
bool HasKey(const QString& section, const QString& key, const QString& file);

// GetPrivateProfileIntW: the default when the key is missing; otherwise
// leading blanks, an optional '-', then decimal digits (or "0x" and hex
// digits); anything else stops the number; no digits give 0.
uint32_t GetInt(const QString& section, const QString& key, int32_t defaultValue, const QString& file);

QStringList SectionNames(const QString& file);
QStringList KeyNames(const QString& section, const QString& file);

// WritePrivateProfileStringW. A null section fails (returns false);
// a null key deletes the section, a null value deletes the key. False when
// the file cannot be written (missing folder, no permission).
bool WriteString(const QString& section, const QString& key, const QString& value, const QString& file);

// Text of a whole file as the reader decodes it (for tests and tools).
QString ReadDecoded(const QString& file);

}  // namespace ProfileFile
