// The elevation mesh: construction, statistics, height lookup, the image
// forms and the grids of metres exchanged with the elevation project.

#include "engine/relief/qem_hmesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

#include "engine/base/coord_info.h"
#include "engine/db/qem_db.h"
#include "engine/geo/transverse_mercator.h"
#include "engine/raster/qem_image.h"
#include "util/core/zu_sys.h"

namespace {

// Shared by all meshes in the process; the atomic increment gives each constructor call its own
// title number even when meshes are made on several threads.
std::atomic<int> g_meshSerial{0};

// Sign-extends a 24-bit sample.
int32_t Signed24(uint32_t v)
{
    v &= 0xFFFFFFu;
    // Bit 23 is the sign: 0xFFFFFF becomes -1 and 0x7FFFFF stays 8388607.
    return (v & 0x800000u) ? static_cast<int32_t>(v | 0xFF000000u) : static_cast<int32_t>(v);
}

// Both Register and Create hold lock while they touch makers.
struct ClassTable {
    std::mutex lock;
    std::map<QString, QemHMeshClasses::Maker> makers;
};

ClassTable& Classes()
{
    // Built on the first call, so a Register call made during the static initialisation of another
    // source file still finds a constructed table.
    static ClassTable table;
    return table;
}

}  // namespace

QemHMesh::QemHMesh()
{
    CoordInfoRecord frame;
    CoordInfo::GetDefaultRecord(frame);
    JGD = frame.JGD;
    KEI = frame.RectKei;
    UtmZone = frame.UtmZone;
    const int serial = ++g_meshSerial;
    Title = QStringLiteral("%1-%2")
                .arg(ZuSys::IsJapanese() ? QStringLiteral("標高メッシュ") : QStringLiteral("HMesh"))
                .arg(serial);
}

QemHMesh::~QemHMesh() = default;

std::unique_ptr<QemHMesh> QemHMesh::CreateObject() { return std::make_unique<QemHMesh>(); }

bool QemHMesh::ResizeHeights(int32_t width, int32_t height)
{
    // Widened before multiplying, because 65536 x 65536 would overflow 32 bits. The sides are
    // tested as well as the product, since two negative sides give a positive one.
    const int64_t n = int64_t{width} * height;
    if (width < 1 || height < 1 || n > kMaxCells) {
        // Width and Height keep their old values on failure; with no heights left, HasGrid() is
        // false and the lookups answer 0.
        Heights.clear();
        return false;
    }
    try {
        Heights.assign(static_cast<size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        Heights.clear();
        return false;
    }
    Width = width;
    Height = height;
    return true;
}

// ---- statistics ----------------------------------------------------------------------

void QemHMesh::CalcMinMax()
{
    // Min and Max start from the first ordinary height, not from 0, so a mesh lying wholly above
    // or below zero gets its true range. Without any ordinary height both keep their earlier
    // values.
    bool first = true;
    for (const int32_t v : Heights) {
        if (IsReservedHeight(v)) continue;
        if (first) {
            Min = Max = v;
            first = false;
        } else if (v < Min) {
            Min = v;
        } else if (v > Max) {
            Max = v;
        }
    }
}

double QemHMesh::CalcUPP()
{
    if (Width < 1) return UPP;
    if (CoordType == 2) {
        TransverseMercator tm;
        double dx = 0;
        // The length of a degree varies with latitude, so a 0.001 degree step is measured at the
        // centre of the rectangle and multiplied by 1000. At 91000 m per degree, a mesh 1 degree
        // wide with 3600 columns gives 25.28, rounded to 25.
        tm.DegreeStepToMetres((Rect.x0 + Rect.x1) / 2, (Rect.y0 + Rect.y1) / 2, 0.001, &dx, nullptr, nullptr);
        return std::floor(dx * 1000 * (Rect.x1 - Rect.x0) / Width + 0.5);
    }
    return (Rect.x1 - Rect.x0) / Width;
}

// ---- heights -------------------------------------------------------------------------

int QemHMesh::GetCellHeight(const _LPOINT& cell, double& out) const
{
    // RawAt does no bounds check, so the cell and the size of Heights must both be tested before
    // it is called.
    if (cell.x < 0 || cell.y < 0 || cell.x >= Width || cell.y >= Height || !HasGrid()) return 0;
    const int32_t v = RawAt(cell.x, cell.y);
    if (IsReservedHeight(v)) return 0;
    out = v * HeightFactor;
    return 1;
}

// Works in fractions of the rectangle, then in cells. The nearest cell (nc, nr) serves modes 0 and
// 9 and the fallback of mode 3; the blend uses the four cell centres around the point.
int QemHMesh::GetHeightAt(const _FPOINT& point, double& out, int mode) const
{
    // A mesh without cells or extent answers nothing (the ratios below
    // would divide by zero).
    if (!HasGrid() || !(Rect.x1 > Rect.x0) || !(Rect.y1 > Rect.y0)) return 0;
    const double d = (point.x - Rect.x0) / (Rect.x1 - Rect.x0);
    const double e = (point.y - Rect.y0) / (Rect.y1 - Rect.y0);
    // Written as a negated range so that NaN is refused too. The bound also keeps the casts to
    // integers below in range; the exact grid test comes later.
    if (!(d >= -0.5 && d < 1.5 && e >= -0.5 && e < 1.5)) return 0;
    const auto inside = [&](int64_t c, int64_t r) { return c >= 0 && r >= 0 && c < Width && r < Height; };
    // A point exactly on the eastern edge has d = 1 and nc = Width, which is outside for the
    // nearest cell, while mode 2 can still answer from the border column.
    const int64_t nc = static_cast<int64_t>(std::floor(Width * d));
    const int64_t nr = static_cast<int64_t>(std::floor(Height * e));
    if (mode == 9) {
        if (!inside(nc, nr)) return 0;
        const int32_t v = RawAt(static_cast<int32_t>(nc), static_cast<int32_t>(nr));
        // Both reserved values are negative as int32_t, so the caller can tell them from a cell
        // number, which is at least 1. out is not written here.
        if (IsReservedHeight(v)) return v;
        out = v * HeightFactor;
        return HMeshCellNumber(static_cast<int32_t>(nc), static_cast<int32_t>(nr), Width);
    }
    if (mode != 2 && mode != 3) {
        // h is kept apart from out because the modes other than 0 only need to know that the
        // nearest cell has a height; they go on to the blend.
        double h = 0;
        if (!inside(nc, nr) || !GetCellHeight(_LPOINT(static_cast<int32_t>(nc), static_cast<int32_t>(nr)), h))
            return 0;
        if (mode == 0) {
            out = h;
            return HMeshCellNumber(static_cast<int32_t>(nc), static_cast<int32_t>(nr), Width);
        }
    }
    // Heights belong to cell centres, hence the half-cell shift. With Width 10 and d = 0.27, fx is
    // 2.2, so the point lies 0.2 of the way from the centre of column 2 to that of column 3.
    const double fx = Width * d - 0.5, fy = Height * e - 0.5;
    // floor, not a plain cast, because fx can be negative near the western or southern edge: -0.3
    // must give column -1, not 0.
    const int64_t c0 = static_cast<int64_t>(std::floor(fx)), r0 = static_cast<int64_t>(std::floor(fy));
    const int64_t c1 = c0 + 1, r1 = r0 + 1;
    // c0 may be -1 and c1 may be Width, so a point up to half a cell beyond the border still has a
    // corner in the grid.
    if (c1 < 0 || c0 >= Width || r1 < 0 || r0 >= Height) return 0;
    // The order goes round the cell from the south-west corner by way of the north-west, as
    // BlendCornerHeights expects; another order would mix up its weights.
    const int64_t kc[4] = {c0, c0, c1, c1}, kr[4] = {r0, r1, r1, r0};
    double value[4] = {};
    bool valid[4] = {};
    for (int k = 0; k < 4; ++k) {
        if (!inside(kc[k], kr[k])) continue;
        const int32_t v = RawAt(static_cast<int32_t>(kc[k]), static_cast<int32_t>(kr[k]));
        if (IsReservedHeight(v)) continue;
        value[k] = v * HeightFactor;
        valid[k] = true;
    }
    // A corner outside the grid is named by the grid cell nearest to it, so
    // that a height given is never reported as cell 0 or a negative number.
    const auto number = [&](int k) {
        const int32_t c = static_cast<int32_t>(std::clamp<int64_t>(kc[k], 0, Width - 1));
        const int32_t r = static_cast<int32_t>(std::clamp<int64_t>(kr[k], 0, Height - 1));
        return HMeshCellNumber(c, r, Width);
    };
    const bool all = valid[0] && valid[1] && valid[2] && valid[3];
    // Here a reserved nearest cell still yields its cell number, with -9999.0 in out, unlike mode
    // 0, which returns 0 and leaves out alone.
    if (mode == 3 && !all) {
        if (!inside(nc, nr)) return 0;
        const int32_t v = RawAt(static_cast<int32_t>(nc), static_cast<int32_t>(nr));
        out = IsReservedHeight(v) ? -9999.0 : v * HeightFactor;
        return HMeshCellNumber(static_cast<int32_t>(nc), static_cast<int32_t>(nr), Width);
    }
    // The number returned is that of corner 0, which need not be the nearest cell: a position of
    // 2.3 columns gives fx = 1.8 and column 1, though the nearest is column 2.
    if (BlendCornerHeights(value, valid, fx - static_cast<double>(c0), fy - static_cast<double>(r0), out))
        return number(0);
    // Reached when no corner has a height or only corner 2 has one. In the latter case corner 0 is
    // visited before either neighbour is filled, so the blend fails; the loop then gives that
    // single height unblended.
    for (int k = 0; k < 4; ++k) {
        if (!valid[k]) continue;
        out = value[k];
        return number(k);
    }
    return 0;
}

// ---- images --------------------------------------------------------------------------

void QemHMesh::CopyFrameTo(QemImage& image) const
{
    image.SetTitle(Title);
    image.SetKeyPairDouble(QStringLiteral("UPP"), UPP);
    CoordInfoRecord rec;
    // The existing record is read first, so that fields not set below keep the image's own values.
    image.GetRecord(rec);
    const bool degree = CoordType == 2;
    rec.Type = degree ? 2 : 1;
    _FPOINT* quad = degree ? rec.DegQP : rec.RectQP;
    // Only the two opposite corners are written, south-west in 0 and north-east in 2;
    // FrameFromImage reads back the same two.
    quad[0] = _FPOINT(Rect.x0, Rect.y0);
    quad[2] = _FPOINT(Rect.x1, Rect.y1);
    rec.RectKei = KEI;
    rec.UtmZone = UtmZone;
    rec.JGD = static_cast<uint8_t>(JGD);
    rec.ProjectionFlag = PROJECTION;
    image.SetRecord(rec);
}

std::unique_ptr<QemImage> QemHMesh::ToImage() const
{
    if (Width < 1 || Height < 1 || static_cast<int64_t>(Heights.size()) != CellCount()) return nullptr;
    auto image = std::make_unique<QemImage>();
    if (!image->Create(Width, Height, 32, 0, nullptr, 0)) return nullptr;
    CopyFrameTo(*image);
    uint8_t* bits = image->GetBits();
    const int64_t rowBytes = image->GetRowBytes();
    for (int32_t r = 0; r < Height; ++r) {
        uint8_t* row = bits + r * rowBytes;  // bottom-up: image row r from the bottom
        for (int32_t c = 0; c < Width; ++c) {
            int32_t v = RawAt(c, r);
            // An image pixel of -1 means empty and FromImage turns it into HeightNoData, so a real
            // raw height of -1 has to travel under another value.
            if (v == -1) v = kHMeshImageMinusOne;
            const auto u = static_cast<uint32_t>(v);
            // Stored low byte first whatever the machine's byte order, which is how FromImage puts
            // the value together.
            for (int k = 0; k < 4; ++k) row[c * 4 + k] = static_cast<uint8_t>(u >> (8 * k));
        }
    }
    return image;
}

namespace {

// Rect, type and zones from an image's frame, as both image readers take them.
void FrameFromImage(const QemImage& image, QemHMesh& mesh, bool keiZeroForDegree)
{
    const CoordInfoRecord& rec = image.Rec();
    const bool degree = rec.Type == 2;
    const _FPOINT* quad = degree ? rec.DegQP : rec.RectQP;
    mesh.Rect = FRect(quad[0].x, quad[0].y, quad[2].x, quad[2].y);
    mesh.CoordType = degree ? 2 : 1;
    // In this case UtmZone is not touched and keeps the mesh's earlier value.
    if (degree && keiZeroForDegree) {
        mesh.KEI = 0;
    } else {
        mesh.KEI = rec.RectKei;
        mesh.UtmZone = rec.UtmZone;
    }
    mesh.JGD = rec.JGD;
}

}  // namespace

int QemHMesh::FromImage(const QemImage* image)
{
    if (!image || !image->GetDib() || image->GetBitCount() != 32 || image->GetWidth() < 1 ||
        image->GetHeight() < 1)
        return 0;
    if (!ResizeHeights(image->GetWidth(), image->GetHeight())) return 0;
    Title = image->GetTitle();
    const uint8_t* bits = image->GetBits();
    const int64_t rowBytes = image->GetRowBytes();
    for (int32_t r = 0; r < Height; ++r) {
        const uint8_t* row = bits + r * rowBytes;
        for (int32_t c = 0; c < Width; ++c) {
            const uint8_t* p = row + c * 4;
            // The bytes are widened to unsigned first; shifting a byte of 0x80 or more by 24 as a
            // signed int would reach the sign bit.
            auto v = static_cast<int32_t>(p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                                          (uint32_t{p[3]} << 24));
            if (v == -1)
                v = HeightNoData;
            else if (v == kHMeshImageMinusOne)
                v = -1;
            Heights[static_cast<size_t>(int64_t{r} * Width + c)] = v;
        }
    }
    FrameFromImage(*image, *this, true);
    PROJECTION = image->Rec().ProjectionFlag;
    // Must follow ResizeHeights and FrameFromImage, since CalcUPP works from Width, Rect and
    // CoordType.
    UPP = CalcUPP();
    return 1;
}

std::unique_ptr<QemImage> QemHMesh::ToTileImage(double unit, int /*flags*/) const
{
    if (Width < 1 || Height < 1 || static_cast<int64_t>(Heights.size()) != CellCount()) return nullptr;
    auto image = std::make_unique<QemImage>();
    if (!image->Create(Width, Height, 24, 0, nullptr, 0)) return nullptr;
    CopyFrameTo(*image);
    // Converts raw units to multiples of unit: with HeightFactor 0.1 and unit 0.01 the scale is
    // 10, so raw 1234 (123.4 m) is stored as 12340.
    const double scale = unit > 0 ? HeightFactor / unit : 1.0;
    uint8_t* bits = image->GetBits();
    const int64_t rowBytes = image->GetRowBytes();
    for (int32_t r = 0; r < Height; ++r) {
        uint8_t* row = bits + r * rowBytes;
        for (int32_t c = 0; c < Width; ++c) {
            const int32_t raw = RawAt(c, r);
            uint32_t v = kHMeshTileNoData;
            // Water and no data share one sample value, so water comes back from FromTileImage as
            // no data.
            if (!IsReservedHeight(raw)) {
                // The no-data sample is the one 24-bit value left out.
                const double s = std::clamp(std::round(raw * scale), -8388607.0, 8388607.0);
                // Goes through int32_t because converting a negative double straight to an
                // unsigned type is undefined. -1 becomes 0xFFFFFF, which Signed24 restores.
                v = static_cast<uint32_t>(static_cast<int32_t>(s)) & 0xFFFFFFu;
            }
            uint8_t* p = row + c * 3;
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            p[2] = static_cast<uint8_t>(v >> 16);
        }
    }
    return image;
}

int QemHMesh::FromTileImage(const QemImage* image, double heightFactor, int flags)
{
    if (!image || !image->GetDib() || image->GetWidth() < 1 || image->GetHeight() < 1) return 0;
    const int32_t iw = image->GetWidth(), ih = image->GetHeight();
    // An image smaller than one 16-pixel block gives no cells.
    if (!ResizeHeights(iw & ~15, ih & ~15)) return 0;
    std::vector<int32_t> samples;
    if (!image->GetAllPixels(samples, flags & 3) || static_cast<int64_t>(samples.size()) != int64_t{iw} * ih)
        return 0;
    HeightFactor = heightFactor;
    Title = image->GetTitle();
    const auto sample = [&](int32_t row, int32_t col) {
        return static_cast<uint32_t>(samples[static_cast<size_t>(int64_t{row} * iw + col)]) & 0xFFFFFFu;
    };
    // With both sides odd, samples are taken as grid corners and each cell is the mean of its
    // four: 257 x 257 samples give 256 x 256 cells. An odd side is never a multiple of 16, so the
    // cropped size is smaller and rt + 1 and c + 1 stay inside the image.
    const bool means = (iw & 1) && (ih & 1);
    for (int32_t rt = 0; rt < Height; ++rt) {
        // rt counts from the top of the samples while mesh row 0 is the southern edge, so the
        // first sample row fills the last mesh row.
        int32_t* out = &Heights[static_cast<size_t>(int64_t{Height - 1 - rt} * Width)];
        for (int32_t c = 0; c < Width; ++c) {
            if (means) {
                int64_t sum = 0;
                int n = 0;
                for (const auto& [dr, dc] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 1}}) {
                    const uint32_t s = sample(rt + dr, c + dc);
                    if (s == static_cast<uint32_t>(kHMeshTileNoData)) continue;
                    sum += Signed24(s);
                    ++n;
                }
                // Only samples with data count: 10, 11, 12 and one without data give 33 / 3 = 11.
                // The division truncates towards zero, so -5 and -6 give -5.
                out[c] = n ? static_cast<int32_t>(sum / n) : HeightNoData;
            } else {
                const uint32_t s = sample(rt, c);
                if (s == static_cast<uint32_t>(kHMeshTileNoData))
                    out[c] = HeightNoData;
                else if (flags & 0x10)
                    out[c] = static_cast<int32_t>(s) - 65536;
                else
                    out[c] = Signed24(s);
            }
        }
    }
    FrameFromImage(*image, *this, false);
    UPP = CalcUPP();
    CalcMinMax();
    return 1;
}

// ---- grids of metres -----------------------------------------------------------------

int QemHMesh::ResampleInto(double* grid, QemDb* targetDb, int gridWidth, int gridHeight,
                           const FRect& targetRect, int flags) const
{
    RECT t;
    FRectToRect(targetRect, t);
    // An empty target or mesh has nothing to give (and would divide by zero).
    if (!grid || t.right <= t.left || t.bottom <= t.top || Width < 1 || Height < 1 ||
        static_cast<int64_t>(Heights.size()) != CellCount())
        return 1;
    std::vector<int32_t> map;
    // Attribute records are carried over only when both sides have a database and the field
    // mapping succeeds.
    const bool withMap = CellDb && targetDb && targetDb->MapFieldsFrom(CellDb.get(), map);
    // Source cells per target cell, taken from the whole target rectangle even where it reaches
    // beyond the grid. The loops clip to the grid, but positions still count from t.left and
    // t.top, so clipping does not shift the mesh.
    const double sx = static_cast<double>(Width) / (t.right - t.left);
    const double sy = static_cast<double>(Height) / (t.bottom - t.top);
    for (int64_t i = std::max<int64_t>(t.top, 0); i < std::min<int64_t>(t.bottom, gridHeight); ++i) {
        const double fy = static_cast<double>(i - t.top) * sy;
        const auto r0 = static_cast<int32_t>(std::floor(fy));
        // On a whole fy the two rows coincide and ty is 0; past the last row's position r1 is held
        // at that row. For example, sy = 0.5 at the fourth target row gives fy = 1.5, rows 1 and
        // 2, and ty = 0.5.
        const auto r1 = std::min(static_cast<int32_t>(std::ceil(fy)), Height - 1);
        const double ty = fy - r0;
        if (r0 < 0 || r0 >= Height) continue;
        for (int64_t j = std::max<int64_t>(t.left, 0); j < std::min<int64_t>(t.right, gridWidth); ++j) {
            const double fx = static_cast<double>(j - t.left) * sx;
            const auto c0 = static_cast<int32_t>(std::floor(fx));
            const auto c1 = std::min(static_cast<int32_t>(std::ceil(fx)), Width - 1);
            const double tx = fx - c0;
            if (c0 < 0 || c0 >= Width) continue;
            double& g = grid[i * gridWidth + j];
            const int32_t m = RawAt(c0, r0);
            // The target keeps what it had, so when several meshes go into one grid, earlier ones
            // show through the gaps of later ones.
            if (m == HeightNoData) continue;
            if (m == HeightWater) {
                // Water fills only empty target cells, whereas an ordinary height replaces
                // whatever is there, water included.
                if (g != kGridNoData) continue;
                g = kGridWater;
            } else if (flags & 1) {
                g = m * HeightFactor;
            } else {
                int32_t a = RawAt(c1, r0), b = RawAt(c0, r1), q = RawAt(c1, r1);
                // Missing corners borrow from m, which is known to be ordinary here. q takes b, so
                // b must be repaired first.
                if (IsReservedHeight(a)) a = m;
                if (IsReservedHeight(b)) b = m;
                if (IsReservedHeight(q)) q = b;
                g = ((1 - tx) * ((1 - ty) * m + ty * b) + tx * ((1 - ty) * a + ty * q)) * HeightFactor;
            }
            if (withMap) {
                // The record comes from the cell midway between the sampled ones, rounded down;
                // target records are numbered like cells, row by row from 1.
                const int32_t sc = (c0 + c1) / 2, sr = (r0 + r1) / 2;
                targetDb->CopyRecordByMap(static_cast<int32_t>(i * gridWidth + j + 1),
                                          HMeshCellNumber(sc, sr, Width), CellDb.get(), map);
            }
        }
    }
    return 1;
}

int QemHMesh::SetFromGrid(int32_t coordType, const FRect& rect, double heightFactor, double upp,
                          const double* grid, int gridWidth, int gridHeight, std::unique_ptr<QemDb> db)
{
    // When the size is refused, the frame, factor and CellDb stay as they were but the heights are
    // gone; db is destroyed on return.
    if (!ResizeHeights(gridWidth, gridHeight)) return 0;
    CoordType = coordType;
    Rect = rect;
    HeightFactor = heightFactor;
    UPP = upp;
    CellDb = std::move(db);
    // One record per cell, so that a cell number is also its record number. kMaxCells keeps the
    // count within int32_t.
    if (CellDb) CellDb->SetRecordCount(static_cast<int32_t>(CellCount()));
    if (!grid) {
        std::fill(Heights.begin(), Heights.end(), HeightNoData);
        return 1;
    }
    // grid must hold gridWidth x gridHeight values, southern row first. The markers are whole
    // numbers that a double holds exactly, so comparing with == is reliable. Other values are
    // divided by heightFactor, which must not be zero: 123.4 m at 0.1 becomes raw 1234.
    for (size_t k = 0; k < Heights.size(); ++k) {
        const double g = grid[k];
        if (g == kGridNoData)
            Heights[k] = HeightNoData;
        else if (g == kGridWater)
            Heights[k] = HeightWater;
        else
            Heights[k] = RoundToInt(g / heightFactor);
    }
    CalcMinMax();
    return 1;
}

// ---- factory -------------------------------------------------------------------------

void QemHMeshClasses::Register(const QString& className, Maker maker)
{
    ClassTable& t = Classes();
    std::lock_guard<std::mutex> guard(t.lock);
    // Registering a name again replaces its earlier maker.
    t.makers[className] = std::move(maker);
}

std::unique_ptr<QemHMesh> QemHMeshClasses::Create(const QString& className)
{
    // The maker is copied under the lock and called after its release, so a maker may itself use
    // Register or Create without deadlocking on the mutex.
    Maker maker;
    {
        ClassTable& t = Classes();
        std::lock_guard<std::mutex> guard(t.lock);
        const auto it = t.makers.find(className);
        if (it == t.makers.end()) return nullptr;
        maker = it->second;
    }
    // An empty std::function would throw when called, so it gives null, as an unknown name does.
    return maker ? maker() : nullptr;
}
