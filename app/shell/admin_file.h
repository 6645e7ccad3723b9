#pragma once
// The administrator file: "<program>.adm" in the program's own folders
// (the program's folder, <prefix>/share/kiv2), which with the access code
// typed after the "-Admin" switch opens administrator mode.
//
// Layout, 276 bytes:
//   0-255    the plain block below, scrambled (ZuScrambleBuffer) under the
//            key "Keys"/"Admin" of the installation's settings
//   256-275  SHA-1 of the plain block
// Plain block:
//   0-3      "KADM"
//   4-7      level, int32 little-endian, 1 and above
//   8-23     salt
//   24-55    SHA-256 of salt followed by the access code in UTF-8
//   56-255   zero
// The scrambling and the SHA-1 only catch a damaged or mistaken file; what
// opens the mode is the salted digest of the code, and the file counts only
// where a user cannot write: owned by root, not writable by group or others.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>

namespace AdminFile {

constexpr int kBlockSize = 256;
constexpr int kDigestSize = 20;
constexpr int kFileSize = kBlockSize + kDigestSize;
constexpr int kSaltSize = 16;
constexpr int kLevelOffset = 4;
constexpr int kSaltOffset = 8;
constexpr int kCodeDigestOffset = 24;
constexpr int kCodeDigestSize = 32;

// The scrambling key: "Keys"/"Admin" of the installation's settings, else
// the built-in default of 7 characters.
QByteArray ScrambleKey();
QByteArray DefaultScrambleKey();

// The file's bytes for a level and an access code (salt of kSaltSize bytes).
QByteArray Make(int32_t level, const QString& accessCode, const QByteArray& salt, const QByteArray& key);

}  // namespace AdminFile

// The level an administrator file's bytes grant to an access code: 0 when
// the file is short, damaged, altered or made for another code.
int AdminFileLevel(const QByteArray& bytes, const QString& accessCode, const QByteArray& key);

namespace AdminFile {

// Whether a file may count: a regular file (not a link) owned by `owner`
// and not writable by group or others.
bool IsTrusted(const QString& path, uint32_t owner);
// The level of the first trusted "name" in the folders; 0 when there is
// none, or it grants none.
int LevelIn(const QStringList& folders, const QString& name, uint32_t owner, const QString& accessCode,
            const QByteArray& key);
// The program's folders the file may lie in (never the user's own).
QStringList ProgramFolders();
// The program's check: its own file (the program's name + ".adm") in its
// own folders, owned by root.
int ProgramLevel(const QString& accessCode);

}  // namespace AdminFile
