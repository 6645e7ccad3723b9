#pragma once
// Path texts and file-system operations.
//
// Paths are the system's own texts: Windows-style inside stored data
// ("C:\data\map.qem", "\\srv\share\x.png", "..\img\x.png") and native on
// this machine ("/home/u/charts/01.kiv"); both separators split folders.
// The string operations never touch the disk; the others reach the file
// system through the platform's native mapping, so a drive letter only means something when
// a root has been set for it.
//
// Results: texts come back empty or unchanged rather than failing; flags
// and counts are 0 on failure. Nothing here throws.

#include <cstdint>
#include <set>
#include <vector>

#include <QtCore/QString>

#include "platform/core/value_types.h"

// One directory entry as the system's find functions report it.
struct ZuFindData {
    uint32_t attributes = 0;  // kAttr* below
    FILETIME creationTime{};  // the birth time where the file system keeps one, else the write time
    FILETIME lastAccessTime{};
    FILETIME lastWriteTime{};
    uint64_t fileSize = 0;
    QString fileName;  // the entry's own name, without its folder

    static constexpr uint32_t kAttrReadOnly = 0x1;
    static constexpr uint32_t kAttrHidden = 0x2;
    static constexpr uint32_t kAttrDirectory = 0x10;
    static constexpr uint32_t kAttrNormal = 0x80;
    bool IsDirectory() const { return (attributes & kAttrDirectory) != 0; }
};

namespace ZuPath {

// Each part cut to this many characters.
constexpr int kMaxPart = 4095;
// Paths at least this long get the long-path prefix.
constexpr int kMaxPath = 260;

// Delete flags.
constexpr int kDeleteToTrash = 1;     // recycle bin only
constexpr int kDeleteTrashElse = 2;   // recycle bin, else a plain delete
constexpr int kDeleteForce = 0x1000;  // clear read-only and hidden first

// --- texts ---
// drive "X:" or "\\server\share", folder up to its last separator, name,
// extension with its dot. Null outputs are skipped; without a drive output a
// network share becomes the first folder.
void Split(const QString& path, QString* drive, QString* folder, QString* name, QString* extension);
// The C runtime's split: only "X:" is a drive; a network name stays in the folder.
void SplitCrt(const QString& path, QString* drive, QString* folder, QString* name, QString* extension);
// The full path; "\\?\" or "\\?\UNC" in front of drive and network paths of
// 260 characters or more.
QString ToLongPath(const QString& path);
// The full path of a name, as the system's full-path function gives it
// (no prefix): "." and ".." resolved, a relative name put under the working
// folder. Empty for an empty name.
QString FullPath(const QString& path);
// 0 empty, 2 "http:", 3 "ftp:", 4 "file:", else 1.
int UrlScheme(const QString& name);
// Not relative: rooted ("\x", "/x"), a drive ("C:") or a network name.
bool IsRelative(const QString& path);
int AddBackslash(QString& text);
int AddBackslashBuf(QString& buffer);
int SplitFolders(const QString& path, std::vector<QString>& array);
// Segments of a folder; every segment after the first keeps its leading
// separator, a folder ending in a separator ends with a lone-separator segment.
void SplitSegments(const QString& folder, std::vector<QString>& array);
// Base folder (its last segment dropped) joined with a path folder whose
// leading ".." segments each cancel one base segment.
QString FoldFolders(const QString& baseFolder, const QString& pathFolder);
QString MakeRelative(const QString& from, bool fromIsFolder, const QString& to, bool toIsFolder);
QString MakeAbsolute(const QString& path, const QString& base);

// --- the program and its folders ---
QString MakeModulePath(const QString& name = {}, const QString& extension = {}, bool ignoreOverride = false);
void SetModulePath(const QString& path);
// The running program's own file.
QString ModuleFileName();
// The temporary folder, ending in a separator: a folder of this user only
// (mode 0700), never the shared temporary folder itself.
QString TempFolder();
// Replaces the temporary folder (tests, or a setting); empty restores it.
void SetTempFolder(const QString& folder);

// --- the file system ---
int IsDriveReady(const QString& path);
int PathExists(const QString& path);
int FileExists(const QString& path, int flag = 0);
int IsDirectory(const QString& path);
int GetFindData(const QString& path, ZuFindData* data);
int GetWriteTime(const QString& path, FILETIME* time);
int IsModifiedAfter(const QString& path, const FILETIME& time);
int GetFileTimes(const QString& path, FILETIME* creation, FILETIME* access, FILETIME* write);
// The creation time cannot be set on Linux file systems and is ignored.
int SetFileTimes(const QString& path, const FILETIME* creation, const FILETIME* access,
                 const FILETIME* write);
int CreateDirectory(const QString& path);
int CreateDirectories(const QString& path);
QString MakeUniqueName(const QString& folder, const QString& baseName, const QString& extension);
QString MakeUniqueTempName(const QString& baseName, const QString& extension);
int IsTempPath(const QString& path);
int MoveFile(const QString& from, const QString& to);
int DeleteFile(const QString& path, int flags);
int FindFiles(const QString& pattern, std::vector<QString>& array, int depth);
// Windows wildcard match of one name: '*' and '?', without regard to case;
// "*.*" matches every name.
bool MatchesWildcard(const QString& name, const QString& pattern);
// Entries of a folder matching a Windows wildcard, in directory order.
std::vector<ZuFindData> ListFolder(const QString& pattern);

// --- relocation (see zu_path_locate.cpp) ---
QString LocateFile(const QString& name, const QString& base);
int SearchRelocated(const QString& path, const QString& base, QString& result, std::set<QString>& tried);

// --- numbered generations (see zu_path_generations.cpp) ---
uint32_t GetNumberSuffix(const QString& path);
int ListNumberedFiles(const QString& path, std::vector<ZuFindData>& files);
uint32_t NextGenerationNumber(const QString& path);
QString MakeNumberedName(const QString& path, uint32_t n, bool flag);
QString StripNumber(const QString& path);
// -1, 0, 1 by write, creation and access time, then by name in code units.
int CompareFileTimes(const ZuFindData& a, const ZuFindData& b);

}  // namespace ZuPath

// The four parts of one split path.
class ZuSplitPath {
public:
    explicit ZuSplitPath(const QString& path, bool useRuntime = false);

    QString GetFileName() const { return name + extension; }
    QString GetFolder() const { return drive + folder; }
    // A null extension gives the path without one.
    QString WithExtension(const QString& newExtension) const { return drive + folder + name + newExtension; }

    QString drive;
    QString folder;
    QString name;
    QString extension;
};
