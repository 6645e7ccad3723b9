/*
 * Stores and restores the palette window block through field tables that pair a member with its
 * byte offset. The current table serves both writing and reading; a second one only reads the
 * 520-byte form. An old block goes through ConvertPaletteWindow520, which writes current bytes,
 * and PaletteWindowFromBytes can then load them. The leading size field links the two steps: a bad
 * old size becomes 0, which the loader refuses.
 */
#include "engine/style/palette_window.h"

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_log_font.h"
#include "util/core/zu_str_codepage.h"
#include "util/core/zu_sys_api.h"

namespace {

// Offsets are positions in the stored bytes and must not move, or saved blocks would be misread.
// Neighbours show the sizes: Font at 144 takes 92 bytes up to FontColor at 236, and Reserved at
// 303 with 249 bytes ends at 552.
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

// The older block: the same fields up to the font, then each run 32 bytes
// earlier (the font was a LOGFONTA); it had no polygon frame width and no
// spare hide byte.
constexpr QemField kPaletteWindow520Fields[] = {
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
    QemF<&PaletteWindow::FontColor>("FontColor", 204),
    QemF<&PaletteWindow::StretchText>("StretchText", 208),
    QemF<&PaletteWindow::Title>("Title", 212),
    QemF<&PaletteWindow::Frame>("Frame", 216),
    QemF<&PaletteWindow::PolFrame>("PolFrame", 220),
    QemF<&PaletteWindow::FrameWidth>("FrameWidth", 224),
    QemF<&PaletteWindow::X>("X", 240),
    QemF<&PaletteWindow::Y>("Y", 244),
    QemF<&PaletteWindow::Width>("Width", 248),
    QemF<&PaletteWindow::Height>("Height", 252),
    QemF<&PaletteWindow::Zoom>("Zoom", 256),
    QemF<&PaletteWindow::NoFrame>("NoFrame", 260),
    QemF<&PaletteWindow::HideNullPen>("HideNullPen", 264),
    QemF<&PaletteWindow::HideNullBrush>("HideNullBrush", 265),
    QemF<&PaletteWindow::HideNullPat>("HideNullPat", 266),
    QemF<&PaletteWindow::HideDefPen>("HideDefPen", 268),
    QemF<&PaletteWindow::HideDefBrush>("HideDefBrush", 269),
    QemF<&PaletteWindow::HideDefPat>("HideDefPat", 270),
};
// The font starts where it does in the current block, but a LOGFONTA takes 60 bytes, so FontColor
// follows at 144 + 60 = 204 instead of 236.
constexpr int kFont520At = 144;

}  // namespace

// The extern declaration in the header gives this constexpr object external linkage; without it
// the name would be private to this file.
constexpr QemLayout<PaletteWindow> kPaletteWindowLayout{"PaletteWindow", PaletteWindow::kSize,
                                                        kPaletteWindowFields};
constexpr QemLayout<PaletteWindow> kPaletteWindow520Layout{"PaletteWindow520", kPaletteWindow520Size,
                                                           kPaletteWindow520Fields};

// Falls back to a fixed font when the system call reports failure, so callers get a filled
// LOGFONTW either way.
LOGFONTW StyleDefaultGuiFont()
{
    LOGFONTW font;
    if (ZuSys::GetDefaultGuiFont(font)) return font;
    // Clears whatever the failed call left; the zeros also terminate the face name copied below.
    font = LOGFONTW{};
    // A negative height asks for character height, not cell height.
    font.lfHeight = -12;
    font.lfWeight = 400;
    font.lfCharSet = 1;  // DEFAULT_CHARSET
    const char16_t face[] = u"MS UI Gothic";
    // Copies the 12 letters and leaves out the terminator, which the cleared array already
    // supplies.
    for (size_t i = 0; i + 1 < sizeof(face) / sizeof(face[0]); ++i) font.lfFaceName[i] = face[i];
    return font;
}

// Font is the one member without an initialiser in the struct, so it is filled here. Code that
// declares a plain PaletteWindow must set Font itself.
PaletteWindow PaletteWindow::Defaults()
{
    PaletteWindow block;
    block.Font = StyleDefaultGuiFont();
    return block;
}

// The array reference fixes the output at 552 bytes at compile time. Size is written as it stands,
// so a block holding another value there yields bytes that PaletteWindowFromBytes refuses.
void PaletteWindowToBytes(const PaletteWindow& block, uint8_t (&out)[PaletteWindow::kSize])
{
    QemWrite(kPaletteWindowLayout, block, out);
}

bool PaletteWindowFromBytes(const uint8_t* in, int64_t size, PaletteWindow& block)
{
    // The length test comes before the first int32 is read. Input longer than 552 bytes is
    // accepted if that int32 matches.
    if (!in || size < PaletteWindow::kSize || QemBytes::GetI32(in) != PaletteWindow::kSize) return false;
    QemRead(kPaletteWindowLayout, in, block);
    return true;
}

// No length is passed, so the caller must supply a whole old block.
void ConvertPaletteWindow520(const uint8_t* in, uint8_t (&out)[PaletteWindow::kSize])
{
    PaletteWindow block;
    // Runs before the old values are read, so that members the old table doesn't list, such as
    // PolFrameWidth, still have a value.
    QemDefaults(kPaletteWindowLayout, block);
    QemRead(kPaletteWindow520Layout, in, block);
    // The old table leaves Size out, so it is set by hand: 520 becomes 552, anything else 0.
    block.Size = QemBytes::GetI32(in) == kPaletteWindow520Size ? PaletteWindow::kSize : 0;
    LOGFONTA font;
    // The font can't go through the field table because its stored form is narrower; it is read as
    // a LOGFONTA and then widened.
    QemRead(kLogFontA, in + kFont520At, font);
    LogFontAToW(&font, &block.Font);
    QemWrite(kPaletteWindowLayout, block, out);
}
