#pragma once
// The 104-byte decoration value of the TextBox and Chart field types, as the
// box decoration painter and the text painter read it. The layout is the
// database's record (its text form lives there); this view names the bytes
// the text form does not carry (text flags, square, leader gap) and guards
// the leader point count, which comes from data.

#include <cstdint>
#include <cstring>

#include "engine/db/qem_db_text_forms.h"

class TextBoxValue {
public:
    static constexpr int kSize = 104;
    static constexpr int kMaxLeaderPoints = 4;

    TextBoxValue() = default;
    explicit TextBoxValue(const DbTextBoxRecord& record) : record_(record) {}

    // True and the record copied out when `bytes` holds at least 104 bytes
    // whose first int32 is 104; false (out unchanged) otherwise.
    static bool Read(const void* bytes, int size, TextBoxValue& out);

    const DbTextBoxRecord& Record() const { return record_; }
    DbTextBoxRecord& Record() { return record_; }
    bool IsValid() const { return record_.tag == kSize; }

    int32_t Size() const { return record_.tag; }
    int32_t Kind() const { return record_.p1; }
    uint32_t PenStyle() const { return uint32_t(record_.p2); }
    uint32_t PenColor() const { return uint32_t(record_.p3); }
    float PenWidth() const { return record_.p4; }
    int32_t FillColor() const { return record_.p6; }
    float Gap() const { return record_.p7; }
    // The stored count clamped to 0..4: the record holds four offsets.
    int LeaderCount() const;
    int32_t RawLeaderCount() const { return record_.p14; }
    float OffsetX(int i) const { return record_.first[i & 3]; }
    float OffsetY(int i) const { return record_.second[i & 3]; }
    int32_t LeaderPenStyle() const { return record_.p10; }
    uint32_t LeaderColor() const { return uint32_t(record_.p11); }
    float LeaderWidth() const { return record_.p12; }
    uint8_t FixedSize() const { return record_.p13; }
    uint8_t TextFlags() const { return record_.spare1[0]; }
    // The label is never moved apart from others: the text-flags byte.
    uint8_t Pinned() const { return TextFlags() != 0 ? 1 : 0; }
    uint8_t Square() const { return record_.spare1[1]; }
    float Margin() const { return record_.p21; }
    uint8_t FillAlpha() const { return record_.p22; }
    uint8_t ArrowKind() const { return record_.p23; }
    uint8_t ArrowAtAnchor() const { return record_.p24; }
    float ArrowSize() const { return record_.p25; }
    float LeaderGap() const
    {
        float g;
        std::memcpy(&g, record_.spare2, sizeof g);
        return g;
    }

private:
    DbTextBoxRecord record_;
};
static_assert(offsetof(DbTextBoxRecord, spare1) == 77 && offsetof(DbTextBoxRecord, p21) == 80 &&
              offsetof(DbTextBoxRecord, p22) == 84 && offsetof(DbTextBoxRecord, spare2) == 92);
