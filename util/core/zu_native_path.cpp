#include "util/core/zu_native_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>

namespace {

std::array<QString, 26>& Roots()
{
    static std::array<QString, 26> roots;
    return roots;
}

int LetterIndex(QChar c)
{
    const char16_t u = c.toUpper().unicode();
    return (u >= u'A' && u <= u'Z') ? u - u'A' : -1;
}

bool Exists(const QByteArray& name)
{
    struct stat st;
    return ::lstat(name.constData(), &st) == 0;
}

// Data sets written on Windows name their files without regard to case
// ("Index_map.kiv" may be stored as "INDEX_MAP.KIV"). When the exact name is
// missing, each missing component is looked up again ignoring case.
QByteArray ResolveCase(const QByteArray& name)
{
    if (name.isEmpty() || Exists(name))
        return name;
    const bool absolute = name.startsWith('/');
    const QList<QByteArray> parts = name.split('/');
    QByteArray done = absolute ? QByteArray("/") : QByteArray();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray& part = parts[i];
        if (part.isEmpty())
            continue;
        QByteArray next = done;
        if (!next.isEmpty() && !next.endsWith('/'))
            next += '/';
        next += part;
        if (part != "." && part != ".." && !Exists(next)) {
            DIR* dir = ::opendir(done.isEmpty() ? "." : done.constData());
            if (!dir)
                return name;  // an unreadable folder: the caller's error
            const QString wanted = QString::fromUtf8(part);
            QByteArray found;
            while (dirent* e = ::readdir(dir)) {
                if (QString::fromUtf8(e->d_name).compare(wanted, Qt::CaseInsensitive) == 0) {
                    found = e->d_name;
                    break;
                }
            }
            ::closedir(dir);
            if (found.isEmpty()) {
                // Not there in any case: the rest stays as given (a file
                // about to be created keeps its folders' resolved case).
                for (qsizetype j = i; j < parts.size(); ++j) {
                    if (!done.isEmpty() && !done.endsWith('/'))
                        done += '/';
                    done += parts[j];
                }
                return done;
            }
            next = done;
            if (!next.isEmpty() && !next.endsWith('/'))
                next += '/';
            next += found;
        }
        done = next;
    }
    if (name.endsWith('/') && !done.endsWith('/'))
        done += '/';
    return done;
}

}  // namespace

namespace ZuNativePath {

void SetDriveRoot(QChar letter, const QString& nativeRoot)
{
    const int i = LetterIndex(letter);
    if (i >= 0)
        Roots()[static_cast<size_t>(i)] = nativeRoot;
}

QString DriveRoot(QChar letter)
{
    const int i = LetterIndex(letter);
    return i >= 0 ? Roots()[static_cast<size_t>(i)] : QString();
}

QString ToNative(const QString& path)
{
    QString p = path;
    if (p.startsWith(u"\\\\?\\UNC\\", Qt::CaseInsensitive))
        return {};
    if (p.startsWith(u"\\\\?\\"))
        p = p.mid(4);
    if (p.isEmpty())
        return {};
    if (p.size() >= 2 && p[1] == u':') {
        const QString root = DriveRoot(p[0]);
        if (root.isEmpty())
            return {};
        QString rest = p.mid(2);
        rest.replace(u'\\', u'/');
        if (!rest.startsWith(u'/'))
            rest.prepend(u'/');
        QString r = root;
        while (r.endsWith(u'/') && r.size() > 1)
            r.chop(1);
        return r == u"/" ? rest : r + rest;
    }
    if (p.startsWith(u"\\\\") || p.startsWith(u"//") || p.startsWith(u"\\/") || p.startsWith(u"/\\"))
        return {};
    p.replace(u'\\', u'/');
    return p;
}

QByteArray ToNativeBytes(const QString& path)
{
    const QString n = ToNative(path);
    if (n.isEmpty())
        return {};
    return ResolveCase(n.toUtf8());
}

}  // namespace ZuNativePath
