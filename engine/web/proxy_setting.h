#pragma once
// The proxy a kind of web client goes through: the setting "Proxy"/"Name"
// (at most 255 characters) as it was read when a client of that kind was
// last made. Safe across threads.

#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QString>

#include "util/core/zu_profile.h"

class ProxySetting {
public:
    void Read()
    {
        const QString proxy =
            ZuProfile::GetString(QStringLiteral("Proxy"), QStringLiteral("Name"), QString());
        QMutexLocker lock(&mutex_);
        name_ = proxy.left(255);
    }
    QString Name()
    {
        QMutexLocker lock(&mutex_);
        return name_;
    }

private:
    QMutex mutex_;
    QString name_;
};
