/*
 * Does the 3x3 matrix arithmetic and builds from it the mapping between world and device. The
 * mapping setters multiply one-step matrices into a chain and end in Finish, which stores forward,
 * appends the flip and derives inverse from the result. ToDevice and ToDevicePoint read forward
 * while ToWorld reads inverse, so code that writes forward directly must call UpdateInverse before
 * the next ToWorld.
 */
#include "util/gfx/zu_matrix.h"

#include <cmath>
#include <utility>

void ZuMatrix::SetIdentity()
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = i == j ? 1.0 : 0.0;
}

ZuMatrix& ZuMatrix::Assign(const ZuMatrix& other)
{
    if (&other != this)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = other.m[i][j];
    return *this;
}

// The sums go into a separate matrix, so the result may be assigned back to an operand, as Finish
// does with forward.
ZuMatrix ZuMatrix::Multiply(const ZuMatrix& o) const
{
    ZuMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += m[i][k] * o.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

int ZuMatrix::Invert()
{
    int indxc[3], indxr[3], ipiv[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        // Starting below zero lets even an all-zero remainder pick a free row and column; the
        // magnitude test then rejects it.
        double big = -1;
        int irow = 0, icol = 0;
        for (int j = 0; j < 3; ++j) {
            if (ipiv[j]) continue;
            for (int k = 0; k < 3; ++k) {
                if (ipiv[k] == 0 && std::fabs(m[j][k]) > big) {
                    big = std::fabs(m[j][k]);
                    irow = j;
                    icol = k;
                }
            }
        }
        ipiv[icol] = 1;
        if (irow != icol)
            for (int l = 0; l < 3; ++l) std::swap(m[irow][l], m[icol][l]);
        indxr[i] = irow;
        indxc[i] = icol;
        // The negated >= makes a NaN pivot fail too.
        if (!(std::fabs(m[icol][icol]) >= 1e-100)) return 0;
        const double pivinv = 1.0 / m[icol][icol];
        // The inverse is built in place: a 1 put here before the scaling ends up as 1 / pivot, and
        // the 0 put into the other rows of this column ends up as -dum / pivot.
        m[icol][icol] = 1.0;
        for (int l = 0; l < 3; ++l) m[icol][l] *= pivinv;
        for (int ll = 0; ll < 3; ++ll) {
            if (ll == icol) continue;
            const double dum = m[ll][icol];
            m[ll][icol] = 0;
            for (int l = 0; l < 3; ++l) m[ll][l] -= m[icol][l] * dum;
        }
    }
    // A row exchange of the input is a column exchange of its inverse, so the exchanges are undone
    // on columns, last one first.
    for (int l = 2; l >= 0; --l)
        if (indxr[l] != indxc[l])
            for (int k = 0; k < 3; ++k) std::swap(m[k][indxr[l]], m[k][indxc[l]]);
    return 1;
}

void ZuMatrix::SetTranslate(double dx, double dy)
{
    SetIdentity();
    m[2][0] = dx;
    m[2][1] = dy;
}

void ZuMatrix::SetScale(double sx, double sy)
{
    SetIdentity();
    m[0][0] = sx;
    m[1][1] = sy;
}

void ZuMatrix::SetRotate(double a)
{
    SetIdentity();
    const double c = std::cos(a), s = std::sin(a);
    m[0][0] = c;
    m[0][1] = s;
    m[1][0] = -s;
    m[1][1] = c;
}

void ZuMatrix::SetFlipY(double h)
{
    SetIdentity();
    m[1][1] = -1;
    m[2][1] = h;
}

POINT ZuMatrix::TransformToPoint(int32_t x, int32_t y) const
{
    double ox, oy;
    Map(x, y, ox, oy);
    return POINT{RoundToInt(ox), RoundToInt(oy)};
}

namespace ZuMatrices {

ZuMatrix Translate(double dx, double dy)
{
    ZuMatrix t;
    t.SetTranslate(dx, dy);
    return t;
}

ZuMatrix Scale(double sx, double sy)
{
    ZuMatrix t;
    t.SetScale(sx, sy);
    return t;
}

ZuMatrix Rotate(double angle)
{
    ZuMatrix t;
    t.SetRotate(angle);
    return t;
}

}  // namespace ZuMatrices

using ZuMatrices::Rotate;
using ZuMatrices::Scale;
using ZuMatrices::Translate;

void ZuViewTransform::Finish(const ZuMatrix& chain, const FRect& device, int flip)
{
    forward = chain;
    if (flip) {
        ZuMatrix f;
        // Appended last, so it mirrors device coordinates about the middle of the rectangle: with
        // y0 = 0 and y1 = 400, y = 100 becomes 300.
        f.SetFlipY(device.y1 + device.y0);
        forward = forward.Multiply(f);
    }
    UpdateInverse();
}

// The view's centre to the origin, turned by `a` (none when 0), scaled to
// the device and moved to its centre.
void ZuViewTransform::SetChain(const ZuRotRect& view, const FRect& device, double a, int flip)
{
    // The view's width and height are divisors and must not be zero. A view 200 wide on 800 device
    // units gives sx = 4.
    const double sx = (device.x1 - device.x0) / view.width;
    const double sy = (device.y1 - device.y0) / view.height;
    ZuMatrix chain = Translate(-view.cx, -view.cy);
    if (a != 0) chain = chain.Multiply(Rotate(a));
    chain = chain.Multiply(Scale(sx, sy)).Multiply(Translate(device.CenterX(), device.CenterY()));
    rotScale = Scale(sx, sy);
    rotScaleInv = Scale(1 / sx, 1 / sy);
    Finish(chain, device, flip);
}

void ZuViewTransform::SetMapping(const ZuRotRect& view, const FRect& device, int flip)
{
    rotated = 0;
    angle = 0;
    SetChain(view, device, 0, flip);
}

void ZuViewTransform::SetRotated(const ZuRotRect& view, const FRect& device, double a, int flip)
{
    if (a == 0) {
        SetMapping(view, device, flip);
        return;
    }
    rotated = 1;
    angle = a;
    SetChain(view, device, a, flip);
}

void ZuViewTransform::SetRotatedScaled(const ZuRotRect& view, const FRect& device, double a, double kx,
                                       double ky, int flip)
{
    if (a == 0) {
        SetMapping(view, device, flip);
        return;
    }
    rotated = 1;
    angle = a;
    const double sx = (device.x1 - device.x0) / view.width;
    const double sy = (device.y1 - device.y0) / view.height;
    // The stretch by kx and ky before the turn is divided out after it, so the turn acts in the
    // stretched plane while the overall scale stays the same: with sx = 4000 and kx = 0.81 the
    // factors 0.81 and 4938.27 multiply back to 4000.
    const ZuMatrix chain = Translate(-view.cx, -view.cy)
                               .Multiply(Scale(kx, ky))
                               .Multiply(Rotate(a))
                               .Multiply(Scale(sx / kx, sy / ky))
                               .Multiply(Translate(device.CenterX(), device.CenterY()));
    rotScale = Scale(kx, ky);
    rotScaleInv = Scale(1 / kx, 1 / ky);
    Finish(chain, device, flip);
}

int ZuViewTransform::UpdateInverse()
{
    // Clears rounding residue such as sin(pi), about 1.2e-16 at unit scale. This comes before the
    // copy so that inverse belongs to the cleared forward.
    if (std::fabs(forward.m[0][1]) < 1e-15) forward.m[0][1] = 0;
    if (std::fabs(forward.m[1][0]) < 1e-15) forward.m[1][0] = 0;
    inverse = forward;
    return inverse.Invert();
}

int ZuViewTransform::IsRotatedOrMirrored(double tol) const
{
    const auto& f = forward.m;
    // A half turn has no off-diagonal terms to exceed tol; the signs on the diagonal reveal it,
    // and mirroring as well.
    return (std::fabs(f[0][1]) > tol || std::fabs(f[1][0]) > tol || f[0][0] < 0 || f[1][1] < 0) ? 1 : 0;
}

// The coordinates are computed before d is written, so w and d may be the same object; z passes
// through unchanged.
void ZuViewTransform::ToDevice(const _FPOINT& w, _FPOINT& d) const
{
    double x, y;
    forward.Map(w.x, w.y, x, y);
    d = _FPOINT(x, y, w.z);
}

POINT ZuViewTransform::ToDevicePoint(double x, double y) const
{
    double ox, oy;
    forward.Map(x, y, ox, oy);
    return POINT{RoundToInt(ox), RoundToInt(oy)};
}

void ZuViewTransform::ToWorld(const _FPOINT& d, _FPOINT& w) const
{
    double x, y;
    inverse.Map(d.x, d.y, x, y);
    w = _FPOINT(x, y, d.z);
}
