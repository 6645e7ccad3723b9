// Arc-pen polylines whose dash list is fitted to the line: stretched or
// shrunk to whole device pixels so that it repeats a whole number of times
// and the line starts and ends with complete dashes.

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/style/style_gdi.h"
#include "util/gfx/zu_gdi.h"

namespace {

constexpr int kDashMax = 12;

double PolylineLength(const POINT* points, int count)
{
    double length = 0;
    for (int i = 1; i < count; ++i)
        length += std::hypot(double(points[i].x - points[i - 1].x), double(points[i].y - points[i - 1].y));
    return length;
}

}  // namespace

int FitDashPattern(double length, const double* dashes, int n, int k, int* out, int* outCount)
{
    const int q = n * (k + 1);
    if (outCount) *outCount = q;
    if (n <= 0 || !dashes || !out) return -1;
    double p = 0;
    for (int i = 0; i < q; ++i) p += dashes[i % n];
    if (length <= p) return -1;
    const int rounded = RoundToInt(length);
    const int copies = RoundToInt(rounded / p);
    if (copies <= 0) return -1;
    const double s = double(rounded) / copies;
    // In pairs: the remainder of a gap carries into the next dash.
    double carry = 0;
    int64_t sum = 0;
    for (int j = 0; j < q; ++j) {
        const double d = dashes[j % n];
        double v = d * s / p;
        if (j % 2 == 0) v += carry;
        out[j] = RoundToInt(v);
        carry = v - out[j];
        if (out[j] == 0 && d > 0) {
            out[j] = 1;
            carry = 0;
        }
        sum += out[j];
    }
    const int64_t diff = RoundToInt(s) - sum;
    for (int64_t i = 0; i < std::llabs(diff) && i < q; ++i) out[q - 1 - i] += diff > 0 ? 1 : -1;
    sum += diff;
    return int(length - double(sum) * copies);
}

void DrawPlainArcPenPolyline(ZuGdi* gdi, CDC* dc, const ArcPen* pen, const POINT* points, int count, int dpi)
{
    if (!pen || !points || count < 2) return;
    if (gdi && ZuGdi::UseForLines()) {
        Gdiplus::Pen* made = gdi->CreatePenFromStyle(*pen, dpi, pen->Alpha != 0);
        if (made) {
            gdi->DrawLinesWith(made, points, count);
            ZuGdi::DeleteObject(made);
        }
        return;
    }
    if (!dc) return;
    HPEN made = CreatePenFromArcPen(*pen, dpi);
    if (!made) return;
    HPEN old = dc->SelectObject(made);
    dc->Polyline(points, count);
    dc->SelectObject(old);
    DeleteObject(made);
}

void DrawArcPenPolyline(ZuGdi* gdi, CDC* dc, const ArcPen* pen, const POINT* points, int count, int dpi)
{
    if (!pen || !points || count < 2) return;
    dpi = dpi > 0 ? dpi : 96;
    if ((pen->Style & 0xF) != PS_USERSTYLE || pen->DashCount == 0) {
        DrawPlainArcPenPolyline(gdi, dc, pen, points, count, dpi);
        return;
    }
    const double length = PolylineLength(points, count);
    const int rounded = RoundToInt(length);
    // The dash rule's multiplier, by its size (a negative one would turn
    // every dash negative).
    const double m = (pen->ArcPenFlags & 1) && pen->Width <= 0 ? std::fabs(double(pen->Width)) : 1.0;
    double d[kDashMax] = {};
    int taken = 0;
    int64_t total = 0;
    for (int i = 0; i < kDashMax && i < pen->DashCount; ++i) {
        const float entry = pen->DashStyle[i];
        double v = 0;
        if (entry > 0) {
            v = entry * m / 25.4 * dpi;
            if (v <= 0) v = 1.0;
        }
        d[i] = v;
        total = int64_t(double(total) + v);
        taken = i + 1;
        if (i / 2 + 1 < kDashMax && pen->DashStyle[i / 2] <= 0 && pen->DashStyle[i / 2 + 1] <= 0) break;
    }
    const int n = taken & ~1;
    const int repeats = total >= 1 ? RoundToInt(rounded / double(total)) : 0;
    if (n < 1 || total < 1 || repeats <= 0) {
        DrawPlainArcPenPolyline(gdi, dc, pen, points, count, dpi);
        return;
    }
    // The repeat factor whose fit leaves the least over.
    int best = -1, bestError = 0;
    std::vector<int> out(size_t(kDashMax) * 16);
    for (int k = 0; k <= 16 / n - 1; ++k) {
        int q = 0;
        const int left = FitDashPattern(length, d, n, k, out.data(), &q);
        double extended = 0;
        for (int j = 0; j < q; ++j) extended += d[j % n];
        if (length <= extended) continue;
        const int error = std::abs(left);
        if (best < 0 || error < bestError) best = k, bestError = error;
    }
    if (best < 0) {
        DrawPlainArcPenPolyline(gdi, dc, pen, points, count, dpi);
        return;
    }
    int q = 0;
    FitDashPattern(length, d, n, best, out.data(), &q);

    if (gdi && ZuGdi::UseForLines()) {
        const double pw = pen->Width > 0 ? std::max(1.0, pen->Width / 25.4 * dpi + 0.1) : 1.0;
        Gdiplus::Pen* made = gdi->CreatePenFromStyle(*pen, dpi, pen->Alpha != 0);
        if (!made) return;
        std::vector<float> lengths(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j)
            lengths[size_t(j)] = float(out[size_t(j)] * (double(rounded) / repeats) / double(total) / pw);
        gdi->SetDashPattern(made, lengths.data(), n);
        gdi->DrawLinesWith(made, points, count);
        ZuGdi::DeleteObject(made);
        return;
    }
    if (!dc) return;
    const int w = std::max(1, RoundToInt(pen->Width / 25.4 * dpi + 0.1));
    LOGBRUSH lb;
    lb.lbStyle = BS_SOLID;
    lb.lbColor = pen->Color;
    std::vector<DWORD> entries(static_cast<size_t>(q));
    for (int j = 0; j < q; ++j) entries[size_t(j)] = DWORD(std::max(0, out[size_t(j)]));
    HPEN made = ExtCreatePen(DWORD(pen->Style) | PS_GEOMETRIC, DWORD(w), lb, DWORD(q), entries.data());
    if (!made) {
        // Drawn with the pen itself rather than with whatever is selected.
        DrawPlainArcPenPolyline(gdi, dc, pen, points, count, dpi);
        return;
    }
    HPEN old = dc->SelectObject(made);
    dc->Polyline(points, count);
    dc->SelectObject(old);
    DeleteObject(made);
}
