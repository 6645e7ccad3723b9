#pragma once
// The about box ("バージョン情報"): the product and its version in a banner,
// the chart data installed with their versions and numbers, the years of
// the installed tide tables, and a link to the chart publisher's web site.

#include <vector>

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "util/ui/zu_dialog_base.h"

class QListWidget;
class ZuURLLinkButton;

class CAboutDlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1001;
    static constexpr int kPublisherLink = 2301;
    static constexpr int kBannerPlace = 2751;
    static constexpr int kList = 2501;

    // One installed chart data set.
    struct DataSet {
        QString name, version, permission, approval;
        QString reliefVersion;  // empty: no seabed-relief data
    };
    // What the box shows, gathered by the caller from the application.
    struct Facts {
        QString productName;  // empty: the fallback name
        QString versionText;
        bool documentOpen = false;
        std::vector<DataSet> dataSets;  // any order: shown by name
        std::vector<int> tideYears;
    };

    explicit CAboutDlg(Facts facts, QWidget* parent = nullptr);
    ~CAboutDlg() override;

    BOOL OnInitDialog() override;

    // The lines of the list: none without an open document.
    static QStringList ListLines(const Facts& facts);
    // The product name shown: the given one, else the fallback.
    QString ProductName() const;
    // The publisher's address and the link's notice, from the settings.
    static QString PublisherAddress();
    static QString PublisherNotice();

    ZuURLLinkButton* PublisherLink() const { return link_; }
    QListWidget* List() const { return list_; }
    QWidget* Banner() const { return banner_; }
    // Where the banner draws the product name and the version caption, in
    // its own pixels; empty before initialisation.
    QRect BannerTitleRect() const;
    QRect BannerCaptionRect() const;
    // The width every resize keeps (-1 before initialisation).
    int FixedWidth() const { return fixedWidth_; }

private:
    Facts facts_;
    ZuURLLinkButton* link_ = nullptr;
    QListWidget* list_ = nullptr;
    QWidget* banner_ = nullptr;
    int fixedWidth_ = -1;
};

// The about box of the running program, modal over its main window.
void ShowProgramAbout();
