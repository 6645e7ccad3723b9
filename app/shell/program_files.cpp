/*
 * Turns file names into full paths over up to three folders, worked out afresh at each call from
 * the environment, the application's folder and two overrides behind one mutex. Reading takes the
 * first folder that holds the file, while writing picks a single folder without looking for an
 * existing copy. Folder texts carry their final '/', so a name is simply appended. The expansion
 * of %NAME% texts at the end shares none of this state.
 */
#include "app/shell/program_files.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>

#include "util/core/zu_path.h"

namespace {

struct Folders {
    QMutex mutex;
    QString program;
    QString data;
};

Folders& Overrides()
{
    static Folders folders;
    return folders;
}

QString WithSlash(QString folder)
{
    // An empty text stays empty: it means "no folder" or "no override" to the callers, where a
    // lone '/' would name the root.
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    return folder;
}

QString ProgramFolder()
{
    // The mutex is not recursive, so no caller may hold it here; SetFolders takes the same one.
    QMutexLocker lock(&Overrides().mutex);
    if (!Overrides().program.isEmpty()) return Overrides().program;
    return WithSlash(QCoreApplication::applicationDirPath());
}

QString DataFolder()
{
    QMutexLocker lock(&Overrides().mutex);
    if (!Overrides().data.isEmpty()) return Overrides().data;
    const QString program = QCoreApplication::applicationDirPath();
    if (program.isEmpty()) return QString();
    // For a program in /usr/bin this gives /usr/share/kiv2/. The slash comes last because
    // cleanPath strips a trailing one.
    return WithSlash(QDir::cleanPath(program + QStringLiteral("/../share/kiv2")));
}

}  // namespace

namespace ProgramFiles {

QString UserFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty()) return QString();
        config = home + QStringLiteral("/.config");
    }
    return WithSlash(config) + QStringLiteral("KIV/");
}

QStringList SearchFolders()
{
    QStringList folders;
    for (const QString& folder : {UserFolder(), ProgramFolder(), DataFolder()})
        if (!folder.isEmpty() && !folders.contains(folder)) folders.append(folder);
    return folders;
}

QString FindFile(const QString& name)
{
    if (name.isEmpty()) return QString();
    for (const QString& folder : SearchFolders()) {
        const QFileInfo file(folder + name);
        if (file.isFile()) return file.filePath();
    }
    return QString();
}

QString WritePath(const QString& name)
{
    const QString program = ProgramFolder();
    // An installed program (its desktop entry in the tree's share folder)
    // keeps nothing of a user's in the system's folders, even where it
    // could write them (run as root).
    const bool installed = QFileInfo::exists(program + QStringLiteral("../share/applications/kiv2.desktop"));
    // A folder that does not exist counts as not writable and so leads to the user's folder.
    if (!program.isEmpty() && !installed && QFileInfo(program).isWritable()) return program + name;
    const QString user = UserFolder();
    if (user.isEmpty()) return QString();
    QDir().mkpath(user);
    return user + name;
}

void SetFolders(const QString& programFolder, const QString& dataFolder)
{
    QMutexLocker lock(&Overrides().mutex);
    Overrides().program = WithSlash(programFolder);
    Overrides().data = WithSlash(dataFolder);
}

}  // namespace ProgramFiles

// One pass from left to right; inserted values are not expanded again. With "a" unset, "5%a%HOME%"
// first yields "5%a", then goes on at the second '%' and expands HOME.
QString ExpandEnvironmentText(const QString& text)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'%', i);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u'%', open + 1);
        if (close < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, open - i);
        const QString name = text.mid(open + 1, close - open - 1);
        QString value;
        // An empty name is never looked up, so "%%" comes out unchanged. A variable that is set
        // wins over the substitutes below.
        bool known = !name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData());
        if (known) {
            value = qEnvironmentVariable(name.toLocal8Bit().constData());
        } else if (name.compare(u"TEMP", Qt::CaseInsensitive) == 0 ||
                   name.compare(u"TMP", Qt::CaseInsensitive) == 0) {
            value = ZuPath::TempFolder();
            // Without its slash the value fits texts such as "%TEMP%/x" without doubling it.
            if (value.endsWith(u'/')) value.chop(1);
            known = true;
        } else if (name.compare(u"USERPROFILE", Qt::CaseInsensitive) == 0 &&
                   qEnvironmentVariableIsSet("HOME")) {
            value = qEnvironmentVariable("HOME");
            known = true;
        }
        if (known) {
            out += value;
            i = close + 1;
        } else {
            // Kept as written; the closing '%' may open the next name.
            out += QStringView(text).mid(open, close - open);
            i = close;
        }
    }
    return out;
}
