#pragma once
// The user-mark dialogs: CUserMarkDlg edits one mark (or confirms its
// deletion), CUserPointSetupDlg lists all marks of a copy of the store
// with their symbols, shows, hides, deletes and centres them, opens the
// mark dialog for one of them and imports and exports mark files.

#include <QtWidgets/QListWidget>
#include <QtWidgets/QStyledItemDelegate>
#include <functional>
#include <vector>

#include "app/nav/user_marks.h"
#include "util/ui/zu_dialog_base.h"

class CKiv2Doc;
class CRenderPatComboBox;
class QComboBox;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class RenderParams;

// The symbols of the marks of a document (null without one).
RenderParams* UserMarkSymbolTable(CKiv2Doc* doc);

class CUserMarkDlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1049;
    enum Control {
        kName = 2101,
        kTel = 2102,
        kMemo = 2103,
        kPosition = 2104,
        kSymbol = 2201,
        kOil = 2202,
        kWater = 2203,
        kShower = 2204,
        kDust = 2205,
        kDanger = 2601,
    };
    static constexpr int kSymbolFieldHeight = 40;

    explicit CUserMarkDlg(RenderParams* table, QWidget* parent = nullptr);

    // The mark edited: filled before the run, read after OK.
    UserMark mark;
    // Set: the dialog asks whether the mark may be deleted.
    int32_t deleteConfirm = 0;

    // The box that tells of a position text that does not read (tests replace it).
    std::function<int(const QString& text, unsigned type)> messageBox;

    BOOL OnInitDialog() override;
    void OnOK() override;
    RenderParams* GetRenderParams() const { return table_; }
    CRenderPatComboBox* SymbolBox() const { return symbol_; }

private:
    RenderParams* table_;
    CRenderPatComboBox* symbol_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* tel_ = nullptr;
    QLineEdit* position_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QComboBox* facilities_[4] = {};
    QCheckBox* danger_ = nullptr;
};

// The mark list of the manager: one item per listed mark (its data the
// mark's index), drawn with the mark's symbol and name.
class UPointListCtrl : public QListWidget {
    Q_OBJECT
public:
    // The symbol box's width in pixels.
    static constexpr int kSymbolBox = 40;
    // Hatch of a hidden mark and the bevel's shadow (0x00BBGGRR).
    static constexpr uint32_t kGrey = 0x808080;
    // The name of a selected mark (0x00BBGGRR).
    static constexpr uint32_t kSelectedText = 0xFF0000;

    explicit UPointListCtrl(QWidget* parent = nullptr);
    void SetMarks(const std::vector<UserMark>* marks, RenderParams* table)
    {
        marks_ = marks;
        table_ = table;
    }
    // Twice the text height of the list's font.
    int ItemHeight() const;
    // The item of a row (item id -1: only the face and the bevel).
    QImage DrawItem(int row, QSize size, bool selected) const;
    // The mark indices of the selected items, in list order.
    std::vector<int> SelectedMarks() const;
    int MarkAt(int row) const;

private:
    const std::vector<UserMark>* marks_ = nullptr;
    RenderParams* table_ = nullptr;
};

class CUserPointSetupDlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1032;
    enum Control {
        kList = 2501,
        kImport = 2301,
        kQuery = 2302,
        kDelete = 2303,
        kShow = 2304,
        kHide = 2305,
        kCentre = 2306,
        kExport = 2307,
    };
    enum Command { kImportAdd = 30001, kImportReplace = 30002, kExportSelected = 30003, kExportAll = 30004 };
    static inline const QString kFilter = QStringLiteral("ユーザーマークファイル(*.uxml)|*.uxml||");

    // doc: where 2306 centres and flags a mark (may be null).
    CUserPointSetupDlg(RenderParams* table, CKiv2Doc* doc, QWidget* parent = nullptr);

    // A copy of the document's marks, taken back after OK.
    std::vector<UserMark> marks;

    BOOL OnInitDialog() override;
    UPointListCtrl* List() const { return list_; }
    void UpdateButtons();
    // The buttons' and the menus' commands.
    void OnCommand(int id);

    // What the commands ask of the user, replaceable for tests: the
    // message box (its answer), the open and save prompts (a path, empty
    // when cancelled), and the mark dialog's run (1 OK).
    std::function<int(const QString& text, unsigned type)> messageBox;
    std::function<QString(bool open)> promptPath;
    std::function<int(CUserMarkDlg& dialog)> runMarkDialog;
    // The popup of a button: the chosen command, 0 none.
    std::function<int(int button, const std::vector<std::pair<int, bool>>& items)> runMenu;

private:
    void Import(bool replace);
    void Export(bool selectedOnly);
    void AddItem(int markIndex);

    RenderParams* table_;
    CKiv2Doc* doc_;
    UPointListCtrl* list_ = nullptr;
};
