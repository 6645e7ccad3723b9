#pragma once
// A white DIB section for drawing off-screen at a given depth: the screen
// copies of the map tools and the print module's bands.

#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"

// Fills `info` (its header cleared first; the colour table, for which the
// caller leaves room at 8 bits or less, is the caller's to write)
// with a bottom-up header of width x height at `bits` bits per pixel when
// 8 or less, else 24, creates the section, fills it white and returns it
// with its pixels; null (info still filled) when it cannot be made.
HBITMAP MakeDibSection(CDC* dc, int width, int height, int bits, BITMAPINFO* info, void** pixels);
