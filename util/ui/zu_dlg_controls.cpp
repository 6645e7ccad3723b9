/*
 * Swaps a dialog's placeholder controls for the program's own and keeps track of them in one list
 * per type. Each Add method first checks that the placeholder exists, then creates the control,
 * puts it in place and lists it only if that worked. The lists hold QPointers, which turn null
 * when a control is deleted elsewhere, for instance by its Qt parent, so the destructor deletes
 * just those still alive.
 */
#include "util/ui/zu_dlg_controls.h"

#include "platform/ui/dialog_item.h"
#include "platform/ui/image_list.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_res_modules.h"

namespace {

template <typename T>
void DeleteAll(std::vector<QPointer<T>>& list)
{
    for (auto& p : list) delete p.data();
    list.clear();
}

// Entries of controls deleted elsewhere stay in the list as null, so its size would count too
// many.
template <typename T>
int Alive(const std::vector<QPointer<T>>& list)
{
    int n = 0;
    for (const auto& p : list) n += p ? 1 : 0;
    return n;
}

}  // namespace

// Returned by reference so that an application can assign it. The constructor reads it once, so a
// change reaches only sets created afterwards.
int& ZuDlgControls::DefaultButtonStyle()
{
    static int style = 8;
    return style;
}

ZuDlgControls::ZuDlgControls()
    : buttonStyle_(ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("DlgButtonStyle"),
                                     DefaultButtonStyle()))
{
    // MenuAlpha asked for the fade only on Windows older than Vista, so the
    // flag stays clear here.
}

ZuDlgControls::~ZuDlgControls()
{
    DeleteAll(shadeButtons_);
    DeleteAll(fileEdits_);
    DeleteAll(dirEdits_);
    DeleteAll(calcEdits_);
    DeleteAll(colorButtons_);
    DeleteAll(staticTexts_);
}

int ZuDlgControls::GetCount() const
{
    return Alive(shadeButtons_) + Alive(fileEdits_) + Alive(dirEdits_) + Alive(calcEdits_) +
           Alive(colorButtons_) + Alive(staticTexts_);
}

// Takes over the new control in every case: it is listed on success and deleted when the
// replacement fails, so callers must not touch their pointer after a null result.
template <typename T>
T* ZuDlgControls::Adopt(std::vector<QPointer<T>>& list, T* control, QWidget* dialog, int id)
{
    if (!ReplaceDlgItem(dialog, id, control)) {
        delete control;
        return nullptr;
    }
    list.push_back(control);
    return control;
}

CShadeButtonST* ZuDlgControls::AddShadeButton(QWidget* dialog, int id, UINT imageId)
{
    if (!GetDlgItem(dialog, id)) return nullptr;
    // Styles 1 to 8 pass through as the effect; any other value, such as 9 or -1, becomes 0.
    const int effect = (buttonStyle_ >= 1 && buttonStyle_ <= 8) ? buttonStyle_ : 0;
    CShadeButtonST* button = Adopt(shadeButtons_, new CShadeButtonST, dialog, id);
    if (!button) return nullptr;
    button->SetFlat(false, true);
    const ZuResModules& res = ZuResModules::Instance();
    // A nonzero top byte selects an image list, and holds the image's index plus one. 0x03000065
    // gives index 2, with the hot images from list 0x65 and the normal ones from 0x66. Smaller
    // nonzero values are plain bitmap ids.
    if (imageId > 0xFFFFFF) {
        const int index = int(imageId >> 24) - 1;
        CImageList hot;
        CImageList normal;
        // Both lists must load and contain the index before an icon is set; otherwise the button
        // is still returned, just without one.
        if (res.LoadImageList(int(imageId & 0xFFFFFF), hot, 16, 0xFF00FF, ZuResModules::kScaleToScreen) &&
            res.LoadImageList(int((imageId + 1) & 0xFFFFFF), normal, 16, 0xFF00FF, 0) &&
            index < hot.GetImageCount() && index < normal.GetImageCount())
            button->SetIcon(QIcon(hot.GetPixmap(index)), QIcon(normal.GetPixmap(index)));
    } else if (imageId != 0) {
        const QImage bitmap = res.LoadBitmap(int(imageId), ZuResModules::kScaleToScreen);
        if (!bitmap.isNull()) button->SetBitmap(bitmap, 0xC0C0C0);
    }
    button->SetShade(effect, 8, 10, 0, 0);
    return button;
}

ZuBrowseFileEdit* ZuDlgControls::AddBrowseFileEdit(QWidget* dialog, int id, const QString& filter,
                                                   const QString& title, BOOL openFlag)
{
    if (!GetDlgItem(dialog, id)) return nullptr;
    auto* edit = new ZuBrowseFileEdit;
    // The edits place themselves through their own Attach rather than Adopt, so a failed one has
    // to be deleted here.
    if (!edit->Attach(id, dialog, filter, title)) {
        delete edit;
        return nullptr;
    }
    edit->openFlag = openFlag ? TRUE : FALSE;
    fileEdits_.push_back(edit);
    return edit;
}

ZuBrowseDirEdit* ZuDlgControls::AddBrowseDirEdit(QWidget* dialog, int id, const QString& title)
{
    if (!GetDlgItem(dialog, id)) return nullptr;
    auto* edit = new ZuBrowseDirEdit;
    if (!edit->Attach(id, dialog, title)) {
        delete edit;
        return nullptr;
    }
    dirEdits_.push_back(edit);
    return edit;
}

ZuCalcEdit* ZuDlgControls::AddCalcEdit(QWidget* dialog, int id, BOOL integerFlag)
{
    if (!GetDlgItem(dialog, id)) return nullptr;
    auto* edit = new ZuCalcEdit;
    if (!edit->Attach(id, dialog, integerFlag)) {
        delete edit;
        return nullptr;
    }
    calcEdits_.push_back(edit);
    return edit;
}

ZuColorButton* ZuDlgControls::AddColorButton(QWidget* dialog, int id, BOOL other, COLORREF automatic)
{
    if (!GetDlgItem(dialog, id)) return nullptr;
    ZuColorButton* button = Adopt(colorButtons_, new ZuColorButton, dialog, id);
    // Adopt has already deleted the button in this case, so there is nothing left to free.
    if (!button) return nullptr;
    button->setText(QString());
    button->EnableOther(other);
    button->EnableAutomatic(automatic);
    return button;
}

ZuStaticText* ZuDlgControls::AddStaticText(QWidget* dialog, int id, double fontScale, COLORREF textColor)
{
    QWidget* old = GetDlgItem(dialog, id);
    if (!old) return nullptr;
    // Read before Adopt puts the label in the placeholder's place; old is not used after that.
    const QString text = GetWidgetText(old);
    ZuStaticText* label = Adopt(staticTexts_, new ZuStaticText, dialog, id);
    if (!label) return nullptr;
    label->SetText(text);
    label->ScaleFont(fontScale);
    label->SetTextColor(textColor);
    return label;
}
