#pragma once
// The attribute window of the point inquiry: one block of rows per picked
// element (a header with the layer's title, then field name and value),
// link rows for attached files, and a copy of the last element's rows to
// the clipboard from the context menu or Ctrl+C.

#include <QtCore/QMap>
#include <QtGui/QColor>
#include <QtWidgets/QDialog>
#include <QtWidgets/QTableWidget>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QemDb;
class QemLayer;
class QemMgr;

// An element as the inquiry lists it: in a project layer (by id) or in the
// layer of entry `layer` of wide-area slot `slot`.
struct InqElement {
    uint8_t type = 0;  // 1 arc, 2 node, 3 polygon, 4 point
    uint8_t wideArea = 0;
    int32_t slot = 0;
    int32_t layer = 0;
    int32_t record = 0;
    bool operator==(const InqElement&) const = default;
};

// A list whose rows carry their own text and background colours in the
// first two columns (held per row, handed to the items' roles).
class CAttrListCtrl : public QTableWidget {
public:
    explicit CAttrListCtrl(QWidget* parent = nullptr);
    // Appends a row; answers its index.
    int AppendRow(const QString& name, const QString& value);
    void SetRowColours(int row, QColor text, QColor background);
    void ClearColours();
    QColor TextColour(int row, int column) const;
    QColor BackgroundColour(int row, int column) const;
    // Ctrl+C in the list.
    std::function<void()> onCopy;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The columns take 40 % and 59 % of the list's width.
    void resizeEvent(QResizeEvent* event) override;

private:
    QMap<int, QColor> text_[2], background_[2];
};

class CAttrInqDlg : public QDialog {
public:
    static inline const QString kSection = QStringLiteral("QemAttrInq");
    static inline const QString kLinkText = QStringLiteral(" >> ここをクリックして画像を開く <<");
    static inline const QString kCopyText = QStringLiteral("クリップボードへコピー");
    // Colours (0x00BBGGRR) of header rows and of attachment rows.
    static constexpr unsigned kHeaderText = 0x800000, kHeaderBack = 0x80C0FF;
    static constexpr unsigned kLinkTextColour = 0x008000, kLinkBack = 0x40FFFF;

    explicit CAttrInqDlg(QWidget* parent = nullptr);
    ~CAttrInqDlg() override;

    void SetProject(QemMgr* project) { project_ = project; }
    QemMgr* GetProject() const { return project_; }
    void SetElementType(int type) { elementType_ = type; }
    int GetElementType() const { return elementType_; }
    int GetVisibleOnly() const { return visibleOnly_; }

    // Clears the list and lists the element; AddElement lists it below the
    // rows shown. An element whose layer cannot be had is not listed.
    void ShowElement(const InqElement& element, int wideArea);
    void AddElement(const InqElement& element, int wideArea);
    // Clears the list and lists rows of the program's own (an AIS target):
    // a header with the title, then field name and value.
    void ShowRows(const QString& title, const std::vector<std::pair<QString, QString>>& rows);

    CAttrListCtrl* List() const { return list_; }
    const QString& CopyText() const { return copyText_; }
    // Puts the copy text on the clipboard (nothing when it is empty).
    void CopyToClipboard();
    // Opens the attachments of the selected rows of the current listing.
    void OpenSelectedAttachments();
    // Set once the user closed the window (it then deletes itself).
    bool IsClosed() const { return closed_; }

    // Whether a stored placement fits the screen.
    static bool PlacementFits(const QRect& stored, const QSize& screen);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct AttachmentRow {
        int row;
        int32_t db;
        int32_t record;
        int32_t field;
    };
    void ListElement(const InqElement& element, int wideArea, bool clear);
    void Fill(QemLayer* layer, QemDb* db, int32_t record, bool clear);
    void AppendLine(int row);
    void SavePlacement();

    QemMgr* project_ = nullptr;
    CAttrListCtrl* list_ = nullptr;
    int elementType_ = 0;
    int visibleOnly_ = 1;
    InqElement current_;
    int currentWideArea_ = 0;
    QString copyText_;
    std::vector<AttachmentRow> attachments_;
    bool placementApplied_ = false;
    bool closed_ = false;
};

// Every attribute window of the application (top-level widgets).
std::vector<CAttrInqDlg*> FindAttrInqDialogs();
// COLORREF (0x00BBGGRR) as a colour.
QColor FromColorRef(unsigned colour);
