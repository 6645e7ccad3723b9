#pragma once
// 3x3 matrices in row-vector form ([x y 1] * M: the translation is in the
// third row) and the world-to-device mapping of one view or paint.
// A product A.Multiply(B) applies A first, then B.

#include <cstdint>

#include "util/core/zu_types.h"

class ZuMatrix {
public:
    double m[3][3];

    ZuMatrix() { SetIdentity(); }

    void SetIdentity();
    ZuMatrix& Assign(const ZuMatrix& other);
    ZuMatrix Multiply(const ZuMatrix& other) const;
    // Gauss-Jordan with full pivoting; 0 (contents undefined) when a pivot
    // falls below 1e-100 in magnitude.
    int Invert();
    void SetTranslate(double dx, double dy);
    void SetScale(double sx, double sy);
    void SetRotate(double angle);  // counter-clockwise in a y-up plane
    void SetFlipY(double h);       // y' = h - y
    POINT TransformToPoint(int32_t x, int32_t y) const;
    void Map(double x, double y, double& ox, double& oy) const
    {
        ox = m[0][0] * x + m[1][0] * y + m[2][0];
        oy = m[0][1] * x + m[1][1] * y + m[2][1];
    }
};

// One-step matrices, for building a chain with Multiply.
namespace ZuMatrices {
ZuMatrix Translate(double dx, double dy);
ZuMatrix Scale(double sx, double sy);
ZuMatrix Rotate(double angle);  // as ZuMatrix::SetRotate
}  // namespace ZuMatrices

class ZuViewTransform {
public:
    ZuMatrix forward;  // world to device
    ZuMatrix inverse;  // device to world
    int32_t rotated = 0;
    double angle = 0;   // radians
    ZuMatrix rotScale;  // scale of the space the rotation acts in
    ZuMatrix rotScaleInv;

    void SetMapping(const ZuRotRect& view, const FRect& device, int flip);
    void SetRotated(const ZuRotRect& view, const FRect& device, double angle, int flip);
    void SetRotatedScaled(const ZuRotRect& view, const FRect& device, double angle, double kx, double ky,
                          int flip);
    int UpdateInverse();
    int IsRotatedOrMirrored(double tolerance) const;
    void ToDevice(const _FPOINT& world, _FPOINT& device) const;
    POINT ToDevicePoint(double x, double y) const;
    void ToWorld(const _FPOINT& device, _FPOINT& world) const;

private:
    void Finish(const ZuMatrix& chain, const FRect& device, int flip);
    void SetChain(const ZuRotRect& view, const FRect& device, double a, int flip);
};
