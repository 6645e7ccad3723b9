/*
 * Decides whether and how text found in chart data is opened, and holds two program-wide hooks:
 * the wide-area access and the installed opener. OpenAttachment sorts the text by scheme and
 * suffix. Web addresses go to the opener, engine images are converted to PNG first, and other
 * files are judged by real path, folder and type, with a question where these do not settle it.
 * Whatever passes leaves through the opener in force, so a replacement receives the questions as
 * well as the addresses.
 */
#include "app/tools/inquiry_sources.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>
#include <QtGui/QDesktopServices>
#include <memory>

#include "app/shell/kiv_message_box.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/qem_image.h"

namespace {

// A static inside the function is built on first use, so the hook can be set from other static
// initialisers.
WideAreaAccess& Access()
{
    static WideAreaAccess access;
    return access;
}

AttachmentOpener*& InstalledOpener()
{
    static AttachmentOpener* opener = nullptr;
    return opener;
}

// Types the desktop shows without running anything.
bool IsDocumentType(const QString& suffix)
{
    static const QStringList kinds = {QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                      QStringLiteral("gif"),  QStringLiteral("bmp"),  QStringLiteral("tif"),
                                      QStringLiteral("tiff"), QStringLiteral("webp"), QStringLiteral("pdf"),
                                      QStringLiteral("html"), QStringLiteral("htm"),  QStringLiteral("txt")};
    return kinds.contains(suffix.toLower());
}

// Expects a canonical path and makes the folder canonical too, so links and ".." do not distort
// the comparison. The added slash keeps "/data2/a.png" from counting as under "/data". An empty or
// missing folder contains nothing.
bool IsUnder(const QString& canonicalPath, const QString& folder)
{
    if (folder.isEmpty()) return false;
    const QString base = QFileInfo(folder).canonicalFilePath();
    return !base.isEmpty() && canonicalPath.startsWith(base + u'/');
}

// The folder the converted engine images go to: private to this process
// (mode 0700), removed when the program ends.
QTemporaryDir* ConvertedImages()
{
    // Made at the first conversion. If that fails, the invalid object is kept, so later calls
    // return null without another try.
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kiv2-attach-XXXXXX"));
    return dir->isValid() ? dir.get() : nullptr;
}

// Tries the path as given, then a relative one under the project folder. An empty result means
// neither exists.
QString Resolve(const QString& path, const QString& projectFolder)
{
    if (QFileInfo::exists(path)) return path;
    if (!projectFolder.isEmpty() && QFileInfo(path).isRelative()) {
        const QString there = QDir(projectFolder).filePath(path);
        if (QFileInfo::exists(there)) return there;
    }
    return QString();
}

// The engine image as a PNG of a unique name in the private folder.
QString ConvertEngineImage(const QString& path)
{
    QTemporaryDir* dir = ConvertedImages();
    if (!dir) return QString();
    QemImage image;
    int code = 0;
    if (!image.Load(path, &code, nullptr)) return QString();
    // Opening the temporary file reserves a unique name. Auto-removal is off because the file must
    // stay for Save to write over and for the viewer to read after this function returns.
    QTemporaryFile file(dir->filePath(QFileInfo(path).completeBaseName() + QStringLiteral("-XXXXXX.png")));
    file.setAutoRemove(false);
    if (!file.open()) return QString();
    const QString png = file.fileName();
    file.close();
    if (!image.Save(png, &code, nullptr)) {
        QFile::remove(png);
        return QString();
    }
    return png;
}

}  // namespace

void SetWideAreaAccess(WideAreaAccess access) { Access() = std::move(access); }

WideAreaSlots* GetWideAreaSlots(QemMgr* project)
{
    // Null has three causes: no project, no access installed, or an access that returns null
    // itself.
    return project && Access() ? Access()(*project) : nullptr;
}

bool HasWideAreaAccess() { return bool(Access()); }

bool AttachmentOpener::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool AttachmentOpener::Confirm(const QString& text)
{
    return KivMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The installed opener is not owned here; whoever sets it must reset it before the object goes
// away.
AttachmentOpener& GetAttachmentOpener()
{
    static AttachmentOpener desktop;
    return InstalledOpener() ? *InstalledOpener() : desktop;
}

void SetAttachmentOpener(AttachmentOpener* opener) { InstalledOpener() = opener; }

QString ProjectFolderOf(QemMgr* project)
{
    const QString path = project ? project->GetPathName() : QString();
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

bool OpenAttachment(const QString& text, const QString& projectFolder, const QString& dataFolder)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return false;
    AttachmentOpener& opener = GetAttachmentOpener();
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") return url.isValid() && opener.OpenUrl(url);
    // Any other scheme (a single letter is a drive, not a scheme) may name
    // a handler that runs something: refused.
    if (scheme.size() > 1 && scheme != u"file") return false;
    const QString named = scheme == u"file" ? url.toLocalFile() : trimmed;
    const QString suffix = QFileInfo(named).suffix().toLower();
    QString path = Resolve(named, projectFolder);
    if (suffix == u"rez" || suffix == u"kvi") {
        if (path.isEmpty()) {
            // For "img/a.rez" with no such file, "img/a.kvi" is looked up by the same two steps.
            const QFileInfo info(named);
            path = Resolve(QDir(info.path()).filePath(info.completeBaseName() + QStringLiteral(".kvi")),
                           projectFolder);
        }
        if (path.isEmpty()) return false;
        const QString png = ConvertEngineImage(path);
        return !png.isEmpty() && opener.OpenUrl(QUrl::fromLocalFile(png));
    }
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    // The canonical path has links resolved, so a link inside a project folder that points
    // elsewhere counts as outside and leads to the question.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !info.isFile()) return false;
    const bool inFolders = IsUnder(canonical, dataFolder) || IsUnder(canonical, projectFolder);
    if (!(inFolders && IsDocumentType(info.suffix()))) {
        // Never a program or a script, even when the user says yes.
        if (info.isExecutable() || info.suffix().toLower() == u"desktop") return false;
        if (!opener.Confirm(QStringLiteral("次のファイルを開きますか?\n%1").arg(canonical))) return false;
    }
    // Opens the same resolved path that was checked and shown in the question, not the text from
    // the chart data.
    return opener.OpenUrl(QUrl::fromLocalFile(canonical));
}
