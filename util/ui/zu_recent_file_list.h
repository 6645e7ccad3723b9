#pragma once
// The application's recently used files, kept in the settings store (one
// key per entry from the entry format, numbered from 1) and shown in the
// File menu as " &1 name.ext  (folder)", with a mnemonic only for the first
// nine items ("10 name.ext  (folder)" from the tenth on).

#include "platform/ui/recent_file_list.h"

class ZuRecentFileList : public CRecentFileList {
public:
    ZuRecentFileList(UINT start, const QString& section, const QString& entryFormat, int size,
                     int maxDisplayLength = 30)
        : CRecentFileList(start, section, entryFormat, size, maxDisplayLength)
    {
    }

    // " name.ext  (drive and folder)", or " name.ext  (current folder)" for
    // a file in the current folder.
    BOOL GetDisplayName(QString& name, int index, const QString& currentFolder, int currentFolderLength,
                        BOOL atLeastName = TRUE) const override;
    // Replaces the list's items of the menu (the ids from the command-UI's
    // id on) with one numbered item per entry.
    void UpdateMenu(CCmdUI* ui) override;
    void ReadList() override;
    // The section holds exactly the non-empty entries afterwards.
    void WriteList() override;
};
