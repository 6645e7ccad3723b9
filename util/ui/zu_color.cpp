/*
 * Keeps the user's colour lists in the settings and runs the colour dialogs that feed them.
 * ChooseColorDialog picks one of two dialog classes by a setting, and a colour accepted in either
 * goes through AddColorHistory, from where LoadColorLists later offers it in the popup. Both
 * classes wrap a QColorDialog that lives only during DoModal. The equalisation functions at the
 * end just forward to ZuDib.
 */
#include "util/ui/zu_color.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/gdi_color.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_dib_equalize.h"
#include "util/ui/zu_modal.h"

namespace {

const QString kCustom = QStringLiteral("ColorCustom");
const QString kEnv = QStringLiteral("SystemEnvMgr");
// Passed as the default to GetColor to detect an absent key, so a stored 0xFFFFFFFF counts as
// absent too.
constexpr COLORREF kMissing = 0xFFFFFFFF;

int AutoHistory()
{
    // A negative count keeps nothing.
    return std::max(0, ZuProfile::GetInt(kCustom, QStringLiteral("AutoHistory"), 20));
}

// Returns the stored colours newest first. Empty slots are skipped, so the list can be shorter
// than k.
std::vector<COLORREF> ReadHistory(int k)
{
    std::vector<COLORREF> list;
    for (int j = 1; j <= k; ++j) {
        const COLORREF c = ZuProfile::GetColor(kCustom, QStringLiteral("History%1").arg(j), kMissing);
        if (c != kMissing) list.push_back(c);
    }
    return list;
}

QColor ToQt(COLORREF c) { return ColorRefToQColor(c & 0xFFFFFF); }

}  // namespace

int LoadColorLists(QString& title, std::vector<COLORREF>& colors)
{
    title.clear();
    colors.clear();
    for (int n = 1; n <= 1000; ++n) {
        const COLORREF c = ZuProfile::GetColor(kCustom, QStringLiteral("Color%1").arg(n), kMissing);
        if (c == kMissing) {
            // Gaps are tolerated up to Color101; from Color102 on the first missing key ends the
            // scan. Color50 is found without Color49, but Color120 needs Color102 to Color119 as
            // well.
            if (n <= 101) continue;
            break;
        }
        colors.push_back(c);
    }
    // The stored title belongs to the custom colours and is not read when there are none.
    if (!colors.empty()) title = ZuProfile::GetString(kCustom, QStringLiteral("Title"), QString());
    const std::vector<COLORREF> history = ReadHistory(AutoHistory());
    if (!history.empty()) {
        if (!title.isEmpty()) title += QStringLiteral(" と ");
        title += QStringLiteral("最近使ったカラー");
        colors.insert(colors.end(), history.begin(), history.end());
    }
    return colors.empty() ? 0 : 1;
}

void AddColorHistory(COLORREF color)
{
    const int k = AutoHistory();
    std::vector<COLORREF> list = ReadHistory(k);
    // Walks backwards so that an erase does not move the entries still to be checked. With 3, 2, 1
    // stored, adding 2 gives 2, 3, 1.
    for (size_t i = list.size(); i-- > 0;)
        if (list[i] == color) list.erase(list.begin() + qsizetype(i));
    list.insert(list.begin(), color);
    // With k = 0 this drops even the new colour, and the loop below writes nothing.
    if (int(list.size()) > k) list.resize(size_t(k));
    // Slots beyond the list are overwritten too, so no old colour stays behind in them.
    for (int j = 1; j <= k; ++j) {
        const QString key = QStringLiteral("History%1").arg(j);
        if (j <= int(list.size()))
            ZuProfile::WriteColor(kCustom, key, list[size_t(j - 1)]);
        else
            ZuProfile::WriteString(kCustom, key, QString());
    }
}

int ChooseColorDialog(COLORREF defaultColor, COLORREF& color, int page, QWidget* parent)
{
    if (ZuProfile::GetInt(kEnv, QStringLiteral("StdColorDlg"), 0) != 0) {
        ZuColorDlg dialog(defaultColor, ZuColorDlg::kFullOpen | ZuColorDlg::kAnyColor, parent);
        const int result = dialog.DoModal();
        // Saved before the result is looked at, so edits to the custom colours survive a cancel.
        dialog.SaveCustomColors();
        if (result != kIdOk) return 0;
        color = dialog.GetColor();
        AddColorHistory(color);
        return 1;
    }
    ZuBCGPColorDialog dialog(defaultColor, 0, parent);
    // Replaces the page that the constructor read from the settings.
    dialog.pageSelector = page;
    if (dialog.DoModal() != kIdOk) return 0;
    color = dialog.GetColor();
    AddColorHistory(color);
    return 1;
}

// --- the standard dialog ---

ZuColorDlg::ZuColorDlg(COLORREF initial, DWORD flags, QWidget* parent)
    : color_(initial), flags_(flags), parent_(parent)
{
    LoadCustomColors(nullptr);
}

void ZuColorDlg::LoadCustomColors(const COLORREF* colors)
{
    if (colors) {
        std::copy(colors, colors + 16, custom_.begin());
        return;
    }
    uint8_t bytes[64];
    // Any length other than 64 leaves the table as it was. Each colour is four bytes, lowest
    // first: 1, 2, 3, 0 reads as 0x00030201.
    if (ZuProfile::GetBinary(QStringLiteral("ZuColorDlg"), QStringLiteral("CustumColors"), bytes, 64) == 64)
        for (size_t i = 0; i < 16; ++i)
            custom_[i] = COLORREF(bytes[4 * i]) | COLORREF(bytes[4 * i + 1]) << 8 |
                         COLORREF(bytes[4 * i + 2]) << 16 | COLORREF(bytes[4 * i + 3]) << 24;
}

void ZuColorDlg::SaveCustomColors() const
{
    uint8_t bytes[64];
    // Writes the byte order LoadCustomColors expects, independent of the machine's own.
    for (size_t i = 0; i < 16; ++i)
        for (size_t b = 0; b < 4; ++b) bytes[4 * i + b] = uint8_t(custom_[i] >> (8 * b));
    ZuProfile::WriteBinary(QStringLiteral("ZuColorDlg"), QStringLiteral("CustumColors"), bytes, 64);
}

int ZuColorDlg::DoModal()
{
    QColorDialog dialog(ToQt(color_), parent_);
    // Points at a local object, so GetDialog is non-null only while the dialog runs; it must be
    // cleared before returning.
    dialog_ = &dialog;
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // The custom colours are process-wide in Qt: this dialog's go in and come out.
    for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, ToQt(custom_[size_t(i)]));
    const int result = ZuRunModal(&dialog);
    for (int i = 0; i < 16; ++i)
        custom_[size_t(i)] = QColorToColorRef(QColorDialog::customColor(i)) & 0xFFFFFF;
    // On a cancel color_ keeps its earlier value.
    if (result == kIdOk) color_ = QColorToColorRef(dialog.selectedColor()) & 0xFFFFFF;
    dialog_ = nullptr;
    return result;
}

// --- the kit dialog ---

ZuBCGPColorDialog::ZuBCGPColorDialog(COLORREF initial, DWORD /*flags*/, QWidget* parent)
    : color_(initial), parent_(parent)
{
    pageSelector = ZuProfile::GetInt(QStringLiteral("ZuBCGPColorDialog"), QStringLiteral("Page"), 0);
}

void ZuBCGPColorDialog::SetNewColor(COLORREF color)
{
    color_ = color;
    // Without a running dialog the colour just becomes the start colour of the next DoModal.
    if (dialog_) dialog_->setCurrentColor(ToQt(color));
}

int ZuBCGPColorDialog::DoModal()
{
    QColorDialog dialog(ToQt(color_), parent_);
    dialog_ = &dialog;
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // Page 1 shows the colour grid first, page 2 the picker.
    if (pageSelector == 1 || pageSelector == 2) activePage_ = pageSelector - 1;
    const int result = ZuRunModal(&dialog);
    if (result == kIdOk) {
        color_ = QColorToColorRef(dialog.selectedColor()) & 0xFFFFFF;
        ZuProfile::WriteInt(QStringLiteral("ZuBCGPColorDialog"), QStringLiteral("Page"), activePage_);
    }
    dialog_ = nullptr;
    return result;
}

// --- equalisation ---

int EqualizeDib8(void* dib, size_t size) { return ZuDib::EqualizeHistogram(dib, size, 8); }

int EqualizeDib24(void* dib, size_t size) { return ZuDib::EqualizeHistogram(dib, size, 24); }

int EqualizeDib(void* dib, size_t size) { return ZuDib::EqualizeHistogram(dib, size); }
