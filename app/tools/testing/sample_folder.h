// The sample chart folder as make run writes it (the chart, its data sets
// and the tide tables of the years given), written once for this build of
// the test binary and these sample sources, and copied into each folder that
// asks: the tide tables' astronomy alone takes seconds, and every leg of the
// journey starts from such a folder. The copy kept beside the binary is
// keyed by the binary, the sources and the years, so a change of any of them
// writes it afresh; two legs that find none at once each write their own and
// one of them keeps it.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include "app/tools/sample_chart/sample_chart.h"
#include "app/tools/sample_chart/sample_tides.h"

namespace journey {

inline bool CopyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to)) return false;
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        if (!QDir().mkpath(QFileInfo(target).path())) return false;
        QFile::remove(target);
        if (!QFile::copy(file, target)) return false;
    }
    return true;
}

// The sources' and the writer's identity: names, sizes and times of the
// source folder's files, the binary's own, the password and the years.
inline QString SampleFolderKey(const QString& source, const QString& password, const QList<int>& years)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QStringList entries;
    QDirIterator files(source, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo f(files.next());
        entries << QDir(source).relativeFilePath(f.filePath()) + u' ' + QString::number(f.size()) + u' ' +
                       QString::number(f.lastModified().toMSecsSinceEpoch());
    }
    entries.sort();
    const QFileInfo self(QCoreApplication::applicationFilePath());
    entries << self.filePath() + u' ' + QString::number(self.size()) + u' ' +
                   QString::number(self.lastModified().toMSecsSinceEpoch());
    entries << password;
    for (int year : years) entries << QString::number(year);
    hash.addData(entries.join(u'\n').toUtf8());
    return QString::fromLatin1(hash.result().toHex().left(16));
}

// Fills `folder` (ending in a separator) as WriteSampleChart and
// WriteSampleTides would; false with their message.
inline bool WriteSampleFolder(const QString& source, const QString& folder, const QString& password,
                              const QList<int>& years, QString* error)
{
    const QString root = QCoreApplication::applicationDirPath() + QStringLiteral("/journey-sample-folders");
    const QString key = SampleFolderKey(source, password, years);
    const QString kept = root + u'/' + key;
    const QString done = QStringLiteral(".complete");
    if (!QFileInfo::exists(kept + u'/' + done)) {
        QDir().mkpath(root);
        QTemporaryDir fresh(root + QStringLiteral("/writing-XXXXXX"));
        if (!fresh.isValid()) {
            if (error) *error = QStringLiteral("cannot write in %1").arg(root);
            return false;
        }
        const QString into = fresh.path() + u'/';
        if (WriteSampleChart(source, into, password, error) != 1) return false;
        if (!WriteSampleTides(source, into, years, error)) return false;
        QFile mark(into + done);
        if (!mark.open(QIODevice::WriteOnly)) return false;
        mark.close();
        // Another leg's copy, written meanwhile, is as good as this one.
        if (!QDir().rename(fresh.path(), kept) && !QFileInfo::exists(kept + u'/' + done))
            return CopyFolder(fresh.path(), folder);
        // Copies for other builds or sources are not read again.
        for (const QFileInfo& old : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (old.fileName() != key && !old.fileName().startsWith(QStringLiteral("writing-")))
                QDir(old.filePath()).removeRecursively();
    }
    if (!CopyFolder(kept, folder)) {
        if (error) *error = QStringLiteral("cannot copy %1 to %2").arg(kept, folder);
        return false;
    }
    QFile::remove(QDir(folder).filePath(done));
    return true;
}

}  // namespace journey
