#pragma once
// The colour scale of an elevation project: turns a height (metres) or a
// slope (degrees) into a colour by palette bands, steps, HSV interpolation
// between stops or a precomputed table, and carries the other paint
// settings of the project's meshes (water and no-data colours, background
// gradient, contour colours, the light and view of the relief shading).
//
// Stored as the 320-byte HMeshColorScaleRecord followed by the 40-byte
// stops; the palette is not stored. Colours are 0x00BBGGRR; bit 31 marks a
// colour the renderers leave unpainted.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/qem_record.h"
#include "platform/core/value_types.h"

class CFile;

struct HMeshColorStop {
    uint32_t Color = 0;
    uint8_t WrapHue = 0;   // interpolate the hue the other way round the circle
    uint8_t Gradient = 0;  // step mode: blend towards the next stop
    double Value = 0;
    double Hue = 0;  // 0..1, derived from Color
    double Saturation = 0;
    double Brightness = 0;

    static constexpr int kSize = 40;
};
extern const QemLayout<HMeshColorStop> kHMeshColorStopLayout;

// The stored record's scalars, as they lie in the file.
struct HMeshColorScaleRecord {
    int32_t Size = 320;
    int32_t StopCount = 0;
    int32_t ScaleMode = 3;
    int32_t Reserved = 0;
    uint32_t WaterColor = 0;
    uint32_t NoDataColor = 0;
    uint32_t BackColorTop = 0;
    uint32_t BackColorBottom = 0;
    double LightAzimuth = 0;
    double LightElevation = 0;
    double DiffuseWeight = 0;
    double Ambient = 0;
    uint32_t ContourColorA = 0;
    uint32_t ContourColorB = 0;
    double ShadeMinHeightPlus9999 = 0;  // zero-filled reads as -9999
    double ViewAzimuth = 0;
    double ViewElevation = 0;
    double Exaggeration = 0;
    uint32_t LowColor = 0;
    uint32_t HighColor = 0;

    static constexpr int kSize = 320;
};
extern const QemLayout<HMeshColorScaleRecord> kHMeshColorScaleRecordLayout;

class HMeshColorScale {
public:
    // A record naming more stops than this is damaged.
    static constexpr int32_t kMaxStops = 256;
    static constexpr int kLookupSize = 1000;

    HMeshColorScale();
    ~HMeshColorScale();

    void SetStops(const HMeshColorStop* stops, int count);
    const HMeshColorStop* GetStop(int i) const
    {
        return i >= 0 && i < GetStopCount() ? &stops_[static_cast<size_t>(i)] : nullptr;
    }
    int GetStopCount() const { return static_cast<int>(stops_.size()); }
    bool IsValid() const { return valid_ != 0; }

    void GetColor(double x, uint8_t& red, uint8_t& green, uint8_t& blue) const
    {
        // Below the first stop of an interpolating scale the first stop's
        // colour, answered inline: a relief's sea floor under stops from 0 m
        // takes it cell after cell.
        if (ScaleMode == 3 && valid_ && !stops_.empty() && x < stops_.front().Value) {
            const COLORREF c = stops_.front().Color;
            red = static_cast<uint8_t>(c), green = static_cast<uint8_t>(c >> 8),
            blue = static_cast<uint8_t>(c >> 16);
            return;
        }
        ColorOf(x, red, green, blue);
    }
    // Writes nothing while the scale is not valid or has no stops.
    void Interpolate(double x, uint8_t& red, uint8_t& green, uint8_t& blue) const;

    int Write(CFile* file) const;
    int Read(CFile* file);
    // The record of older project files (fields up to the contour colours).
    int Read5(CFile* file);
    std::unique_ptr<HMeshColorScale> Clone() const;

    double GetLightAzimuth() const { return LightAzimuth; }
    double GetLightElevation() const { return LightElevation; }
    double GetViewAzimuth() const { return ViewAzimuth; }
    double GetViewElevation() const { return ViewElevation; }
    double GetDiffuseWeight() const { return DiffuseWeight; }
    double GetAmbient() const { return Ambient; }
    double GetShadeMinHeight() const { return ShadeMinHeight; }
    double GetExaggeration() const { return Exaggeration; }

    struct LookupEntry {
        double value = 0;
        uint8_t red = 0, green = 0, blue = 0;
    };
    const std::vector<LookupEntry>& Lookup() const { return lookup_; }

    COLORREF WaterColor = 0xFFFF80;
    COLORREF NoDataColor = 0x80FFFF80;
    COLORREF BackColorTop = 0xFF8080;
    COLORREF BackColorBottom = 0x802000;
    COLORREF LowColor = 0xFFC080;
    COLORREF HighColor = 0x405CFF;
    COLORREF ContourColorA = 0xF0FBFF;
    COLORREF ContourColorB = 0x808080;
    double DiffuseWeight = 0.5;
    double Ambient = 0.7;
    double LightAzimuth = 45;
    double LightElevation = 45;
    double ViewAzimuth = 180;
    double ViewElevation = 45;
    double ShadeMinHeight = -9999;
    double Exaggeration = 2.0;
    int32_t ScaleMode = 3;
    std::array<COLORREF, 16> Palette = {0xC0,     0xC0C0,   0xFF,     0xFF0000, 0xFF00C0, 0xC000,
                                        0xC000C0, 0xC0C0C0, 0xC0FF00, 0xC000FF, 0xFFFFFF, 0xFFFFFF,
                                        0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    int32_t Reserved = 0;

private:
    // The fields the older records hold too (up to the contour colours).
    void TakeOlderFields(const HMeshColorScaleRecord& rec);
    void InstallStops(const std::vector<HMeshColorStop>& stops);
    void BuildLookup();
    void BandColor(double x, uint8_t& red, uint8_t& green, uint8_t& blue) const;
    void ColorOf(double x, uint8_t& red, uint8_t& green, uint8_t& blue) const;
    // The first stop from the second on whose value is above x; the stop
    // count when none is.
    int StepIndex(double x) const;

    std::vector<HMeshColorStop> stops_;
    std::vector<LookupEntry> lookup_;
    int valid_ = 0;
};
