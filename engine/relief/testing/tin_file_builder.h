/*
 * Builds a whole network file in memory as one growing byte vector, from a TinFileSpec that a test
 * fills in. Build appends the parts in file order: header with its sum, head, title, block,
 * points, triangles, path. Head and block are first laid down as zeros, and their descriptors are
 * filled in once a part has been appended and its offset and length are known. The Put functions
 * do all the writing and extend the vector when needed.
 */
#pragma once
// Writers of network files laid out from the offset tables alone, for the
// reader's tests: the current form with either triangle record and the
// older form with its 16-byte descriptors. Each field the readers look at
// can be set wrong on purpose.

#include <cstdint>
#include <cstring>
#include <vector>

#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "util/core/zu_file.h"

// Values go into the file as given, without checks. The default sizes are those of the current
// form; for the older one a test sets headSize to 3092 and blockSize to 1988 if the claims are to
// match the layout. The caller supplies element 0 of both lists.
struct TinFileSpec {
    int32_t headerType = 8;
    int32_t headerVersion = 0x700;
    int32_t headSize = 468;    // 3092 in the older form
    int32_t blockSize = 2116;  // 1988
    int32_t disp = 5;
    int32_t triangleForm = 0;  // 0: 128-byte records, 1: 32-byte ones
    QString title = QStringLiteral("network");
    QString path;
    CoordInfoRecord frame;
    std::vector<_FPOINT> points;  // element 0 included
    // Element 0 included; Id, V and N; the rest of a 128-byte record from
    // the boxes below when given.
    struct Triangle {
        int32_t id = 0;
        int32_t v[3] = {};
        int32_t n[3] = {-1, -1, -1};
        _FPOINT centroid;
        double box[6] = {};  // MinX MinY MaxX MaxY MinZ MaxZ
    };
    std::vector<Triangle> triangles;
    // Set to change what the point descriptor claims.
    int32_t pointCountOverride = -1;
    // Like the count above, used from 0 upwards; -1 keeps the true value. Without points no
    // descriptor is written and neither override has an effect.
    int64_t pointBytesOverride = -1;
};

namespace TinFileBuilder {

// Overwrites in place or extends the vector, with zeros in any gap. The data must not point into
// b, since resizing can move its storage.
inline void Put(std::vector<uint8_t>& b, size_t at, const void* data, size_t n)
{
    if (b.size() < at + n) b.resize(at + n);
    std::memcpy(b.data() + at, data, n);
}
inline void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    uint8_t x[4];
    QemBytes::PutI32(x, v);
    Put(b, at, x, 4);
}
inline void PutI64(std::vector<uint8_t>& b, size_t at, int64_t v)
{
    uint8_t x[8];
    QemBytes::PutI64(x, v);
    Put(b, at, x, 8);
}
// The double's bit pattern is copied into an integer, so that the integer writer decides the byte
// order.
inline void PutF64(std::vector<uint8_t>& b, size_t at, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    PutI64(b, at, static_cast<int64_t>(bits));
}

// The common header: a head with no sections and its sum.
inline std::vector<uint8_t> Header(int32_t type, int32_t version, bool sixteen)
{
    // 96 bytes and 32 empty descriptors: 96 + 32 * 24 = 864, or 608 with the 16-byte ones.
    const int32_t total = 96 + 32 * (sixteen ? 16 : 24);
    std::vector<uint8_t> b(static_cast<size_t>(total));
    PutI32(b, 0, 96);
    PutI32(b, 4, type);
    PutI32(b, 8, version);
    PutI32(b, 12, 32);
    PutI32(b, 16, total);
    // The sum comes last, over all the bytes before it, and takes 8 more. A type or version set
    // wrong is summed too, so a reader gets past the sum and meets the wrong value itself.
    PutI64(b, b.size(), QemFileHeader::CheckSum(b.data(), b.size()));
    return b;
}

// A descriptor at `at`: 24-byte {count, 0, bytes, offset} or 16-byte
// {bytes, count, offset}.
inline void Desc(std::vector<uint8_t>& b, size_t at, bool sixteen, int32_t count, int64_t bytes,
                 int64_t offset)
{
    if (sixteen) {
        PutI32(b, at, static_cast<int32_t>(bytes));
        PutI32(b, at + 4, count);
        PutI64(b, at + 8, offset);
    } else {
        // The four bytes after the count are not written and stay zero from the resize.
        PutI32(b, at, count);
        PutI64(b, at + 8, bytes);
        PutI64(b, at + 16, offset);
    }
}

// A count of UTF-16 units, then the units with the low byte first and no terminator. "network"
// takes 4 + 7 * 2 = 18 bytes, while its descriptor has count 7.
inline void Text(std::vector<uint8_t>& b, const QString& text)
{
    const size_t at = b.size();
    PutI32(b, at, static_cast<int32_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uint16_t u = text[i].unicode();
        const uint8_t x[2] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)};
        Put(b, b.size(), x, 2);
    }
}

inline std::vector<uint8_t> Build(const TinFileSpec& s, bool older)
{
    const bool sixteen = older;
    const int descSize = sixteen ? 16 : 24;
    std::vector<uint8_t> b = Header(s.headerType, s.headerVersion, sixteen);
    const size_t headAt = b.size();
    // The true size of the part, which fixes where the next one starts; headSize is merely the
    // number written into it. The block below is treated the same way.
    const int headBytes = older ? 3092 : 468;
    const size_t headDescAt = headAt + (older ? 1044 : 84);
    b.resize(headAt + static_cast<size_t>(headBytes));
    PutI32(b, headAt, s.headSize);
    if (older) {
        // The older head keeps this value in a single byte, so only its low 8 bits survive.
        b[headAt + 16] = static_cast<uint8_t>(s.disp);
    } else {
        PutI32(b, headAt + 16, s.disp);
        PutI32(b, headAt + 20, s.triangleForm);
    }
    if (!s.title.isEmpty()) {
        const size_t at = b.size();
        Text(b, s.title);
        Desc(b, headDescAt, sixteen, static_cast<int32_t>(s.title.size()),
             static_cast<int64_t>(b.size() - at), static_cast<int64_t>(at));
    }
    // Taken after the title, whose length varies. The head's descriptors are title in slot 0,
    // block in slot 1 and path in slot 6; in the current form that is 84, 108 and 228 bytes into
    // the head.
    const size_t blockAt = b.size();
    const int blockBytes = older ? 1988 : 2116;
    b.resize(blockAt + static_cast<size_t>(blockBytes));
    Desc(b, headDescAt + descSize, sixteen, 1, blockBytes, static_cast<int64_t>(blockAt));
    PutI32(b, blockAt, s.blockSize);
    uint8_t frame[CoordInfoRecord::kSize];
    s.frame.Store(frame);
    Put(b, blockAt + 16, frame, sizeof frame);
    // Points have the first descriptor here and triangles the next, 24 or 16 bytes further on.
    const size_t blockDescAt = blockAt + 1732;
    if (!s.points.empty()) {
        const size_t at = b.size();
        for (const _FPOINT& p : s.points) {
            PutF64(b, b.size(), p.x);
            PutF64(b, b.size(), p.y);
            PutF64(b, b.size(), p.z);
        }
        const int32_t n =
            s.pointCountOverride >= 0 ? s.pointCountOverride : static_cast<int32_t>(s.points.size());
        const int64_t bytes =
            s.pointBytesOverride >= 0 ? s.pointBytesOverride : static_cast<int64_t>(b.size() - at);
        Desc(b, blockDescAt, sixteen, n, bytes, static_cast<int64_t>(at));
    }
    if (!s.triangles.empty()) {
        const size_t at = b.size();
        // The short record exists in the current form only; the older one gets 128 bytes whatever
        // triangleForm says.
        const bool small = !older && s.triangleForm == 1;
        for (const TinFileSpec::Triangle& t : s.triangles) {
            const size_t r = b.size();
            b.resize(r + (small ? 32 : 128));
            PutI32(b, r, t.id);
            for (int k = 0; k < 3; ++k) PutI32(b, r + 8 + 4 * k, t.v[k]);
            for (int k = 0; k < 3; ++k) PutI32(b, r + 20 + 4 * k, t.n[k]);
            // Id, corners and neighbours end at byte 32, exactly the short record. In the long one
            // bytes 56 to 79 stay zero between the centroid and the box.
            if (small) continue;
            PutF64(b, r + 32, t.centroid.x);
            PutF64(b, r + 40, t.centroid.y);
            PutF64(b, r + 48, t.centroid.z);
            for (int k = 0; k < 6; ++k) PutF64(b, r + 80 + 8 * k, t.box[k]);
        }
        Desc(b, blockDescAt + descSize, sixteen, static_cast<int32_t>(s.triangles.size()),
             static_cast<int64_t>(b.size() - at), static_cast<int64_t>(at));
    }
    if (!s.path.isEmpty()) {
        const size_t at = b.size();
        Text(b, s.path);
        Desc(b, headDescAt + 6 * descSize, sixteen, static_cast<int32_t>(s.path.size()),
             static_cast<int64_t>(b.size() - at), static_cast<int64_t>(at));
    }
    return b;
}

}  // namespace TinFileBuilder
