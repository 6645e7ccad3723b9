/*
 * Keeps names_ in step with the settings store and turns it into numbered menu items. ReadList
 * fills names_, UpdateMenu asks GetDisplayName for the text of each item, and WriteList stores the
 * entries again. Slot i goes under entry number i + 1.
 */
#include "util/ui/zu_recent_file_list.h"

#include <QtCore/QDir>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include "platform/core/crt_format.h"
#include "platform/ui/command_ui.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"

BOOL ZuRecentFileList::GetDisplayName(QString& name, int index, const QString& currentFolder,
                                      int currentFolderLength, BOOL atLeastName) const
{
    QString shown;
    if (!CRecentFileList::GetDisplayName(shown, index, currentFolder, currentFolderLength, atLeastName))
        return FALSE;
    QString drive, folder, file, extension;
    ZuPath::Split(shown, &drive, &folder, &file, &extension);
    if (!drive.isEmpty() || !folder.isEmpty())
        name = TextFormat(u" %s%s  (%s%s)", file, extension, drive, folder);
    else
        name = TextFormat(u" %s%s  (%s)", file, extension, currentFolder);
    return TRUE;
}

void ZuRecentFileList::UpdateMenu(CCmdUI* ui)
{
    if (!ui || !ui->menu) return;
    if (GetSize() == 0 || names_[0].isEmpty()) {
        ui->Enable(false);
        return;
    }
    QMenu* menu = ui->subMenu ? ui->subMenu : ui->menu;
    const UINT firstId = ui->id;
    // Items left by an earlier update are recognised by their id and go first, otherwise each
    // update would add a second set. actions() returns its own list, so the removals do not
    // disturb the loop.
    for (QAction* a : menu->actions()) {
        const UINT id = CommandIdOf(a);
        if (id >= firstId && id < firstId + UINT(GetSize())) {
            menu->removeAction(a);
            delete a;
        }
    }
    QString current = QDir::currentPath();
    if (!current.endsWith(u'/')) current += u'/';
    // Clamped after the removal, because the menu may now be shorter than ui->index.
    int position = std::min<int>(ui->index, int(menu->actions().size()));
    UINT id = firstId;
    for (int i = 0; i < GetSize(); ++i) {
        QString text;
        if (!GetDisplayName(text, i, current, int(current.size()))) break;
        // A single & in a file name would be taken as a mnemonic marker and vanish from the text.
        text.replace(QStringLiteral("&"), QStringLiteral("&&"));
        const int n = i + int(start_) + 1;
        const QString prefix = n < 10 ? TextFormat(u" &%d ", n) : TextFormat(u"%2d ", n);
        auto* action = new QAction(prefix + text, menu);
        SetCommandId(action, id++);
        // Past the end value() yields null, and insertAction then appends.
        QAction* before = menu->actions().value(position);
        menu->insertAction(before, action);
        ++position;
    }
    // Index of the last inserted item: three items inserted from 5 on leave position at 8 and this
    // at 7.
    ui->index = position - 1;
    ui->indexMax = int(menu->actions().size());
    ui->menu = menu;
    ui->Enable(true);
}

void ZuRecentFileList::ReadList()
{
    for (int i = 0; i < GetSize(); ++i)
        names_[size_t(i)] = ZuProfile::GetString(section_, EntryName(i + 1), QString());
}

void ZuRecentFileList::WriteList()
{
    ZuProfile::WriteInt(section_, QString(), 0);
    // Empty slots are skipped but keep their number: with slots 0 and 2 filled, entries 1 and 3
    // are written.
    for (int i = 0; i < GetSize(); ++i)
        if (!names_[size_t(i)].isEmpty())
            ZuProfile::WriteString(section_, EntryName(i + 1), names_[size_t(i)]);
}
