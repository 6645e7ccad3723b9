#pragma once
// The program's controls of one dialog or settings page, created on
// request in the place of the form's placeholders and owned by the set:
// shaded buttons, file and folder edits, calculator edits, colour buttons
// and large static texts. The set also holds the dialogs' button style
// (SystemEnvMgr/DlgButtonStyle) and the fade flag (never set: the fade only
// ran on Windows older than Vista).

#include <vector>

#include <QtCore/QPointer>
#include <QtCore/QString>

#include "platform/core/value_types.h"
#include "platform/ui/shade_button.h"
#include "util/ui/zu_color_button.h"
#include "util/ui/zu_edits.h"
#include "util/ui/zu_static_text.h"

class ZuDlgControls {
public:
    ZuDlgControls();
    ~ZuDlgControls();
    ZuDlgControls(const ZuDlgControls&) = delete;
    ZuDlgControls& operator=(const ZuDlgControls&) = delete;

    // The library's default button style (8 unless the application says).
    static int& DefaultButtonStyle();

    // Each returns null, creating nothing, when the dialog has no control
    // with the id.
    CShadeButtonST* AddShadeButton(QWidget* dialog, int id, UINT imageId);
    ZuBrowseFileEdit* AddBrowseFileEdit(QWidget* dialog, int id, const QString& filter, const QString& title,
                                        BOOL openFlag);
    ZuBrowseDirEdit* AddBrowseDirEdit(QWidget* dialog, int id, const QString& title);
    ZuCalcEdit* AddCalcEdit(QWidget* dialog, int id, BOOL integerFlag);
    ZuColorButton* AddColorButton(QWidget* dialog, int id, BOOL other, COLORREF automatic);
    ZuStaticText* AddStaticText(QWidget* dialog, int id, double fontScale, COLORREF textColor);
    BOOL IsFadeEnabled() const { return fade_ ? TRUE : FALSE; }
    int GetButtonStyle() const { return buttonStyle_; }
    // How many controls the set still owns.
    int GetCount() const;

private:
    template <typename T>
    T* Adopt(std::vector<QPointer<T>>& list, T* control, QWidget* dialog, int id);

    int buttonStyle_;
    const bool fade_ = false;
    std::vector<QPointer<CShadeButtonST>> shadeButtons_;
    std::vector<QPointer<ZuBrowseFileEdit>> fileEdits_;
    std::vector<QPointer<ZuBrowseDirEdit>> dirEdits_;
    std::vector<QPointer<ZuCalcEdit>> calcEdits_;
    std::vector<QPointer<ZuColorButton>> colorButtons_;
    std::vector<QPointer<ZuStaticText>> staticTexts_;
};
