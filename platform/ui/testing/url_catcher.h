#pragma once
// For tests only: stands in for the desktop's browser as a URL handler
// (QDesktopServices::setUrlHandler(scheme, catcher, "open")).
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QUrl>

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};
