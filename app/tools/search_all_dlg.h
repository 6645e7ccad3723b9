#pragma once
// The data search window: a text looked for in the attribute texts of the
// point elements of the chart's layers and of the wide-area slots, and in
// the quick shapes' memos and texts; the hits are listed with where they
// came from, and the view moves to the ones the user picks. The search
// runs in slices on a zero timer, so the window and the map stay usable;
// stopping, closing or a new search ends it.

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "app/tools/attr_inq_dlg.h"
#include "util/core/zu_types.h"

class CKiv2Doc;
class CKiv2View;
class QemMgr;
class QCheckBox;
class QComboBox;
class QPushButton;
class QTableWidget;
class QemLayer;

class CSearchAllDlg : public QDialog {
public:
    static inline const QString kSection = QStringLiteral("SearchAllDlg");
    static inline const QString kDigitRefused = QStringLiteral("数字から始まる文字列は検索できません");
    static inline const QString kShapeCategory = QStringLiteral("ユーザー図形");
    static constexpr int kHistory = 20;
    static constexpr int kResultLimit = 30000;
    // Non-empty values compared between two looks at the stop request.
    static constexpr int kSlice = 256;
    enum Control {
        kText = 2201,
        kSearch = 2301,
        kShow = 2302,
        kPrevious = 2303,
        kNext = 2304,
        kResults = 2501,
        kNarrow = 2601,
        kClose = 2
    };

    // What the window searches and moves: the document's project and view
    // while that document is the active one (null otherwise).
    struct Target {
        std::function<QemMgr*()> project;
        std::function<CKiv2View*()> view;
        // The scale of the chart the data at a place was compiled for, 0
        // when not known.
        std::function<double(const _FPOINT&)> chartScale;
    };
    // The largest scale a found place is shown at when the chart names none
    // for it (as the index map shows a chosen place): a light has no extent
    // of its own, and the view's minimum scale would show a few metres of
    // water around it.
    static constexpr double kFoundScale = 100000;
    static Target TargetOf(CKiv2Doc& doc);

    explicit CSearchAllDlg(Target target, QWidget* parent = nullptr);
    ~CSearchAllDlg() override;
    // A new window for the document, shown; false without a document.
    static bool Open(CKiv2Doc& doc);

    // The search button: starts a search, or stops the one that runs.
    void OnSearch();
    void ShowPosition();
    void Step(int delta);
    bool IsSearching() const { return searching_; }
    const std::vector<InqElement>& Results() const { return results_; }
    QTableWidget* List() const { return list_; }
    QComboBox* TextBox() const { return text_; }
    // The history as it would be saved with this search text.
    QStringList SavedHistory(const QString& text) const;
    void SaveHistory();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Unit {
        QemLayer* layer = nullptr;  // null: the quick shapes
        uint8_t wide = 0;
        int32_t slot = 0, id = 0;
    };
    void StartPass(const QString& text);
    void RunSlice();
    void FinishPass();
    // One layer's share of the slice; true when the layer is done.
    bool SearchLayer(const Unit& unit, int& budget);
    void SearchShapes();
    void Append(const InqElement& element, const QString& text, const QString& category);
    void UpdateButtons();
    void SetControlsEnabled(bool on);

    QemMgr* Project() const { return target_.project ? target_.project() : nullptr; }

    Target target_;
    QComboBox* text_ = nullptr;
    QPushButton* search_ = nullptr;
    QCheckBox* narrow_ = nullptr;
    QTableWidget* list_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* show_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
    QStringList history_;
    int fixArea_ = 0;
    std::vector<InqElement> results_;
    bool searching_ = false, stop_ = false, narrowing_ = false;
    // The running pass.
    QString pattern_;
    std::vector<Unit> units_;
    size_t unit_ = 0;
    int32_t record_ = 1;
    bool unitReady_ = false;
    std::vector<int32_t> fields_;
    int32_t category_ = -1;
    std::vector<InqElement> earlier_;
    std::set<std::tuple<int, int, int>> resultLayers_;
    // The points listed in this pass by text and place: a light and the
    // aid to navigation at the same place under the same name are one.
    std::set<std::tuple<QString, double, double>> listedPlaces_;
    QTimer slicer_;
};
