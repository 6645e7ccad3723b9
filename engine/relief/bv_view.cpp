/*
 * Moves a settings record between memory and two file layouts, and computes the projection and
 * shading of the bird's-eye view. Both layouts fill the same members through field tables, so
 * reading the older record and then calling WriteBlock converts it to the current one. On the view
 * side, SetView stores the angles and builds one matrix, which Transform applies to points as row
 * vectors. SetLight derives its view vector from the stored angles, so it has to run again
 * whenever SetView changes them. Normals depend on the vertical and normal factors that SetView
 * keeps.
 */
#include "engine/relief/bv_view.h"

#include <cmath>
#include <numbers>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_sections.h"
#include "engine/relief/qem_tin.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_codepage.h"

namespace {

// The offsets repeat the numbers in the member names, and P96 fills 24 bytes up to I120. Bytes 0
// to 3 hold the record size, which WriteBlock and ReadBlock handle themselves; the texts are
// reached through two descriptors that start at kDescAt.
constexpr QemField kH3DParamsFields[] = {
    QemF<&H3DParams::I16>("I16", 16),    QemF<&H3DParams::I20>("I20", 20),
    QemF<&H3DParams::I24>("I24", 24),    QemF<&H3DParams::I28>("I28", 28),
    QemF<&H3DParams::D32>("D32", 32),    QemF<&H3DParams::D40>("D40", 40),
    QemF<&H3DParams::I48>("I48", 48),    QemF<&H3DParams::I52>("I52", 52),
    QemF<&H3DParams::D56>("D56", 56),    QemF<&H3DParams::D64>("D64", 64),
    QemF<&H3DParams::D72>("D72", 72),    QemF<&H3DParams::D80>("D80", 80),
    QemF<&H3DParams::D88>("D88", 88),    QemF<&H3DParams::P96>("P96", 96, kTinPointLayout),
    QemF<&H3DParams::I120>("I120", 120), QemF<&H3DParams::I124>("I124", 124),
    QemF<&H3DParams::I128>("I128", 128), QemF<&H3DParams::D132>("D132", 132),
};

constexpr int kDescAt = 204;

// The 776-byte block of older project files: the same values at other
// places, and two fixed-width texts in the code page.
constexpr int kSize5 = 776;
constexpr QemField kH3DParams5Fields[] = {
    QemF<&H3DParams::I16>("I16", 4),     QemF<&H3DParams::I20>("I20", 8),
    QemF<&H3DParams::I24>("I24", 12),    QemF<&H3DParams::I28>("I28", 16),
    QemF<&H3DParams::D32>("D32", 24),    QemF<&H3DParams::D40>("D40", 32),
    QemF<&H3DParams::I48>("I48", 40),    QemF<&H3DParams::I52>("I52", 44),
    QemF<&H3DParams::D56>("D56", 48),    QemF<&H3DParams::D64>("D64", 56),
    QemF<&H3DParams::D72>("D72", 64),    QemF<&H3DParams::D80>("D80", 72),
    QemF<&H3DParams::D88>("D88", 80),    QemF<&H3DParams::P96>("P96", 88, kTinPointLayout),
    QemF<&H3DParams::I120>("I120", 112), QemF<&H3DParams::I124>("I124", 116),
    QemF<&H3DParams::I128>("I128", 120), QemF<&H3DParams::D132>("D132", 648),
};
const QemLayout<H3DParams> kH3DParams5Layout{"H3DParamsRecord5", kSize5, kH3DParams5Fields};
// Each text runs up to the next field, so Text1 has 384 - 124 = 260 bytes and Text2 has 648 - 384
// = 264.
constexpr int kText1At5 = 124, kText2At5 = 384, kTextEnd5 = 648;

// A zero-terminated code-page text in a field of `width` bytes.
QString FieldText(const uint8_t* field, int width)
{
    int n = 0;
    while (n < width && field[n]) ++n;
    // The QByteArray copy of n bytes carries its own terminator, so a field filled to its full
    // width without a zero still ends at n.
    return ZuStr::AnsiToCString(QByteArray(reinterpret_cast<const char*>(field), n).constData());
}
constexpr double kPi = std::numbers::pi;

}  // namespace

const QemLayout<H3DParams> kH3DParamsLayout{"H3DParams", H3DParams::kSize, kH3DParamsFields};

// ---- H3DParams -----------------------------------------------------------------------

H3DParams::H3DParams() { SetDefaults(); }

H3DParams::~H3DParams() = default;

void H3DParams::SetDefaults()
{
    // Runs first so that the assignments below have the last word. The layout has no entry for the
    // texts, which are therefore cleared by hand.
    QemDefaults(kH3DParamsLayout, *this);
    I24 = I28 = 1;
    D32 = 180.0;
    D40 = 30.0;
    I48 = 600;
    I52 = 800;
    D56 = 2.0;
    D64 = 100.0;
    D72 = D80 = 20.0;
    D88 = 6370.0;
    P96 = _FPOINT(0.5, 0.5, 100.0);
    D132 = 50.0;
    Text1.clear();
    Text2.clear();
}

int H3DParams::WriteBlock(CFile* file)
{
    if (!file) return 0;
    try {
        const uint64_t start = file->GetPosition();
        uint8_t bytes[kSize];
        QemWrite(kH3DParamsLayout, *this, bytes);
        QemBytes::PutI32(bytes, kSize);
        // This first write reserves the record's place so that the texts land behind it. The
        // descriptors are known only once the texts are written, and WriteBack then stores the
        // completed record at start.
        file->Write(bytes, kSize);
        QemSectionDesc16 d[2];
        WriteStringSection16(file, d[0], &Text1, start, 0);
        WriteStringSection16(file, d[1], &Text2, start, 0);
        for (int k = 0; k < 2; ++k) d[k].Store(bytes + kDescAt + k * QemSectionDesc16::kSize);
        WriteBack(file, start, bytes, kSize);
    } catch (const CFileException&) {
        return 0;
    }
    return 1;
}

int H3DParams::ReadBlock(CFile* file, int64_t /*length*/)
{
    if (!file) return 0;
    try {
        const uint64_t start = file->GetPosition();
        uint8_t bytes[kSize];
        // Both checks come before QemRead, so a short record or one of another size returns 0 with
        // the members unchanged.
        if (ReadFileBytes(file, bytes, kSize) != kSize || QemBytes::GetI32(bytes) != kSize) return 0;
        QemRead(kH3DParamsLayout, bytes, *this);
        ReadStringSection16Ex(file, QemSectionDesc16::Load(bytes + kDescAt), Text1, start, 0);
        ReadStringSection16Ex(file, QemSectionDesc16::Load(bytes + kDescAt + QemSectionDesc16::kSize), Text2,
                              start, 0);
    } catch (const CFileException&) {
        return 0;
    }
    return 1;
}

int H3DParams::ReadBlock5(CFile* file)
{
    if (!file) return 0;
    try {
        uint8_t bytes[kSize5];
        if (ReadFileBytes(file, bytes, kSize5) != kSize5 || QemBytes::GetI32(bytes) != kSize5) return 0;
        QemRead(kH3DParams5Layout, bytes, *this);
        Text1 = FieldText(bytes + kText1At5, kText2At5 - kText1At5);
        Text2 = FieldText(bytes + kText2At5, kTextEnd5 - kText2At5);
    } catch (const CFileException&) {
        return 0;
    }
    return 1;
}

// ---- BvView --------------------------------------------------------------------------

void MatMul4(double out[4][4], const double left[4][4], const double right[4][4])
{
    // The product is collected in r first, so out may be the same array as left or right.
    double r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += left[i][k] * right[k][j];
            r[i][j] = s;
        }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = r[i][j];
}

BvView::BvView()
{
    const double elevation =
        ZuProfile::GetDouble(QStringLiteral("BvParams"), QStringLiteral("ViewPointElevation"), 45) * kPi /
        180;
    const double direction =
        ZuProfile::GetDouble(QStringLiteral("BvParams"), QStringLiteral("ViewPointDir"), 180) * kPi / 180;
    SetView(0, elevation, direction, _FPOINT(0, 0), 0.1, 0.1, 2, 1.0);
    SetLight(kPi / 4, kPi / 4, 0.8, 1, 1, 0.2);
    Exponent = 0;
}

void BvView::SetView(double distance, double elevation, double direction, const _FPOINT& target,
                     double value1, double value2, double verticalFactor, double normalFactor)
{
    distance_ = distance;
    elevation_ = elevation;
    direction_ = direction;
    target_ = target;
    value1_ = value1;
    value2_ = value2;
    f_ = verticalFactor;
    g_ = normalFactor;
    BuildMatrix();
}

void BvView::BuildMatrix()
{
    const double e = elevation_, d = direction_, f = f_;
    const double ce = std::cos(e);
    // A distance of 100 at 60 degrees gives 100 / 0.5 - 1 = 199. A result of 0 or less leaves the
    // view parallel, and the test of ce avoids a division by zero.
    p_ = distance_ > 0 && ce != 0 ? std::fabs(distance_ / ce) - 1 : 0;
    perspective_ = p_ > 0;
    const _FPOINT& P = target_;
    // Moves the target to the origin, flips y and stretches heights. P.z is subtracted after the
    // stretch and so counts in stretched units: with f = 2 and P.z = 100, a point at height 50
    // lands at 0.
    const double a[4][4] = {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, f, 0}, {-P.x, P.y, -P.z, 1}};
    const double b[4][4] = {
        {std::cos(d), -std::sin(d), 0, 0}, {std::sin(d), std::cos(d), 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Tilts about the x axis. At 90 degrees the turned x and y stay as they are; at 0 degrees
    // height becomes -y, so higher points get a smaller y.
    const double c[4][4] = {{1, 0, 0, 0}, {0, std::sin(e), ce, 0}, {0, -ce, std::sin(e), 0}, {0, 0, 0, 1}};
    double q[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Gives w = 1 - z / p_ for a turned point: with p_ = 199, z = 0 gives 1 and z = -199 gives 2.
    q[2][3] = perspective_ ? -1 / p_ : 0;
    double bc[4][4], abc[4][4];
    // With row vectors the leftmost matrix acts first: a, then b, c and q. Turning before the
    // shift in a would rotate about the coordinate origin instead of the target.
    MatMul4(bc, b, c);
    MatMul4(abc, a, bc);
    MatMul4(m_, abc, q);
}

void BvView::Transform(const _FPOINT& point, _FPOINT& out) const
{
    const double v[4] = {point.x, point.y, point.z, 1};
    double r[4] = {};
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) r[j] += v[k] * m_[k][j];
    // Written only after point has been read, so both may be the same object. z is not divided
    // later and stays a linear depth.
    out = _FPOINT(r[0], r[1], r[2]);
    if (!perspective_) return;
    double w = r[3];
    // Only depths below 0 give w above 1 and shrink x and y; the test also keeps zero and negative
    // w out of the division. An Exponent of 0.5 turns w = 4 into 2, while 0 leaves w as it is.
    if (w > 1) {
        if (Exponent > 0) w = std::pow(w, Exponent);
        out.x /= w;
        out.y /= w;
    }
}

void BvView::SetLight(double lightElevation, double lightDirection, double ambient, double weight1,
                      double weight2, double value)
{
    lightElevation_ = lightElevation;
    lightDirection_ = lightDirection;
    ambient_ = ambient;
    lightValue_ = value;
    // Scales the weights so that their squares add up to 1: 1 and 1 become 0.7071 each. Two zero
    // weights stay 0 instead of dividing by zero.
    const double norm = std::sqrt(weight1 * weight1 + weight2 * weight2);
    w1_ = norm > 0 ? weight1 / norm : 0;
    w2_ = norm > 0 ? weight2 / norm : 0;
    // A unit vector, with a quarter turn added to the direction: 45 and 45 degrees give (-0.5,
    // 0.5, 0.7071).
    light_ = _FPOINT(std::cos(lightElevation) * std::cos(lightDirection + kPi / 2),
                     std::cos(lightElevation) * std::sin(lightDirection + kPi / 2), std::sin(lightElevation));
    view_ = _FPOINT(std::cos(-elevation_) * std::cos(direction_ + kPi / 2),
                    std::cos(-elevation_) * std::sin(direction_ + kPi / 2), std::sin(-elevation_));
}

int BvView::TriangleNormal(double x0, double y0, double z0, double x1, double y1, double z1, double x2,
                           double y2, double z2, _FPOINT& normal)
{
    // Filling corners_ is why this method is not const. Calls on one view share that buffer and
    // must not overlap.
    corners_ = {_FPOINT(x0, y0, z0), _FPOINT(x1, y1, z1), _FPOINT(x2, y2, z2)};
    return PolygonNormal(corners_.data(), 3, normal);
}

int BvView::PolygonNormal(const _FPOINT* p, int count, _FPOINT& normal) const
{
    if (!p || count < 3) return 0;
    // The first three corners alone decide the normal, and their order decides its sign; further
    // corners are not looked at.
    const _FPOINT e1(p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z);
    const _FPOINT e2(p[2].x - p[1].x, p[2].y - p[1].y, p[2].z - p[1].z);
    _FPOINT unit;
    // Corners on one line have no plane: no normal rather than NaN.
    if (!(ScaledUnitNormal(e1, e2, NormalFactor(), unit) > 0)) return 0;
    normal = unit;
    return 1;
}
