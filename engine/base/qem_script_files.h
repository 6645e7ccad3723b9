#pragma once
// How the script block reaches script files of its own. The script host of
// the utility library reads and writes them (plain, UTF-8 or scrambled); it
// installs these two operations at start-up. Without them a script kept in
// a file cannot be loaded, and a save keeps the script inside the record.

#include <QtCore/QString>

struct QemScriptFileAccess {
    // 1 when a non-empty file was read; scrambled = 1 for a scrambled file.
    int (*load)(const QString& path, QString& text, int* scrambled) = nullptr;
    // mode bit 0 scrambles, bit 1 writes UTF-8; non-zero when the file is in place.
    int (*save)(const QString& path, const QString& text, int mode) = nullptr;
};

void QemSetScriptFileAccess(const QemScriptFileAccess& access);
const QemScriptFileAccess& QemGetScriptFileAccess();
