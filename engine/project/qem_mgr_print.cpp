// The project's print layouts (sections 22 and 23), screen overlays
// (section 46), WMS and WMTS layers (sections 39 and 43) and drawing layers
// (sections 45 and 47). The readers and writers of the project file
// carry these sections as bytes; here the bytes become objects after a read and the objects bytes again
// before a write, whenever the classes are installed.
#include <deque>

#include <QtCore/QBuffer>

#include "engine/base/qem_block_data.h"
#include "engine/base/qem_class_registry.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_file.h"

namespace {

QemMgr::ScreenOverlayMaker g_overlayMaker = nullptr;
const QemMgr::WmtsClientOps* g_wmtsOps = nullptr;
const QemMgr::WmsClientOps* g_wmsOps = nullptr;
const QemMgr::DrawingLayerOps* g_kmlOps = nullptr;
const QemMgr::DrawingLayerOps* g_geoJsonOps = nullptr;

constexpr int kPrintList = 22;
constexpr int kPrintTree = 23;
constexpr int kOverlays = 46;
constexpr int kWmtsLayers = 43;
constexpr int kWmsLayers = 39;
constexpr int kKmlLayers = 45;
constexpr int kGeoJsonLayers = 47;

// Every entry of a carried list becomes a client, whether or not its
// definition reads, so that the list keeps its places; the entry of one
// that does not read is kept in `unread`, to be written back as it was.
template <typename Ops, typename Add>
void AdoptClients(std::map<int, QemRawSection>& raw, int section, const Ops* ops, Add add,
                  std::map<const void*, QemRawSection::Item>& unread)
{
    if (!ops || !ops->make || !ops->read) return;
    auto it = raw.find(section);
    if (it == raw.end()) return;
    for (const QemRawSection::Item& item : it->second.Items) {
        auto* client = ops->make();
        if (!client) continue;
        QByteArray bytes = item.Data;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        if (ops->read(client, &buffer, bytes.size()) != 1 && (item.Count != 0 || !item.Data.isEmpty()))
            unread[client] = item;
        add(client);
    }
    raw.erase(it);
}

// The clients' definitions as a carried list; false when there is none.
template <typename Ops, typename List>
bool StoreClients(const List& clients, const Ops* ops, QemRawSection& list,
                  const std::map<const void*, QemRawSection::Item>& unread)
{
    if (clients.empty() || !ops || !ops->write) return false;
    list.IsList = true;
    for (const auto& client : clients) {
        if (const auto it = unread.find(client.get()); it != unread.end()) {
            list.Items.push_back(it->second);
            continue;
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QemRawSection::Item item;
        if (ops->write(client.get(), &buffer) == 1) {
            item.Count = 1;
            item.Data = buffer.data();
        }
        list.Items.push_back(std::move(item));
    }
    list.Count = static_cast<int32_t>(list.Items.size());
    return true;
}

// Every entry of a carried list read into a layer; entries that do not
// read stay as bytes, so that a damaged layer is saved again unchanged.
void AdoptDrawingLayers(std::map<int, QemRawSection>& raw, int section, const QemMgr::DrawingLayerOps* ops,
                        std::vector<std::unique_ptr<QemBase>>& layers,
                        std::vector<QemRawSection::Item>& unread)
{
    if (!ops || !ops->make || !ops->read) return;
    auto it = raw.find(section);
    if (it == raw.end()) return;
    for (QemRawSection::Item& item : it->second.Items) {
        std::unique_ptr<QemBase> layer = ops->make();
        if (layer && ops->read(layer.get(), item.Data, item.Count) == 1) {
            layer->SetModified(false);
            layers.push_back(std::move(layer));
        } else if (item.Count != 0 || !item.Data.isEmpty()) {
            unread.push_back(std::move(item));
        }
    }
    raw.erase(it);
}

bool StoreDrawingLayers(const std::vector<std::unique_ptr<QemBase>>& layers,
                        const std::vector<QemRawSection::Item>& unread, const QemMgr::DrawingLayerOps* ops,
                        QemRawSection& list)
{
    if ((layers.empty() || !ops || !ops->write) && unread.empty()) return false;
    list.IsList = true;
    if (ops && ops->write) {
        for (const auto& layer : layers) {
            QemRawSection::Item item;
            item.Count = 1;
            item.Data = ops->write(layer.get());
            list.Items.push_back(std::move(item));
        }
    }
    list.Items.insert(list.Items.end(), unread.begin(), unread.end());
    list.Count = static_cast<int32_t>(list.Items.size());
    return true;
}

QemBase* FindDrawingLayer(const std::vector<std::unique_ptr<QemBase>>& layers, int32_t key, int byIndex)
{
    if (byIndex)
        return key >= 0 && key < static_cast<int32_t>(layers.size()) ? layers[size_t(key)].get() : nullptr;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        if ((*it)->GetId() == key) return it->get();
    return nullptr;
}

}  // namespace

void QemMgr::SetDrawingLayerOps(const DrawingLayerOps* kml, const DrawingLayerOps* geoJson)
{
    g_kmlOps = kml;
    g_geoJsonOps = geoJson;
}

QemBase* QemMgr::GetCJShape(int32_t key, int byIndex) const
{
    return FindDrawingLayer(cjShapes_, key, byIndex);
}
QemBase* QemMgr::GetDKShape(int32_t key, int byIndex) const
{
    return FindDrawingLayer(dkShapes_, key, byIndex);
}

bool QemMgr::AddCJShape(std::unique_ptr<QemBase> layer)
{
    if (!layer || !g_kmlOps) return false;
    cjShapes_.push_back(std::move(layer));
    return true;
}

bool QemMgr::AddDKShape(std::unique_ptr<QemBase> layer)
{
    if (!layer || !g_geoJsonOps) return false;
    dkShapes_.push_back(std::move(layer));
    return true;
}

namespace {

std::unique_ptr<QemBase> TakeDrawingLayer(std::vector<std::unique_ptr<QemBase>>& list, int index)
{
    if (index < 0 || index >= int(list.size())) return nullptr;
    std::unique_ptr<QemBase> layer = std::move(list[size_t(index)]);
    list.erase(list.begin() + index);
    return layer;
}

}  // namespace

std::unique_ptr<QemBase> QemMgr::TakeCJShape(int index) { return TakeDrawingLayer(cjShapes_, index); }
std::unique_ptr<QemBase> QemMgr::TakeDKShape(int index) { return TakeDrawingLayer(dkShapes_, index); }

namespace {

// A memory file over bytes held elsewhere (read only).
ZuMemFile MemOver(const QByteArray& bytes)
{
    return ZuMemFile(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.constData())),
                     static_cast<uint64_t>(bytes.size()), 0, false);
}

QByteArray Bytes(ZuMemFile& file)
{
    return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()),
                      static_cast<qsizetype>(file.GetLength()));
}

}  // namespace

std::unique_ptr<QemPrintLayout> MakePrintLayout()
{
    std::unique_ptr<QemBase> object = QemClassRegistry::Create(QStringLiteral("QemPrintInfo"));
    if (auto* layout = dynamic_cast<QemPrintLayout*>(object.get())) {
        object.release();
        return std::unique_ptr<QemPrintLayout>(layout);
    }
    return nullptr;
}

void QemMgr::CopyPrintInfo(const QemPrintLayout* layout)
{
    if (!printInfo_ || !layout || layout == printInfo_.get()) return;
    printInfo_->CopyLayout(*layout);
    SetModified(true);
}

void QemMgr::GetScreenOverlays(std::vector<QemBlockData*>& out) const
{
    out.clear();
    for (const auto& overlay : screenOverlays_) out.push_back(overlay.get());
}

void QemMgr::SetScreenOverlays(std::vector<std::unique_ptr<QemBlockData>> list)
{
    screenOverlays_ = std::move(list);
}

void QemMgr::SetScreenOverlayMaker(ScreenOverlayMaker maker) { g_overlayMaker = maker; }
QemMgr::ScreenOverlayMaker QemMgr::GetScreenOverlayMaker() { return g_overlayMaker; }

void QemMgr::SetWmtsClientOps(const WmtsClientOps* ops) { g_wmtsOps = ops; }

std::vector<QemWMTSclient*> QemMgr::GetWMTSclients() const
{
    std::vector<QemWMTSclient*> out;
    for (const auto& client : wmtsClients_) out.push_back(client.get());
    return out;
}

void QemMgr::AddWMTSclient(QemWMTSclient* client)
{
    if (client && g_wmtsOps && g_wmtsOps->destroy) wmtsClients_.emplace_back(client, g_wmtsOps->destroy);
}

void QemMgr::SetWmsClientOps(const WmsClientOps* ops) { g_wmsOps = ops; }

std::vector<QemWMSclient*> QemMgr::GetWMSclients() const
{
    std::vector<QemWMSclient*> out;
    for (const auto& client : wmsClients_) out.push_back(client.get());
    return out;
}

void QemMgr::AddWMSclient(QemWMSclient* client)
{
    if (client && g_wmsOps && g_wmsOps->destroy) wmsClients_.emplace_back(client, g_wmsOps->destroy);
}

void QemMgr::AdoptCarriedSections()
{
    auto& raw = rawSections_;
    AdoptClients(
        raw, kWmsLayers, g_wmsOps, [this](QemWMSclient* c) { AddWMSclient(c); }, unreadClients_);
    AdoptClients(
        raw, kWmtsLayers, g_wmtsOps, [this](QemWMTSclient* c) { AddWMTSclient(c); }, unreadClients_);
    AdoptDrawingLayers(raw, kKmlLayers, g_kmlOps, cjShapes_, cjUnread_);
    AdoptDrawingLayers(raw, kGeoJsonLayers, g_geoJsonOps, dkShapes_, dkUnread_);
    if (printInfo_ && printInfos_ && (raw.count(kPrintList) || raw.count(kPrintTree))) {
        std::vector<QemPrintLayout*> read;
        if (auto it = raw.find(kPrintList); it != raw.end()) {
            bool first = true;
            for (const QemRawSection::Item& item : it->second.Items) {
                std::unique_ptr<QemPrintLayout> layout = MakePrintLayout();
                ZuMemFile file = MemOver(item.Data);
                const bool ok = layout && item.Count > 0 && layout->ReadBinary(&file, nullptr, nullptr);
                if (first) {
                    // The first entry is the project's own layout.
                    first = false;
                    if (ok) {
                        printInfo_->CopyLayout(*layout);
                        printInfo_->SetModified(false);
                    }
                    continue;
                }
                if (ok) read.push_back(layout.release());
            }
            raw.erase(it);
        }
        std::deque<QemPrintLayout*> items(read.begin(), read.end());
        if (auto it = raw.find(kPrintTree); it != raw.end()) {
            ZuMemFile file = MemOver(it->second.Data);
            if (printInfos_->ReadTree(&file, items) && it->second.Count > 1) printInfos_->ReadExtras(&file);
            raw.erase(it);
        }
        // Layouts the tree did not place go to the root folder.
        for (QemPrintLayout* layout : read) {
            if (printInfos_->FindById(layout->GetId())) continue;
            if (!printInfos_->Add(layout)) delete layout;
        }
        printInfos_->SetTitle(GetTitle());
        printInfos_->SetModified(0, 1, QemFolder<QemPrintLayout>::kWholeTree);
    }
    if (g_overlayMaker) {
        if (auto it = raw.find(kOverlays); it != raw.end()) {
            for (const QemRawSection::Item& item : it->second.Items) {
                if (item.Count <= 0) continue;
                std::unique_ptr<QemBlockData> overlay = g_overlayMaker();
                ZuMemFile file = MemOver(item.Data);
                if (overlay && overlay->ReadBlock(&file, item.Data.size()))
                    screenOverlays_.push_back(std::move(overlay));
            }
            raw.erase(it);
        }
    }
}

void QemMgr::StoreCarriedSections()
{
    DropStoredSections();
    if (printInfo_ && printInfos_) {
        QemRawSection list;
        list.IsList = true;
        std::vector<QemPrintLayout*> layouts{printInfo_.get()};
        printInfos_->CollectItems(layouts);
        for (QemPrintLayout* layout : layouts) {
            ZuMemFile file;
            QemRawSection::Item item;
            item.Count = 1;
            if (layout->WriteBinary(&file, nullptr, nullptr)) item.Data = Bytes(file);
            list.Items.push_back(std::move(item));
        }
        list.Count = static_cast<int32_t>(list.Items.size());
        QemRawSection tree;
        tree.Count = 2;
        ZuMemFile file;
        printInfos_->WriteTree(&file);
        printInfos_->WriteExtras(&file);
        tree.Data = Bytes(file);
        rawSections_[kPrintList] = std::move(list);
        rawSections_[kPrintTree] = std::move(tree);
        storedSections_ = {kPrintList, kPrintTree};
    }
    // Overlays held are objects of their class, whether or not its maker is
    // installed here.
    if (!screenOverlays_.empty()) {
        QemRawSection list;
        list.IsList = true;
        for (const auto& overlay : screenOverlays_) {
            ZuMemFile file;
            QemRawSection::Item item;
            if (overlay && overlay->WriteBlock(&file)) {
                item.Count = 1;
                item.Data = Bytes(file);
            }
            list.Items.push_back(std::move(item));
        }
        list.Count = static_cast<int32_t>(list.Items.size());
        rawSections_[kOverlays] = std::move(list);
        storedSections_.push_back(kOverlays);
    }
    StoreWebClients();
    QemRawSection kml, geoJson;
    if (StoreDrawingLayers(cjShapes_, cjUnread_, g_kmlOps, kml)) {
        rawSections_[kKmlLayers] = std::move(kml);
        storedSections_.push_back(kKmlLayers);
    }
    if (StoreDrawingLayers(dkShapes_, dkUnread_, g_geoJsonOps, geoJson)) {
        rawSections_[kGeoJsonLayers] = std::move(geoJson);
        storedSections_.push_back(kGeoJsonLayers);
    }
}

void QemMgr::StoreWebClients()
{
    QemRawSection wms, wmts;
    if (StoreClients(wmsClients_, g_wmsOps, wms, unreadClients_)) {
        rawSections_[kWmsLayers] = std::move(wms);
        storedSections_.push_back(kWmsLayers);
    }
    if (StoreClients(wmtsClients_, g_wmtsOps, wmts, unreadClients_)) {
        rawSections_[kWmtsLayers] = std::move(wmts);
        storedSections_.push_back(kWmtsLayers);
    }
}

void QemMgr::DropStoredSections()
{
    for (int index : storedSections_) rawSections_.erase(index);
    storedSections_.clear();
}
