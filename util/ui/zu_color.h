#pragma once
// Colour choice: the user's custom colours and the recent-colour history in
// the settings (section ColorCustom), the colour dialog chosen by the
// setting SystemEnvMgr/StdColorDlg (both on Qt's colour dialog: the
// standard one with its 16 custom colours kept under ZuColorDlg/
// CustumColors, the kit one remembering its page), and the colour
// conversions and histogram equalisation that other subsystems call.

#include <array>
#include <vector>

#include <QtCore/QString>
#include <QtWidgets/QColorDialog>

#include "platform/core/value_types.h"
#include "util/gfx/zu_hsv.h"

class QWidget;

// The popup's section of custom and recent colours: its title and colours;
// 1 when there is any colour.
int LoadColorLists(QString& title, std::vector<COLORREF>& colors);
// Records a chosen colour first in the history (AutoHistory entries kept).
void AddColorHistory(COLORREF color);
// 1 and the chosen colour, or 0 when cancelled.
int ChooseColorDialog(COLORREF defaultColor, COLORREF& color, int page, QWidget* parent = nullptr);

// The standard colour dialog with its 16 custom colours.
class ZuColorDlg {
public:
    static constexpr std::array<COLORREF, 16> kInitialColors = {
        0x000000, 0xFF0000, 0x0000FF, 0xFF00FF, 0x00FF00, 0xFFFF00, 0x00FFFF, 0xFFFFFF,
        0x808080, 0x800000, 0x000080, 0x800080, 0x008000, 0x808000, 0x008080, 0xC0C0C0};
    static constexpr DWORD kFullOpen = 0x2;
    static constexpr DWORD kAnyColor = 0x100;

    ZuColorDlg(COLORREF initial = 0, DWORD flags = 0, QWidget* parent = nullptr);
    virtual ~ZuColorDlg() = default;

    // From the given 16 colours, or (none) from the stored setting over the
    // initial table.
    void LoadCustomColors(const COLORREF* colors = nullptr);
    void SaveCustomColors() const;
    // 1 (IDOK) or 2; the custom colours come back from the dialog either way.
    int DoModal();
    COLORREF GetColor() const { return color_; }
    std::array<COLORREF, 16>& CustomColors() { return custom_; }
    QColorDialog* GetDialog() const { return dialog_; }

private:
    COLORREF color_;
    DWORD flags_;
    QWidget* parent_;
    std::array<COLORREF, 16> custom_ = kInitialColors;
    QColorDialog* dialog_ = nullptr;
};

// The kit's colour dialog: a page selector (1 the first page, the colour
// grid; 2 the second, the custom colour picker) and the active page
// (0-based) stored at OK under ZuBCGPColorDialog/Page.
class ZuBCGPColorDialog {
public:
    ZuBCGPColorDialog(COLORREF initial = 0, DWORD flags = 0, QWidget* parent = nullptr);
    virtual ~ZuBCGPColorDialog() = default;

    virtual void SetNewColor(COLORREF color);
    int DoModal();
    COLORREF GetColor() const { return color_; }
    int pageSelector = 0;
    // The page shown (0 the grid, 1 the picker) while the dialog runs.
    int GetActivePage() const { return activePage_; }
    void SetActivePage(int page) { activePage_ = page; }
    QColorDialog* GetDialog() const { return dialog_; }

private:
    COLORREF color_;
    QWidget* parent_;
    int activePage_ = 0;
    QColorDialog* dialog_ = nullptr;
};

// Histogram equalisation of a packed DIB (40-byte header, 8 or 24 bits per
// pixel) in place; 1 when done, 0 for another kind or a short block.
int EqualizeDib(void* dib, size_t size);
int EqualizeDib8(void* dib, size_t size);
int EqualizeDib24(void* dib, size_t size);
