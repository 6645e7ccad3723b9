#include "app/shell/document_type.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>

#include "platform/core/safe_save.h"
#include "platform/core/system_error.h"
#include "util/core/zu_sys.h"

namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The desktop entries of ours, the installed one first.
const char* const kEntryNames[] = {"kiv2.desktop", "kiv2-kiv2-document.desktop"};

QStringList DataFolders() { return QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation); }

// The first word of an Exec value, its quotes and escapes undone.
QString ExecProgram(const QString& exec)
{
    const QString value = exec.trimmed();
    if (!value.startsWith(u'"')) return value.section(u' ', 0, 0);
    QString out;
    for (qsizetype i = 1; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'"') return out;
        if (c == u'\\' && i + 1 < value.size()) {
            out += value[++i];
            continue;
        }
        out += c;
    }
    return QString();  // no closing quote
}

// Exec and MimeType of an entry's [Desktop Entry] group.
bool ReadEntry(const QString& path, QString& exec, QStringList& types)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        if (line.startsWith(u"Exec="))
            exec = line.mid(5);
        else if (line.startsWith(u"MimeType="))
            types = line.mid(9).split(u';', Qt::SkipEmptyParts);
    }
    return true;
}

// The program an Exec value runs, as an absolute path when it can be found
// (a bare name through PATH); empty for an Exec without a program.
QString ExecPath(const QString& exec)
{
    const QString program = ExecProgram(exec);
    if (program.isEmpty() || QDir::isAbsolutePath(program)) return program;
    return QStandardPaths::findExecutable(program);
}

bool Runnable(const QString& program)
{
    const QFileInfo info(program);
    return !program.isEmpty() && info.isFile() && info.isExecutable();
}

// The program of our first entry for the type in `folder`; `found` says
// whether there was one (its program may be gone).
QString EntryProgram(const QString& folder, const QString& mimeType, bool* found)
{
    for (const char* name : kEntryNames) {
        const QString path = folder + QStringLiteral("/applications/") + QString::fromLatin1(name);
        QString exec;
        QStringList types;
        if (!QFileInfo(path).isFile() || !ReadEntry(path, exec, types) || !types.contains(mimeType)) continue;
        if (found) *found = true;
        return ExecPath(exec);
    }
    if (found) *found = false;
    return QString();
}

QString UserDataFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }

// Our own files in the user's data folder for the type, taken away so that
// an installed package's entry is the one the desktop finds.
void RemoveUserRegistration(const QString& mimeType)
{
    const QString home = UserDataFolder();
    if (home.isEmpty()) return;
    const QString base = QStringLiteral("kiv2-") + mimeType.mid(mimeType.indexOf(u'/') + 3);
    const QString entry = home + QStringLiteral("/applications/") + base + QStringLiteral(".desktop");
    const QString type = home + QStringLiteral("/mime/packages/") + base + QStringLiteral(".xml");
    if (QFile::exists(entry) && QFile::remove(entry))
        ZuSys::RefreshDesktopCache(QStringLiteral("update-desktop-database"),
                                   home + QStringLiteral("/applications"));
    if (QFile::exists(type) && QFile::remove(type))
        ZuSys::RefreshDesktopCache(QStringLiteral("update-mime-database"), home + QStringLiteral("/mime"));
}

}  // namespace

namespace DocumentType {

QString RegisteredProgram(const QString& mimeType)
{
    for (const QString& folder : DataFolders()) {
        bool found = false;
        const QString program = EntryProgram(folder, mimeType, &found);
        if (found) return program;
    }
    return QString();
}

bool TypeDefined(const QString& mimeType)
{
    const QByteArray type = "type=\"" + mimeType.toUtf8() + '"';
    for (const QString& folder : DataFolders()) {
        const QDir packages(folder + QStringLiteral("/mime/packages"));
        for (const QString& name : packages.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
            QFile file(packages.filePath(name));
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(type)) return true;
        }
    }
    return false;
}

bool InstallUserIcon(const QString& prefix)
{
    const QString relative = QStringLiteral("/icons/hicolor/48x48/apps/kiv2.png");
    for (const QString& folder : DataFolders())
        if (QFileInfo(folder + relative).isFile()) return true;
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (home.isEmpty()) return false;
    bool ok = true;
    for (int size : kIconSizes) {
        QFile source(prefix + QStringLiteral("kiv2-%1.png").arg(size));
        if (!source.open(QIODevice::ReadOnly)) continue;
        const QByteArray png = source.readAll();
        const QString folder = home + QStringLiteral("/icons/hicolor/%1x%1/apps").arg(size);
        // Through the one atomic save: a failed write leaves the icon that
        // was there whole.
        ok = png.size() == source.size() && QDir().mkpath(folder) &&
             FileSystem::SaveBytes(folder + QStringLiteral("/kiv2.png"), png) && ok;
    }
    return ok;
}

int Register(const QString& program, const QString& iconPrefix, QString* failure)
{
    const QString type = QString::fromUtf16(kTypeName);
    const QString mime = ZuSys::MimeTypeFor(type);
    // Whatever program an entry runs keeps the type while it exists: a copy
    // run once from a passing folder never takes it over. An installed
    // package's entry wins over the user's own, which goes.
    if (TypeDefined(mime)) {
        const QString home = QDir::cleanPath(UserDataFolder());
        bool userFound = false;
        QString userProgram;
        for (const QString& folder : DataFolders()) {
            bool found = false;
            const QString registered = EntryProgram(folder, mime, &found);
            if (!found) continue;
            if (QDir::cleanPath(folder) == home) {
                userFound = true;
                userProgram = registered;
                continue;
            }
            if (Runnable(registered)) {
                if (userFound) RemoveUserRegistration(mime);
                return 0;
            }
        }
        if (Runnable(userProgram)) return 0;
    }
    QString log;
    const int opened = ZuSys::RegisterFileType(type, QString::fromUtf16(kExtension), 0, program, 0, log);
    const bool icon = InstallUserIcon(iconPrefix);
    if (opened == 1 && icon) return 1;
    if (failure) {
        // The steps' texts but their "done" ones.
        QStringList errors;
        const QString done = SystemError::Message(SystemError::kSuccess).trimmed();
        for (const QString& line : log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            if (line.trimmed() != done) errors << line.trimmed();
        if (!icon) errors << QStringLiteral("アイコンを書き込めませんでした");
        *failure = QStringLiteral("ファイルの種類 %1 (%2) を登録できませんでした: %3")
                       .arg(QString::fromUtf16(kExtension), type, errors.join(QStringLiteral(" / ")));
    }
    return -1;
}

}  // namespace DocumentType
