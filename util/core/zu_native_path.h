#pragma once
// Where the system's Windows-style path texts meet the Linux file system.
//
// The path operations keep working on the texts the data holds (backslashes,
// drive letters, "\\server\share" names, the "\\?\" long-path prefix). Only
// when a file is touched is the text turned into a native name here:
//  - the long-path prefixes "\\?\" and "\\?\UNC\" are dropped;
//  - a drive letter means nothing on Linux: "X:" reaches a folder only when
//    a root has been set for it (SetDriveRoot), else there is no native name;
//  - a network name "\\server\share" has no native name either;
//  - backslashes become slashes; a relative text stays relative to the
//    working folder.
// An empty result means "no such file here".

#include <QtCore/QString>

namespace ZuNativePath {

// Maps drive letter A..Z (any case) to a native folder; an empty root
// removes the mapping. Process-wide, set during start-up or by tests.
void SetDriveRoot(QChar letter, const QString& nativeRoot);
QString DriveRoot(QChar letter);

// The native name of a stored path text, or empty when it has none.
QString ToNative(const QString& path);

// The native name as the file system functions take it (UTF-8 bytes).
QByteArray ToNativeBytes(const QString& path);

}  // namespace ZuNativePath
