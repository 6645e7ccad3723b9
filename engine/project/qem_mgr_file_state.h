#pragma once
// Shared between the project file's writer and readers: the nesting
// counters that bound area maps and background projects written or read
// through one another, and the child progress of a read or write. The
// counters are plain integers: project files are read and written on the
// user-interface thread only.

#include <cstdint>
#include <memory>

#include <QtCore/QString>

class CFile;
class QemMgr;
class RenderParams;
class ZuProgress;

namespace QemProjectIo {

// Area maps being written around the current one (at most 5 are written).
int& AreaMapWriteDepth();
// Area maps being read around the current one, inline or linked alike (at
// most 5 are read).
int& AreaMapReadDepth();
// Raised while a background-project list is read: no background project
// reads background projects of its own.
int& BkListFlag();

constexpr int kMaxAreaMapDepth = 5;

// Pictures blocks of the XML form being written around the current one (at
// most 5 are written).
int& XmlPictureWriteDepth();

// Whether a file a project names may be read: a regular local file of a
// sane size (else `code` tells why).
bool LinkedFileLoadable(const QString& path, int& code);

// The keys of the XML form, settings of "ProjectXml" with the defaults that
// files have been written with: the encoded script's ("ScriptKey", 9
// characters), and the two that background-project credentials were
// encoded with ("LoginKey5", 5; "LoginKey10", 10). Credentials are read from
// old files only: the writer leaves them empty.
QString XmlScriptKey();
QString XmlLoginKey5();
QString XmlLoginKey10();

std::unique_ptr<ZuProgress> CreateChildProgress(ZuProgress* progress);

// What is older than version 6, at `start`: from the entry check the
// version-5 reader that follows a server link (all sections), else the
// plain version-5 reader with `mask`; both hand what is not of version 5 to
// the version-4 reader.
int ReadOlderThanV6(QemMgr& project, CFile* file, uint64_t start, int* code, ZuProgress* progress,
                    uint32_t mask, bool entry);

}  // namespace QemProjectIo
