// Damaged GeoTIFF georeferencing never crashes the key reader or the frame
// it derives. The input is the raster size (two 16-bit words) and then the
// tag values a TIFF directory carried, each as a 16-bit tag number, a 16-bit
// count and the values (little-endian doubles, 16-bit words or bytes):
// what the raster layer hands over after reading a file's directory.

#include <cstdint>
#include <cstring>

#include "engine/base/coord_info.h"
#include "engine/base/zu_geotiff.h"

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool Has(size_t n) const { return static_cast<size_t>(end_ - p_) >= n; }
    uint16_t U16()
    {
        const uint16_t v = uint16_t(p_[0] | p_[1] << 8);
        p_ += 2;
        return v;
    }
    double F64()
    {
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = bits << 8 | p_[i];
        p_ += 8;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    const uint8_t* Take(size_t n)
    {
        const uint8_t* at = p_;
        p_ += n;
        return at;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ZuGeoTiff;
    Input in(data, size);
    if (!in.Has(4)) return 0;
    const int width = in.U16();
    const int height = in.U16();
    ZuGeoTiffTags tags;
    while (in.Has(4)) {
        const uint16_t tag = in.U16();
        const uint16_t count = in.U16();
        std::vector<double>* doubles = tag == kTagPixelScale       ? &tags.pixelScale
                                       : tag == kTagTiepoint       ? &tags.tiePoints
                                       : tag == kTagTransformation ? &tags.transformation
                                       : tag == kTagDoubleParams   ? &tags.doubleParams
                                                                   : nullptr;
        QByteArray* text = tag == kTagAsciiParams ? &tags.asciiParams
                           : tag == kTagSoftware  ? &tags.software
                           : tag == kTagPageName  ? &tags.pageName
                                                  : nullptr;
        if (doubles) {
            if (!in.Has(size_t(count) * 8)) break;
            for (int i = 0; i < count; ++i) doubles->push_back(in.F64());
        } else if (tag == kTagKeyDirectory) {
            if (!in.Has(size_t(count) * 2)) break;
            for (int i = 0; i < count; ++i) tags.keyDirectory.push_back(in.U16());
        } else if (text) {
            if (!in.Has(count)) break;
            // A TIFF ASCII value ends with its terminator.
            *text = QByteArray(reinterpret_cast<const char*>(in.Take(count)), count);
        } else {
            break;
        }
    }
    ZuGeoTiffKeys keys;
    keys.FromTags(tags);
    keys.GetRotation();
    CoordInfo frame;
    if (keys.ToCoordInfo(frame, width, height) != 0) {
        // What a writer would store again for the frame read.
        ZuGeoTiffInfo info;
        info.FromCoordInfo(&frame, width, height);
        info.MakeCitation(1);
        ZuGeoTiffTags again;
        info.MakeTags(width, height, again);
    }
    return 0;
}
