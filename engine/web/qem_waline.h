#pragma once
// Wide-area vector slots. The project owns one manager (QemWaLine) holding
// named slots (QemWvecSlot); a slot is a switchable list of layer-file
// entries (_QemLayerInfoSt) drawn under the project's own layers: coastline
// and contour sets split over many files, or one indexed ".wnav" file
// (QemWLayer) read item by item. Layers are loaded on demand into one cache
// per manager, shared by its slots, whose oldest objects make room.
//
// Cached objects are shared: a layer handed out stays alive while its
// caller holds it, even when a later miss evicts it from the cache.
//
// Everything runs on the user-interface thread.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "engine/base/qem_base.h"
#include "engine/base/qem_string_pool.h"
#include "engine/base/qem_xml_records.h"
#include "util/gfx/style_records.h"
#include "util/core/zu_types.h"

class CFile;
class QemLayer;
class QemWaLine;

// One entry of a slot; its stored form is kLayerInfoSize bytes.
struct _QemLayerInfoSt {
    int32_t Status = 0;  // 0 hides it; bit 4 in FindLayerInfoByTitle's copy: cached
    int32_t TitleId = 0;
    int32_t PathId = 0;
    int32_t Flags = 0;  // bit 0: the file read at its last load or refresh
    int32_t Count[4] = {};
    ScaleDispControl Scale;
    LayerDispFields Disp[4];
    CoordInfoRecord Frame;

    // Everything of a 1828-byte legacy record but its two texts, which the
    // caller puts into its slot's pool; flags start at 0. Its display
    // records are of the older form, their fonts converted.
    void FromLegacy(const uint8_t* record);
};

constexpr int kLayerInfoSize = 1216;
constexpr int kLegacyLayerInfoSize = 1828;
void StoreLayerInfo(const _QemLayerInfoSt& info, uint8_t* out);
void LoadLayerInfo(const uint8_t* in, _QemLayerInfoSt& info);

// Reader of a ".wnav" file: the index is read once; items are read from
// their own byte ranges of the file, which stays open, and the 64 most
// recently used item layers are kept.
class QemWLayer : public QemBase, public CoordInfo {
public:
    QemWLayer();
    ~QemWLayer() override;
    QString GetRuntimeClass() const override { return QStringLiteral("QemWLayer"); }

    struct Item {
        int32_t size = 0;
        int32_t second = 0;
        int64_t offset = 0;
        FRect rect{};
        int32_t count[4] = {};
    };
    static constexpr int32_t kItemTag = 0x0219A350;
    static constexpr int kHeaderSize = 1808;
    static constexpr int kItemSize = 256;

    // 1 or 0 (missing file, bad header, type or version). The path is kept
    // whatever the result.
    int LoadFile(const QString& path, int flags);
    // Reads the index at the file's position; the file is not kept.
    int ReadIndex(CFile* file);
    int ReadItemEntry(CFile* file, Item& item);
    int FindItemsInRect(const FRect& rect, std::vector<int>& list) const;
    std::shared_ptr<QemLayer> GetItemLayer(int j);

    int GetItemCount() const { return static_cast<int>(items_.size()); }
    const Item& GetItem(int j) const { return items_[size_t(j)]; }
    int GetCompressed() const { return compressed_; }
    const int32_t* GetTotals() const { return totals_; }
    const LayerDispFields& GetDisp(int kind) const { return disp_[kind]; }
    // Payload reads from the file since it was opened (tests and bench).
    int GetItemReads() const { return itemReads_; }
    int GetRecentCount() const { return static_cast<int>(recent_.size()); }

private:
    std::shared_ptr<QemLayer> ReadItem(const Item& item);

    int recentCapacity_ = 64;
    int32_t totals_[4] = {};
    LayerDispFields disp_[5];
    std::vector<std::pair<std::shared_ptr<QemLayer>, int>> recent_;  // least recent first
    std::vector<Item> items_;
    int32_t compressed_ = 0;
    std::unique_ptr<CFile> file_;  // the open .wnav file
    int itemReads_ = 0;
};

class QemWvecSlot : public QemBase {
public:
    QemWvecSlot();
    ~QemWvecSlot() override;
    QString GetRuntimeClass() const override { return QStringLiteral("QemWvecSlot"); }

    QemWaLine* GetOwner() const { return owner_; }
    void SetOwner(QemWaLine* owner) { owner_ = owner; }

    // ---- entries ----
    int GetLayerCount() const { return static_cast<int>(entries_.size()); }
    _QemLayerInfoSt* GetLayerInfo(int i);
    const _QemLayerInfoSt* GetLayerInfo(int i) const;
    // Null-text (isNull) for an id past the pool's used size.
    QString GetText(int32_t id) const;
    int32_t AddText(const QString& text);
    QString GetEntryTitle(const _QemLayerInfoSt* record) const;
    QString GetEntryPath(int i) const;
    int GetOrder() const { return order_; }
    int MakeLayerInfo(const QemLayer& layer, _QemLayerInfoSt& record);
    int PutLayerInfo(const _QemLayerInfoSt& record);
    int FindLayerInfoByTitle(const QString& title, _QemLayerInfoSt* out);
    void ClearLayerInfos();
    int IsEntryVisible(int i, double scaleDenominator) const;
    void RefreshLayerInfos();

    // ---- layers (through the owner's cache) ----
    std::shared_ptr<QemLayer> GetLayer(int i, const FRect& viewRect);
    int IsEntryWnav(int i) const;
    int FindWnavItems(int i, const FRect& rect, std::vector<int>& list);
    std::shared_ptr<QemLayer> GetWnavItemLayer(int i, int j);
    int AddLayer(const std::shared_ptr<QemLayer>& layer, int flags);

    // ---- switches ----
    const ScaleDispControl& GetScaleCtrl() const { return scale_; }
    void SetScaleCtrl(const ScaleDispControl& scale) { scale_ = scale; }
    int GetNoTextAlign() const { return noTextAlign_; }
    int GetTextInScreen() const { return textInScreen_; }
    int GetLayerSlave() const { return layerSlave_; }
    void SetLayerSlave(int v) { layerSlave_ = v; }
    int GetAttrInqFlags() const { return attrInq_; }
    void SetAttrInqFlags(int v) { attrInq_ = v; }
    void SetSwitches(int noTextAlign, int textInScreen)
    {
        noTextAlign_ = noTextAlign, textInScreen_ = textInScreen;
    }
    int32_t GetOption() const { return option_; }
    const LayerDispFields& GetDisp(int kind) const { return disp_[kind]; }
    LayerDispFields& Disp(int kind) { return disp_[kind]; }

    // ---- stored forms ----
    int ReadBinary(CFile* file, int* code, ZuProgress* progress) override;
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    int ReadBinaryOlder(CFile* file, int* code, ZuProgress* progress);
    // keepEntries: the entries held stay, those of the block are added.
    int ReadBinaryLegacy(CFile* file, int* code, ZuProgress* progress, bool keepEntries = false);
    int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser) override;
    void OnXmlLoaded(QemBaseParser* parser) override;
    int WriteXml(ZuXmlWriter* writer, int indent, ZuProgress* progress) override;
    int GetFormatVersion() const { return formatVersion_; }

    // Entries of the 1828-byte legacy form.
    void AddLegacyEntries(const uint8_t* records, int count);

private:
    QString ProjectFilePath() const;
    QString ResolvePath(const QString& stored) const;
    std::shared_ptr<QemLayer> ReadLayerFile(int i, const QString& stored);
    std::shared_ptr<QemWLayer> OpenWnav(int i);

    std::unique_ptr<QemStringPool> pool_;
    QemWaLine* owner_ = nullptr;
    int32_t attrInq_ = 0;
    int32_t option_ = 0;
    int32_t noTextAlign_ = 0;
    int32_t textInScreen_ = 0;
    int32_t layerSlave_ = 0;
    ScaleDispControl scale_;
    LayerDispFields disp_[4];
    std::vector<_QemLayerInfoSt> entries_;
    int32_t order_ = 0;
    int formatVersion_ = 700;
};

class QemWaLine : public QemBase {
public:
    QemWaLine();
    ~QemWaLine() override;
    static std::unique_ptr<QemBase> CreateObject();
    QString GetRuntimeClass() const override { return QStringLiteral("QemWaLine"); }

    int AddSlot(const QString& title);
    QemWvecSlot* GetSlot(int i) const;
    int GetSlotCount() const { return static_cast<int>(slots_.size()); }
    int FindSlot(const QString& title) const;
    int GetTotalLayerCount() const;
    int GetDrawOrder(std::vector<int>& list, int onlyFilled) const;
    void SetLayerOrderFlag(int v);
    int GetLayerOrderFlag() const { return layerOrder_; }

    // ---- the slot-layer cache (QemLayer or QemWLayer objects) ----
    void SetCacheCapacity(int n);
    int GetCacheCapacity() const { return capacity_; }
    void ClearCache();
    void CacheAdd(std::shared_ptr<QemBase> object, const QString& key);
    std::shared_ptr<QemBase> CacheFind(const QString& key);
    int GetCacheCount() const { return static_cast<int>(cache_.size()); }
    // The stamp of a cached object (tests); 0 when absent.
    uint32_t GetCacheStamp(const QString& key) const;
    // The process-wide use counter (tests set it to replay examples).
    static uint32_t GetStampCounter();
    static void SetStampCounter(uint32_t value);
    // What the painter keeps of the cached layers between paints (its own
    // type); emptied with the cache.
    std::shared_ptr<void>& PaintStore() { return paintStore_; }

    void SetProject(QemBase* project) override;
    bool IsModified() const override;
    void SetModified(bool flag) override;
    void ClearModified() override;

    // ---- stored forms ----
    int ReadBinary(CFile* file, int* code, ZuProgress* progress) override;
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    int ReadBinaryOlder(CFile* file, int* code, ZuProgress* progress);
    // The legacy block behind its 496-byte id record, and the layer list
    // that holds its layers whole; the project's older readers call them
    // directly.
    int ReadBinaryLegacy(CFile* file, int* code, ZuProgress* progress);
    int ReadBinaryLayerList(CFile* file, int* code, ZuProgress* progress);
    void OnXmlChildBegin(ZuXmlElement* element, QemBaseParser* parser) override;
    int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser) override;
    void OnXmlLoaded(QemBaseParser* parser) override;
    int WriteXml(ZuXmlWriter* writer, int indent, ZuProgress* progress) override;
    int GetFormatVersion() const { return formatVersion_; }

private:
    friend class QemWvecSlot;
    QemWvecSlot* NewSlot();

    struct Cached {
        std::shared_ptr<QemBase> object;
        uint32_t stamp = 0;
    };
    std::vector<std::unique_ptr<QemWvecSlot>> slots_;
    std::map<QString, Cached> cache_;  // QString orders by code unit
    std::shared_ptr<void> paintStore_;
    int32_t capacity_ = 16;
    int32_t layerOrder_ = 0;
    int formatVersion_ = 700;
    bool xmlReplacing_ = false;
};
