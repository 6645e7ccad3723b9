#pragma once
// The marina list: the marinas, sea stations and the like found in the
// point data of one wide-area slot, with category, name, telephone,
// address, boats kept and remarks. A row click centres the map on the
// facility with a flag mark; a double click opens its guide page.

#include <QtWidgets/QDialog>
#include <functional>
#include <vector>

#include "app/tools/attr_inq_dlg.h"

class CKiv2Doc;
class CKiv2View;
class QemMgr;
class QTableWidget;

class CDatabaseListDlg : public QDialog {
public:
    static inline const QString kSection = QStringLiteral("DatabaseListDlg");
    static inline const QString kTitle = QStringLiteral("マリーナ、海の駅等");
    static constexpr int kFirstCategory = 530, kLastCategory = 550;
    static constexpr int kList = 2501;

    // The project whose slots are listed and the view that is centred, null
    // once their document is no longer the active one.
    struct Target {
        std::function<QemMgr*()> project;
        std::function<CKiv2View*()> view;
    };
    // What is said in place of an empty list.
    static inline const QString kNoneText =
        QStringLiteral("このデータセットにはマリーナ、海の駅等のデータがありません");

    CDatabaseListDlg(Target target, const QString& slotTitle, QWidget* parent = nullptr);
    ~CDatabaseListDlg() override;
    // A new window on the named slot, shown; false when it would list
    // nothing, which a message says instead.
    static bool Open(CKiv2Doc& doc, const QString& slotTitle);
    static CDatabaseListDlg* Show(Target target, const QString& slotTitle, QWidget* parent);

    QTableWidget* List() const { return list_; }
    const std::vector<InqElement>& Rows() const { return rows_; }
    const QStringList& GuidePages() const { return guides_; }
    // Centres the view on the row's facility with the flag mark (nothing
    // for the row already shown).
    void ShowRow(int row);
    void OpenGuidePage(int row);
    // Whether a stored placement lies on the virtual screen.
    static bool PlacementFits(const QRect& stored, const QRect& desktop);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Fill();
    QemMgr* Project() const { return target_.project ? target_.project() : nullptr; }

    Target target_;
    QString slotTitle_;
    QTableWidget* list_ = nullptr;
    std::vector<InqElement> rows_;
    QStringList guides_;
    int lastShown_ = -1;
    bool placed_ = false;
};
