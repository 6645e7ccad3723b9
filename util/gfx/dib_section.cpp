/*
 * Builds the header for a bottom-up bitmap, creates the section from it and whitens it through a
 * temporary memory DC.
 */
#include "util/gfx/dib_section.h"

#include "util/core/zu_types.h"

HBITMAP MakeDibSection(CDC* dc, int width, int height, int bits, BITMAPINFO* info, void** pixels)
{
    if (pixels) *pixels = nullptr;
    if (!info) return nullptr;
    *info = BITMAPINFO{};
    BITMAPINFOHEADER& h = info->bmiHeader;
    // Depths above 8 all become 24, so a request for 32 yields three bytes per pixel.
    const int depth = bits <= 8 ? bits : 24;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(depth);
    h.biCompression = BI_RGB;
    // The size of the rows actually stored (the depth, not the request).
    h.biSizeImage = DWORD(int64_t(height) * WidthBytes(width * depth));
    // Comes after the header is filled, which callers get even on failure.
    if (width <= 0 || height <= 0) return nullptr;
    void* bitsOut = nullptr;
    HBITMAP section = CreateDIBSection(info, DIB_RGB_COLORS, &bitsOut);
    if (!section) return nullptr;
    CDC memory;
    if (memory.CreateCompatibleDC(dc)) {
        HBITMAP old = memory.SelectObject(section);
        memory.PatBlt(0, 0, width, height, WHITENESS);
        // The section must be deselected before the caller receives it and the DC goes away.
        memory.SelectObject(old);
    }
    if (pixels) *pixels = bitsOut;
    return section;
}
