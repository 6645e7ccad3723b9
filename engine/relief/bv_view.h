#pragma once
// The bird's-eye view of an elevation project: the settings block that the
// project keeps (up to 256, in its file) and the view-and-light model with
// which the project and the relief renderer project points, sort meshes by
// depth and shade triangles.

#include <array>
#include <cmath>
#include <cstdint>

#include <QtCore/QString>

#include "engine/base/qem_block_data.h"
#include "engine/base/qem_record.h"
#include "util/core/zu_types.h"

// The block's 348-byte record, little-endian and packed (the double at 132
// lies unaligned). Only the project makes, reads, writes and keeps these
// values; their members are named by their place in the record.
class H3DParams : public QemBlockData {
public:
    static constexpr int kSize = 348;

    H3DParams();
    ~H3DParams() override;

    void SetDefaults();
    // length is not used: the record says its own size.
    int ReadBlock(CFile* file, int64_t length) override;
    int WriteBlock(CFile* file) override;
    // The 776-byte block of older project files (texts in code page 932).
    int ReadBlock5(CFile* file);

    int32_t I16 = 0;
    int32_t I20 = 0;
    int32_t I24 = 1;
    int32_t I28 = 1;
    double D32 = 180.0;
    double D40 = 30.0;
    int32_t I48 = 600;
    int32_t I52 = 800;
    double D56 = 2.0;
    double D64 = 100.0;
    double D72 = 20.0;
    double D80 = 20.0;
    double D88 = 6370.0;
    _FPOINT P96{0.5, 0.5, 100.0};
    int32_t I120 = 0;
    int32_t I124 = 0;
    int32_t I128 = 0;
    double D132 = 50.0;
    QString Text1;
    QString Text2;
};
extern const QemLayout<H3DParams> kH3DParamsLayout;

// out = left x right, 4 x 4 row-major.
void MatMul4(double out[4][4], const double left[4][4], const double right[4][4]);

class BvView {
public:
    // The view from the settings BvParams/ViewPointElevation (45) and
    // BvParams/ViewPointDir (180), in degrees; light from the upper left.
    BvView();

    // Angles in radians. D 0: no perspective.
    void SetView(double distance, double elevation, double direction, const _FPOINT& target, double value1,
                 double value2, double verticalFactor, double normalFactor);
    // Set after the view: the view vector follows the view's angles.
    void SetLight(double lightElevation, double lightDirection, double ambient, double weight1,
                  double weight2, double value);
    void Transform(const _FPOINT& point, _FPOINT& out) const;
    // 0..255 for a unit normal; l (0..1) when asked.
    int Shade(const _FPOINT& normal, double* l = nullptr) const
    {
        const double lit = Lit(normal);
        if (l) *l = lit;
        return RoundToInt(ShadeOfLit(lit));
    }
    // 1 and the unit normal; 0 (normal untouched) for corners on one line.
    int TriangleNormal(double x0, double y0, double z0, double x1, double y1, double z1, double x2, double y2,
                       double z2, _FPOINT& normal);
    int PolygonNormal(const _FPOINT* points, int count, _FPOINT& normal) const;

    // The steps of PolygonNormal and Shade, inline and without branches, for
    // loops that shade whole rows of a grid. The normal of the edges
    // e1 = p1 - p0 and e2 = p2 - p1, its x and y scaled by NormalFactor,
    // divided by its length; the length is returned (no plane unless above 0).
    double NormalFactor() const { return f_ * g_; }
    static _FPOINT ScaledNormal(const _FPOINT& e1, const _FPOINT& e2, double factor)
    {
        _FPOINT n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        n.x *= factor;
        n.y *= factor;
        return n;
    }
    static double ScaledUnitNormal(const _FPOINT& e1, const _FPOINT& e2, double factor, _FPOINT& unit)
    {
        const _FPOINT n = ScaledNormal(e1, e2, factor);
        const double length = std::sqrt(Dot(n, n));
        unit = _FPOINT(n.x / length, n.y / length, n.z / length);
        return length;
    }
    static double Dot(const _FPOINT& a, const _FPOINT& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // The light (0..1) a unit normal gets, and the shade before rounding.
    double Lit(const _FPOINT& n) const
    {
        const double g = Clamp01(Dot(light_, n));
        const _FPOINT reflected(2 * g * n.x - light_.x, 2 * g * n.y - light_.y, 2 * g * n.z - light_.z);
        const double h = Clamp01(Dot(view_, reflected));
        return Clamp01(g * w1_ + h * w2_);
    }
    double ShadeOfLit(double lit) const { return (1 - (1 - ambient_) * (1 - lit)) * 255; }

    const double (&Matrix() const)[4][4] { return m_; }
    bool IsPerspective() const { return perspective_ != 0; }
    double PerspectiveValue() const { return p_; }
    const _FPOINT& LightVector() const { return light_; }
    const _FPOINT& ViewVector() const { return view_; }
    double Exponent = 0;

private:
    static double Clamp01(double t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }
    void BuildMatrix();

    double m_[4][4] = {};
    int32_t perspective_ = 0;
    double distance_ = 0;
    double p_ = 0;
    double elevation_ = 0;
    double direction_ = 0;
    double value1_ = 0, value2_ = 0;
    double f_ = 2, g_ = 1;
    double lightElevation_ = 0, lightDirection_ = 0;
    double w1_ = 0, w2_ = 0;
    double ambient_ = 0;
    double lightValue_ = 0;
    _FPOINT light_, view_;
    _FPOINT target_;
    // The corners TriangleNormal hands on, kept per view.
    std::array<_FPOINT, 3> corners_{};
};
