/*
 * Supplies the numeric codes and small value records that pens, brushes, bitmaps, regions, text
 * and device queries are described with. It holds no state, and its one function, MAKEROP4, packs
 * two raster codes into one. Some groups are plain enumerations to compare by equality; others are
 * flag words whose fields can be several bits wide and must be masked out before comparing. Many
 * defaults are zero, so a bit test cannot detect them. The object structs build on these values:
 * PenObj starts as PS_SOLID, and its Kind() cuts the line kind out of the style word with
 * PS_STYLE_MASK.
 */
#pragma once
// Constants and plain records of the device-context layer. Values are the
// numbers the system's stored data and callers use, so they stay exact.

#include <cstdint>

#include "platform/core/value_types.h"

// ---- background, fill, stretch, graphics and map modes ----
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Polygon fill rules. Where a figure winds twice round a point in the same direction, ALTERNATE
// leaves it unfilled (even crossings) and WINDING fills it (non-zero count).
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
// An alias, so a switch cannot have a case for both names.
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;

constexpr int GM_COMPATIBLE = 1;
constexpr int GM_ADVANCED = 2;

// In MM_TEXT y grows downwards; in the fixed metric, English and twips modes it grows upwards, so
// heights change sign between them.
constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

constexpr int AD_COUNTERCLOCKWISE = 1;
constexpr int AD_CLOCKWISE = 2;

constexpr int MWT_IDENTITY = 1;
// Transforms do not commute, so the side matters: with row vectors, a left multiply applies the
// new matrix before the current one, a right multiply after it.
constexpr int MWT_LEFTMULTIPLY = 2;
constexpr int MWT_RIGHTMULTIPLY = 3;

// ---- binary raster operations (pen and brush on the destination) ----
constexpr int R2_BLACK = 1;
// Each code is a truth table plus one, indexed by pen (2) and destination (1). R2_COPYPEN: 13 - 1
// = 12 = 1100b, set exactly where the pen bit is 1; R2_XORPEN: 7 - 1 = 0110b.
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

// ---- ternary raster operations: bits 16-23 are the truth table over
// pattern (bit value 4 of the index), source (2) and destination (1) ----
constexpr DWORD SRCCOPY = 0x00CC0020;
// The table bytes combine like the operands themselves, with pattern F0, source CC and destination
// AA: CC | AA = EE here, CC & AA = 88 for SRCAND, CC ^ AA = 66 for SRCINVERT.
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
// Three operands: pattern, inverted source and destination ORed, F0 | 33 | AA = FB.
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
// Keeps the destination (used as the background half of MaskBlt).
constexpr DWORD DSTCOPY = 0x00AA0029;
// A flag outside the truth-table byte. It shares bit 31 with the background code that MAKEROP4
// stores, so in a packed value that bit is ambiguous.
constexpr DWORD NOMIRRORBITMAP = 0x80000000;
// Moves the background's table byte to bits 24-31 and drops its low bits; `fore` goes in unmasked,
// so anything in its top byte would mix with the background code. MAKEROP4(SRCCOPY, DSTCOPY) gives
// 0xAACC0020: copy where the mask is 1, keep the destination where it is 0.
constexpr DWORD MAKEROP4(DWORD fore, DWORD back) { return ((back << 8) & 0xFF000000u) | fore; }

// ---- pens ----
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;
constexpr int PS_USERSTYLE = 7;
constexpr int PS_ALTERNATE = 8;
// The style word packs four fields. PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_DASH is 0x00010201; masking
// with 0xF leaves 1, PS_DASH.
constexpr int PS_STYLE_MASK = 0x0000000F;
// Zero, as are PS_JOIN_ROUND and PS_COSMETIC: mask the field and compare, since `style &
// PS_ENDCAP_ROUND` is never true.
constexpr int PS_ENDCAP_ROUND = 0x00000000;
constexpr int PS_ENDCAP_SQUARE = 0x00000100;
constexpr int PS_ENDCAP_FLAT = 0x00000200;
constexpr int PS_ENDCAP_MASK = 0x00000F00;
constexpr int PS_JOIN_ROUND = 0x00000000;
constexpr int PS_JOIN_BEVEL = 0x00001000;
constexpr int PS_JOIN_MITER = 0x00002000;
constexpr int PS_JOIN_MASK = 0x0000F000;
constexpr int PS_COSMETIC = 0x00000000;
constexpr int PS_GEOMETRIC = 0x00010000;
constexpr int PS_TYPE_MASK = 0x000F0000;

// ---- brushes ----
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;
constexpr UINT BS_DIBPATTERN = 5;
constexpr UINT BS_DIBPATTERNPT = 6;

constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;

constexpr UINT DIB_RGB_COLORS = 0;
// The colour table then holds 16-bit palette indexes instead of RGBQUADs, which changes its size
// and so where a packed DIB's pixels begin.
constexpr UINT DIB_PAL_COLORS = 1;

// ---- stock objects ----
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
// The numbering skips 9, so the stock indexes are not a contiguous range.
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int DEFAULT_PALETTE = 15;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int DC_BRUSH = 18;
constexpr int DC_PEN = 19;

// ---- fonts ----
constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_NORMAL = 400;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_HEAVY = 900;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE CLEARTYPE_QUALITY = 5;
constexpr BYTE DEFAULT_PITCH = 0;
// Pitch sits in the low bits and family in the high four, so the two are ORed: FIXED_PITCH |
// FF_MODERN is 0x31.
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;
// In TEXTMETRICW::tmPitchAndFamily this bit is set for a *variable* pitch.
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;

// ---- text alignment and output ----
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
// Contains the TA_RIGHT bit (6 = 4 + 2), just as TA_BASELINE (24) contains TA_BOTTOM (8). Mask
// with TA_CENTER or TA_BASELINE and compare, or centred text passes for right-aligned.
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT TA_RTLREADING = 256;

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

constexpr UINT DT_TOP = 0x00000000;
constexpr UINT DT_LEFT = 0x00000000;
constexpr UINT DT_CENTER = 0x00000001;
constexpr UINT DT_RIGHT = 0x00000002;
// Vertical centring and DT_BOTTOM take effect only together with DT_SINGLELINE.
constexpr UINT DT_VCENTER = 0x00000004;
constexpr UINT DT_BOTTOM = 0x00000008;
constexpr UINT DT_WORDBREAK = 0x00000010;
constexpr UINT DT_SINGLELINE = 0x00000020;
constexpr UINT DT_EXPANDTABS = 0x00000040;
// In the system's text call this turns bits 8-15 into the tab width, the same bits that DT_NOCLIP,
// DT_CALCRECT and DT_NOPREFIX occupy.
constexpr UINT DT_TABSTOP = 0x00000080;
constexpr UINT DT_NOCLIP = 0x00000100;
constexpr UINT DT_EXTERNALLEADING = 0x00000200;
constexpr UINT DT_CALCRECT = 0x00000400;
constexpr UINT DT_NOPREFIX = 0x00000800;
constexpr UINT DT_EDITCONTROL = 0x00002000;
constexpr UINT DT_END_ELLIPSIS = 0x00008000;
constexpr UINT DT_NOFULLWIDTHCHARBREAK = 0x00080000;
constexpr UINT DT_HIDEPREFIX = 0x00100000;

// Cannot collide with an RGB colour, whose top byte is zero.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr int GDI_ERROR = -1;

// ---- regions and clipping ----
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
// Takes the first source region alone; the second plays no part.
constexpr int RGN_COPY = 5;
constexpr int RGN_ERROR = 0;  // = ERROR
// Nonzero, so an empty result still counts as success; only RGN_ERROR tests false.
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// ---- path point types ----
constexpr BYTE PT_CLOSEFIGURE = 0x01;
// PT_CLOSEFIGURE may be ORed onto a line or curve point: 0x03 is a line that also closes its
// figure. Strip that bit before comparing types.
constexpr BYTE PT_LINETO = 0x02;
constexpr BYTE PT_BEZIERTO = 0x04;
// Equals PT_LINETO | PT_BEZIERTO, so testing single bits would take a move for a line or a curve.
constexpr BYTE PT_MOVETO = 0x06;

// ---- alpha blending ----
constexpr BYTE AC_SRC_OVER = 0x00;
// Per-pixel alpha, with the source's colour channels already multiplied by it.
constexpr BYTE AC_SRC_ALPHA = 0x01;

// ---- device capabilities ----
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int COLORRES = 108;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;
constexpr int SHADEBLENDCAPS = 120;
// A value returned for TECHNOLOGY, unrelated to the DT_ text flags despite the shared prefix.
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;
// RC_ values are bits of the RASTERCAPS answer, not indexes to query.
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_BITMAP64 = 0x0008;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;
constexpr int SB_CONST_ALPHA = 0x01;
constexpr int SB_PIXEL_ALPHA = 0x02;

// ---- records ----

// World transform: x' = x·eM11 + y·eM21 + eDx, y' = x·eM12 + y·eM22 + eDy.
struct XFORM {
    // Defaults to the identity. With eM11 = 2 and eDx = 10, x = 5 maps to 20.
    float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
};

struct LOGBRUSH {
    UINT lbStyle = BS_SOLID;
    COLORREF lbColor = 0;
    // Hatch index for BS_HATCHED; for BS_DIBPATTERNPT a pointer to a packed DIB.
    uintptr_t lbHatch = 0;
};

struct LOGPEN {
    UINT lopnStyle = PS_SOLID;
    POINT lopnWidth;  // only x is used
    COLORREF lopnColor = 0;
};

// Height is ascent plus descent. Internal leading lies inside that height, external leading is
// extra space between lines.
struct TEXTMETRICW {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    LONG tmOverhang = 0;
    LONG tmDigitizedAspectX = 96;
    LONG tmDigitizedAspectY = 96;
    WCHAR tmFirstChar = 0x20;
    WCHAR tmLastChar = 0xFFFC;
    WCHAR tmDefaultChar = 0x30FB;
    WCHAR tmBreakChar = 0x20;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmPitchAndFamily = 0;
    BYTE tmCharSet = 0;
};

struct BLENDFUNCTION {
    BYTE BlendOp = AC_SRC_OVER;
    BYTE BlendFlags = 0;
    // Scales the whole source: 255 leaves it unchanged, 0 makes it invisible. With AC_SRC_ALPHA it
    // multiplies the per-pixel alpha as well.
    BYTE SourceConstantAlpha = 255;
    BYTE AlphaFormat = 0;
};

// What GetObject tells of a bitmap.
struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    // Bytes from one row to the next, padding included, so it can exceed width times bytes per
    // pixel.
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 1;
    WORD bmBitsPixel = 0;
    void* bmBits = nullptr;  // DIB sections only
};

// A header followed by its colour table (as many entries as the header says;
// callers allocate the room, this declares the first).
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // sizeof(BITMAPINFO) counts one entry, so it is no measure of where the pixels start; that
    // depends on the header's size and the real number of entries.
    RGBQUAD bmiColors[1];
};

// Red comes first, whereas RGBQUAD stores blue first: convert field by field, as a raw copy swaps
// red and blue.
struct PALETTEENTRY {
    BYTE peRed = 0;
    BYTE peGreen = 0;
    BYTE peBlue = 0;
    BYTE peFlags = 0;
};
