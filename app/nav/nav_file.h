#pragma once
// What the route and user-mark files share: they are read only from local
// paths (they steer navigation, so no network peer may supply them), are
// written as the program's XML (UTF-8, CR LF, one blank per level) and
// replace the old file atomically. A file that exists but no longer parses
// is never replaced unseen: the save keeps it aside as "<name>.damaged".

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>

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
// Calls fn for every child element of the element, in document order.
void ForEachChildElement(const ZuXmlElement* element, const std::function<void(const ZuXmlElement*)>& fn);
// Parses the bytes and hands the document's root to the walker; 0 (nothing
// walked) when they are not well-formed XML.
int ParseXml(const QByteArray& bytes, const std::function<void(const ZuXmlElement*)>& walk);
// Loads the file and hands its bytes to the reader (1 when it read them);
// a file that exists but does not read is kDamaged. The reader's result.
int LoadWith(const QString& path, NavFileStatus* status, const std::function<int(const QByteArray&)>& read);
// Writes through the writer (1 when every byte went out) and saves the
// result in place of the file; 1 when the new file is in place.
int SaveWith(const QString& path, const std::function<int(QIODevice&)>& write);
// The name under which a save keeps a damaged old file.
QString DamagedCopyPath(const QString& nativePath);

}  // namespace NavFile
