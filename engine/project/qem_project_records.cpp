/*
 * Maps the project file's fixed records between memory and bytes. Constant tables give each field
 * a byte offset, and the layouts built from them join a table to a record name and a stored size.
 * Store and Load pass the head through its layout, then step through the section descriptors at a
 * fixed stride from a fixed start. The version 6 records have Load alone. A Load can fail after it
 * has filled the head, so callers must use a record only when it returned true.
 */
#include "engine/project/qem_project_records.h"

#include "engine/project/qem_mgr.h"

namespace QemProjectFile {

namespace {

// Offsets are positions in the file, so changing one breaks reading of existing projects. The
// three options are single bytes at 16, 17 and 18; bytes 19 to 31 have no field, and the
// descriptors start at 32.
constexpr QemField kBlockHeadFields[] = {
    QemF<&BlockHead::Size>("Size", 0),
    QemF<&BlockHead::Version>("Version", 4),
    QemF<&BlockHead::LockMode>("LockMode", 8),
    QemF<&BlockHead::Kind>("Kind", 12),
    QemF<&BlockHead::LayerReadOption>("LayerReadOption", 16),
    QemF<&BlockHead::DbReadOption>("DbReadOption", 17),
    QemF<&BlockHead::PathOption>("PathOption", 18),
};
constexpr QemField kLayerListHeadFields[] = {
    QemF<&LayerListHead::Size>("Size", 0),
    QemF<&LayerListHead::CurLayerPos>("CurLayerPos", 4),
    QemF<&LayerListHead::Count>("Count", 8),
};
// Offset 16 has no field here, whereas DbItem keeps LockMode there; the two item tables are not
// interchangeable.
constexpr QemField kLayerItemFields[] = {
    QemF<&LayerItem::Size>("Size", 0),
    QemF<&LayerItem::Visible>("Visible", 4),
    QemF<&LayerItem::LockMode>("LockMode", 8),
    QemF<&LayerItem::PathLength>("PathLength", 12),
    QemF<&LayerItem::AccessFlags>("AccessFlags", 20),
    QemF<&LayerItem::Spare>("Spare", 24),
};
constexpr QemField kDbItemFields[] = {
    QemF<&DbItem::Size>("Size", 0),
    QemF<&DbItem::Visible>("Visible", 4),
    QemF<&DbItem::ViewInfoLength>("ViewInfoLength", 8),
    QemF<&DbItem::PathLength>("PathLength", 12),
    QemF<&DbItem::LockMode>("LockMode", 16),
    QemF<&DbItem::AccessFlags>("AccessFlags", 20),
};
constexpr QemField kObjectItemFields[] = {
    QemF<&ObjectItem::Size>("Size", 0),
    QemF<&ObjectItem::PathLength>("PathLength", 4),
    QemF<&ObjectItem::DataLength>("DataLength", 8),
};
// Pointers to members need the complete QemScaleCtrl, which the records header only
// forward-declares.
constexpr QemField kScaleCtrlFields[] = {
    QemF<&QemScaleCtrl::Ctrl>("Ctrl", 0),
    QemF<&QemScaleCtrl::MinDenomi>("MinDenomi", 4),
    QemF<&QemScaleCtrl::MaxDenomi>("MaxDenomi", 8),
};
constexpr QemField kFolderNamesFields[] = {
    QemF<&FolderNames::Size>("Size", 0),
    QemF<&FolderNames::ChildCount>("ChildCount", 4),
    QemF<&FolderNames::ItemCount>("ItemCount", 8),
    QemF<&FolderNames::TitleLength>("TitleLength", 12),
    QemF<&FolderNames::One>("One", 16),
};
constexpr QemField kFolderExtrasFields[] = {
    QemF<&FolderExtras::Size>("Size", 0),
    QemF<&FolderExtras::ChildCount>("ChildCount", 4),
};
constexpr QemField kBkRecordHeadFields[] = {
    QemF<&BkRecordHead::Size>("Size", 0),
    QemF<&BkRecordHead::Visible>("Visible", 16),
};
// Nothing is mapped at offset 4, where the newer block head has Version. Options is one int32 at
// 8, in place of the newer LockMode and separate option bytes.
constexpr QemField kBlockHeadV6Fields[] = {
    QemF<&BlockHeadV6::Size>("Size", 0),
    QemF<&BlockHeadV6::Options>("Options", 8),
    QemF<&BlockHeadV6::Kind>("Kind", 12),
};
constexpr QemField kBkRecordHeadV6Fields[] = {
    QemF<&BkRecordHeadV6::Size>("Size", 0),
    QemF<&BkRecordHeadV6::Visible>("Visible", 4),
    QemF<&BkRecordHeadV6::DispModeCount>("DispModeCount", 8),
    QemF<&BkRecordHeadV6::Kind>("Kind", 16),
    QemF<&BkRecordHeadV6::ScaleOffset>("ScaleOffset", 20),
};

// 32 + 64 * 24 = 1568 fills the newer block exactly, and 32 + 64 * 16 = 1056 fills the version 6
// block, so one start serves both.
constexpr int kBlockDescStart = 32;
// 96 + 16 * 16 = 352, the whole background-project record.
constexpr int kBkDescStart = 96;

}  // namespace

const QemLayout<BlockHead> kBlockHead{"ProjectBlock", kBlockSize, kBlockHeadFields};
const QemLayout<LayerListHead> kLayerListHead{"LayerListHead", kRecordSize, kLayerListHeadFields};
const QemLayout<LayerItem> kLayerItem{"LayerItem", kRecordSize, kLayerItemFields};
const QemLayout<DbItem> kDbItem{"DbItem", kRecordSize, kDbItemFields};
const QemLayout<ObjectItem> kObjectItem{"ObjectItem", kRecordSize, kObjectItemFields};
const QemLayout<QemScaleCtrl> kScaleCtrl{"ScaleCtrl", kScaleCtrlSize, kScaleCtrlFields};
const QemLayout<FolderNames> kFolderNames{"FolderNames", kRecordSize, kFolderNamesFields};
const QemLayout<FolderExtras> kFolderExtras{"FolderExtras", kRecordSize, kFolderExtrasFields};
const QemLayout<BkRecordHead> kBkRecordHead{"BkProjectRecord", kBkRecordSize, kBkRecordHeadFields};
const QemLayout<BlockHeadV6> kBlockHeadV6{"ProjectBlockV6", kBlockSizeV6, kBlockHeadV6Fields};
const QemLayout<BkRecordHeadV6> kBkRecordHeadV6{"BkProjectRecordV6", kBkRecordSizeV6, kBkRecordHeadV6Fields};

// No size is passed, so `out` must have room for all kBlockSize bytes; the last descriptor starts
// at 32 + 24 * 63 = 1544 and ends at 1568.
void Block::Store(uint8_t* out) const
{
    QemWrite(kBlockHead, head, out);
    for (int i = 0; i < kSectionCount; ++i)
        QemWrite(kQemSectionDescLayout, desc[static_cast<size_t>(i)], out + kBlockDescStart + 24 * i);
}

bool Block::Load(const uint8_t* in, int64_t size)
{
    // Checked before any byte is read, so a short buffer leaves the block unchanged.
    if (size < kBlockSize) return false;
    QemRead(kBlockHead, in, head);
    // On a mismatch the head already holds the bytes read, while the descriptors keep their old
    // values.
    if (head.Size != kBlockSize) return false;
    for (int i = 0; i < kSectionCount; ++i)
        QemRead(kQemSectionDescLayout, in + kBlockDescStart + 24 * i, desc[static_cast<size_t>(i)]);
    return true;
}

// `out` must have room for kBkRecordSize bytes; the sixteenth descriptor starts at 336.
void BkRecord::Store(uint8_t* out) const
{
    QemWrite(kBkRecordHead, head, out);
    for (int i = 0; i < kBkSectionCount; ++i)
        QemWrite(kQemSectionDesc16Layout, desc[static_cast<size_t>(i)], out + kBkDescStart + 16 * i);
}

bool BkRecord::Load(const uint8_t* in, int64_t size)
{
    if (size < kBkRecordSize) return false;
    QemRead(kBkRecordHead, in, head);
    if (head.Size != kBkRecordSize) return false;
    for (int i = 0; i < kBkSectionCount; ++i)
        QemRead(kQemSectionDesc16Layout, in + kBkDescStart + 16 * i, desc[static_cast<size_t>(i)]);
    return true;
}

bool BlockV6::Load(const uint8_t* in, int64_t size)
{
    if (size < kBlockSizeV6) return false;
    QemRead(kBlockHeadV6, in, head);
    if (head.Size != kBlockSizeV6) return false;
    // The stride is 16 here, not the 24 of Block::Load, because version 6 uses the shorter
    // descriptor.
    for (int i = 0; i < kSectionCount; ++i)
        QemRead(kQemSectionDesc16Layout, in + kBlockDescStart + 16 * i, desc[static_cast<size_t>(i)]);
    return true;
}

bool BkRecordV6::Load(const uint8_t* in, int64_t size)
{
    // Needs 64 + 5 * 16 = 144 bytes, although the Size field checked below counts just the 64-byte
    // head. Testing against 64 alone would let the descriptor loop read past the buffer.
    if (size < kStoredSize) return false;
    QemRead(kBkRecordHeadV6, in, head);
    if (head.Size != kBkRecordSizeV6) return false;
    for (int i = 0; i < kBkSectionCountV6; ++i)
        QemRead(kQemSectionDesc16Layout, in + kBkRecordSizeV6 + 16 * i, desc[static_cast<size_t>(i)]);
    return true;
}

}  // namespace QemProjectFile
