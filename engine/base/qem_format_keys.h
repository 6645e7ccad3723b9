#pragma once
// The scrambling keys of the engine's file formats, one per format
// generation and use. Every writer and reader of a form must use the same
// text, so they live here once. Each has a built-in default; the application
// may replace them at start-up (from its settings) before any file is read.
//
// These keys hide bytes from a casual look, nothing more: anyone with the
// program has them.

#include <QtCore/QByteArray>

enum class QemFormatKey {
    Current,        // sections of the current header and records (11 characters)
    Generation6,    // sections of version 0x602 headers (11 characters)
    LegacyId,       // identification record of version 4 and 5 files (6 characters)
    SecureKeyPair,  // "secure" key/value pairs (27 characters)
    SignContainer,  // edit-stamp container without a caller's cipher (12 characters)
    AccessDigest,   // access-digest block of the stored object sections (15 characters)
};

// The key bytes (ASCII, no terminator).
const QByteArray& QemGetFormatKey(QemFormatKey which);
// Replaces a key; an empty text restores the built-in default.
void QemSetFormatKey(QemFormatKey which, const QByteArray& key);
// The built-in default of a key.
QByteArray QemDefaultFormatKey(QemFormatKey which);
