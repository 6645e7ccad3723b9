/*
 * Copies a record out of raw bytes once size and tag agree, and clamps its leader count.
 */
#include "engine/paint/text_box_value.h"

bool TextBoxValue::Read(const void* bytes, int size, TextBoxValue& out)
{
    if (!bytes || size < kSize) return false;
    int32_t tag;
    // The bytes may be unaligned, so the tag is copied, not cast.
    std::memcpy(&tag, bytes, sizeof tag);
    if (tag != kSize) return false;
    std::memcpy(static_cast<void*>(&out.record_), bytes, kSize);
    return true;
}

int TextBoxValue::LeaderCount() const
{
    const int32_t n = record_.p14;
    return n <= 0 ? 0 : n > kMaxLeaderPoints ? kMaxLeaderPoints : int(n);
}
