#pragma once
// Counts the running copies of the program across processes: every copy
// holds a lock on a file of its own in one folder of the user's runtime
// directory; a copy that ended (or crashed) holds none, so it no longer
// counts and its file is cleared away by the next copy.

#include <QtCore/QString>

class SingleInstanceGuard {
public:
    // name: the folder's name ("NewKiv V1.0"); base: the folder it goes in
    // ($XDG_RUNTIME_DIR, else the user's private temporary folder).
    explicit SingleInstanceGuard(const QString& name, const QString& base = {});
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // Takes this copy's place; false when the folder cannot be used.
    bool Register();
    // Running copies, this one included once registered.
    int CountCopies() const;
    void Release();
    const QString& Folder() const { return folder_; }

private:
    QString folder_;
    QString ownFile_;
    int fd_ = -1;
};
