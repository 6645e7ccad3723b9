#pragma once
// Two small dialogs of the document's commands: the choice of another
// route file, and the map scale typed as a denominator or picked from a
// history of ten and six preset values.

#include <QtCore/QString>
#include <vector>

#include "util/ui/zu_dialog_base.h"

class QCheckBox;
class QLineEdit;
class QMenu;
struct DocToolWindows;

class CUserRoutePathDlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1065;
    static constexpr int kCurrent = 2101, kNew = 2102, kBrowse = 2301;

    explicit CUserRoutePathDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnBrowse();

    QString currentPath;
    QString newPath;
};

class CZoomScaleDlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1321;
    static constexpr int kScale = 2101, kPlaceLater = 2601, kHistory = 2302;
    static constexpr int kHistoryLength = 10;
    static constexpr int kPresets[6] = {2500, 5000, 10000, 25000, 50000, 200000};

    explicit CZoomScaleDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // The check box is enabled while the typed scale is a closer one.
    void OnScaleEdit();
    // The history and preset menu (the caller owns it); actions carry the scale.
    QMenu* BuildHistoryMenu();
    void ChooseScale(int scale);

    // The history after a scale was entered (the rule of OK), newest first.
    static std::vector<int> UpdatedHistory(const std::vector<int>& history, double scale);

    double scale = 0;
    int placeLater = 1;
    double currentScale = 0;
    std::vector<int> history;

    QLineEdit* ScaleEdit() const { return edit_; }
    QCheckBox* PlaceLaterBox() const { return check_; }

private:
    QLineEdit* edit_ = nullptr;
    QCheckBox* check_ = nullptr;
};

// The route file and zoom-scale dialogs as the document's commands open them.
void AddRouteFileWindows(DocToolWindows& windows);
