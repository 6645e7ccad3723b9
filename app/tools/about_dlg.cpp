/*
 * Builds and fills the about box from a set of facts collected beforehand, so the dialog itself
 * never asks the application for them. ShowProgramAbout gathers the facts and runs the box; the
 * constructor hands the base a registered form, and OnInitDialog then fills the link, swaps the
 * placeholder for the painted banner and lists the data. Widgets are found by the ids given in
 * BuildForm, so the two must agree. The profile section that holds the publisher's texts also
 * names the box's stored placement.
 */
#include "app/tools/about_dlg.h"

#include <algorithm>

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/nav/tide_data.h"
#include "app/shell/kiv2_app.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/system_env_mgr.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_dialog_forms.h"
#include "util/ui/zu_url_link_button.h"

namespace {

const QString kSection = QStringLiteral("AboutDlg");
const QString kFallbackName = QStringLiteral("Kiv2");
constexpr UINT kOkImage = 3003;

// The banner across the top: the product name large and heavy, then the
// program's version beside it, on the button face with the program's icon.
class AboutBanner : public QWidget {
    static constexpr int kLeft = 32, kTop = 4, kGap = 16, kIconRoom = 40;

public:
    AboutBanner(QString title, QString caption, QWidget* parent = nullptr)
        : QWidget(parent), title_(std::move(title)), caption_(std::move(caption))
    {
        // The fonts come first: both minimum sizes at the end are measured with them.
        titleFont_ = QApplication::font();
        titleFont_.setPixelSize(28);
        titleFont_.setWeight(QFont::Black);
        captionFont_ = titleFont_;
        captionFont_.setPixelSize(20);
        // The same height that minimumSizeHint works out: 4 above the text and 8 below.
        setMinimumHeight(QFontMetrics(titleFont_).height() + 12);
        setMinimumWidth(minimumSizeHint().width());
    }
    const QString& Title() const { return title_; }
    const QString& Caption() const { return caption_; }
    // Where each text is drawn: the caption follows the title with a gap,
    // never over it.
    QRect TitleRect() const
    {
        const QFontMetrics m(titleFont_);
        return QRect(kLeft, kTop, m.horizontalAdvance(title_), m.height());
    }
    QRect CaptionRect() const
    {
        const QFontMetrics m(captionFont_);
        const QRect title = TitleRect();
        // A title 120 wide covers x 32 to 151, so the caption starts at 151 + 1 + 16 = 168.
        return QRect(title.right() + 1 + kGap, kTop + 1, m.horizontalAdvance(caption_), m.height());
    }
    QSize minimumSizeHint() const override
    {
        // kIconRoom keeps the icon off the caption: at this width the 32 pixel icon, drawn from
        // width() - 36, starts 4 pixels past the caption and ends 4 short of the edge.
        return QSize(CaptionRect().right() + 1 + kIconRoom, TitleRect().bottom() + 1 + kTop * 2);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().button());
        const QIcon icon = QApplication::windowIcon();
        if (!icon.isNull()) icon.paint(&p, QRect(width() - 36, 4, 32, 32));
        p.setPen(palette().buttonText().color());
        p.setFont(titleFont_);
        const QRect title = TitleRect();
        p.drawText(title.left(), title.top() + QFontMetrics(titleFont_).ascent(), title_);
        p.setFont(captionFont_);
        // Both texts stand on one base line.
        const QRect caption = CaptionRect();
        // The baseline comes from the title's ascent, as the smaller caption font has a smaller
        // one; CaptionRect supplies only the x here.
        p.drawText(caption.left(), title.top() + QFontMetrics(titleFont_).ascent(), caption_);
    }

private:
    QString title_, caption_;
    QFont titleFont_, captionFont_;
};

using ZuDialogForms::Tagged;

void BuildForm(QWidget* body)
{
    auto* column = new QVBoxLayout(body);
    // An empty widget that holds the banner's place, since the banner's texts are not known to the
    // form.
    column->addWidget(Tagged(new QWidget, CAboutDlg::kBannerPlace));
    auto* list = Tagged(new QListWidget, CAboutDlg::kList);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setMinimumSize(420, 120);
    // The stretch of 1 gives the list the extra height when the box is made taller.
    column->addWidget(list, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(Tagged(new ZuURLLinkButton, CAboutDlg::kPublisherLink));
    row->addStretch(1);
    // Id 1 is the one that OnInitDialog passes to AddShadeButton.
    auto* ok = Tagged(new QPushButton(QStringLiteral("OK")), 1);
    ok->setDefault(true);
    row->addWidget(ok);
    column->addLayout(row);
}

// Called while the base is being constructed, so the form is registered before the base is given
// its id.
UINT AboutForm() { return ZuDialogForms::Ensure(CAboutDlg::kTemplateId, BuildForm); }

}  // namespace

CAboutDlg::CAboutDlg(Facts facts, QWidget* parent)
    : ZuDialogBase(AboutForm(), parent), facts_(std::move(facts))
{
    setWindowTitle(QStringLiteral("バージョン情報"));
    SetPlacementSection(2, kSection);
    EnableResizeFromSection(kSection);
}

CAboutDlg::~CAboutDlg() = default;

QString CAboutDlg::ProductName() const
{
    return facts_.productName.isEmpty() ? kFallbackName : facts_.productName;
}

QRect CAboutDlg::BannerTitleRect() const
{
    // AboutBanner is private to this file and has no Q_OBJECT, so the header keeps a plain QWidget
    // and the real type is recovered here. Before OnInitDialog banner_ is null, the cast yields
    // null, and the rectangle is empty.
    const auto* banner = dynamic_cast<const AboutBanner*>(banner_);
    return banner ? banner->TitleRect() : QRect();
}

QRect CAboutDlg::BannerCaptionRect() const
{
    const auto* banner = dynamic_cast<const AboutBanner*>(banner_);
    return banner ? banner->CaptionRect() : QRect();
}

QString CAboutDlg::PublisherAddress()
{
    // The address after the key is the default that is used when the profile has none.
    return ZuProfile::GetString(kSection, QStringLiteral("PublisherUrl"),
                                QStringLiteral("https://www1.kaiho.mlit.go.jp/"));
}

QString CAboutDlg::PublisherNotice()
{
    return ZuProfile::GetString(kSection, QStringLiteral("PublisherNotice"),
                                QStringLiteral("海図の発行元: 海上保安庁 海洋情報部"));
}

QStringList CAboutDlg::ListLines(const Facts& facts)
{
    QStringList lines;
    if (!facts.documentOpen) return lines;
    lines << QStringLiteral("PCインストールデータ");
    // A copy, as the caller's facts are const and stay in their own order.
    std::vector<DataSet> sets = facts.dataSets;
    // Stable, so sets of the same name keep the order they were given in. Names compare by
    // character code, not by reading.
    std::stable_sort(sets.begin(), sets.end(),
                     [](const DataSet& a, const DataSet& b) { return a.name < b.name; });
    for (const DataSet& s : sets) {
        // The four texts go in with one arg call, so a percent sign followed by a digit inside a
        // name is not taken for a placeholder. An empty approval leaves its leading space behind.
        QString line = QStringLiteral("%1 Ver.%2 %3 %4").arg(s.name, s.version, s.permission, s.approval);
        if (!s.reliefVersion.isEmpty()) line += QStringLiteral(" 海底地形Ver.") + s.reliefVersion;
        lines << line;
    }
    // The years keep the order they came in and show two digits, zero-filled: 2009 becomes 09 and
    // 2026 becomes 26.
    for (const int year : facts.tideYears)
        lines << QStringLiteral("潮位・月出没・日出没データ %1年").arg(year % 100, 2, 10, QLatin1Char('0'));
    return lines;
}

BOOL CAboutDlg::OnInitDialog()
{
    if (!ZuDialogBase::OnInitDialog()) return FALSE;
    AddShadeButton(1, kOkImage);

    link_ = Body()->findChild<ZuURLLinkButton*>();
    if (link_) {
        link_->setText(PublisherNotice());
        link_->SetURL(PublisherAddress());
        // Measured after the text is set, as the size depends on it.
        link_->SizeToContent();
    }

    // The banner takes the place of its placeholder along the top.
    if (QWidget* place = GetDlgItem(Body(), kBannerPlace)) {
        // The body owns the banner whether or not its form is laid out.
        auto* banner =
            new AboutBanner(ProductName(), QStringLiteral("表示プログラム  ") + facts_.versionText, Body());
        QLayout* layout = Body()->layout();
        // The placeholder's layout item is ours to delete.
        if (QLayoutItem* item = layout ? layout->replaceWidget(place, banner) : nullptr) {
            delete item;
        } else {
            // With no layout to place it, the banner takes the placeholder's position, though its
            // own minimum size still holds.
            banner->setGeometry(place->geometry());
            banner->show();
        }
        // deleteLater waits for the event loop, so the placeholder is hidden at once and cannot
        // show through in the meantime.
        place->hide();
        place->deleteLater();
        banner_ = banner;
    }

    list_ = qobject_cast<QListWidget*>(GetDlgItem(Body(), kList));
    if (list_) list_->addItems(ListLines(facts_));

    // Must follow the link, banner and list, whose sizes decide the width that is frozen next.
    adjustSize();
    // Only the height follows the user's drag.
    fixedWidth_ = width();
    // At 400 or less the width stays free, and FixedWidth merely reports what it was.
    if (fixedWidth_ > 400) setFixedWidth(fixedWidth_);
    return TRUE;
}

void ShowProgramAbout()
{
    CKiv2App* app = GetKiv2App();
    CAboutDlg::Facts facts;
    facts.productName = GetProductName();
    // Without an application the name lookup and the tide years still run, but documentOpen stays
    // false, so the list is empty and the box has no parent.
    if (app) {
        facts.versionText = app->GetVersionText();
        facts.documentOpen = app->GetActiveDocument() != nullptr;
        // The areas come in the order of their container; ListLines sorts them by name. The relief
        // version is left empty, so no relief text follows.
        for (const auto& [code, area] : app->GetAreas())
            facts.dataSets.push_back({area.name, area.version, area.permission, area.approval, QString()});
    }
    ListTideYears(facts.tideYears);
    CAboutDlg dlg(std::move(facts), app ? app->GetMainFrame() : nullptr);
    // Returns only when the box is closed, which is why dlg can live on the stack.
    dlg.DoModal();
}
