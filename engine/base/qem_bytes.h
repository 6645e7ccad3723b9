/*
 * Stores and loads integers low byte first by shifting, so the result doesn't depend on the
 * machine's byte order or on the pointer's alignment. There are no bounds checks: the caller
 * provides all the bytes of the field.
 */
#pragma once
// Little-endian fields of stored records.

#include <cstdint>
#include <cstring>

namespace QemBytes {

inline void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Negative values keep their bit pattern: -7 becomes 0xFFFFFFF9 and is stored as F9 FF FF FF.
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }
inline void PutU64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutI64(uint8_t* p, int64_t v) { PutU64(p, static_cast<uint64_t>(v)); }
inline void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline uint32_t GetU32(const uint8_t* p)
{
    uint32_t v = 0;
    // Starts from the highest byte, which is stored last.
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
inline int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
inline uint64_t GetU64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
inline int64_t GetI64(const uint8_t* p) { return static_cast<int64_t>(GetU64(p)); }
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace QemBytes
