/*
 * Keeps a fixed number of path slots and turns them into menu labels. Add and Remove keep used
 * paths in front and empty strings behind, and UpdateMenu relies on that order when it stops at
 * the first empty slot. Labels pass through GetDisplayName, which may drop the folder, and then
 * AbbreviatePath, which enforces the length.
 */
#include "platform/ui/recent_file_list.h"

#include <QtWidgets/QMenu>

#include "platform/core/crt_format.h"
#include "platform/ui/command_ui.h"

namespace {

bool IsSeparator(QChar c) { return c == u'\\' || c == u'/'; }

}  // namespace

QString AbbreviatePath(const QString& path, int length, bool atLeastName)
{
    if (path.size() <= length) return path;
    qsizetype nameStart = path.size();
    while (nameStart > 0 && !IsSeparator(path[nameStart - 1])) --nameStart;
    const QString name = path.mid(nameStart);
    // The root: "X:\", "\\server\share\" or "/".
    qsizetype rootEnd = 0;
    if (path.size() >= 3 && path[1] == u':' && IsSeparator(path[2]))
        rootEnd = 3;
    else if (path.startsWith(QStringLiteral("\\\\"))) {
        // The root of a share ends after the second separator past the leading pair:
        // "\\srv\pub\a.txt" gives rootEnd 10, just before "a.txt".
        int seps = 0;
        for (rootEnd = 2; rootEnd < path.size() && seps < 2; ++rootEnd)
            if (IsSeparator(path[rootEnd])) ++seps;
    } else if (!path.isEmpty() && IsSeparator(path[0]))
        rootEnd = 1;
    const QChar sep = path.contains(u'\\') ? u'\\' : u'/';
    const QString root = path.left(rootEnd);
    const QString ellipsis = QStringLiteral("...") + sep;
    if (root.size() + ellipsis.size() + name.size() > length) {
        if (name.size() <= length || atLeastName) return name;
        return name.left(length);
    }
    // Keep as many trailing folders as fit after "root...\".
    qsizetype cut = nameStart;
    // Walks left one folder start at a time and stops at the first that no longer fits. For
    // "C:\one\two\three\file.txt" and length 21, the cut at "three" needs 3 + 4 + 14 = 21 and is
    // kept; "two" would need 25.
    for (qsizetype i = nameStart - 1; i > rootEnd; --i) {
        if (!IsSeparator(path[i - 1])) continue;
        if (root.size() + ellipsis.size() + (path.size() - i) > length) break;
        cut = i;
    }
    return root + ellipsis + path.mid(cut);
}

CRecentFileList::CRecentFileList(UINT start, const QString& section, const QString& entryFormat, int size,
                                 int maxDisplayLength)
    : names_(size_t(std::max(size, 0))),
      section_(section),
      entryFormat_(entryFormat),
      start_(start),
      maxDisplayLength_(maxDisplayLength)
{
}

void CRecentFileList::Add(const QString& path)
{
    if (names_.empty() || path.isEmpty()) return;
    // An unlisted path uses the last slot, so the oldest entry is overwritten by the shift. A
    // listed one closes its own gap: adding B to A, B, C gives B, A, C.
    size_t at = names_.size() - 1;
    for (size_t i = 0; i < names_.size(); ++i) {
        if (names_[i].compare(path, Qt::CaseInsensitive) == 0) {
            at = i;
            break;
        }
    }
    for (size_t i = at; i > 0; --i) names_[i] = names_[i - 1];
    names_[0] = path;
}

void CRecentFileList::Remove(int index)
{
    if (index < 0 || index >= GetSize()) return;
    names_.erase(names_.begin() + index);
    // The empty string at the end keeps the number of slots constant.
    names_.push_back(QString());
}

QString CRecentFileList::EntryName(int number) const { return TextFormat(entryFormat_, number); }

BOOL CRecentFileList::GetDisplayName(QString& name, int index, const QString& currentFolder,
                                     int currentFolderLength, BOOL atLeastName) const
{
    if (index < 0 || index >= GetSize() || names_[size_t(index)].isEmpty()) return FALSE;
    QString path = names_[size_t(index)];
    const QString folder = currentFolder.left(currentFolderLength);
    // The folder must come with its trailing separator: "C:\data\" turns "C:\data\a.kiv" into
    // "a.kiv", while "C:\data" leaves "\a.kiv", which counts as nested and keeps the full path.
    if (!folder.isEmpty() && path.size() > folder.size() && path.startsWith(folder, Qt::CaseInsensitive)) {
        const QString rest = path.mid(folder.size());
        bool nested = false;
        for (QChar c : rest) nested = nested || IsSeparator(c);
        if (!nested) path = rest;
    }
    name = AbbreviatePath(path, maxDisplayLength_, atLeastName != 0);
    return TRUE;
}

void CRecentFileList::UpdateMenu(CCmdUI* ui)
{
    if (!ui || !ui->menu) return;
    if (GetSize() == 0 || names_[0].isEmpty()) {
        ui->Enable(false);
        return;
    }
    QMenu* menu = ui->menu;
    for (int i = 0; i < GetSize(); ++i) {
        QString text;
        if (!GetDisplayName(text, i, QString(), 0)) break;
        // value() gives null for a position beyond the menu's last action, so surplus entries are
        // skipped.
        if (QAction* a = menu->actions().value(ui->index + i)) a->setText(text);
    }
}
