#pragma once
// What the route and user-mark files share: they are read only from local
// paths (they steer navigation, so no network peer may supply them), are
// written as the program's XML (UTF-8, CR LF, one blank per level) and
// replace the old file atomically. A file that exists but no longer parses
// is never replaced unseen: the save keeps it aside as "<name>.damaged".

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "app/nav/route_store.h"

class ZuXmlWriter;

namespace NavFile {

// True for a path of the file system (an address such as http:, ftp: or
// file: is not one).
bool IsLocalPath(const QString& path);
// The path as the file system spells it; empty when it has no local form.
QString NativeTarget(const QString& path);
// The whole file; status says why it is empty.
QByteArray Load(const QString& path, NavFileStatus& status);
// Sets the writer up for the device (blank indentation, UTF-8) and writes
// the declaration.
void BeginWriter(ZuXmlWriter& writer, QIODevice& device);
// Puts the bytes in place of the file: a temporary beside it, flushed to
// disk, renamed over it. False (the old file untouched) on any failure.
bool Save(const QString& path, const QByteArray& bytes);
// x, y and an optional z of a coord text (numbers separated by blanks,
// commas, CR, LF or TAB); what is missing stays 0.
_FPOINT ReadCoord(const ZuXmlElement* element);
// The name under which a save keeps a damaged old file.
QString DamagedCopyPath(const QString& nativePath);

}  // namespace NavFile
