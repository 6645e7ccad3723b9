#include "app/shell/system_data.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include "app/shell/kiv2_app.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/main_progress.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/program_files.h"
#include "app/shell/system_env_mgr.h"
#include "engine/base/qem_document_path.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_folder.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "platform/core/crt_format.h"
#include "util/core/zu_profile.h"

namespace {

const QString kApp = QStringLiteral("App");

QString WithSeparator(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    return folder;
}

void PrepareProject(QemMgr& project)
{
    if (QemFolder<QemDb>* dbs = project.GetDbFolder()) dbs->SetOwnsItems(1, QemFolder<QemDb>::kWholeTree);
    QemMgr::RefreshLinks(&project);
}

// The folder that relative DefFolder values start from, and that holds a
// user's own data set when the settings name none.
QString UserDataFolder()
{
    const QString ini = ZuProfile::GetFileName();
    const bool inFile = !ini.isEmpty() && !ini.startsWith(u'@');
    // Without a settings file the data sits in the user's data folder: a
    // folder the program was merely started in must not decide what loads.
    if (inFile) return WithSeparator(QFileInfo(ini).absolutePath());
    return WithSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/KIV"));
}

}  // namespace

QString GetSampleDataFolder()
{
    // The program's folder and the installed data folder; never the
    // user's own, where only the user's own data goes.
    const QString user = ProgramFiles::UserFolder();
    for (const QString& folder : ProgramFiles::SearchFolders()) {
        if (folder == user) continue;
        const QString sample = folder + QStringLiteral("sample/");
        if (QFileInfo(sample + QStringLiteral("01.kiv")).isFile()) return sample;
    }
    return QString();
}

QString UserFilesFolderFor(const QString& dataFolder)
{
    const QString sample = GetSampleDataFolder();
    if (sample.isEmpty() || QDir::cleanPath(dataFolder) != QDir::cleanPath(sample)) return dataFolder;
    const QString user = UserDataFolder();
    QDir().mkpath(user);
    return user;
}

QString GetUserFilesFolder() { return UserFilesFolderFor(GetDataFolder()); }

QString GetDataFolder()
{
    const QString base = UserDataFolder();
    const QString value = ZuProfile::GetString(kApp, QStringLiteral("DefFolder"), QString()).trimmed();
    if (value.isEmpty()) {
        // A new user of an installed copy sees the sample chart until a
        // data set of their own is in place.
        if (QFileInfo::exists(base + QStringLiteral("01.kiv"))) return base;
        const QString sample = GetSampleDataFolder();
        return sample.isEmpty() ? base : sample;
    }
    if (QDir::isAbsolutePath(value)) return WithSeparator(QDir::cleanPath(value));
    return WithSeparator(QDir::cleanPath(base + value));
}

QString GetInstallationSettingsFile()
{
    // The installation's file beside the program, whichever store the
    // user's own settings went to.
    const QString name = QFileInfo(GetProgramPath()).completeBaseName() + QStringLiteral(".ini");
    QString file = ProgramFiles::FindFile(name);
    const QString current = ZuProfile::GetFileName();
    if (file.isEmpty() && !current.startsWith(u'@')) file = current;
    if (file.isEmpty() || !QFileInfo::exists(file)) return QString();
    return file;
}

QString GetDataSetPassword()
{
    // The installed sample was enciphered with a password of its own,
    // which the settings written with it hold.
    const QString sample = GetSampleDataFolder();
    if (!sample.isEmpty() && GetDataFolder() == sample)
        return ZuProfile::GetString(kApp, QStringLiteral("DataSetPassword"), QString(),
                                    sample + QStringLiteral("kiv2.ini"));
    const QString file = GetInstallationSettingsFile();
    if (file.isEmpty()) return QString();
    return ZuProfile::GetString(kApp, QStringLiteral("DataSetPassword"), QString(), file);
}

AreaRecord ReadAreaRecord(const QemBase& layer)
{
    AreaRecord r;
    r.code = layer.GetKeyPairInt(QStringLiteral("AreaCode"), 0);
    r.name = layer.GetKeyPair(QStringLiteral("AreaName"));
    const QString version = QStringLiteral("1.00"), subVersion = QStringLiteral("1");
    r.version = layer.GetKeyPair(QStringLiteral("Ver"), &version);
    r.subVersion = layer.GetKeyPair(QStringLiteral("SVer"), &subVersion);
    r.permission = layer.GetKeyPair(QStringLiteral("許可1"));
    r.approval = layer.GetKeyPair(QStringLiteral("許可2"));
    return r;
}

void AddAreaRecord(AreaTable& table, const AreaRecord& record)
{
    if (record.code < 1 || record.code > 8) return;
    table.emplace(record.code, record);
}

QString StartupNoticeText(const QemMgr& project, const AreaTable& areas)
{
    QStringList paragraphs;
    QStringList credits;
    for (int i = 0; i <= 99; ++i) {
        const QString text = project.GetKeyPair(QStringLiteral("CREDIT%1").arg(i));
        if (!text.isEmpty()) credits << text;
    }
    if (!credits.isEmpty()) paragraphs << credits.join(u'\n');
    for (const auto& [code, area] : areas) {
        QStringList lines;
        lines << QStringLiteral("%1 (第%2版 %3)").arg(area.name, area.version, area.subVersion);
        if (!area.permission.isEmpty())
            lines << QStringLiteral("　この海図は海上保安庁の許可を得て複製したものです (許可番号 %1)。")
                         .arg(area.permission);
        if (!area.approval.isEmpty())
            lines << QStringLiteral("　この地図は国土地理院長の承認を得て作成したものです (承認番号 %1)。")
                         .arg(area.approval);
        paragraphs << lines.join(u'\n');
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

QString SampleNoticeText()
{
    const QString store = ZuProfile::GetFileName();
    return QStringLiteral(
               "見本の海図 (東京湾・相模湾) を表示しています。見本は航海に使用できません。\n\n"
               "ご自分のデータセット (01.kiv など) は %1 に置くか、設定 [App] DefFolder%2 に"
               "そのフォルダを指定してください。")
        .arg(QDir::toNativeSeparators(UserDataFolder()),
             store.isEmpty() || store.startsWith(u'@') ? QString() : QStringLiteral(" (%1)").arg(store));
}

int LoadSystemDataSet(SystemDataHost& host, AreaTable& areas)
{
    const QString folder = GetDataFolder();
    // Side files that documents name may come from the data folder too.
    QemDocumentPath::SetDataFolders({folder});
    // A busy strip in pane 3 for the whole load (with the wait cursor); the
    // chart's own load reports in a bar, Escape asking before it stops.
    const CWaitProgress busy(3);
    CMainProgress progress;
    progress.Begin(17, 1, -1, -1, -1);
    auto fail = [&](const QString& text) {
        if (host.message) host.message(text, MB_ICONINFORMATION);
        if (host.quit) host.quit();
        return -3;
    };

    auto project = std::make_unique<QemMgr>(1);
    {
        const QString password = GetDataSetPassword();
        project->SetPassword(&password, 0);
        int code = 0;
        if (!project->Load(folder + QStringLiteral("01.kiv"), &code, &progress)) project.reset();
    }
    auto index = std::make_unique<QemMgr>(1);
    {
        int code = 0;
        if (!index->Load(folder + QStringLiteral("Index_map.kiv"), &code, nullptr) &&
            !index->Load(folder + QStringLiteral("Index_map.qem"), &code, nullptr))
            index.reset();
    }
    progress.SetMessage(QString());
    if (host.setStatusText)
        for (int pane = 1; pane <= 4; ++pane) host.setStatusText(pane, QString());

    if (project) {
        PrepareProject(*project);
        QString version;
        if (QemLayer* layer = project->FindLayer(QStringLiteral("索引")))
            version = layer->GetKeyPair(QStringLiteral("SVer"));
        if (version.isEmpty()) version = project->GetKeyPair(QStringLiteral("SVer"));
        if (!version.isEmpty() && host.setVersionText)
            host.setVersionText(CKiv2App::ProgramVersionText() + u'_' + version);
    }
    if (index) PrepareProject(*index);
    if (!project || !index) {
        QString text = QStringLiteral("データを読み出すことができませんでした");
        // No data set at all (an installed program's first start): where
        // one goes, and the setting that names another folder.
        if (!QFileInfo::exists(folder + QStringLiteral("01.kiv"))) {
            const QString store = ZuProfile::GetFileName();
            text += QStringLiteral(
                        "\n\nデータフォルダ %1 に海図データ (01.kiv) がありません。"
                        "データセットをこのフォルダに置くか、設定 [App] DefFolder%2 に"
                        "データセットのフォルダを指定してください。")
                        .arg(QDir::toNativeSeparators(folder), store.isEmpty() || store.startsWith(u'@')
                                                                   ? QString()
                                                                   : QStringLiteral(" (%1)").arg(store));
        }
        return fail(text);
    }
    if (host.setIndexProject) host.setIndexProject(std::move(index));

    if (host.areaLayers) {
        const std::vector<QemBase*> layers = host.areaLayers(*project);
        // The later layer of one code wins: insert from the last.
        for (auto it = layers.rbegin(); it != layers.rend(); ++it)
            if (*it) AddAreaRecord(areas, ReadAreaRecord(**it));
    }

    {
        auto seabed = std::make_unique<RenderParams>();
        int code = 0;
        if (seabed->Load(folder + QStringLiteral("Kaitei.kvd"), &code, nullptr)) {
            seabed->SetPathName(QString());
            if (RenderParams* old = project->FindRenderParamsByTitle(seabed->GetTitle()))
                project->RemoveRenderParams(old->GetId(), 0, 1);
            RenderParams* added = seabed.release();
            if (!project->AddRenderParams(added)) delete added;
        }
    }

    CKiv2Doc* doc = host.openDocument ? host.openDocument() : nullptr;
    if (!doc) return fail(QStringLiteral("データを表示することができませんでした"));

    if (QemDispMode* mode = project->GetDispMode())
        mode->GetParams()->ScaleBar2 = static_cast<uint8_t>(SystemEnvMgr::GetScaleDisp());
    CKiv2View::SetStartupHold(1);
    QemMgr* attached = project.get();
    doc->AttachProject(std::move(project));
    // The tide and tidal-stream stations of the chart's extent, this year.
    doc->LoadTideStations();
    doc->RestoreSettings();
    if (host.message) {
        const QString notice = StartupNoticeText(*attached, areas);
        if (!notice.isEmpty()) host.message(notice, MB_ICONINFORMATION);
    }
    CKiv2View::SetStartupHold(0);
    if (folder == GetSampleDataFolder() && ZuProfile::GetInt(kApp, QStringLiteral("SampleNotice"), 0) == 0) {
        // Once: the sample is no data set to sail by, and where one goes.
        ZuProfile::WriteInt(kApp, QStringLiteral("SampleNotice"), 1);
        if (host.message) host.message(SampleNoticeText(), MB_ICONINFORMATION);
    }
    if (ZuProfile::GetInt(kApp, QStringLiteral("First"), 1) != 0) {
        ZuProfile::WriteInt(kApp, QStringLiteral("First"), 0);
        if (host.postCommand) host.postCommand(42407);
    }
    if (CKiv2View* view = doc->GetView()) view->Redraw(0);
    return 1;
}
