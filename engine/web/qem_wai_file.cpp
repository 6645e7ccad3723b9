// The stored forms of the background image manager: the binary block
// (version 700, and the older 6, 5 and 1 still read) and the QemWai XML
// element.

#include <algorithm>
#include <vector>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_sections.h"
#include "engine/web/qem_wai.h"
#include "engine/web/qem_wai_io.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

using namespace QemBytes;

namespace {

struct ManagerHead {
    int32_t size = 0;
    int32_t version = 0;
    int32_t count = 0;
    int32_t cacheMB = 0;
    int32_t drawAll = 0;
};

constexpr QemField kHead700Fields[] = {
    QemF<&ManagerHead::size>("size", 0),
    QemF<&ManagerHead::version>("version", 4),
    QemF<&ManagerHead::count>("count", 16),
    QemF<&ManagerHead::cacheMB>("CacheMB", 20),
    QemF<&ManagerHead::drawAll>("DrawAllLayer", 32).As(QemStore::U8),
};
// Version 6 has the same header.
constexpr QemLayout<ManagerHead> kHead700{"QemWai", 292, kHead700Fields};

constexpr QemField kHead5Fields[] = {
    QemF<&ManagerHead::size>("size", 0),
    QemF<&ManagerHead::version>("version", 4),
    QemF<&ManagerHead::count>("count", 8),
    QemF<&ManagerHead::cacheMB>("CacheMB", 12),
    QemF<&ManagerHead::drawAll>("DrawAllLayer", 16),
};
// Version 1 has no DrawAllLayer (it reads 0 there).
constexpr QemLayout<ManagerHead> kHead5{"QemWai5", 1040, kHead5Fields};

constexpr int kTableEntry = 24;
constexpr int kTableEntry6 = 16;

bool Is(const QString& name, const char* word)
{
    return name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Reads a header form at the file's position; false (and back at the start)
// for a short read, another size or another version.
bool ReadHead(CFile* file, uint64_t start, const QemLayout<ManagerHead>& layout, int version, bool orNewer,
              std::vector<uint8_t>& bytes, ManagerHead& head)
{
    bytes.assign(size_t(layout.size), 0);
    const bool ok = WaiIo::Read(file, bytes.data(), layout.size) == layout.size &&
                    GetI32(bytes.data()) == layout.size &&
                    (orNewer ? GetI32(bytes.data() + 4) >= version : GetI32(bytes.data() + 4) == version);
    if (!ok) {
        WaiIo::SeekTo(file, start);
        return false;
    }
    QemRead(layout, bytes.data(), head);
    return true;
}

// A count that the table after the header cannot hold is damage.
bool TableFits(CFile* file, uint64_t start, int64_t headerSize, int64_t count, int64_t entrySize)
{
    return count >= 0 && WaiIo::Inside(file, start, headerSize, count * entrySize);
}

}  // namespace

int QemWai::WriteBinary(CFile* file, int*, ZuProgress*)
{
    if (!file) return 0;
    try {
        const uint64_t start = file->GetPosition();
        ManagerHead head;
        head.size = kHead700.size;
        head.version = 700;
        head.count = GetLayerCount();
        head.cacheMB = CacheMB;
        head.drawAll = DrawAllLayer;
        uint8_t bytes[292];
        QemWrite(kHead700, head, bytes);
        file->Write(bytes, sizeof bytes);
        const int n = GetLayerCount();
        if (n == 0) return 1;
        std::vector<uint8_t> table(size_t(n) * kTableEntry, 0);
        WriteFileBytes(file, table.data(), int64_t(table.size()));
        for (int i = 0; i < n; ++i) {
            QemWaiLayer& layer = *layers_[size_t(i)];
            const int64_t offset = int64_t(file->GetPosition() - start);
            if (!layer.WriteBinary(file, nullptr, nullptr)) return 0;
            const int64_t length = int64_t(file->GetPosition() - start) - offset;
            QemSectionDesc entry{layer.GetItemCount(), 0, length, offset};
            entry.Store(table.data() + size_t(i) * kTableEntry);
        }
        WriteBack(file, start + 292, table.data(), unsigned(table.size()));
    } catch (...) {
        return 0;
    }
    return 1;
}

int QemWai::ReadBinary(CFile* file, int* code, ZuProgress* progress)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    std::vector<uint8_t> bytes;
    ManagerHead head;
    if (!ReadHead(file, start, kHead700, 700, true, bytes, head)) return ReadBinaryV6(file, code, progress);
    const int n = head.count;
    if (!TableFits(file, start, 292, n, kTableEntry)) {
        WaiIo::SeekTo(file, start);
        QemSetCode(code, kQemIoDamaged);
        return 0;
    }
    CacheMB = head.cacheMB;
    DrawAllLayer = head.drawAll;
    if (n > 0) {
        std::vector<uint8_t> table(size_t(n) * kTableEntry);
        WaiIo::Read(file, table.data(), int64_t(table.size()));
        while (GetLayerCount() < n) NewLayer();
        for (int p = 0; p < n; ++p) {
            const QemSectionDesc entry = QemSectionDesc::Load(table.data() + size_t(p) * kTableEntry);
            QemWaiLayer* layer = layers_[size_t(p)].get();
            if (!WaiIo::SeekInside(file, start, entry.offset, 1) ||
                !layer->ReadBinary(file, nullptr, progress)) {
                // A block that is not there leaves an empty layer, never
                // what the position held before.
                layers_[size_t(p)] = std::make_unique<QemWaiLayer>();
                layers_[size_t(p)]->SetOwner(this);
                if (QemBase* project = GetProjectObject()) layers_[size_t(p)]->SetProject(project);
            }
        }
        layers_.resize(size_t(n));
    }
    formatVersion_ = 700;
    QemBase::SetModified(false);
    return 1;
}

int QemWai::ReadTable(CFile* file, uint64_t start, int count, int entrySize, int version)
{
    const int64_t headerSize = version == 6 ? 292 : 1040;
    std::vector<uint8_t> table(size_t(count) * size_t(entrySize));
    if (WaiIo::Read(file, table.data(), int64_t(table.size())) != int64_t(table.size())) return 0;
    // Only the layers that exist take a block; the others are skipped.
    const int n = std::min(count, GetLayerCount());
    for (int p = 0; p < n; ++p) {
        const uint8_t* entry = table.data() + size_t(p) * size_t(entrySize);
        const int64_t offset = version == 6 ? GetI64(entry + 8) : int64_t(GetI32(entry));
        if (offset < headerSize || !WaiIo::SeekInside(file, start, offset, 1)) continue;
        QemWaiLayer* layer = layers_[size_t(p)].get();
        if (version == 6)
            layer->ReadBinaryV6(file, nullptr, nullptr);
        else
            layer->ReadBinaryV5(file, nullptr, nullptr);
    }
    return 1;
}

int QemWai::ReadBinaryV6(CFile* file, int* code, ZuProgress* progress)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    std::vector<uint8_t> bytes;
    ManagerHead head;
    if (!ReadHead(file, start, kHead700, 6, false, bytes, head)) return ReadBinaryV5(file, code, progress);
    if (!TableFits(file, start, 292, head.count, kTableEntry6)) {
        WaiIo::SeekTo(file, start);
        QemSetCode(code, kQemIoDamaged);
        return 0;
    }
    CacheMB = head.cacheMB;
    DrawAllLayer = head.drawAll;
    if (head.count > 0) ReadTable(file, start, head.count, kTableEntry6, 6);
    formatVersion_ = 600;
    QemBase::SetModified(false);
    return 1;
}

int QemWai::ReadBinaryV5(CFile* file, int* code, ZuProgress* progress)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    std::vector<uint8_t> bytes;
    ManagerHead head;
    if (!ReadHead(file, start, kHead5, 5, false, bytes, head)) return ReadBinaryV1(file, code, progress);
    if (!TableFits(file, start, 1040, head.count, 4)) {
        WaiIo::SeekTo(file, start);
        QemSetCode(code, kQemIoDamaged);
        return 0;
    }
    CacheMB = head.cacheMB;
    DrawAllLayer = head.drawAll;
    if (head.count > 0) ReadTable(file, start, head.count, 4, 5);
    formatVersion_ = 500;
    QemBase::SetModified(false);
    return 1;
}

int QemWai::ReadBinaryV1(CFile* file, int* code, ZuProgress*)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    std::vector<uint8_t> bytes;
    ManagerHead head;
    if (!ReadHead(file, start, kHead5, 1, false, bytes, head)) {
        QemSetCode(code, kQemIoBadVersion);
        return 0;
    }
    // Each layer block holds at least its 1040-byte header.
    if (head.count < 0 || !WaiIo::Inside(file, start, 1040, int64_t(head.count) * 1040)) {
        WaiIo::SeekTo(file, start);
        QemSetCode(code, kQemIoDamaged);
        return 0;
    }
    CacheMB = head.cacheMB;
    // Blocks back to back: those beyond the layers are read into a scratch
    // layer only to be passed over.
    QemWaiLayer scratch;
    for (int p = 0; p < head.count; ++p) {
        QemWaiLayer* layer = p < GetLayerCount() ? layers_[size_t(p)].get() : &scratch;
        if (!layer->ReadBinaryV1(file, nullptr, nullptr)) break;
    }
    formatVersion_ = 400;
    QemBase::SetModified(false);
    return 1;
}

int QemWai::WriteXml(ZuXmlWriter* writer, int n, ZuProgress* progress)
{
    if (!writer) return 0;
    writer->Printf(n, u"<QemWai>");
    writer->Printf(n + 1, u"<Cache MB=\"%d\" />", CacheMB);
    writer->Printf(n + 1, u"<Options DrawAllLayer=\"%d\" />", DrawAllLayer);
    // Up to the last layer with images: the empty ones before it keep the
    // positions the draw filters name.
    int last = -1;
    for (int i = 0; i < GetLayerCount(); ++i)
        if (layers_[size_t(i)]->GetItemCount() > 0) last = i;
    for (int i = 0; i <= last; ++i) layers_[size_t(i)]->WriteXml(writer, n + 1, progress);
    writer->Printf(n, u"</QemWai>");
    return 1;
}

void QemWai::OnXmlChildBegin(ZuXmlElement* element, QemBaseParser* parser)
{
    if (!element || !parser || !Is(element->GetName(), "QemWaiLayer")) return;
    // The stored layers replace those held (the writer wrote them from
    // position 0), so positions stay and the project does not grow.
    if (!xmlReplacing_) {
        ClearLayers();
        xmlReplacing_ = true;
    }
    QemWaiLayer* layer = NewLayer();
    if (QemBase* project = GetProjectObject()) layer->SetProject(project);
    parser->PushObject(layer);
}

int QemWai::ReadXmlElement(ZuXmlElement* element, QemBaseParser*)
{
    if (!element) return 0;
    const QString name = element->GetName();
    if (Is(name, "QemWai")) {
        QemBase::SetModified(false);
        return 1;
    }
    if (Is(name, "Cache")) {
        if (ZuXmlAttribute* a = element->FindAttribute(u"MB", Qt::CaseInsensitive))
            CacheMB = ZuXml::AttrInt(a);
        return 1;
    }
    if (Is(name, "Options")) {
        if (ZuXmlAttribute* a = element->FindAttribute(u"DrawAllLayer", Qt::CaseInsensitive))
            DrawAllLayer = ZuXml::AttrInt(a);
        return 1;
    }
    // The end of a layer's element: the layer has taken its content.
    if (Is(name, "QemWaiLayer")) return 1;
    return 0;
}

void QemWai::OnXmlLoaded(QemBaseParser*)
{
    // Empty layers after the stored ones, as a new manager has, for the
    // user to fill; trailing empty layers are never written.
    if (xmlReplacing_)
        while (GetLayerCount() < constructedLayers_) NewLayer();
    xmlReplacing_ = false;
    for (auto& layer : layers_) layer->QemBase::SetModified(false);
    QemBase::SetModified(false);
}
