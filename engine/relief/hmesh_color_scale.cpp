/*
 * Turns a height or slope into an RGB colour and stores the scale with its paint settings as a
 * binary record. SetStops derives each stop's hue, saturation and brightness, then BuildLookup
 * fills the table when there are two stops. ColorOf picks by ScaleMode between bands, steps,
 * interpolation and that table, and Interpolate does the HSV blend that both the table and the
 * gradient steps rely on. Read and Read5 share one parser that checks a whole record before the
 * scale changes, and Clone is a Write followed by a Read in memory.
 */
#include "engine/relief/hmesh_color_scale.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_sections.h"
#include "util/core/zu_file_base.h"
#include "util/gfx/zu_hsv.h"

namespace {

// The numbers are byte offsets in the stored 40-byte stop. Bytes 6 and 7 belong to no field, so
// that Value starts at 8.
constexpr QemField kStopFields[] = {
    QemF<&HMeshColorStop::Color>("Color", 0),
    QemF<&HMeshColorStop::WrapHue>("WrapHue", 4),
    QemF<&HMeshColorStop::Gradient>("Gradient", 5),
    QemF<&HMeshColorStop::Value>("Value", 8),
    QemF<&HMeshColorStop::Hue>("Hue", 16),
    QemF<&HMeshColorStop::Saturation>("Saturation", 24),
    QemF<&HMeshColorStop::Brightness>("Brightness", 32),
};

// The fields end at byte 112 of the 320; the rest of the record has no field here.
constexpr QemField kRecordFields[] = {
    QemF<&HMeshColorScaleRecord::Size>("Size", 0),
    QemF<&HMeshColorScaleRecord::StopCount>("StopCount", 4),
    QemF<&HMeshColorScaleRecord::ScaleMode>("ScaleMode", 8),
    QemF<&HMeshColorScaleRecord::Reserved>("Reserved", 12),
    QemF<&HMeshColorScaleRecord::WaterColor>("WaterColor", 16),
    QemF<&HMeshColorScaleRecord::NoDataColor>("NoDataColor", 20),
    QemF<&HMeshColorScaleRecord::BackColorTop>("BackColorTop", 24),
    QemF<&HMeshColorScaleRecord::BackColorBottom>("BackColorBottom", 28),
    QemF<&HMeshColorScaleRecord::LightAzimuth>("LightAzimuth", 32),
    QemF<&HMeshColorScaleRecord::LightElevation>("LightElevation", 40),
    QemF<&HMeshColorScaleRecord::DiffuseWeight>("DiffuseWeight", 48),
    QemF<&HMeshColorScaleRecord::Ambient>("Ambient", 56),
    QemF<&HMeshColorScaleRecord::ContourColorA>("ContourColorA", 64),
    QemF<&HMeshColorScaleRecord::ContourColorB>("ContourColorB", 68),
    QemF<&HMeshColorScaleRecord::ShadeMinHeightPlus9999>("ShadeMinHeight", 72),
    QemF<&HMeshColorScaleRecord::ViewAzimuth>("ViewAzimuth", 80),
    QemF<&HMeshColorScaleRecord::ViewElevation>("ViewElevation", 88),
    QemF<&HMeshColorScaleRecord::Exaggeration>("Exaggeration", 96),
    QemF<&HMeshColorScaleRecord::LowColor>("LowColor", 104),
    QemF<&HMeshColorScaleRecord::HighColor>("HighColor", 108),
};

// Adding 0.5 before the cut rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. The clamp
// keeps small overshoots of the HSV arithmetic from wrapping round.
uint8_t Byte255(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); }

// Red lies in the lowest byte, so 0xFFC080 gives red 0x80, green 0xC0 and blue 0xFF. The top byte,
// with its see-through bit, is dropped.
void ColourBytes(COLORREF c, uint8_t& red, uint8_t& green, uint8_t& blue)
{
    red = static_cast<uint8_t>(c);
    green = static_cast<uint8_t>(c >> 8);
    blue = static_cast<uint8_t>(c >> 16);
}

}  // namespace

const QemLayout<HMeshColorStop> kHMeshColorStopLayout{"HMeshColorStop", HMeshColorStop::kSize, kStopFields};
const QemLayout<HMeshColorScaleRecord> kHMeshColorScaleRecordLayout{
    "HMeshColorScaleRecord", HMeshColorScaleRecord::kSize, kRecordFields};

HMeshColorScale::HMeshColorScale()
{
    HMeshColorStop stops[2];
    stops[0].Color = 0xFFC080;
    stops[0].Value = 0;
    stops[1].Color = 0x405CFF;
    stops[1].Value = 1000;
    SetStops(stops, 2);
}

HMeshColorScale::~HMeshColorScale() = default;

// A negative count is taken as zero, and hue, saturation and brightness are recomputed whatever
// the caller put there. Stops keep the caller's order: nothing sorts them, and the searches take
// the first value above x, so they should come in ascending order. The array must not lie inside
// this scale's own list, which is being replaced.
void HMeshColorScale::SetStops(const HMeshColorStop* stops, int count)
{
    stops_.assign(stops, stops + std::max(count, 0));
    for (HMeshColorStop& s : stops_)
        RgbToHsv((s.Color & 0xFF) / 255.0, ((s.Color >> 8) & 0xFF) / 255.0, ((s.Color >> 16) & 0xFF) / 255.0,
                 &s.Hue, &s.Saturation, &s.Brightness);
    // Must precede BuildLookup: Interpolate writes nothing while this is 0, and the table would
    // stay black.
    valid_ = 1;
    BuildLookup();
}

void HMeshColorScale::BuildLookup()
{
    // Cleared first so that no table of earlier stops survives. With any other number of stops
    // than two the table stays empty and ColorOf interpolates directly.
    lookup_.clear();
    if (stops_.size() != 2) return;
    lookup_.resize(kLookupSize);
    const double v0 = stops_[0].Value, v1 = stops_[1].Value;
    for (int i = 0; i < kLookupSize; ++i) {
        // Dividing by size - 1 makes the last entry fall exactly on the second stop.
        const double f = i / static_cast<double>(kLookupSize - 1);
        LookupEntry& e = lookup_[static_cast<size_t>(i)];
        e.value = (1 - f) * v0 + f * v1;
        // Interpolate follows ScaleMode, so the table holds the colours of the mode in force when
        // it is built; setting ScaleMode later does not rebuild it.
        Interpolate(e.value, e.red, e.green, e.blue);
    }
}

void HMeshColorScale::BandColor(double x, uint8_t& red, uint8_t& green, uint8_t& blue) const
{
    // The band of ten units, repeating every hundred; values below zero
    // count on into the same ten bands (the remainder taken into 0..9).
    const double f = std::floor(x);
    // Clamped before the cast, since converting a double beyond the int64 range is undefined.
    // Infinities and NaN count as 0, hence band 0.
    const int64_t k = std::isfinite(f) ? static_cast<int64_t>(std::clamp(f, -9e18, 9e18)) : 0;
    // For -25, k / 10 is -2 and the result is 8; for -5 the division gives 0, so band 0 reaches
    // from -9 to 9. Only the first ten palette entries are used.
    const int64_t band = ((k / 10) % 10 + 10) % 10;
    ColourBytes(Palette[static_cast<size_t>(band)], red, green, blue);
}

// Starting at 1 means that i - 1 is a valid stop even for x below the first one. With stops at 3,
// 8 and 15, x = 8 gives 2, so the step's colour is that of stop 1. NaN compares false throughout
// and gives the stop count.
int HMeshColorScale::StepIndex(double x) const
{
    const int n = GetStopCount();
    for (int i = 1; i < n; ++i)
        if (stops_[static_cast<size_t>(i)].Value > x) return i;
    return n;
}

void HMeshColorScale::ColorOf(double x, uint8_t& red, uint8_t& green, uint8_t& blue) const
{
    if (ScaleMode == 1) {
        BandColor(x, red, green, blue);
    } else if (ScaleMode == 2) {
        if (stops_.empty()) return;
        const int i = StepIndex(x);
        // Past the last stop there is nothing to blend towards, so its Gradient flag has no
        // effect.
        if (i >= GetStopCount()) {
            ColourBytes(stops_.back().Color, red, green, blue);
            return;
        }
        const HMeshColorStop& s = stops_[static_cast<size_t>(i - 1)];
        if (!s.Gradient)
            ColourBytes(s.Color, red, green, blue);
        else
            Interpolate(x, red, green, blue);
    } else if (ScaleMode == 3 || lookup_.size() < 2) {
        Interpolate(x, red, green, blue);
    } else {
        // The position is cut, not rounded: with values 0 to 1000, x = 500 gives 499.5 and entry
        // 499. A numeric x reaches the division only when l0 < x < ln, so the divisor is never
        // zero for it.
        const size_t n = lookup_.size();
        const double l0 = lookup_.front().value, ln = lookup_.back().value;
        // A value that is no number (or a table of such values) takes the
        // first entry.
        const double f =
            x <= l0 ? 0.0 : (x >= ln ? static_cast<double>(n - 1) : (n - 1) * (x - l0) / (ln - l0));
        const size_t i = f >= 0 ? static_cast<size_t>(std::min(f, static_cast<double>(n - 1))) : 0;
        red = lookup_[i].red;
        green = lookup_[i].green;
        blue = lookup_[i].blue;
    }
}

// Finds the pair of stops around x, turns x into a share t of the way between them and blends hue,
// saturation and brightness by t. Outside the stops the end colours are used unblended.
void HMeshColorScale::Interpolate(double x, uint8_t& red, uint8_t& green, uint8_t& blue) const
{
    if (!valid_ || stops_.empty()) return;
    // A value that is no number has the first stop's colour.
    if (std::isnan(x)) {
        ColourBytes(stops_.front().Color, red, green, blue);
        return;
    }
    if (ScaleMode == 1) {
        BandColor(x, red, green, blue);
        return;
    }
    const int n = GetStopCount();
    int i = 0;
    if (ScaleMode == 2) {
        i = StepIndex(x);
        if (i >= n) {
            ColourBytes(stops_.back().Color, red, green, blue);
            return;
        }
        if (!stops_[static_cast<size_t>(i - 1)].Gradient) {
            ColourBytes(stops_[static_cast<size_t>(i - 1)].Color, red, green, blue);
            return;
        }
    } else {
        // A single stop must leave here, as the blend below needs a stop i - 1.
        if (x < stops_.front().Value || n == 1) {
            ColourBytes(stops_.front().Color, red, green, blue);
            return;
        }
        if (x > stops_.back().Value) {
            ColourBytes(stops_.back().Color, red, green, blue);
            return;
        }
        // The last pair serves x equal to the last value, which the search below does not match.
        // An x on an inner stop takes the pair starting there: with stops 0, 100 and 200, x = 100
        // gives i = 2 and t = 0.
        i = n - 1;
        for (int k = 1; k < n; ++k)
            if (x < stops_[static_cast<size_t>(k)].Value) {
                i = k;
                break;
            }
    }
    // Each path to this point leaves i between 1 and n - 1.
    const HMeshColorStop& a = stops_[static_cast<size_t>(i - 1)];
    const HMeshColorStop& b = stops_[static_cast<size_t>(i)];
    // Stops of one value give the upper colour from that value on, never
    // a 0 / 0; outside the pair (a gradient step below its first stop) the
    // blend keeps to the pair's ends.
    const double span = b.Value - a.Value;
    double t = span > 0 ? (x - a.Value) / span : (x >= b.Value ? 1.0 : 0.0);
    t = t >= 0 ? std::min(t, 1.0) : 0.0;  // NaN (stops of no number) too
    double hue = 0;
    // A grey has no hue of its own, so it borrows its partner's and only saturation and brightness
    // change along the way.
    if (a.Saturation <= 0 || b.Saturation <= 0) {
        hue = a.Saturation <= 0 ? b.Hue : a.Hue;
    } else if (a.WrapHue) {
        // The way round crosses the seam where hue 0 meets hue 1. g is made the lower hue, with l
        // counted from it; m is the share of the path spent going from g down to 0, the remainder
        // going from 1 down to h. Red (0) to blue (2/3) at t = 0.5 gives m = 0, o = 0.5 and hue
        // 0.833, magenta. Two equal hues run the full circle.
        double g = a.Hue, h = b.Hue, l = t;
        if (g > h) {
            std::swap(g, h);
            l = 1 - t;
        }
        const double m = g / (1 - h + g);
        if (l < m) {
            hue = g * (m - l) / m;
        } else {
            const double o = (l - m) / (1 - m);
            hue = (1 - o) + h * o;
        }
    } else {
        hue = a.Hue * (1 - t) + b.Hue * t;
    }
    const double s = a.Saturation * (1 - t) + b.Saturation * t;
    const double v = a.Brightness * (1 - t) + b.Brightness * t;
    double r = 0, g = 0, bl = 0;
    HsvToRgb(std::clamp(hue, 0.0, 1.0), s, v, &r, &g, &bl);
    red = Byte255(r);
    green = Byte255(g);
    blue = Byte255(bl);
}

// Returns 1 on success, 0 without a file or when the write throws a CFileException. Record and
// stops go out in a single write from one buffer.
int HMeshColorScale::Write(CFile* file) const
{
    if (!file) return 0;
    HMeshColorScaleRecord rec;
    rec.StopCount = GetStopCount();
    rec.ScaleMode = ScaleMode;
    rec.Reserved = Reserved;
    rec.WaterColor = WaterColor;
    rec.NoDataColor = NoDataColor;
    rec.BackColorTop = BackColorTop;
    rec.BackColorBottom = BackColorBottom;
    rec.LightAzimuth = LightAzimuth;
    rec.LightElevation = LightElevation;
    rec.DiffuseWeight = DiffuseWeight;
    rec.Ambient = Ambient;
    rec.ContourColorA = ContourColorA;
    rec.ContourColorB = ContourColorB;
    // Stored shifted, so that -9999 becomes 0 and -50 becomes 9949; Read takes the shift off
    // again.
    rec.ShadeMinHeightPlus9999 = ShadeMinHeight + 9999;
    rec.ViewAzimuth = ViewAzimuth;
    rec.ViewElevation = ViewElevation;
    rec.Exaggeration = Exaggeration;
    rec.LowColor = LowColor;
    rec.HighColor = HighColor;
    std::vector<uint8_t> bytes(HMeshColorScaleRecord::kSize + stops_.size() * HMeshColorStop::kSize);
    QemWrite(kHMeshColorScaleRecordLayout, rec, bytes.data());
    for (size_t i = 0; i < stops_.size(); ++i)
        QemWrite(kHMeshColorStopLayout, stops_[i],
                 bytes.data() + HMeshColorScaleRecord::kSize + i * HMeshColorStop::kSize);
    try {
        WriteFileBytes(file, bytes.data(), static_cast<int64_t>(bytes.size()));
    } catch (const CFileException&) {
        return 0;
    }
    return 1;
}

namespace {

// The 320-byte record and its stops (at most `cap`; a record naming more is
// refused, or with `clamp` read as that many). False, with nothing taken,
// when short or not of that size.
bool ReadScaleRecord(CFile* file, HMeshColorScaleRecord& rec, std::vector<HMeshColorStop>& stops, bool clamp)
{
    uint8_t bytes[HMeshColorScaleRecord::kSize];
    if (!file || ReadFileBytes(file, bytes, HMeshColorScaleRecord::kSize) != HMeshColorScaleRecord::kSize ||
        QemBytes::GetI32(bytes) != HMeshColorScaleRecord::kSize)
        return false;
    QemRead(kHMeshColorScaleRecordLayout, bytes, rec);
    // Checked before the buffer is allocated, so a damaged count cannot ask for a huge one. A
    // negative count passes and reads as no stops.
    if (rec.StopCount > HMeshColorScale::kMaxStops) {
        if (!clamp) return false;
        rec.StopCount = HMeshColorScale::kMaxStops;
    }
    stops.clear();
    if (rec.StopCount > 0) {
        std::vector<uint8_t> raw(static_cast<size_t>(rec.StopCount) * HMeshColorStop::kSize);
        if (ReadFileBytes(file, raw.data(), static_cast<int64_t>(raw.size())) !=
            static_cast<int64_t>(raw.size()))
            return false;
        stops.resize(static_cast<size_t>(rec.StopCount));
        for (size_t i = 0; i < stops.size(); ++i)
            QemRead(kHMeshColorStopLayout, raw.data() + i * HMeshColorStop::kSize, stops[i]);
    }
    return true;
}

}  // namespace

int HMeshColorScale::Read(CFile* file)
{
    HMeshColorScaleRecord rec;
    std::vector<HMeshColorStop> stops;
    // The stops must be whole and within the cap before any field changes.
    if (!ReadScaleRecord(file, rec, stops, false)) return 0;
    // Set before InstallStops, whose table is coloured according to ScaleMode.
    ScaleMode = rec.ScaleMode;
    Reserved = rec.Reserved;
    TakeOlderFields(rec);
    ShadeMinHeight = rec.ShadeMinHeightPlus9999 - 9999;
    ViewAzimuth = rec.ViewAzimuth;
    ViewElevation = rec.ViewElevation;
    Exaggeration = rec.Exaggeration;
    LowColor = rec.LowColor;
    HighColor = rec.HighColor;
    // Both angles zero is taken as unset and gets the default view; if just one is zero, both are
    // kept as stored.
    if (ViewElevation == 0 && ViewAzimuth == 0) {
        ViewElevation = 45;
        ViewAzimuth = 180;
    }
    if (Exaggeration == 0) Exaggeration = 2.0;
    InstallStops(stops);
    return 1;
}

void HMeshColorScale::TakeOlderFields(const HMeshColorScaleRecord& rec)
{
    WaterColor = rec.WaterColor;
    NoDataColor = rec.NoDataColor;
    BackColorTop = rec.BackColorTop;
    BackColorBottom = rec.BackColorBottom;
    LightAzimuth = rec.LightAzimuth;
    LightElevation = rec.LightElevation;
    DiffuseWeight = rec.DiffuseWeight;
    Ambient = rec.Ambient;
    ContourColorA = rec.ContourColorA;
    ContourColorB = rec.ContourColorB;
}

void HMeshColorScale::InstallStops(const std::vector<HMeshColorStop>& stops)
{
    // An empty list leaves valid_ as it was; Interpolate tests for missing stops separately.
    if (stops.empty()) {
        stops_.clear();
        lookup_.clear();
    } else {
        SetStops(stops.data(), static_cast<int>(stops.size()));
    }
}

int HMeshColorScale::Read5(CFile* file)
{
    // Older records hold the fields up to the contour colours; the rest keep
    // their values, and more than 256 stops are read as 256.
    HMeshColorScaleRecord rec;
    std::vector<HMeshColorStop> stops;
    if (!ReadScaleRecord(file, rec, stops, true)) return 0;
    TakeOlderFields(rec);
    InstallStops(stops);
    return 1;
}

// Only what the record holds is carried over: the copy has the default Palette, and values that
// Read replaces, such as a zero Exaggeration, arrive replaced. More than kMaxStops stops make Read
// refuse, which gives nullptr.
std::unique_ptr<HMeshColorScale> HMeshColorScale::Clone() const
{
    CMemFile memory(1024);
    if (!Write(&memory)) return nullptr;
    // Write leaves the position at the end, where Read would find nothing.
    memory.SeekToBegin();
    auto copy = std::make_unique<HMeshColorScale>();
    if (!copy->Read(&memory)) return nullptr;
    return copy;
}
