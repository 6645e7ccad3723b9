/*
 * Turns file names found in a document into full paths, and accepts only those inside the
 * document's own folder or one of the data folders. Resolve locates the file first and then asks
 * IsAllowed, which compares canonical forms through IsInside.
 */
#include "engine/base/qem_document_path.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include "platform/core/win_path.h"
#include "util/core/zu_path.h"

namespace {

QStringList g_dataFolders;

// Folds a native absolute path and resolves links of its longest existing
// prefix, so that "a/link/../x" and a link out of the folder are both seen
// for what they are.
QString ResolveLinks(const QString& native)
{
    QString path = QDir::cleanPath(native);
    QString rest;
    // Climbs until something exists and collects the missing tail in rest. If only "/d" exists,
    // "/d/new/x" leaves "new/x", which is put back behind the real path of "/d".
    while (!path.isEmpty()) {
        const QFileInfo info(path);
        if (info.exists()) {
            const QString real = info.canonicalFilePath();
            return rest.isEmpty() ? real : QDir::cleanPath(real + u'/' + rest);
        }
        const qsizetype cut = path.lastIndexOf(u'/');
        if (cut <= 0) break;
        rest = rest.isEmpty() ? path.mid(cut + 1) : path.mid(cut + 1) + u'/' + rest;
        path = path.left(cut);
    }
    return QDir::cleanPath(native);
}

// "scheme:" of two or more letters ("C:" is a drive) or anything with "://".
bool IsAddress(const QString& name)
{
    if (name.contains(QLatin1String("://"))) return true;
    qsizetype i = 0;
    while (i < name.size() &&
           (name[i].isLetterOrNumber() || name[i] == u'+' || name[i] == u'-' || name[i] == u'.'))
        ++i;
    // For "C:/a" the scan stops at i = 1, so it is not an address; "http:" stops at 4 and is.
    return i >= 2 && i < name.size() && name[i] == u':' && name[0].isLetter();
}

}  // namespace

namespace QemDocumentPath {

void SetDataFolders(const QStringList& folders) { g_dataFolders = folders; }
QStringList DataFolders() { return g_dataFolders; }

QString Canonical(const QString& path)
{
    if (path.isEmpty()) return {};
    const QString native = NativePath::Resolve(WinPath::FullPath(path));
    // Anything that doesn't become an absolute native path gives an empty string, which IsInside
    // treats as not inside.
    if (native.isEmpty() || !native.startsWith(u'/')) return {};
    return ResolveLinks(native);
}

bool IsInside(const QString& path, const QString& folder)
{
    const QString p = Canonical(path);
    const QString f = Canonical(folder);
    if (p.isEmpty() || f.isEmpty()) return false;
    if (p == f) return true;
    // The closing slash keeps "/data2/x" from passing as inside "/data".
    return p.startsWith(f.endsWith(u'/') ? f : f + u'/');
}

bool IsAllowed(const QString& path, const QString& documentPath)
{
    const QString own = FolderOf(documentPath);
    if (!own.isEmpty() && IsInside(path, own)) return true;
    for (const QString& folder : g_dataFolders)
        if (!folder.isEmpty() && IsInside(path, folder)) return true;
    return false;
}

QString FolderOf(const QString& documentPath)
{
    if (documentPath.isEmpty()) return {};
    QString drive, folder;
    ZuPath::Split(documentPath, &drive, &folder, nullptr, nullptr);
    return drive + folder;
}

QString Resolve(const QString& name, const QString& documentPath)
{
    if (name.isEmpty() || IsAddress(name)) return {};
    const QString located = ZuPath::LocateFile(name, documentPath);
    if (located.isEmpty()) return {};
    const QString full = ZuPath::FullPath(located);
    // The canonical form serves only for the check; the caller gets the path as located.
    return IsAllowed(full, documentPath) ? full : QString();
}

}  // namespace QemDocumentPath
