#pragma once
// The start-up load of the installed chart data set: the data folder, the
// data-set password of the installation, the main chart project "01.kiv",
// the index-map project, the chart areas, the seabed drawing parameters,
// the attach to the document and the notice shown at every load.

#include <QtCore/QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CKiv2App;
class CKiv2Doc;
class QemBase;
class QemMgr;

// One chart area of the data set (the key pairs of its layer).
struct AreaRecord {
    int code = 0;
    QString name;
    QString version = QStringLiteral("1.00");
    QString subVersion = QStringLiteral("1");
    QString permission;
    QString approval;
};
using AreaTable = std::map<int, AreaRecord>;

// App/DefFolder (relative to the settings file's folder), else the folder
// of the settings file, else the user's data folder ($XDG_DATA_HOME/KIV);
// never the current folder. With no DefFolder and no "01.kiv" there, the
// installed sample. Ends with a separator.
QString GetDataFolder();
// The sample chart installed with the program ("sample/" beside it or in
// <prefix>/share/kiv2), or empty. Ends with a separator.
QString GetSampleDataFolder();
// Where the user's own files (marks, routes, the track, GPS logs) go when
// no setting names a place: the data folder, unless that is the installed
// sample, which nobody may write: the user's folder then (created when
// missing). Ends with a separator.
QString GetUserFilesFolder();
// The same for the files of a given data folder.
QString UserFilesFolderFor(const QString& dataFolder);
// What the first start on the sample says: not for navigation, and where
// the user's own data set goes.
QString SampleNoticeText();
// The installation's settings file beside the program (else the settings
// file in use); empty when there is none.
QString GetInstallationSettingsFile();
// The data-set password: App/DataSetPassword of the installation's settings
// file (not the user's own store); on the installed sample, the one of the
// sample's own "kiv2.ini". Never logged.
QString GetDataSetPassword();

// The areas of the data set's area layers, in the given order of layers
// (the later layer of one code wins); codes 1 to 8 only.
void AddAreaRecord(AreaTable& table, const AreaRecord& record);
AreaRecord ReadAreaRecord(const QemBase& layer);
// The start-up notice: the project's CREDIT0..CREDIT99 texts, then one
// paragraph per area.
QString StartupNoticeText(const QemMgr& project, const AreaTable& areas);

// What the load needs of the program: seams for the message boxes, the
// document and the quit request, so that the load runs in tests.
struct SystemDataHost {
    std::function<void(const QString& text, unsigned type)> message;
    // The document that takes the project ("@ATTACH-KIV"), or null.
    std::function<CKiv2Doc*()> openDocument;
    std::function<void()> quit;
    // The index-map project goes to the application.
    std::function<void(std::unique_ptr<QemMgr>)> setIndexProject;
    std::function<void(const QString&)> setVersionText;
    // Command posted to the main frame on the very first run.
    std::function<void(unsigned id)> postCommand;
    std::function<void(int pane, const QString&)> setStatusText;
    // The layers of the wide-area slot "索引", first to last; none until
    // the wide-area slots join.
    std::function<std::vector<QemBase*>(QemMgr&)> areaLayers;
};

// Loads the data set of the data folder; 1 when attached, -3 after a
// failure (a message was shown and the quit requested).
int LoadSystemDataSet(SystemDataHost& host, AreaTable& areas);
