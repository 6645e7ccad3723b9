// The ".wnav" reader: a common file header (type 101, version 0x700 or
// newer), a 1808-byte header whose descriptors name the title, the item
// index of 256-byte entries, the frame and the display records, and item
// payloads that are layers in their binary form, plain or zlib streams.

#include <cstring>

#include <QtCore/QBuffer>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_id_registry.h"
#include "engine/base/qem_sections.h"
#include "engine/layer/layer_disp_record.h"
#include "engine/layer/qem_layer.h"
#include "engine/web/qem_wai_io.h"
#include "engine/web/qem_waline.h"
#include "util/core/zu_file.h"
#include "util/gfx/zu_compress.h"
#include "util/gfx/zu_geom.h"

using namespace QemBytes;

namespace {

QemIdRegistry<QemWLayer>& Registry()
{
    static QemIdRegistry<QemWLayer> registry;
    return registry;
}

constexpr int kDescAt = 272;
// A display descriptor's records: two file-form blocks per element kind.
constexpr int kDispBlock = 184;
// No single layer of a wide-area file is this large; a larger stored or
// inflated size is damage.
constexpr int64_t kMaxItemBytes = int64_t(1) << 30;

double F64(const uint8_t* p)
{
    // The bits are copied through an integer because fields sit at unaligned offsets such as 20,
    // and a pointer cast would break the aliasing rules.
    const uint64_t w = GetU64(p);
    double d;
    std::memcpy(&d, &w, 8);
    return d;
}

}  // namespace

QemWLayer::QemWLayer()
{
    SetId(Registry().Add(this));
    const QString title = QStringLiteral("WLayer%1").arg(GetId());
    SetTitle(&title);
}

QemWLayer::~QemWLayer()
{
    Registry().RemoveObject(GetId(), this);
    recent_.clear();
}

int QemWLayer::LoadFile(const QString& path, int)
{
    SetPathName(&path);
    file_ = ZuFile::OpenRead(path);
    if (!file_) return 0;
    const int ok = ReadIndex(file_.get());
    // On success the file stays open, since ReadItem fetches payloads from it on demand; after a
    // failed index it is closed and ReadItem then returns null.
    if (!ok) file_.reset();
    SetPathName(&path);
    return ok;
}

int QemWLayer::ReadItemEntry(CFile* file, Item& item)
{
    uint8_t b[kItemSize];
    // The tag is checked before item is touched, so a result of 0 leaves it as it was. Fields are
    // packed: size at 4, a 64-bit offset at 12, four doubles from 20 and four counts from 52 to
    // 67.
    if (WaiIo::Read(file, b, kItemSize) != kItemSize || GetI32(b) != kItemTag) return 0;
    item.size = GetI32(b + 4);
    item.second = GetI32(b + 8);
    item.offset = GetI64(b + 12);
    item.rect = FRect{F64(b + 20), F64(b + 28), F64(b + 36), F64(b + 44)};
    for (int k = 0; k < 4; ++k) item.count[k] = GetI32(b + 52 + 4 * k);
    return 1;
}

int QemWLayer::ReadIndex(CFile* file)
{
    if (!file) return 0;
    QemFileHeader common;
    if (!common.Read(file) || common.type != kQemFileWideAreaIndex || common.version < 0x700) return 0;
    const uint64_t start = file->GetPosition();
    std::vector<uint8_t> head(kHeaderSize, 0);
    // The header states its own size in its first four bytes; a mismatch ends the load before a
    // descriptor is used.
    if (WaiIo::Read(file, head.data(), kHeaderSize) != kHeaderSize || GetI32(head.data()) != kHeaderSize)
        return 0;
    compressed_ = GetI32(head.data() + 4);
    QemSectionDesc desc[4];
    for (int i = 0; i < 4; ++i)
        desc[i] = QemSectionDesc::Load(head.data() + kDescAt + QemSectionDesc::kSize * i);
    // Section offsets count from the start of the file.
    QString title;
    if (ReadStringSection(file, desc[0], title, 0, 0)) SetTitle(&title);
    items_.clear();
    for (int32_t& t : totals_) t = 0;
    const int64_t n = desc[1].count;
    // The count is bounded before the resize, so a damaged value cannot demand a huge table: at
    // 256 bytes an entry the limit is 8388607. An empty or rejected table still loads, with no
    // items.
    if (n > 0 && n <= INT32_MAX / kItemSize && WaiIo::SeekInside(file, 0, desc[1].offset, n * kItemSize)) {
        items_.resize(size_t(n));
        for (Item& item : items_) {
            const uint64_t at = file->GetPosition();
            // An unreadable entry becomes an empty item but keeps its slot, so later indexes do
            // not move; the seek below starts the next entry at its fixed place however much was
            // read.
            if (!ReadItemEntry(file, item)) item = Item{};
            WaiIo::SeekTo(file, at + kItemSize);
            for (int k = 0; k < 4; ++k) totals_[k] += item.count[k];
        }
    }
    uint8_t frame[CoordInfoRecord::kSize];
    if (desc[2].count > 0 && WaiIo::SeekInside(file, 0, desc[2].offset, CoordInfoRecord::kSize) &&
        WaiIo::Read(file, frame, CoordInfoRecord::kSize) == CoordInfoRecord::kSize)
        Rec().Load(frame);
    if (desc[3].count > 0 && WaiIo::SeekInside(file, 0, desc[3].offset, 0)) {
        const int kinds = std::min(desc[3].count, 5);
        uint8_t block[kDispBlock];
        // Both blocks of a kind load into the same record, the second after the first. A block
        // whose leading size is not 184 is skipped, with the position already on the next one.
        for (int j = 0; j < kinds; ++j)
            for (int twice = 0; twice < 2; ++twice)
                if (WaiIo::Read(file, block, kDispBlock) == kDispBlock && GetI32(block) == kDispBlock)
                    LoadLayerDispRecord(block + 16, disp_[j]);
    }
    (void)start;
    return 1;
}

int QemWLayer::FindItemsInRect(const FRect& rect, std::vector<int>& list) const
{
    // Found indexes are appended and list is not cleared, so the result also counts what the
    // caller had in it.
    for (int j = 0; j < GetItemCount(); ++j)
        if (!ZuGeom::RectOutside(items_[size_t(j)].rect, rect)) list.push_back(j);
    return static_cast<int>(list.size());
}

std::shared_ptr<QemLayer> QemWLayer::ReadItem(const Item& item)
{
    if (!file_ || item.size <= 0 || item.size > kMaxItemBytes || item.offset <= 0 ||
        !WaiIo::Inside(file_.get(), 0, item.offset, item.size))
        return nullptr;
    // Only the item's own bytes are read, never the whole file again.
    QByteArray stored(qsizetype(item.size), Qt::Uninitialized);
    if (!WaiIo::SeekInside(file_.get(), 0, item.offset, item.size) ||
        WaiIo::Read(file_.get(), stored.data(), item.size) != item.size)
        return nullptr;
    ++itemReads_;
    QByteArray plain;
    if (compressed_) {
        QBuffer source(&stored);
        QBuffer target(&plain);
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)) return nullptr;
        if (ZuCompress::UncompressFile(&target, &source) == 0 || plain.size() > kMaxItemBytes) return nullptr;
    } else {
        plain = std::move(stored);
    }
    ZuMemFile memory(reinterpret_cast<uint8_t*>(plain.data()), uint64_t(plain.size()), 0, false);
    auto layer = std::make_shared<QemLayer>();
    int code = 0;
    if (!layer->ReadBinary(&memory, &code, nullptr, 7)) return nullptr;
    return layer;
}

std::shared_ptr<QemLayer> QemWLayer::GetItemLayer(int j)
{
    if (j < 0 || j >= GetItemCount()) return nullptr;
    // recent_ is ordered by use, newest at the back, so the search starts there. A hit moves to
    // the back and needs no file access.
    for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
        if (it->second != j) continue;
        auto pair = std::move(*it);
        // base() of a reverse iterator points one past its element, hence the step: for the last
        // entry, std::next(it).base() is end() - 1.
        recent_.erase(std::next(it).base());
        recent_.push_back(std::move(pair));
        return recent_.back().first;
    }
    // A failed read is not remembered, so the next call for j tries the file again.
    std::shared_ptr<QemLayer> layer = ReadItem(items_[size_t(j)]);
    if (!layer) return nullptr;
    recent_.emplace_back(layer, j);
    // The front is the least recently used; dropping it leaves callers' shared pointers valid.
    if (int(recent_.size()) > recentCapacity_) recent_.erase(recent_.begin());
    return layer;
}
