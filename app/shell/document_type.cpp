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

}  // namespace

namespace DocumentType {

QString RegisteredProgram(const QString& mimeType)
{
    for (const QString& folder : DataFolders()) {
        for (const char* name : kEntryNames) {
            const QString path = folder + QStringLiteral("/applications/") + QString::fromLatin1(name);
            QString exec;
            QStringList types;
            if (!QFileInfo(path).isFile() || !ReadEntry(path, exec, types) || !types.contains(mimeType))
                continue;
            const QString program = ExecProgram(exec);
            if (program.isEmpty()) return QString();
            if (QDir::isAbsolutePath(program)) return program;
            return QStandardPaths::findExecutable(program);
        }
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

bool SameProgram(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty()) return false;
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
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
    if (TypeDefined(mime) && SameProgram(RegisteredProgram(mime), program)) return 0;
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
