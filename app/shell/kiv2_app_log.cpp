// The application's day log.

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QThread>

#include "app/shell/kiv2_app.h"
#include "app/shell/program_files.h"
#include "platform/core/code_page.h"
#include "platform/core/win_path.h"
#include "util/core/zu_path.h"

namespace {

constexpr int kOpenAttempts = 20;

}  // namespace

void CKiv2App::SetLogFolder(const QString& folder)
{
    QString expanded = folder.isEmpty() ? QString() : ExpandEnvironmentText(folder).left(ZuPath::kMaxPart);
    if (!expanded.isEmpty()) {
        ZuPath::CreateDirectories(expanded);
        ZuPath::AddBackslash(expanded);
    }
    QMutexLocker lock(&logMutex_);
    logFolder_ = expanded;
}

int CKiv2App::WriteLogText(const QString& text)
{
    QString folder;
    {
        QMutexLocker lock(&logMutex_);
        folder = logFolder_;
    }
    if (folder.isEmpty()) return 0;
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    const QString name =
        folder + TextFormat(u"newkiv%04d-%02d-%02d.log", date.year(), date.month(), date.day());
    QFile file(NativePath::Resolve(name));
    // Another writer (the GPS monitor, the alarms) may hold the file for a
    // moment: wait 1 to 64 ms between attempts.
    bool open = false;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            open = true;
            break;
        }
        QThread::msleep((QDateTime::currentMSecsSinceEpoch() & 0x3F) + 1);
    }
    if (!open) return 0;
    const QString line = TextFormat(u"%04d/%02d/%02d %02d:%02d:%02d : %s\n", date.year(), date.month(),
                                    date.day(), time.hour(), time.minute(), time.second(), text);
    QByteArray bytes(line.size() * 2, Qt::Uninitialized);
    const int n = CodePage::FromWide(CodePage::kAcp, 0, reinterpret_cast<const char16_t*>(line.utf16()),
                                     int(line.size()), bytes.data(), int(bytes.size()));
    bytes.truncate(n);
    // One write of the whole line: appends of other writers never split it.
    return file.write(bytes) == bytes.size() && file.flush() ? 1 : 0;
}
