#pragma once
// Files kept "beside the program" (the settings file, layouts, the system
// project, help documents, the administrator file) and the path texts the
// settings hold.
//
// Linux installs the program read-only, so "beside the program" is three
// folders, looked at in this order: the user's own ($XDG_CONFIG_HOME/KIV,
// else ~/.config/KIV), the program's folder, the installed data folder
// (<prefix>/share/kiv2 beside <prefix>/bin). A file is written beside the
// program only when that folder is writable and not installed, else in the
// user's folder.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace ProgramFiles {

// The folders searched, in order, each ending in '/'. Empty ones (no home)
// are left out.
QStringList SearchFolders();
// The user's own folder, ending in '/'.
QString UserFolder();
// The first existing file of that name in the search folders, or empty.
QString FindFile(const QString& name);
// Where a file of that name is written: beside the program when that
// folder can be written and is no install tree's (one with the desktop
// entry in <prefix>/share/applications), else in the user's folder
// (created when missing).
QString WritePath(const QString& name);
// Replaces the program's and the data folder (tests); empty restores them.
void SetFolders(const QString& programFolder, const QString& dataFolder);

}  // namespace ProgramFiles

// "%NAME%" replaced by the environment variable NAME; an unknown name or a
// lone '%' is kept as written. TEMP and TMP, which Linux sessions rarely
// set, give the user's private temporary folder; USERPROFILE gives HOME.
QString ExpandEnvironmentText(const QString& text);
