#pragma once
// The fixed records of the binary project file: the 1568-byte project
// block with its 64 section descriptors, the 64-byte heads of layer,
// database and object items and of the folder-tree passes, and the 352-byte
// background-project record. Each is described once; the writer and the
// reader go through these descriptions.

#include <array>
#include <cstdint>

#include "engine/base/qem_record.h"
#include "engine/base/qem_sections.h"

struct QemScaleCtrl;

namespace QemProjectFile {

constexpr int32_t kBlockSize = 1568;
constexpr int32_t kBlockVersion = 0x7000;
constexpr int kSectionCount = 64;
constexpr int32_t kRecordSize = 64;
constexpr int32_t kBkRecordSize = 352;
constexpr int kBkSectionCount = 16;

// Head of the project block (the descriptors follow from offset 32).
struct BlockHead {
    int32_t Size = kBlockSize;
    int32_t Version = kBlockVersion;
    int32_t LockMode = 0;
    int32_t Kind = 0;
    uint8_t LayerReadOption = 0;
    uint8_t DbReadOption = 0;
    uint8_t PathOption = 0;
};
extern const QemLayout<BlockHead> kBlockHead;

// The whole block: its head and the descriptors, 1568 bytes.
struct Block {
    BlockHead head;
    std::array<QemSectionDesc, kSectionCount> desc{};

    void Store(uint8_t* out) const;
    // False when `size` is short or the first int32 is not 1568.
    bool Load(const uint8_t* in, int64_t size);
};

struct LayerListHead {
    int32_t Size = kRecordSize;
    int32_t CurLayerPos = -1;
    int32_t Count = 0;
};
extern const QemLayout<LayerListHead> kLayerListHead;

struct LayerItem {
    int32_t Size = kRecordSize;
    int32_t Visible = 1;
    int32_t LockMode = 0;
    int32_t PathLength = 0;
    int32_t AccessFlags = 0;
    int32_t Spare = 0;
};
extern const QemLayout<LayerItem> kLayerItem;

struct DbItem {
    int32_t Size = kRecordSize;
    int32_t Visible = 1;
    int32_t ViewInfoLength = 0;
    int32_t PathLength = 0;
    int32_t LockMode = 0;
    int32_t AccessFlags = 0;
};
extern const QemLayout<DbItem> kDbItem;

// Elevation mesh, TIN, area map, quick shapes and drawing overlay.
struct ObjectItem {
    int32_t Size = kRecordSize;
    int32_t PathLength = 0;
    int32_t DataLength = 0;
};
extern const QemLayout<ObjectItem> kObjectItem;

// The 12-byte scale control (flag, minimum and maximum scale denominator)
// after an elevation project's or a network's object record and in a
// background-project record.
constexpr int32_t kScaleCtrlSize = 12;
extern const QemLayout<QemScaleCtrl> kScaleCtrl;

// Folder record of the names pass.
struct FolderNames {
    int32_t Size = kRecordSize;
    int32_t ChildCount = 0;
    int32_t ItemCount = 0;
    int32_t TitleLength = 0;
    int32_t One = 1;
};
extern const QemLayout<FolderNames> kFolderNames;

// Folder record of the extras pass.
struct FolderExtras {
    int32_t Size = kRecordSize;
    int32_t ChildCount = 0;
};
extern const QemLayout<FolderExtras> kFolderExtras;

// Background-project record; its descriptors count from the record's start.
struct BkRecordHead {
    int32_t Size = kBkRecordSize;
    int32_t Visible = 1;
};
extern const QemLayout<BkRecordHead> kBkRecordHead;

struct BkRecord {
    BkRecordHead head;
    std::array<QemSectionDesc16, kBkSectionCount> desc{};

    void Store(uint8_t* out) const;
    bool Load(const uint8_t* in, int64_t size);
};

// Version 6 (header versions 0x600 to 0x6FF, read only): a 1056-byte block
// of 16-byte descriptors, and its 64-byte background-project record.
constexpr int32_t kBlockSizeV6 = 1056;
constexpr int32_t kV6VersionLow = 0x600;
constexpr int32_t kV6VersionHigh = 0x6FF;
constexpr int32_t kBkRecordSizeV6 = 64;
constexpr int kBkSectionCountV6 = 5;

struct BlockHeadV6 {
    int32_t Size = kBlockSizeV6;
    int32_t Options = 0;  // the lock-mode value and the connection's option flags
    int32_t Kind = 0;
};
extern const QemLayout<BlockHeadV6> kBlockHeadV6;

struct BlockV6 {
    BlockHeadV6 head;
    std::array<QemSectionDesc16, kSectionCount> desc{};

    // False when `size` is short or the first int32 is not 1056.
    bool Load(const uint8_t* in, int64_t size);
};

struct BkRecordHeadV6 {
    int32_t Size = kBkRecordSizeV6;
    int32_t Visible = 1;
    int32_t DispModeCount = 0;
    int32_t Kind = 0;         // 1: read from a data source
    int32_t ScaleOffset = 0;  // of the 12-byte scale control, from the record's start
};
extern const QemLayout<BkRecordHeadV6> kBkRecordHeadV6;

// The head and the five descriptors that follow it (80 bytes more).
struct BkRecordV6 {
    static constexpr int kStoredSize = kBkRecordSizeV6 + kBkSectionCountV6 * 16;
    BkRecordHeadV6 head;
    std::array<QemSectionDesc16, kBkSectionCountV6> desc{};

    bool Load(const uint8_t* in, int64_t size);
};

}  // namespace QemProjectFile
