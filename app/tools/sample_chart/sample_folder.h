#pragma once
// A data folder written as a whole. The files go into a work folder beside
// the target ("<target>.kivnew-XXXXXX", locked while it is written), which
// takes the target's place in one step once every file is in it: until then
// the target is untouched, and a build killed part-way or stopped by a full
// disk leaves only the work folder, which the next build removes (or, when
// it fails cleanly, nothing at all).
//
// An existing target keeps what the builder does not write (the user's
// marks, routes, track and tide tables): those entries are carried into the
// work folder as second names of the same files before the two folders
// swap. Where the file system cannot swap two folders, the files are moved
// in one by one, the key file (whose presence tells that the set is whole)
// taken away first and put back last.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

class SampleFolder {
public:
    explicit SampleFolder(const QString& target);
    ~SampleFolder();  // an uncommitted work folder is removed
    SampleFolder(const SampleFolder&) = delete;
    SampleFolder& operator=(const SampleFolder&) = delete;

    // Makes the target's parent when missing, removes the work folders of
    // the target that no live build holds and makes a new one. False with a
    // message.
    bool Begin(QString* error);
    // Where the files go until Commit.
    QString WorkPath() const;

    // Puts the work folder's files in the target's place. False with a
    // message; the message says when the target was changed before the
    // failure (and how).
    bool Commit(const QString& keyFile, QString* error);

    // The work folders of `target` (left by killed builds) in its parent.
    static QStringList WorkFolders(const QString& target);

private:
    bool Fail(QString* error, const QString& text);
    bool ReplaceFileByFile(const QStringList& written, const QString& keyFile, QString* error);

    QString target_;
    QByteArray nativeTarget_;
    QByteArray work_;
    int lock_ = -1;         // the work folder, held while it is ours
    unsigned mode_ = 0755;  // the permissions the folder takes
    bool committed_ = false;
};
