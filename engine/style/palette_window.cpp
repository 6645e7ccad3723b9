#include "engine/style/palette_window.h"

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_log_font.h"
#include "util/core/zu_sys_api.h"

namespace {

constexpr QemField kPaletteWindowFields[] = {
    QemF<&PaletteWindow::Size>("Size", 0),
    QemF<&PaletteWindow::ModeArcPen>("ArcPen", 4),
    QemF<&PaletteWindow::ModePolBrush>("PolBrush", 8),
    QemF<&PaletteWindow::ModePntPat>("PntPat", 12),
    QemF<&PaletteWindow::ModeArcArrow>("ArcArrow", 16),
    QemF<&PaletteWindow::ModeTextBox>("TextBox", 20),
    QemF<&PaletteWindow::ModeReserved>("ModeReserved", 24),
    QemF<&PaletteWindow::Caption>("Caption", 68),
    QemF<&PaletteWindow::Range>("Range", 72),
    QemF<&PaletteWindow::CaptionReserved>("CaptionReserved", 76),
    QemF<&PaletteWindow::Dan>("Dan", 132),
    QemF<&PaletteWindow::Retsu>("Retsu", 136),
    QemF<&PaletteWindow::LayoutMode>("LayoutMode", 140),
    QemF<&PaletteWindow::Font>("Font", 144, kLogFontWRawName),
    QemF<&PaletteWindow::FontColor>("FontColor", 236),
    QemF<&PaletteWindow::StretchText>("StretchText", 240),
    QemF<&PaletteWindow::Title>("Title", 244),
    QemF<&PaletteWindow::Frame>("Frame", 248),
    QemF<&PaletteWindow::PolFrame>("PolFrame", 252),
    QemF<&PaletteWindow::FrameWidth>("FrameWidth", 256),
    QemF<&PaletteWindow::PolFrameWidth>("PolFrameWidth", 264),
    QemF<&PaletteWindow::X>("X", 272),
    QemF<&PaletteWindow::Y>("Y", 276),
    QemF<&PaletteWindow::Width>("Width", 280),
    QemF<&PaletteWindow::Height>("Height", 284),
    QemF<&PaletteWindow::Zoom>("Zoom", 288),
    QemF<&PaletteWindow::NoFrame>("NoFrame", 292),
    QemF<&PaletteWindow::HideNullPen>("HideNullPen", 296),
    QemF<&PaletteWindow::HideNullBrush>("HideNullBrush", 297),
    QemF<&PaletteWindow::HideNullPat>("HideNullPat", 298),
    QemF<&PaletteWindow::HideReserved>("HideReserved", 299),
    QemF<&PaletteWindow::HideDefPen>("HideDefPen", 300),
    QemF<&PaletteWindow::HideDefBrush>("HideDefBrush", 301),
    QemF<&PaletteWindow::HideDefPat>("HideDefPat", 302),
    QemF<&PaletteWindow::Reserved>("Reserved", 303),
};

}  // namespace

constexpr QemLayout<PaletteWindow> kPaletteWindowLayout{"PaletteWindow", PaletteWindow::kSize,
                                                        kPaletteWindowFields};

LOGFONTW StyleDefaultGuiFont()
{
    LOGFONTW font;
    if (ZuSys::GetDefaultGuiFont(font)) return font;
    font = LOGFONTW{};
    font.lfHeight = -12;
    font.lfWeight = 400;
    font.lfCharSet = 1;  // DEFAULT_CHARSET
    const char16_t face[] = u"MS UI Gothic";
    for (size_t i = 0; i + 1 < sizeof(face) / sizeof(face[0]); ++i) font.lfFaceName[i] = face[i];
    return font;
}

PaletteWindow PaletteWindow::Defaults()
{
    PaletteWindow block;
    block.Font = StyleDefaultGuiFont();
    return block;
}

void PaletteWindowToBytes(const PaletteWindow& block, uint8_t (&out)[PaletteWindow::kSize])
{
    QemWrite(kPaletteWindowLayout, block, out);
}

bool PaletteWindowFromBytes(const uint8_t* in, int64_t size, PaletteWindow& block)
{
    if (!in || size < PaletteWindow::kSize || QemBytes::GetI32(in) != PaletteWindow::kSize) return false;
    QemRead(kPaletteWindowLayout, in, block);
    return true;
}
