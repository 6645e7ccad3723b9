#pragma once
// Windows-syntax path strings and their mapping to native paths.
//
// The system keeps Windows paths inside its data (backslashes, drive
// letters, \\server\share names), and data sets are written on file
// systems that ignore case. Here both separators are accepted everywhere;
// a stored path becomes a native one through a drive map and a share map
// (a drive or share with no mapping has no native form), and a component
// that does not exist with its exact case is looked up without regard to
// case.

#include <QtCore/QString>

namespace WinPath {

bool IsSeparator(QChar c);
// "X:" at the start.
bool HasDrive(QStringView path);
// \\server\share (either separator).
bool IsUnc(QStringView path);
// PathIsRelativeW, with '/' also a root: false for a drive, a UNC name or a
// leading separator.
bool IsRelative(QStringView path);

// GetFullPathNameW: a relative path is joined to the current folder; "."
// and ".." are folded (never above a drive root or a share), separators
// collapsed. Drive and UNC paths come back with backslashes; other paths
// are native and come back with slashes. A trailing separator stays.
QString FullPath(QStringView path);

// PathRelativePathToW: the relative path from `from` (a folder when
// fromIsFolder, else a file whose folder counts) to `to`, with backslashes
// and a leading ".\" when `to` lies below `from`'s folder. Empty when the
// two have no common root (other drive, other share).
QString RelativePathTo(QStringView from, bool fromIsFolder, QStringView to, bool toIsFolder);

// Windows path comparison: without regard to case, '/' equal to '\'.
bool SamePath(QStringView a, QStringView b);

}  // namespace WinPath

namespace NativePath {

// Drive letters and shares mapped to native folders (process-wide; set at
// start-up from the user's settings). An empty root removes the mapping.
void SetDriveRoot(QChar letter, const QString& nativeRoot);
QString DriveRoot(QChar letter);
void SetShareRoot(const QString& server, const QString& share, const QString& nativeRoot);
QString ShareRoot(const QString& server, const QString& share);
void ClearMappings();

// The native spelling of a stored path: backslashes become slashes, a
// mapped drive or share becomes its root, "\\?\" and "\\?\UNC\" are
// dropped. Empty when the path names an unmapped drive or share.
QString ToNative(QStringView stored);

// ToNative, then each component that does not exist with its exact case is
// replaced by the entry of its folder that matches it without regard to
// case (the first in code-unit order when several do). Components after
// the first that cannot be found at all are kept as given.
QString Resolve(QStringView stored);

// While one lives on a thread, Resolve reads each folder's names once and
// takes later lookups in that folder from them: the side files of an image
// are looked up with one listing. Entries added meanwhile are not seen; keep
// it to one short step. Scopes nest (the outermost one counts).
class FolderListingScope {
public:
    FolderListingScope();
    ~FolderListingScope();
    FolderListingScope(const FolderListingScope&) = delete;
    FolderListingScope& operator=(const FolderListingScope&) = delete;

private:
    bool owner_ = false;
};

}  // namespace NativePath
