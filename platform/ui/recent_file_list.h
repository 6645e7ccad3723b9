#pragma once
// The framework's list of recently used files: a fixed number of full
// paths, the newest first; a display name shortened to a given length and
// without the current folder when the file lies in it; and the File menu's
// items rebuilt from the list. Reading and writing the list belong to the
// program (ReadList and WriteList).

#include <vector>

#include <QtCore/QString>

#include "platform/core/value_types.h"

class CCmdUI;

class CRecentFileList {
public:
    CRecentFileList(UINT start, const QString& section, const QString& entryFormat, int size,
                    int maxDisplayLength = 30);
    virtual ~CRecentFileList() = default;

    // Puts the path first (moving it when it is listed already, compared
    // without regard to case); the oldest entry drops out of a full list.
    virtual void Add(const QString& path);
    void Remove(int index);
    int GetSize() const { return int(names_.size()); }
    const QString& operator[](int index) const { return names_[size_t(index)]; }

    // The entry shortened to the display length (without the current
    // folder when it lies directly in it); FALSE for an empty entry.
    virtual BOOL GetDisplayName(QString& name, int index, const QString& currentFolder,
                                int currentFolderLength, BOOL atLeastName = TRUE) const;
    virtual void UpdateMenu(CCmdUI* ui);
    virtual void ReadList() = 0;
    virtual void WriteList() = 0;

    // The entry-name format with its number put in ("FILE%d", 3 -> "FILE3").
    QString EntryName(int number) const;

protected:
    std::vector<QString> names_;
    QString section_;
    QString entryFormat_;
    UINT start_;
    int maxDisplayLength_;
};

// A path shortened to at most `length` characters by leaving folders out
// after the root ("C:\...\c\file.txt"); the name alone when even that is
// too long and atLeastName is set, else as much of the name as fits.
QString AbbreviatePath(const QString& path, int length, bool atLeastName);
