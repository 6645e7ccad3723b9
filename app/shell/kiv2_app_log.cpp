// The application's day log.

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include "app/shell/kiv2_app.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/program_files.h"
#include "app/shell/system_env_mgr.h"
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

void CKiv2App::ApplyDebugLogSetting()
{
    if (!SystemEnvMgr::GetDebugLog()) return SetLogFolder(QString());
    // Ticked without a folder of its own, the log goes where the user's own
    // files go (the data folder, or the user's folder beside a shipped sample):
    // a ticked log that writes nowhere would be a record nobody has.
    const QString folder = SystemEnvMgr::GetDebugLogFolder().trimmed();
    SetLogFolder(folder.isEmpty() ? GetUserFilesFolder() : folder);
}

void CKiv2App::TellLogTrouble(const QString& folder, const QString& native)
{
    {
        QMutexLocker lock(&logMutex_);
        // Told once for a folder, not at every line.
        if (logFailedFolder_ == folder) return;
        logFailedFolder_ = folder;
    }
    const QString text = TextFormat(
        u"診断ログを書き込めません。\n%s\n"
        u"基本設定の「診断ログ」で書き込めるフォルダーを指定してください。",
        QDir::toNativeSeparators(native));
    if (logTroubleTeller_) return logTroubleTeller_(text);
    // Lines come from any thread, the box only on the interface thread, and
    // never inside the caller's own work.
    if (QCoreApplication* core = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            core, [text] { KivMessageBox(text, MB_OK | MB_ICONEXCLAMATION); }, Qt::QueuedConnection);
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
    // moment: wait 1 to 64 ms between attempts. A folder that is not there
    // or not ours to write is not worth waiting for.
    const QString native = NativePath::Resolve(folder);
    const QFileInfo place(native);
    const int attempts = place.isDir() && place.isWritable() ? kOpenAttempts : 1;
    bool open = false;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            open = true;
            break;
        }
        QThread::msleep((QDateTime::currentMSecsSinceEpoch() & 0x3F) + 1);
    }
    if (!open) {
        TellLogTrouble(folder, native);
        return 0;
    }
    {
        QMutexLocker lock(&logMutex_);
        if (logFailedFolder_ == folder) logFailedFolder_.clear();
    }
    const QString line = TextFormat(u"%04d/%02d/%02d %02d:%02d:%02d : %s\n", date.year(), date.month(),
                                    date.day(), time.hour(), time.minute(), time.second(), text);
    QByteArray bytes(line.size() * 2, Qt::Uninitialized);
    const int n = CodePage::FromWide(CodePage::kAcp, 0, reinterpret_cast<const char16_t*>(line.utf16()),
                                     int(line.size()), bytes.data(), int(bytes.size()));
    bytes.truncate(n);
    // One write of the whole line: appends of other writers never split it.
    return file.write(bytes) == bytes.size() && file.flush() ? 1 : 0;
}
