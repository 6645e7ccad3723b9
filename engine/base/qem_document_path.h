#pragma once
// Where a file name found inside a document may lead. Documents name their
// side files (pattern bitmaps, pictures, scripts); such a name is followed
// only when it ends up under the document's own folder or under one of the
// data folders the application configures. Anything else, and every
// network address, is refused, so a document cannot make the program read
// or write files elsewhere on the machine.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace QemDocumentPath {

// The data folders (stored or native paths) besides each document's own.
void SetDataFolders(const QStringList& folders);
QStringList DataFolders();

// The native, absolute form of a stored path: drive and share mapping,
// "." and ".." folded, and symbolic links of the part that exists resolved.
QString Canonical(const QString& path);
// Whether the path lies inside the folder (or is the folder itself).
bool IsInside(const QString& path, const QString& folder);
// Whether the path lies under the document's folder or a data folder.
bool IsAllowed(const QString& path, const QString& documentPath);

// The file a name in the document stands for, found the way references are
// found again after a data set moved (ZuPath::LocateFile against the
// document's path); empty when that is refused.
QString Resolve(const QString& name, const QString& documentPath);

// The folder of a document path ("" when it has none), as a stored path.
QString FolderOf(const QString& documentPath);

}  // namespace QemDocumentPath
