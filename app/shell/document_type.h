#pragma once
// The ".kiv" documents' place on the desktop: a MIME type, an entry that
// opens it with this program, and the program's icon. The installed
// package puts all three in the system's data folders; a program started
// from elsewhere (a build folder) writes its own into the user's.

#include <QtCore/QString>

namespace DocumentType {

// The document type as the start-up registers it.
inline constexpr char16_t kTypeName[] = u"Kiv2.Document";
inline constexpr char16_t kExtension[] = u".kiv";

// Registers the type for `program` when no entry handles it yet or the
// program of the one found (the installed one, or one written earlier) no
// longer exists: the MIME type and an entry that opens it go to the user's
// data folder, with the icon from the PNGs "<iconPrefix>kiv2-<size>.png"
// when none is installed. An installed entry whose program exists wins:
// nothing is written, and the user's own entry for the type goes. 1
// written, 0 nothing to do, -1 failed (`failure` says why).
int Register(const QString& program, const QString& iconPrefix, QString* failure);

// The program that the first desktop entry for the type runs (the user's
// data folder first, then the system's), as an absolute path; empty when
// no entry names the type or its program is not found on PATH.
QString RegisteredProgram(const QString& mimeType);
// True when some data folder defines the MIME type.
bool TypeDefined(const QString& mimeType);

// The icon "kiv2" from PNGs named "<prefix>kiv2-<size>.png" into the user's
// hicolor theme, unless a data folder has it; false when it could not be
// written.
bool InstallUserIcon(const QString& prefix);

}  // namespace DocumentType
